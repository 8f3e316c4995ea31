#pragma once
// Records of the Wi-Fi manager. Text is UTF-8, except the SSIDs of
// NetworkInfo, which keep the raw bytes the service reports.
#include <cstdint>
#include <string>
#include <vector>

namespace wlan {

struct InterfaceInfo {
    // Position in the manager's interface table; kNoInterface without an adapter.
    std::int32_t index = 0;
    std::string description;
};

constexpr std::int32_t kNoInterface = 2147483647;

struct NetworkInfo {
    std::string bssid;  // 12 upper-case hex digits, empty when unknown
    std::string ssid;   // raw bytes
    std::int32_t rssi = 0;
    std::uint32_t quality = 0;
    std::uint32_t timestamp = 0;
    std::vector<std::uint8_t> informationElements;
};

struct IPInfo {
    std::string gateway;
    std::string dhcpServer;
    std::string dnsServer;
};

}  // namespace wlan
