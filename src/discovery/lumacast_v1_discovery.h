#pragma once

#include "discovery/discoverer_base.h"

#include <memory>
#include <vector>

namespace devicediscovery {

// Finds first-generation receivers (discovery type 2): the query "VYRS"
// broadcast on ports 1047 to 1049, answered by the 128-byte device record.
class LumacastV1Discovery : public DiscovererBase {
public:
    LumacastV1Discovery() = default;
    ~LumacastV1Discovery() override;

    using DiscovererBase::stop;
    bool start() override;
    bool start(const std::vector<int32_t>& types) override;
    void stop(const std::vector<int32_t>& types) override;

private:
    void doNetworkThread() override;
    void sendQueries() override;
    std::optional<tuapi::BaseUnitProperties> parseDatagram(const uint8_t* data, size_t size,
                                                           uint32_t sourceAddress) override;
    void logFound(const tuapi::BaseUnitProperties& record) override;

    std::vector<std::unique_ptr<UdpSocket>> sockets_;  // network thread only
};

}  // namespace devicediscovery
