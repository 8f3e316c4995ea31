/*
 * Finds the bus addresses, opens and closes private connections and makes blocking calls on them.
 * Failure passes along the chain: an empty address gives a null connection, and a null connection
 * gives a null reply, so callers can test for null alone. Error details are freed here and not
 * passed on.
 */
#include "platform/linux/desktop/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>

namespace lumacast::platform::desktop {
namespace {

bool IsSocket(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace

std::string SessionBusAddress()
{
    // A variable that is set but empty counts as unset.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        // With "/run/user/1000" as the runtime directory the address becomes
        // "unix:path=/run/user/1000/bus".
        const std::string socket = std::string(runtime) + "/bus";
        if (IsSocket(socket))
            return "unix:path=" + socket;
    }
    return {};
}

std::string SystemBusAddress()
{
    if (const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); address && *address)
        return address;
    const std::string socket = "/run/dbus/system_bus_socket";
    return IsSocket(socket) ? "unix:path=" + socket : std::string();
}

GDBusConnection* ConnectBus(const std::string& address)
{
    if (address.empty())
        return nullptr;
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error)
        g_error_free(error);
    // Losing the bus must not end the whole process.
    if (connection)
        g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

void DisconnectBus(GDBusConnection* connection)
{
    if (!connection)
        return;
    // Closed explicitly, because dropping one reference does not close a connection that something
    // else still references.
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}

GVariant* CallMethod(GDBusConnection* connection, const char* service, const char* path,
                     const char* interface, const char* method, GVariant* arguments,
                     const char* replyType, int timeoutMs)
{
    if (!connection) {
        // A normal call consumes floating arguments. Sinking and releasing them here does the
        // same, so callers never free what they pass.
        if (arguments)
            g_variant_unref(g_variant_ref_sink(arguments));
        return nullptr;
    }
    GError* error = nullptr;
    // Without auto-start a service that is not running gives an error, hence null. A null
    // `replyType` accepts any reply; otherwise a reply of another type is an error too.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, service, path, interface, method, arguments,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        timeoutMs, nullptr, &error);
    if (error)
        g_error_free(error);
    return reply;
}

} // namespace lumacast::platform::desktop
