#pragma once

#include "discovery/discoverer_base.h"

#include <memory>
#include <vector>

namespace devicediscovery {

// Finds unified-protocol receivers (discovery type 4): the query "lmc2disq"
// broadcast to port 1047, answered by "lmc2disr" and a JSON object.
class LumacastV2Broadcast : public DiscovererBase {
public:
    LumacastV2Broadcast() = default;
    ~LumacastV2Broadcast() override;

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
