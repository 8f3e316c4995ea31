/*
 * Runs a private D-Bus daemon and, if asked, the python3-dbusmock NetworkManager template as child
 * processes, and drives the template over a GDBus connection. The constructor does the whole
 * start-up in order: tools, bus, connection, mock. A step that fails leaves its reason in
 * skipReason_ and ends the start-up, so callers must check skipReason() before using anything
 * else. After that the helpers go through call(), which sends one blocking request and reports a
 * failure to the running test unless the caller asks for the error text.
 */
#include "wlan_nm_mock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace wlantest {

namespace {

using namespace std::chrono_literals;

constexpr const char* kNm = "org.freedesktop.NetworkManager";
constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";
constexpr const char* kMockIface = "org.freedesktop.DBus.Mock";

// Gives a value as GVariant text with type annotations, so a number can read "uint32 4" and a
// string keeps its quotes. Null gives "". The caller keeps its reference to the value.
std::string Printed(GVariant* value)
{
    if (!value)
        return {};
    // The text is allocated by GLib, so it is copied into a std::string and released with g_free.
    gchar* text = g_variant_print(value, TRUE);
    std::string result = text;
    g_free(text);
    return result;
}

}  // namespace

NetworkManagerMock::NetworkManagerMock(bool withNetworkManager)
{
    if (!testsupport::toolAvailable("dbus-daemon")) {
        skipReason_ = "dbus-daemon is not installed";
        return;
    }
    // Importing the template in a short Python run tests both the interpreter and the module. It
    // is left out for a bare bus, which needs no Python.
    if (withNetworkManager &&
        testsupport::runCommand({"/usr/bin/python3", "-c", "import dbusmock.templates.networkmanager"}) != 0) {
        skipReason_ = "python3-dbusmock is not installed";
        return;
    }
    const std::string socket = dir_.file("bus");
    // The bus listens on a socket in the scratch folder and its policy lets any user own any name.
    // The mock can thus claim the NetworkManager name without the system's D-Bus policy files.
    testsupport::writeFile(
        dir_.file("bus.conf"),
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:path=" +
            socket +
            "</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow receive_sender=\"*\"/>"
            "<allow eavesdrop=\"true\"/></policy></busconfig>\n");
    testsupport::PeerOptions busOptions;
    busOptions.logPath = dir_.file("bus.log");
    // With --nofork the daemon stays the direct child that PeerProcess started, instead of moving
    // to a background process.
    bus_ = std::make_unique<testsupport::PeerProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + dir_.file("bus.conf"), "--nofork", "--nopidfile",
                                 "--print-address"},
        busOptions);
    // The daemon needs a moment to create its socket, so a trial connection is awaited for up to
    // 10 seconds. It is closed at once; the lasting connection is opened below.
    const int probe = testsupport::connectUnixSocket(socket, 10s, bus_.get());
    if (probe < 0) {
        skipReason_ = "dbus-daemon did not start: " + bus_->error();
        return;
    }
    ::close(probe);
    address_ = "unix:path=" + socket;
    GError* error = nullptr;
    // The message-bus flag makes GDBus register with the daemon and get a unique name, without
    // which no calls could be routed. The call returns a connection of its own, which the
    // destructor closes.
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) {
        skipReason_ = std::string("cannot reach the test bus: ") + (error ? error->message : "");
        g_clear_error(&error);
        return;
    }
    // Otherwise GDBus would end the whole test process when the daemon goes away.
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
    if (!withNetworkManager)
        return;
    testsupport::PeerOptions mockOptions;
    mockOptions.logPath = dir_.file("mock.log");
    // The mock is started with --system, and this variable makes the test's bus the system bus for
    // that child alone.
    mockOptions.env = {{"DBUS_SYSTEM_BUS_ADDRESS", address_}};
    mock_ = std::make_unique<testsupport::PeerProcess>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "networkmanager"},
        mockOptions);
    // A running Python process is not yet a usable mock. The bus is asked until the NetworkManager
    // name has an owner, for up to 30 seconds, so the first call of a test does not come too
    // early.
    const bool owned = testsupport::waitUntil(
        [&] {
            GVariant* reply = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                g_variant_new("(s)", kNm), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
            gboolean has = FALSE;
            // A failed query counts as "not yet" and is simply repeated.
            if (reply) {
                g_variant_get(reply, "(b)", &has);
                g_variant_unref(reply);
            }
            return has == TRUE;
        },
        30s, mock_.get());
    if (!owned)
        skipReason_ = "the NetworkManager mock did not start: " + mock_->error();
}

