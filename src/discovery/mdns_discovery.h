#pragma once

#include "discovery/discoverer_base.h"

#include <memory>
#include <string>
#include <vector>

namespace devicediscovery {

// Finds second-generation (type 3) and unified-protocol (type 4) receivers by
// multicast DNS: PTR queries for their service types to 224.0.0.251:5353.
class MDNSDiscovery : public DiscovererBase {
public:
    MDNSDiscovery() = default;
    ~MDNSDiscovery() override;

    using DiscovererBase::stop;
    bool start() override;
    bool start(const std::vector<int32_t>& types) override;
    void stop(const std::vector<int32_t>& types) override;

private:
    struct GroupSocket {
        std::unique_ptr<UdpSocket> socket;
        uint32_t address = 0;
        int interfaceIndex = 0;
    };

    void doNetworkThread() override;
    void sendQueries() override;
    std::optional<tuapi::BaseUnitProperties> parseDatagram(const uint8_t* data, size_t size,
                                                           uint32_t sourceAddress) override;
    void logFound(const tuapi::BaseUnitProperties& record) override;

    // Changed only while the thread is stopped (under the control lock).
    std::vector<std::string> serviceTypes_;
    std::vector<std::vector<uint8_t>> queries_;
    std::vector<GroupSocket> sockets_;  // network thread only
};

}  // namespace devicediscovery
