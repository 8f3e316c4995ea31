/*
 * Starts a private D-Bus daemon, and serves a scripted object on a bus from a thread of its own.
 * PrivateBus launches the daemon and learns its address through a pipe; FakeBusService connects to
 * the address it is given, registers its object and answers from a GLib loop. Tests set replies
 * and properties and read the recorded calls from their own threads, so mutex_ guards that shared
 * state. Replies and property values are kept as GVariant text and parsed only when a client asks.
 */
#include "capture/support/bus_peer.h"

#include "support/files.h"
#include "support/readiness.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <unistd.h>

#include <future>

namespace capture_test {

PrivateBus::PrivateBus()
{
    if (!testsupport::toolAvailable("dbus-daemon")) {
        whyNot_ = "dbus-daemon is not installed (package dbus-daemon)";
        return;
    }
    // The daemon picks the socket's name inside this directory, which is why its address has to be
    // read back. The policy lets a client own whatever name it requests.
    const std::string config =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:dir=" +
        dir_.path() +
        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
        "<allow own=\"*\"/></policy></busconfig>\n";
    testsupport::writeFile(dir_.file("bus.conf"), config);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        whyNot_ = "pipe failed";
        return;
    }
    testsupport::PeerOptions options;
    // The daemon is told to print its address to descriptor 3, so the write end must reach it
    // under that number.
    options.passFd = fds[1];
    options.logPath = dir_.file("bus.log");
    process_ = std::make_unique<testsupport::PeerProcess>(
        std::vector<std::string>{"dbus-daemon", "--nofork",
                                 "--config-file=" + dir_.file("bus.conf"), "--print-address=3"},
        options);
    // With this copy closed the daemon holds the write end alone, so if it exits without printing,
    // the read meets end of file.
    close(fds[1]);
    const std::string address =
        process_->started() ? testsupport::readLine(fds[0], std::chrono::seconds(10)) : "";
    close(fds[0]);
    if (address.empty()) {
        whyNot_ = "dbus-daemon did not report its address";
        process_.reset();
        return;
    }
    address_ = address;
}

PrivateBus::~PrivateBus() = default;

struct FakeBusServiceCallbacks {
    // Records the call, then answers with the scripted tuple, or "()" when none is set. Arguments
    // are kept as printed text: Foo called with a string and a number is recorded as Foo with
    // "('a', 1)".
    static void MethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer user)
    {
        auto* self = static_cast<FakeBusService*>(user);
        gchar* text = g_variant_print(parameters, FALSE);
        std::string reply = "()";
        {
            // The call is recorded before the reply goes out, so a client that has its answer can
            // count on finding the call in Calls(). The lock ends before the reply is sent.
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->calls_.push_back({method, text});
            if (auto it = self->replies_.find(method); it != self->replies_.end())
                reply = it->second;
        }
        g_free(text);
        GVariant* value = g_variant_parse(nullptr, reply.c_str(), nullptr, nullptr, nullptr);
        g_dbus_method_invocation_return_value(invocation, value);
        if (value)
            g_variant_unref(value);
    }

    static GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError** error, gpointer user)
    {
        auto* self = static_cast<FakeBusService*>(user);
        std::lock_guard<std::mutex> lock(self->mutex_);
        auto it = self->properties_.find(property);
        if (it == self->properties_.end()) {
            // GDBus turns this error into the client's D-Bus error reply, so a null return has to
            // come with it set.
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no %s", property);
            return nullptr;
        }
        return g_variant_parse(nullptr, it->second.c_str(), nullptr, nullptr, error);
    }

    // Writes by clients land in the same call list as methods, in order of arrival: setting Volume
    // to 5 is recorded as "Set Volume" with "5".
    static gboolean SetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* property, GVariant* value, GError**, gpointer user)
    {
        auto* self = static_cast<FakeBusService*>(user);
        gchar* text = g_variant_print(value, FALSE);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->properties_[property] = text;
        self->calls_.push_back({std::string("Set ") + property, text});
        g_free(text);
        return TRUE;
    }
};

FakeBusService::FakeBusService(const std::string& busAddress, const std::string& busName,
                               const std::string& objectPath, const std::string& xml)
{
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<void> started;
    std::future<void> startedFuture = started.get_future();
    // The strings are captured by value because the thread goes on after the constructor's
    // arguments are gone.
    thread_ = std::thread([&, busAddress, busName, objectPath, xml] {
        // GDBus dispatches an object's callbacks in the context that is thread-default at
        // registration, so this must precede Serve for loop_ to run them.
        g_main_context_push_thread_default(context_);
        Serve(busAddress, busName, objectPath, xml);
        // Serve returns after the loop ends, or at once when it could not start.
        g_main_context_pop_thread_default(context_);
    });
    // Serve signals readiness by running its first loop iteration.
    GSource* idle = g_idle_source_new();
    g_source_set_callback(
        idle,
        [](gpointer data) -> gboolean {
            static_cast<std::promise<void>*>(data)->set_value();
            return G_SOURCE_REMOVE;
        },
        &started, nullptr);
    // The source can fire only once Serve reaches its loop, after the registration and the name
    // request, so ready_ is settled by the time the promise is fulfilled.
    g_source_attach(idle, context_);
    g_source_unref(idle);
    startedFuture.wait_for(std::chrono::seconds(10));
}

void FakeBusService::Serve(const std::string& busAddress, const std::string& busName,
                           const std::string& objectPath, const std::string& xml)
{
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    guint registration = 0;
    if (connection && node && node->interfaces && node->interfaces[0]) {
        static const GDBusInterfaceVTable vtable = {&FakeBusServiceCallbacks::MethodCall,
                                                    &FakeBusServiceCallbacks::GetProperty,
                                                    &FakeBusServiceCallbacks::SetProperty,
                                                    {}};
        // The object is registered before the name is requested, so a client that sees the name
        // appear finds the object already there.
        registration = g_dbus_connection_register_object(connection, objectPath.c_str(),
                                                         node->interfaces[0], &vtable, this,
                                                         nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", busName.c_str(), 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
            std::lock_guard<std::mutex> lock(mutex_);
            // Both steps must succeed: a registration id of 0, or an answer to the name request
            // other than 1, leaves the service not ready.
            ready_ = registration != 0 && result == 1;
        }
    }
    // The loop runs even when the connection or the XML failed, because the constructor waits for
    // its first iteration and the destructor stops the thread through it.
    g_main_loop_run(loop_);
    if (registration)
        g_dbus_connection_unregister_object(connection, registration);
    if (node)
        g_dbus_node_info_unref(node);
    if (connection) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
}

FakeBusService::~FakeBusService()
{
    // The quit is queued on the service's context and so runs on its thread, from inside the loop
    // it ends.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    // Serve still uses the loop and unregisters the object after it ends, so the thread must be
    // finished before either is released.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

// The text must be a GVariant tuple matching the out arguments the XML declares for the method. A
// tuple of one needs its trailing comma, as in "('ok',)".
void FakeBusService::SetReply(const std::string& method, const std::string& replyTuple)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[method] = replyTuple;
}

// The value's type comes from its text alone: "5" parses as an int32, so a property declared as u
// needs "uint32 5".
void FakeBusService::SetProperty(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    properties_[name] = value;
}

std::string FakeBusService::Property(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return properties_[name];
}

// Returns a copy taken under the lock, so the caller can go through it while further calls arrive.
std::vector<FakeBusService::Call> FakeBusService::Calls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

} // namespace capture_test
