// Which desktop services and profile handling a desktop client gets: the
// services over this PC, and the profile with its Wi-Fi join.
#include "engine/services/system_desktop_services.h"
#include "engine/services/wlan_receiver_profile.h"

std::unique_ptr<DesktopServices> makeDesktopServices(DesktopClient& client, bool full) {
  return std::make_unique<SystemDesktopServices>(client, full);
}

std::unique_ptr<ReceiverProfile> makeReceiverProfile(DesktopClient& client, bool full) {
  return std::make_unique<WlanReceiverProfile>(client, full);
}
