#pragma once

#include <cstdint>
#include <string>

namespace tuapi {

// One receiver as a discoverer saw it. Copied by value everywhere; texts are
// kept as received (UTF-8 or ASCII).
struct BaseUnitProperties {
    std::string hostName;        // host or room name
    std::string name;            // receiver name or the SSID of its Wi-Fi network
    std::string ipAddress;       // dotted IPv4 text; the key of every device table
    int32_t port = 0;            // a service port the receiver announced, 0 when none
    int32_t discoveryType = 0;   // 2 LMCv1, 3 LMCv2, 4 unified protocol; 0 is never reported
    uint32_t productId = 0;
    uint32_t vendorId = 0;
    std::string commonProperty;  // JSON text of further properties, empty when none

    bool operator==(const BaseUnitProperties& other) const
    {
        return hostName == other.hostName && name == other.name && ipAddress == other.ipAddress &&
               port == other.port && discoveryType == other.discoveryType &&
               productId == other.productId && vendorId == other.vendorId &&
               commonProperty == other.commonProperty;
    }
    bool operator!=(const BaseUnitProperties& other) const { return !(*this == other); }
};

// Discovery types: they label records and select discoverers in start/stop by type.
enum DiscoveryType : int32_t {
    kDiscoveryNone = 0,
    kDiscoveryLmc1 = 2,
    kDiscoveryLmc2 = 3,
    kDiscoveryUpc = 4,
};

}  // namespace tuapi
