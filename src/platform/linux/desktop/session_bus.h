#pragma once
// Private D-Bus connections for the desktop layers. Each layer keeps its own
// connection, so that what it holds on the bus (an inhibit request) ends
// with that connection and not with a connection shared by the process.

#include <gio/gio.h>

#include <string>

namespace lumacast::platform::desktop {

// Address of the user's session bus, or empty when there is none (no
// launching of a bus is ever attempted).
std::string SessionBusAddress();
// Address of the system bus ($DBUS_SYSTEM_BUS_ADDRESS, else the standard
// socket when it exists), or empty.
std::string SystemBusAddress();

// A new connection to a message bus; null on failure.
GDBusConnection* ConnectBus(const std::string& address);
// Closes and releases.
void DisconnectBus(GDBusConnection* connection);

// A method call with a bounded wait; null on any error.
GVariant* CallMethod(GDBusConnection* connection, const char* service, const char* path,
                     const char* interface, const char* method, GVariant* arguments,
                     const char* replyType, int timeoutMs = 2000);

} // namespace lumacast::platform::desktop
