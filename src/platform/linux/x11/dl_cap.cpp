/*
 * Captures a monitor or a window at a set rate and passes the frames to a callback as 32-bit
 * pixels. The setters only store settings; Open checks them, fixes the target and the frame size
 * and builds the grabber, and Start launches a thread that runs until Stop or Close. For a frame,
 * the thread finds the target, grabs it, blends in the pointer if wanted and scales the result
 * when the sizes differ. One mutex guards the X connection and what hangs on it, another the stop
 * flag on which the thread sleeps.
 */
#include "platform/dl_cap.h"

#include "x_connection.h"
#include "x_grabber.h"

#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace lumacast::platform {

using Clock = std::chrono::steady_clock;

// Settings and open capture are kept apart: Open copies the target and the cursor mode into the
// open fields, so setting them during a capture takes effect at the next Open. The frame rate is
// not copied; Run reads it once when the thread starts.
struct CDLCap::Impl {
    // Settings.
    std::string displayName;
    int rotation = 0;
    uint32_t rop = 0x00CC0020;
    int rectDist = 0;
    int screen = 0;
    uintptr_t window = 0;
    bool cursor = false;
    int fpsFrames = 30;
    int fpsSeconds = 1;
    int bytesPerPixel = 4;

    // The X connection, opened on first need; guarded by xMutex with all
    // that is derived from it.
    std::mutex xMutex;
    std::unique_ptr<Display, x11::DisplayCloser> display;
    // Declared after the connection so that it is destroyed first, while the display it was built
    // on is still open.
    std::unique_ptr<x11::XGrabber> grabber;
    bool hasXFixes = false;

    // The open capture.
    DLCapCallback callback = nullptr;
    void* user = nullptr;
    int width = 0;
    int height = 0;
    uintptr_t openWindow = 0;
    int openScreen = 0;
    bool openCursor = false;
    bool open = false;
    std::vector<uint8_t> scaled;

    // The capture thread.
    std::mutex runMutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;

    // The caller must hold xMutex. A failed attempt leaves the pointer null, so the next call
    // tries again.
    Display* Connect()
    {
        if (!display) {
            display.reset(x11::OpenDisplay(displayName));
            if (display) {
                int eventBase = 0, errorBase = 0;
                hasXFixes = XFixesQueryExtension(display.get(), &eventBase, &errorBase) == True;
            }
        }
        return display.get();
    }

