#pragma once
// A GDI-style screen grab: the display devices, a device context for the
// display, a compatible bitmap kept between grabs, and a block copy of a
// screen rectangle into it. On Linux the devices are the XRandR monitors and
// the copy is a GetImage of the rectangle from the X server (parts outside
// the screen come out black).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumacast::platform {

struct DisplayDevice {
    bool attachedToDesktop = false;
    bool primary = false;
    bool settingsReadable = false;
    int left = 0, top = 0, width = 0, height = 0;
};

std::vector<DisplayDevice> EnumerateDisplayDevices();

// 32-bit B, G, R, X pixels, top-down rows without padding.
struct GdiBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

class GdiScreenContext {
public:
    // The display's context; null with the reason in *error.
    static std::unique_ptr<GdiScreenContext> Create(std::string* error);
    virtual ~GdiScreenContext() = default;
    // Copies the bitmap's size from (left, top) of the screen; includeLayered
    // asks for layered windows too (X composes every window anyway).
    virtual bool BitBlt(GdiBitmap* bitmap, int left, int top, bool includeLayered) = 0;
};

} // namespace lumacast::platform
