#pragma once

#include "discovery/discoverer_base.h"

#include <memory>
#include <string>
#include <vector>

namespace devicediscovery {

// Finds receivers by SSDP: M-SEARCH requests for the active search targets to
// 239.255.255.250:1900, their unicast answers and the receivers' announcements.
class SSDPDiscovery : public DiscovererBase {
public:
    SSDPDiscovery() = default;
    ~SSDPDiscovery() override;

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

    // Changed only while the thread is stopped (under the control lock).
    std::vector<std::string> targets_;
    std::vector<std::string> searches_;
    // Network thread only.
    std::vector<std::unique_ptr<UdpSocket>> sockets_;
    std::unique_ptr<UdpSocket> listening_;
    std::vector<std::pair<uint32_t, int>> joined_;  // interfaces the listening socket joined on
};

}  // namespace devicediscovery
