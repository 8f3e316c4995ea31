/*
 * Holds off the screen saver by two independent means: a suspension on an X connection and an
 * Inhibit call on the session bus. One mutex-guarded state keeps the connection of each, and a
 * non-null connection means that the request is held. KeepDisplayAwake adds whichever is lacking
 * and reports both; AllowDisplaySleep ends both. Requests are not counted, so one release undoes
 * any number of earlier calls.
 */
#include "platform/screen_saver.h"

#include "platform/linux/desktop/session_bus.h"
#include "platform/linux/x11/x_connection.h"

#include <X11/extensions/scrnsaver.h>

#include <mutex>

namespace lumacast::platform {
namespace {

struct KeepAwake {
    std::mutex mutex;
    // The server ends a suspension when the connection that asked for it
    // closes, so the connection is kept as long as the request.
    Display* display = nullptr;
    GDBusConnection* bus = nullptr;
    uint32_t cookie = 0;
};

KeepAwake& State()
{
    static KeepAwake state;
    return state;
}

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";

} // namespace

KeepAwakeState KeepDisplayAwake(const std::string& displayName)
{
    KeepAwake& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A request already held is left alone, whatever display name is passed now; one that failed
    // earlier is tried again.
    if (!s.display) {
        if (Display* display = x11::OpenDisplay(displayName)) {
            int event = 0, error = 0, major = 0, minor = 0;
            // The suspend request exists from version 1.1 of the extension: 1.0 is turned away,
            // 1.1 and 2.0 pass.
            if (XScreenSaverQueryExtension(display, &event, &error) &&
                XScreenSaverQueryVersion(display, &major, &minor) &&
                (major > 1 || (major == 1 && minor >= 1))) {
                XScreenSaverSuspend(display, True);
                // Xlib buffers requests and nothing else uses this connection, so without the sync
                // the suspension might never reach the server.
                XSync(display, False);
                s.display = display;
            } else {
                XCloseDisplay(display);
            }
        }
    }
    if (!s.bus) {
        if (GDBusConnection* bus = desktop::ConnectBus(desktop::SessionBusAddress())) {
            GVariant* reply = desktop::CallMethod(
                bus, kService, kPath, kService, "Inhibit",
                g_variant_new("(ss)", "Lumacast", "Mirroring the screen to a receiver"), "(u)");
            if (reply) {
                // The cookie names this inhibition and must be handed back to UnInhibit.
                g_variant_get(reply, "(u)", &s.cookie);
                g_variant_unref(reply);
                s.bus = bus;
            } else {
                desktop::DisconnectBus(bus);
            }
        }
    }
    return {s.display != nullptr, s.bus != nullptr};
}

void AllowDisplaySleep()
{
    KeepAwake& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.display) {
        XScreenSaverSuspend(s.display, False);
        XCloseDisplay(s.display);
        s.display = nullptr;
    }
    if (s.bus) {
        // Sent before the connection is closed; a failed call does not stop the cleanup.
        if (GVariant* reply = desktop::CallMethod(s.bus, kService, kPath, kService, "UnInhibit",
                                                  g_variant_new("(u)", s.cookie), nullptr))
            g_variant_unref(reply);
        desktop::DisconnectBus(s.bus);
        s.bus = nullptr;
        s.cookie = 0;
    }
}

} // namespace lumacast::platform
