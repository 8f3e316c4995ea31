#pragma once
// Copies a rectangle of the root window into client memory, through a
// shared-memory image when the server offers MIT-SHM, else XGetSubImage.
// Parts of the rectangle outside the screen come out black (all of it when
// it lies wholly outside).

#include "x_connection.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>

namespace lumacast::platform::x11 {

class XGrabber {
public:
    explicit XGrabber(Display* display);
    ~XGrabber();
    XGrabber(const XGrabber&) = delete;
    XGrabber& operator=(const XGrabber&) = delete;

    // True when the screen stores pixels as 32-bit B, G, R, X in memory.
    static bool PixelFormatSupported(Display* display);

    bool Grab(const Rect& rect);
    uint8_t* data() const;
    int stride() const;
    bool usingSharedMemory() const { return useShm_; }

private:
    bool EnsureImage(int width, int height);
    void FreeImage();

    Display* display_;
    Window root_;
    bool useShm_ = false;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool shmAttached_ = false;
};

} // namespace lumacast::platform::x11