    // Where the target lies on the screen now; false when it cannot be grabbed.
    bool TargetRect(uintptr_t targetWindow, int targetScreen, x11::Rect* rect)
    {
        Display* d = Connect();
        if (!d)
            return false;
        if (targetWindow == 0)
            return x11::MonitorByIndex(d, targetScreen, rect);
        // Another program can destroy its window at any moment, and Xlib's default error handler
        // would then end this process.
        x11::ErrorTrap trap(d);
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(d, static_cast<Window>(targetWindow), &attributes) ||
            !trap.ok() || attributes.map_state != IsViewable)
            return false;
        // The attributes give a position relative to the parent, which is often a window manager's
        // frame. Translating the window's own (0, 0) to the root gives the true place on the
        // screen.
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(d, static_cast<Window>(targetWindow), DefaultRootWindow(d), 0,
                                   0, &x, &y, &child) ||
            !trap.ok())
            return false;
        *rect = {x, y, attributes.width, attributes.height};
        return true;
    }

    // Blends the pointer (premultiplied ARGB) into the grabbed image.
    bool DrawCursor(uint8_t* pixels, int stride, const x11::Rect& rect)
    {
        XFixesCursorImage* image = XFixesGetCursorImage(display.get());
        if (!image)
            return false;
        // XFixes reports where the hotspot is, not the image corner. With the pointer at 500, a
        // hotspot of 4 and a target starting at 300, the image begins at column 196 of the grab.
        // The result can be negative at the edges, hence the checks in the loops.
        const int originX = image->x - image->xhot - rect.left;
        const int originY = image->y - image->yhot - rect.top;
        bool drawn = false;
        for (int cy = 0; cy < image->height; ++cy) {
            const int y = originY + cy;
            if (y < 0 || y >= rect.height)
                continue;
            for (int cx = 0; cx < image->width; ++cx) {
                const int x = originX + cx;
                if (x < 0 || x >= rect.width)
                    continue;
                // XFixes stores each pixel in an unsigned long, which has 64 bits on 64-bit Linux;
                // only the low 32 hold the ARGB value.
                const auto argb = static_cast<uint32_t>(image->pixels[cy * image->width + cx]);
                const uint32_t alpha = argb >> 24;
                if (alpha == 0)
                    continue;
                uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * stride + x * 4;
                const uint32_t keep = 255 - alpha;
                for (int c = 0; c < 3; ++c) {
                    const uint32_t source = (argb >> (8 * c)) & 0xFF;
                    // The colour is already multiplied by its alpha, so only the background is
                    // weighted; adding 127 rounds to nearest. With alpha 128, source 100 and
                    // background 200: 100 + (200 * 127 + 127) / 255 = 200. The cap stops a source
                    // brighter than its alpha from wrapping round.
                    p[c] = static_cast<uint8_t>(std::min<uint32_t>(
                        255, source + (p[c] * keep + 127) / 255));
                }
                // Set only when a visible pixel fell inside the target, so a pointer elsewhere on
                // the screen leaves the block's flag at 0.
                drawn = true;
            }
        }
        XFree(image);
        return drawn;
    }

    // Grabs one frame and hands it to the callback; false when nothing was grabbed.
    bool CaptureOne(uint32_t frameNumber)
    {
        std::unique_lock<std::mutex> lock(xMutex);
        if (!display || !grabber)
            return false;
        x11::Rect rect;
        // The target is located anew for every frame, so a window that moves is followed. If it
        // was resized, the frame is scaled to the size fixed by Open.
        if (!TargetRect(openWindow, openScreen, &rect) || !grabber->Grab(rect))
            return false;
        uint8_t* pixels = grabber->data();
        const int stride = grabber->stride();
        const bool cursorDrawn = openCursor && hasXFixes && DrawCursor(pixels, stride, rect);

        DLCapImageBlock block{};
        block.width = width;
        block.height = height;
        block.stride = width * 4;
        block.left = rect.left;
        block.top = rect.top;
        block.frameNumber = frameNumber;
        block.bitCount = 32;
        block.flag = cursorDrawn ? 1 : 0;
        // The grabbed memory can be passed on without a copy only if the size matches and the rows
        // carry no padding.
        if (rect.width == width && rect.height == height && stride == width * 4) {
            block.data = pixels;
        } else {
            // Nearest pixel, sampled at the centre of each target pixel.
            scaled.resize(static_cast<size_t>(width) * height * 4);
            uint8_t* out = scaled.data();
            for (int y = 0; y < height; ++y) {
                // Going from 1080 rows to 720, row 1 reads (3 * 1080) / 1440 = 2 and the last,
                // 719, reads 1079, so the index stays inside the source. The long long factors
                // keep the products from overflowing an int.
                const int sy = static_cast<int>((2LL * y + 1) * rect.height / (2LL * height));
                const uint8_t* row = pixels + static_cast<ptrdiff_t>(sy) * stride;
                for (int x = 0; x < width; ++x, out += 4)
                    std::memcpy(out, row + 4 * ((2LL * x + 1) * rect.width / (2LL * width)), 4);
            }
            block.data = scaled.data();
        }
        // The image stays ours until the next grab on this thread; the lock
        // is not held so that the callback may query the library.
        lock.unlock();
        if (callback)
            callback(&block, user);
        return true;
    }

    void Run()
    {
        // Seconds divided by frames: the default 30 frames in 1 second gives about 33.3 ms. The
        // setter keeps both positive, so this cannot divide by zero.
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(fpsSeconds) / fpsFrames));
        uint32_t frameNumber = 0;
        auto next = Clock::now();
        std::unique_lock<std::mutex> lock(runMutex);
        while (!stopping) {
            // Released during the grab and the callback, so that StopThread can set the flag
            // without waiting for a frame to finish.
            lock.unlock();
            // A failed grab does not use up a number, so the callback sees consecutive frame
            // numbers.
            if (CaptureOne(frameNumber))
                ++frameNumber;
            lock.lock();
            // Counting from the previous deadline rather than from now keeps the time spent
            // grabbing from lowering the rate.
            next += period;
            const auto now = Clock::now();
            if (next < now)
                next = now;  // a slow grab does not earn a burst afterwards
            wake.wait_until(lock, next, [this] { return stopping; });
        }
    }

    // Returns only after the thread has ended, including a callback in progress. It must not be
    // called from the callback, which runs on the very thread being joined.
    void StopThread()
    {
        {
            std::lock_guard<std::mutex> lock(runMutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        // Cleared after the join, as otherwise the next Start would end at once.
        stopping = false;
    }
};

CDLCap::CDLCap() : impl_(std::make_unique<Impl>()) {}

CDLCap::~CDLCap() { Close(); }

void CDLCap::SetDisplayName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(impl_->xMutex);
    // Ignored while a capture is open, because the grabber uses the current connection. Otherwise
    // the old connection is dropped and the next Connect opens the new display.
    if (name != impl_->displayName && !impl_->open) {
        impl_->displayName = name;
        impl_->display.reset();
    }
}

