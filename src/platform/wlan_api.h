#pragma once
// The native Wi-Fi service the Wi-Fi manager talks to: one client handle with
// the adapter table, saved profiles, connection requests, scans and the
// asynchronous notifications. On Linux the service is NetworkManager, over
// its D-Bus API on the system bus (linux/wlan/nm_wlan_client.h); without it
// there is no Wi-Fi service. Tests that need a scripted radio set up the
// simulated service instead (linux/wlan/simulated_wlan.h). The adapters' IP
// information comes from the kernel (ip_info.h).
//
// Results are 0 on success, otherwise a non-zero error number of the service
// (kWlan* below). Text is UTF-8; SSIDs are raw bytes.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumacast::platform {

using WlanGuid = std::array<std::uint8_t, 16>;
using WlanBssid = std::array<std::uint8_t, 6>;

constexpr int kWlanOk = 0;
constexpr int kWlanNotFound = 1168;         // no such adapter or profile
constexpr int kWlanInvalidParameter = 87;
constexpr int kWlanInvalidProfile = 1206;   // profile XML the service cannot use
constexpr int kWlanBusy = 170;              // the service refused the request for now
constexpr int kWlanNotReady = 21;           // adapter not in a state for the request
constexpr int kWlanAlreadyExists = 183;     // a profile of that name exists (no overwrite)

// Adapter states as the service reports them.
constexpr int kWlanStateNotReady = 0;
constexpr int kWlanStateConnected = 1;
constexpr int kWlanStateDisconnected = 4;

struct WlanInterfaceEntry {
    WlanGuid guid{};
    std::string description;
    int state = kWlanStateNotReady;
    // The kernel network device that carries the adapter's IP traffic.
    std::string deviceName;
};

struct WlanAssociation {
    std::string ssid;
    WlanBssid bssid{};
    std::uint32_t signalQuality = 0;  // 0..100
};

struct WlanAvailableNetwork {
    std::string ssid;
    std::uint32_t signalQuality = 0;  // 0..100
};

struct WlanBssEntry {
    std::string ssid;
    WlanBssid bssid{};
    std::int32_t rssi = 0;             // dBm
    std::uint32_t linkQuality = 0;     // 0..100
    std::uint64_t timestamp = 0;       // 100 ns units
    std::vector<std::uint8_t> informationElements;
};

// Notification sources and codes (auto-configuration module).
constexpr unsigned kWlanSourceNone = 0;
constexpr unsigned kWlanSourceAll = 0xFFFF;
constexpr unsigned kWlanSourceAcm = 8;
constexpr unsigned kWlanAcmConnectionStart = 9;
constexpr unsigned kWlanAcmScanComplete = 7;
constexpr unsigned kWlanAcmScanFail = 8;
constexpr unsigned kWlanAcmConnectionComplete = 10;
constexpr unsigned kWlanAcmConnectionAttemptFail = 11;
constexpr unsigned kWlanAcmDisconnected = 21;

struct WlanNotification {
    unsigned source = kWlanSourceNone;
    unsigned code = 0;
    WlanGuid interfaceGuid{};
    // Scan failure: its reason. Connection notifications: the connection's
    // reason code (0 when it succeeded) and SSID.
    std::uint32_t reasonCode = 0;
    std::string ssid;
};

class WlanClient {
public:
    using NotificationCallback = std::function<void(const WlanNotification&)>;

    virtual ~WlanClient() = default;

    // Delivers the notifications of the sources in mask to callback on a
    // thread of the service. Mask kWlanSourceNone ends delivery; it returns
    // only after a callback that is running has returned, so the caller may
    // free what the callback uses (never call it from inside the callback).
    virtual int registerNotification(unsigned sourceMask, NotificationCallback callback) = 0;

    virtual int enumInterfaces(std::vector<WlanInterfaceEntry>* interfaces) = 0;
    virtual int queryCurrentConnection(const WlanGuid& adapter, WlanAssociation* association) = 0;

    virtual int getProfileList(const WlanGuid& adapter, std::vector<std::string>* names) = 0;
    virtual int getProfile(const WlanGuid& adapter, const std::string& name, std::string* xml) = 0;
    // Stores a profile under the name its XML gives; overwrite replaces one of
    // that name.
    virtual int setProfile(const WlanGuid& adapter, const std::string& xml, bool overwrite) = 0;
    virtual int deleteProfile(const WlanGuid& adapter, const std::string& name) = 0;

    // Requests a connection by profile; the outcome arrives as a notification.
    virtual int connect(const WlanGuid& adapter, const std::string& profileName) = 0;
    virtual int disconnect(const WlanGuid& adapter) = 0;
    // Requests a scan; the outcome arrives as a notification.
    virtual int scan(const WlanGuid& adapter) = 0;
    virtual int getAvailableNetworkList(const WlanGuid& adapter, std::vector<WlanAvailableNetwork>* networks) = 0;
    virtual int getNetworkBssList(const WlanGuid& adapter, std::vector<WlanBssEntry>* entries) = 0;

    // The service's text for a reason code of a notification.
    virtual std::string reasonCodeToString(std::uint32_t reasonCode) = 0;
};

// Opens a client of the Wi-Fi service: the simulated one when a test set it
// up, else NetworkManager when it answers on the system bus; null when there
// is no service.
std::unique_ptr<WlanClient> openWlanClient();

}  // namespace lumacast::platform