NetworkManagerMock::~NetworkManagerMock()
{
    // Null when start-up ended before the connection was made; the two reset calls below likewise
    // do nothing for a process that was not started.
    if (connection_) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    // The mock is a client of the bus, so it is stopped first. dir_, which holds the socket and
    // the logs, is destroyed only after this body has run.
    mock_.reset();
    bus_.reset();
}

GVariant* NetworkManagerMock::call(const std::string& path, const std::string& interface, const std::string& method,
                                   GVariant* args, const char* replyType, std::string* errorText)
{
    GError* error = nullptr;
    // Blocks for at most 10 seconds. A reply that does not have replyType counts as an error,
    // while a null replyType accepts any reply. The caller owns the reply and must unref it.
    GVariant* reply = g_dbus_connection_call_sync(connection_, kNm, path.c_str(), interface.c_str(), method.c_str(),
                                                  args, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) {
        const std::string text = error ? error->message : "";
        g_clear_error(&error);
        // Without errorText a failure is recorded as a non-fatal test failure and null is
        // returned, so the helpers below only need to cope with null. *errorText is left untouched
        // on success.
        if (errorText)
            *errorText = text;
        else
            ADD_FAILURE() << interface << "." << method << " on " << path << ": " << text;
    }
    return reply;
}

namespace {

// Takes over the reply and releases it; a null reply, already reported by call(), gives "".
std::string ReplyPath(GVariant* reply)
{
    if (!reply)
        return {};
    const gchar* path = nullptr;
    // "&s" lends a pointer into the reply, so the text must be copied before the unref.
    g_variant_get(reply, "(&s)", &path);
    std::string result = path ? path : "";
    g_variant_unref(reply);
    return result;
}

}  // namespace

std::string NetworkManagerMock::addWifiDevice(const std::string& name, const std::string& interfaceName, int state)
{
    return ReplyPath(call(kNmPath, kMockIface, "AddWiFiDevice",
                          g_variant_new("(ssi)", name.c_str(), interfaceName.c_str(), state), "(s)"));
}

std::string NetworkManagerMock::addAccessPoint(const std::string& device, const std::string& name,
                                               const std::string& ssid, const std::string& bssid, int strength,
                                               unsigned security)
{
    // The argument tuple has to match AddAccessPoint's signature exactly. The strength is a byte
    // there ("y"), hence the cast; callers pass percentages such as 77. The three constants are
    // the same for every access point.
    return ReplyPath(call(kNmPath, kMockIface, "AddAccessPoint",
                          g_variant_new("(ssssuuuyu)", device.c_str(), name.c_str(), ssid.c_str(), bssid.c_str(), 2u,
                                        2437u, 54000u, static_cast<guchar>(strength), security),
                          "(s)"));
}

std::string NetworkManagerMock::addWifiConnection(const std::string& device, const std::string& name,
                                                  const std::string& ssid)
{
    return ReplyPath(call(kNmPath, kMockIface, "AddWiFiConnection",
                          g_variant_new("(ssss)", device.c_str(), name.c_str(), ssid.c_str(), ""), "(s)"));
}

