/*
 * Lists the monitors as display devices and copies screen areas into bitmaps. Create opens a
 * connection, checks its pixel format and hands it to a context, which owns it from then on.
 * BitBlt grabs through that connection, while the device list uses a temporary one.
 */
#include "platform/gdi_screen.h"

#include "x_connection.h"
#include "x_grabber.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace lumacast::platform {
namespace {

using DisplayPtr = std::unique_ptr<Display, x11::DisplayCloser>;

class XScreenContext : public GdiScreenContext {
public:
    explicit XScreenContext(Display* display) : display_(display), grabber_(display) {}

    bool BitBlt(GdiBitmap* bitmap, int left, int top, bool) override
    {
        if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0)
            return false;
        // The bitmap's own width and height decide how much is grabbed; left and top only place
        // the area.
        if (!grabber_.Grab({left, top, bitmap->width, bitmap->height}))
            return false;
        const size_t row = static_cast<size_t>(bitmap->width) * 4;
        bitmap->pixels.resize(row * bitmap->height);
        // The grabber's rows may be longer than the picture, so they are copied one at a time. The
        // bitmap ends up packed: 100 pixels take exactly 400 bytes per row.
        for (int y = 0; y < bitmap->height; ++y)
            std::memcpy(bitmap->pixels.data() + y * row, grabber_.data() + y * grabber_.stride(), row);
        return true;
    }

private:
    DisplayPtr display_;
    // Must stay declared after display_, so that it is destroyed before the connection closes.
    x11::XGrabber grabber_;
};

} // namespace

std::vector<DisplayDevice> EnumerateDisplayDevices()
{
    std::vector<DisplayDevice> devices;
    DisplayPtr display(x11::OpenDisplay({}));
    if (!display)
        return devices;
    const std::vector<x11::Monitor> monitors = x11::Monitors(display.get());
    // The primary device is the monitor marked so, else the first (Xvfb
    // marks none), as display 0 of the display queries is.
    const bool anyMarked =
        std::any_of(monitors.begin(), monitors.end(), [](const x11::Monitor& m) { return m.primary; });
    for (size_t i = 0; i < monitors.size(); ++i) {
        const x11::Monitor& m = monitors[i];
        // If any monitor is marked, the marks decide; index 0 counts as primary only when there
        // are none.
        const bool primary = anyMarked ? m.primary : i == 0;
        devices.push_back({true, primary, true, m.rect.left, m.rect.top, m.rect.width, m.rect.height});
    }
    return devices;
}

std::unique_ptr<GdiScreenContext> GdiScreenContext::Create(std::string* error)
{
    Display* display = x11::OpenDisplay({});
    if (!display) {
        if (error)
            *error = "The X display cannot be reached.";
        return nullptr;
    }
    if (!x11::XGrabber::PixelFormatSupported(display)) {
        // No context owns the connection yet, so it has to be closed by hand on this path.
        XCloseDisplay(display);
        if (error)
            *error = "The X display does not keep 32-bit true-colour pixels.";
        return nullptr;
    }
    return std::make_unique<XScreenContext>(display);
}

} // namespace lumacast::platform
