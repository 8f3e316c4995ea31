#pragma once
// NetworkManager for the Wi-Fi tests: a message bus of the test's own
// (dbus-daemon on a socket in a scratch folder) with python3-dbusmock's
// NetworkManager template on it, and calls into that mock to script it.
#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "support/support.h"

namespace wlantest {

class NetworkManagerMock {
public:
    // Without NetworkManager, only the bus runs.
    explicit NetworkManagerMock(bool withNetworkManager = true);
    ~NetworkManagerMock();
    NetworkManagerMock(const NetworkManagerMock&) = delete;
    NetworkManagerMock& operator=(const NetworkManagerMock&) = delete;

    // Why the mock could not run (a tool missing); empty when it runs.
    const std::string& skipReason() const { return skipReason_; }
    // The bus's D-Bus address.
    const std::string& address() const { return address_; }

    // A method on an object of the mock; the reply, or null with the error
    // text in *error. args (floating) is consumed.
    GVariant* call(const std::string& path, const std::string& interface, const std::string& method, GVariant* args,
                   const char* replyType = nullptr, std::string* error = nullptr);

    // The template's set-up calls; each returns the new object's path.
    std::string addWifiDevice(const std::string& name, const std::string& interfaceName, int state);
    std::string addAccessPoint(const std::string& device, const std::string& name, const std::string& ssid,
                               const std::string& bssid, int strength, unsigned security);
    std::string addWifiConnection(const std::string& device, const std::string& name, const std::string& ssid);
    // Gives an object's method the Python code it runs (args, self, dbus).
    void setMethod(const std::string& path, const std::string& interface, const std::string& name,
                   const std::string& inSignature, const std::string& outSignature, const std::string& code);
    // Emits a signal from an object; the arguments as GVariant text.
    void emitSignal(const std::string& path, const std::string& interface, const std::string& name,
                    const std::string& signature, const std::vector<std::string>& arguments);
    void removeObject(const std::string& path);

    // The saved connections (paths) and one's settings as GVariant text.
    std::vector<std::string> connections();
    std::string settingsText(const std::string& connection);
    // A value of a connection's settings ("section.key") as GVariant text, "" when absent.
    std::string setting(const std::string& connection, const std::string& name);

private:
    testsupport::ScratchDir dir_{"wlan-nm"};
    std::string skipReason_;
    std::string address_;
    std::unique_ptr<testsupport::PeerProcess> bus_;
    std::unique_ptr<testsupport::PeerProcess> mock_;
    GDBusConnection* connection_ = nullptr;
};

}  // namespace wlantest
