#pragma once
// The Wi-Fi service over NetworkManager's D-Bus API: its Wi-Fi devices are
// the adapters, its Wi-Fi connections the saved profiles, its access points
// the networks in the air. Scans, connection requests and their outcomes
// become the service's notifications:
// - a requested scan completes when the device's LastScan changes (or
//   fails after 30 s without);
// - a connection request completes when its active connection reaches
//   ACTIVATED and fails when it is DEACTIVATED, with the reason mapped onto
//   the service's reason codes (missing or refused secrets give
//   kWlanReasonKeyMismatch).
// Profiles are given and read as profile XML (the same elements the manager
// writes); secrets are handed to NetworkManager and never read back.
#include <memory>
#include <string>

#include "platform/wlan_api.h"

namespace lumacast::platform {

// Reason codes in the notifications of this client.
constexpr std::uint32_t kWlanReasonUnknown = 0x10001;
constexpr std::uint32_t kWlanReasonNetworkNotAvailable = 0x28002;
constexpr std::uint32_t kWlanReasonKeyMismatch = 0x48014;
// NetworkManager's own reason for an ended activation, added to this.
constexpr std::uint32_t kWlanReasonNetworkManager = 0x70000;

// A client of the NetworkManager that answers on the message bus at
// busAddress (a D-Bus address); null when there is none or it does not
// answer.
std::unique_ptr<WlanClient> openNetworkManagerWlanClient(const std::string& busAddress);

// The system bus: $DBUS_SYSTEM_BUS_ADDRESS, else the standard socket when it
// exists; empty when there is none.
std::string systemBusAddress();

}  // namespace lumacast::platform
