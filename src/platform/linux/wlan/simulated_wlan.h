#pragma once
// The simulated Wi-Fi service behind openWlanClient() once a test has set it
// up (Radio::reset): adapters, the networks in the air, saved profiles per
// adapter and a service thread that delivers notifications, as the real
// service does. Until then (and in the program) openWlanClient() opens
// NetworkManager or nothing.
//
// Behaviour of a connection request: the profile's SSID must be in the air;
// a network with a key accepts only a profile with the same key material.
// Success: "connection complete" with reason 0 and the adapter connected.
// Failure: "connection attempt failed" with kReasonNetworkNotAvailable or
// kReasonKeyMismatch.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/wlan_api.h"

namespace lumacast::platform::wlansim {

constexpr std::uint32_t kReasonKeyMismatch = 0x48014;
constexpr std::uint32_t kReasonNetworkNotAvailable = 0x28002;
constexpr std::uint32_t kReasonUnknown = 0x10001;

struct AirNetwork {
    std::string ssid;
    WlanBssid bssid{};
    std::int32_t rssi = -50;
    std::uint32_t quality = 80;
    std::uint64_t timestamp = 0;
    std::vector<std::uint8_t> informationElements;
    std::string key;  // empty: an open network
};

struct SavedProfile {
    std::string name;
    std::string xml;
};

class Radio {
public:
    static Radio& instance();

    // Sets the simulation up (again) as a PC without adapters, networks or
    // pending notifications.
    void reset();
    // Takes the simulation away: openWlanClient() no longer opens it.
    void remove();

    // Appends an adapter; its GUID is derived from its position.
    WlanGuid addAdapter(const std::string& description, const std::string& deviceName);
    void addNetwork(const AirNetwork& network);
    // Stores a profile as if the user had saved it.
    void addProfile(const WlanGuid& adapter, const std::string& name, const std::string& xml);
    std::vector<SavedProfile> profiles(const WlanGuid& adapter) const;
    // The SSID the adapter is connected to, empty when it is not.
    std::string connectedSsid(const WlanGuid& adapter) const;

    // Failure switches for the service's calls.
    void setOpenFails(bool fails);
    void setEnumFails(bool fails);
    // A refused scan returns kWlanBusy and sends no notification.
    void setScanRefused(bool refused);
    // An accepted scan whose notification never comes.
    void setScanSilent(bool silent);
    // Scans fail with this reason instead of completing.
    void setScanFailure(std::optional<std::uint32_t> reason);
    // Without automatic outcomes a connection request only answers "accepted";
    // the test injects the notifications it wants.
    void setAutomaticOutcomes(bool automatic);

    // Queues a notification for every client whose mask covers its source.
    void inject(const WlanNotification& notification);
    // Returns once every queued notification has been delivered.
    void waitIdle();

    // Requests seen by the service, for tests.
    int connectRequests() const;
    int scanRequests() const;

private:
    Radio() = default;
};

}  // namespace lumacast::platform::wlansim
