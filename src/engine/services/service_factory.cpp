// Which desktop services and profile handling a desktop client gets. The
// bases answer as a client without them; the implementations of the hot
// keys, mute, display, USB-over-IP, update and pairing services and of the
// profile and Wi-Fi join are chosen here.
#include "engine/services/desktop_services.h"
#include "engine/services/receiver_profile.h"

std::unique_ptr<DesktopServices> makeDesktopServices(DesktopClient& client, bool full) {
  return std::make_unique<DesktopServices>(client, full);
}

std::unique_ptr<ReceiverProfile> makeReceiverProfile(DesktopClient& client, bool full) {
  return std::make_unique<ReceiverProfile>(client, full);
}
