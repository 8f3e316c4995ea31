/*
 * Opens X connections, turns X errors into values a caller can test, and lists the monitors.
 * OpenDisplay installs HandleError, which gives each error to the innermost ErrorTrap of the
 * current thread or, without one, writes it to the debug output. Monitors joins what XRandR
 * reports with the attached virtual monitors, and MonitorByIndex picks from that list.
 */
#include "x_connection.h"

#include "platform/debug_output.h"
#include "platform/linux/x11/virtual_monitors.h"

#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <mutex>

namespace lumacast::platform::x11 {
namespace {

thread_local ErrorTrap* tCurrentTrap = nullptr;

} // namespace

// Xlib's default handler ends the process; a vanished window must not.
int HandleError(Display* display, XErrorEvent* event)
{
    if (ErrorTrap* trap = tCurrentTrap) {
        // Only the first error is kept, as later ones may merely follow from it.
        if (trap->error_ == 0)
            trap->error_ = event->error_code;
        return 0;
    }
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    char line[256];
    std::snprintf(line, sizeof line, "X server refused a request (error %d, %s; request %d.%d)\n",
                  event->error_code, text, event->request_code, event->minor_code);
    lumacast::platform::OutputDebugText(line);
    return 0;
}

Display* OpenDisplay(const std::string& name)
{
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(&HandleError); });
    return XOpenDisplay(name.empty() ? nullptr : name.c_str());
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(tCurrentTrap)
{
    XSync(display_, False);  // earlier errors belong to whoever caused them
    tCurrentTrap = this;
}

// Syncs before handing over to the outer trap, so that late errors of this scope still land here.
// Traps must therefore end in reverse order, on the thread that made them.
ErrorTrap::~ErrorTrap()
{
    XSync(display_, False);
    tCurrentTrap = outer_;
}

bool ErrorTrap::ok()
{
    XSync(display_, False);
    return error_ == 0;
}

int ErrorTrap::errorCode() const { return error_; }

std::vector<Monitor> Monitors(Display* display)
{
    std::vector<Monitor> result;
    const Window root = DefaultRootWindow(display);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // XRRGetMonitors came with RandR 1.5, so 1.4 takes the whole-screen fallback below.
    if (XRRQueryExtension(display, &eventBase, &errorBase) &&
        XRRQueryVersion(display, &major, &minor) && (major > 1 || minor >= 5)) {
        int count = 0;
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i) {
                const XRRMonitorInfo& m = monitors[i];
                if (m.width > 0 && m.height > 0)
                    result.push_back({{m.x, m.y, m.width, m.height}, m.primary != 0});
            }
            XRRFreeMonitors(monitors);
        }
    }
    // Makes sure the list has an entry, which lets callers use front() unchecked.
    if (result.empty()) {
        const int screen = DefaultScreen(display);
        result.push_back(
            {{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)}, true});
    }
    for (const Monitor& added : AttachedVirtualMonitors(result))
        result.push_back(added);
    return result;
}

bool MonitorByIndex(Display* display, int index, Rect* rect)
{
    const std::vector<Monitor> monitors = Monitors(display);
    if (index == 0) {
        const Monitor* chosen = &monitors.front();
        for (const Monitor& m : monitors)
            if (m.primary) {
                chosen = &m;
                break;
            }
        *rect = chosen->rect;
        return true;
    }
    // Numbers from 1 up are one past the list position: with two monitors, 2 gives monitors[1] and
    // 3 fails.
    if (index < 0 || static_cast<size_t>(index) > monitors.size())
        return false;
    *rect = monitors[static_cast<size_t>(index) - 1].rect;
    return true;
}

} // namespace lumacast::platform::x11
