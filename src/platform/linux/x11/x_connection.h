#pragma once
// Helpers shared by the X11 layers: one connection per user, X errors caught
// per thread instead of ending the process, and the monitor layout.

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace lumacast::platform::x11 {

struct DisplayCloser {
    void operator()(Display* display) const
    {
        if (display)
            XCloseDisplay(display);
    }
};

// Opens `name` (empty: $DISPLAY); null when the server cannot be reached.
// Installs the process-wide error handler on first use.
Display* OpenDisplay(const std::string& name);

// Catches X errors raised by requests of this thread while it lives.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the server to process everything sent so far; true when no
    // error arrived since the trap was set.
    bool ok();
    int errorCode() const;

private:
    Display* display_;
    ErrorTrap* outer_;
    int error_ = 0;
    friend int HandleError(Display*, XErrorEvent*);
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct Monitor {
    Rect rect;
    bool primary = false;
};

// Monitors of the default screen; the whole screen as one monitor when
// XRandR reports none. Monitors of a simulated display driver follow.
std::vector<Monitor> Monitors(Display* display);

// Display `index` as the display library numbers them: 0 the primary
// monitor, 1.. the monitors in order. False when there is no such display.
bool MonitorByIndex(Display* display, int index, Rect* rect);

} // namespace lumacast::platform::x11