void CDLCap::SetRotation(int degrees) { impl_->rotation = degrees; }
void CDLCap::SetBitBltFlag(uint32_t rop) { impl_->rop = rop; }
void CDLCap::SetRectDist(int distance) { impl_->rectDist = distance; }

void CDLCap::SetScreenCapture(int screen)
{
    impl_->screen = screen;
    // A non-zero window takes precedence in TargetRect, so it has to be cleared for the screen to
    // count.
    impl_->window = 0;
}

void CDLCap::SetWindowCapture(uintptr_t window, bool)
{
    impl_->window = window;
    if (window == 0)
        impl_->screen = 0;
}

void CDLCap::SetCursorMode(bool drawCursor) { impl_->cursor = drawCursor; }

// A pair with a zero or negative value is ignored as a whole and the earlier rate stays.
void CDLCap::SetMaxFPS(int frames, int seconds)
{
    if (frames > 0 && seconds > 0) {
        impl_->fpsFrames = frames;
        impl_->fpsSeconds = seconds;
    }
}

void CDLCap::SetBitCount(int bytesPerPixel) { impl_->bytesPerPixel = bytesPerPixel; }

// Measures the target currently set, which need not be the one being captured. A target that
// cannot be found gives 0 by 0.
void CDLCap::GetWindowSize(int& width, int& height)
{
    std::lock_guard<std::mutex> lock(impl_->xMutex);
    x11::Rect rect;
    if (!impl_->TargetRect(impl_->window, impl_->screen, &rect))
        rect = {};
    width = rect.width;
    height = rect.height;
}

void CDLCap::GetWindowBitCount(uint16_t& bits)
{
    std::lock_guard<std::mutex> lock(impl_->xMutex);
    bits = 32;
    if (Display* d = impl_->Connect()) {
        int count = 0;
        const int depth = DefaultDepth(d, DefaultScreen(d));
        XPixmapFormatValues* formats = XListPixmapFormats(d, &count);
        // Depth and storage size differ: a screen of depth 24 commonly keeps its pixels in 32
        // bits. The 32 set above stands if there is no display or no matching format.
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth)
                bits = static_cast<uint16_t>(formats[i].bits_per_pixel);
        if (formats)
            XFree(formats);
    }
}

int CDLCap::Open(DLCapCallback callback, void* user, int width, int height)
{
    // Ends any earlier capture first, so even an Open that then fails leaves nothing running.
    Close();
    if (impl_->rotation != 0 || impl_->bytesPerPixel != 4)
        return kBadArgument;
    std::lock_guard<std::mutex> lock(impl_->xMutex);
    Display* d = impl_->Connect();
    if (!d)
        return kNoDisplay;
    if (!x11::XGrabber::PixelFormatSupported(d))
        return kBadPixelFormat;
    x11::Rect rect;
    if (!impl_->TargetRect(impl_->window, impl_->screen, &rect))
        return kBadTarget;
    impl_->callback = callback;
    impl_->user = user;
    // The requested size counts only if both sides are positive; 1280 by 0 falls back to the
    // target's own size.
    impl_->width = width > 0 && height > 0 ? width : rect.width;
    impl_->height = width > 0 && height > 0 ? height : rect.height;
    impl_->openWindow = impl_->window;
    impl_->openScreen = impl_->screen;
    impl_->openCursor = impl_->cursor;
    impl_->grabber = std::make_unique<x11::XGrabber>(d);
    impl_->open = true;
    return kOk;
}

int CDLCap::Start()
{
    if (!impl_->open)
        return kBadArgument;
    // A thread that is already running is left alone, so calling Start twice does not create a
    // second one.
    if (impl_->thread.joinable())
        return kOk;
    impl_->thread = std::thread([this] { impl_->Run(); });
    return kOk;
}

void CDLCap::Stop() { impl_->StopThread(); }

void CDLCap::Close()
{
    // The thread must be joined before xMutex is taken: CaptureOne needs that mutex, and holding
    // it here while waiting would deadlock. The connection itself is kept for the next Open.
    impl_->StopThread();
    std::lock_guard<std::mutex> lock(impl_->xMutex);
    impl_->grabber.reset();
    impl_->scaled.clear();
    impl_->scaled.shrink_to_fit();
    impl_->callback = nullptr;
    impl_->user = nullptr;
    impl_->open = false;
}

uint32_t CDLCap::BitBltFlag() const { return impl_->rop; }
bool CDLCap::CursorMode() const { return impl_->cursor; }

} // namespace lumacast::platform