void NetworkManagerMock::setMethod(const std::string& path, const std::string& interface, const std::string& name,
                                   const std::string& inSignature, const std::string& outSignature,
                                   const std::string& code)
{
    // Sent to the object at path itself, not to the manager object. Setting the same method again
    // replaces its code, which lets a test turn a scan from refused to completing.
    GVariant* reply = call(path, kMockIface, "AddMethod",
                           g_variant_new("(sssss)", interface.c_str(), name.c_str(), inSignature.c_str(),
                                         outSignature.c_str(), code.c_str()));
    if (reply)
        g_variant_unref(reply);
}

void NetworkManagerMock::emitSignal(const std::string& path, const std::string& interface, const std::string& name,
                                    const std::string& signature, const std::vector<std::string>& arguments)
{
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    for (const std::string& text : arguments) {
        GError* error = nullptr;
        // Each text must carry its type where the default would be wrong: "uint32 4" gives the u
        // that a signature uu needs, while a plain "4" would become an int32.
        GVariant* value = g_variant_parse(nullptr, text.c_str(), nullptr, nullptr, &error);
        if (!value) {
            ADD_FAILURE() << "cannot parse " << text << ": " << (error ? error->message : "");
            g_clear_error(&error);
            // A builder that is not ended must be cleared, or the values added so far would leak.
            g_variant_builder_clear(&args);
            return;
        }
        g_variant_builder_add(&args, "v", value);
        g_variant_unref(value);  // the builder holds its own reference
    }
    // Passing the builder for "av" ends it and uses it up, so it needs no clearing on this path.
    GVariant* reply = call(path, kMockIface, "EmitSignal",
                           g_variant_new("(sssav)", interface.c_str(), name.c_str(), signature.c_str(), &args));
    if (reply)
        g_variant_unref(reply);
}

void NetworkManagerMock::removeObject(const std::string& path)
{
    GVariant* reply = call(kNmPath, kMockIface, "RemoveObject", g_variant_new("(s)", path.c_str()));
    if (reply)
        g_variant_unref(reply);
}

std::vector<std::string> NetworkManagerMock::connections()
{
    std::vector<std::string> paths;
    GVariant* reply = call("/org/freedesktop/NetworkManager/Settings", "org.freedesktop.NetworkManager.Settings",
                           "ListConnections", nullptr, "(ao)");
    // A failed call and a service without saved connections both give an empty list.
    if (!reply)
        return paths;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(ao)", &iter);
    const gchar* path = nullptr;
    // "&o" lends each path from the reply, and push_back copies it, so the list outlives the unref
    // below.
    while (g_variant_iter_next(iter, "&o", &path))
        paths.push_back(path);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return paths;
}

std::string NetworkManagerMock::settingsText(const std::string& connection)
{
    GVariant* reply =
        call(connection, "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings", nullptr, "(a{sa{sv}})");
    const std::string text = Printed(reply);
    if (reply)
        g_variant_unref(reply);
    return text;
}

std::string NetworkManagerMock::setting(const std::string& connection, const std::string& name)
{
    // Splits at the first dot: "802-11-wireless.ssid" gives the section 802-11-wireless and the
    // key ssid.
    const size_t dot = name.find('.');
    GVariant* reply =
        call(connection, "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings", nullptr, "(a{sa{sv}})");
    if (!reply || dot == std::string::npos)
        return {};
    GVariant* all = g_variant_get_child_value(reply, 0);
    // The reply is a one-element tuple around a dictionary of sections, each again a dictionary.
    // The lookup gives null for a missing section.
    GVariant* section = g_variant_lookup_value(all, name.substr(0, dot).c_str(), G_VARIANT_TYPE_VARDICT);
    // The lookup takes the value out of its variant wrapper, so the text is that of the value
    // itself; the null type accepts any kind. Null for a missing key ends as "" through Printed.
    GVariant* value = section ? g_variant_lookup_value(section, name.substr(dot + 1).c_str(), nullptr) : nullptr;
    const std::string text = Printed(value);
    if (value)
        g_variant_unref(value);
    if (section)
        g_variant_unref(section);
    g_variant_unref(all);
    g_variant_unref(reply);
    return text;
}

}  // namespace wlantest
