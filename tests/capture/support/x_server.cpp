/*
 * Runs Xvfb for the tests, paints patterns on it through Xlib and reads the screen back by
 * decoding the output of xwd. StartXvfb yields a display name, which callers hand to Painter and
 * DumpWithXwd. The shared server lives in a function-local static, a private one in its object.
 * Failures come back as an empty display name, a null connection or an empty image, not as
 * exceptions.
 */
#include "capture/support/x_server.h"

#include "support/peer_process.h"
#include "support/readiness.h"

#include <X11/Xlib.h>

#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace capture_test {
namespace {

using namespace testsupport;

struct XServer {
    std::unique_ptr<PeerProcess> process;
    std::string display;
    std::string whyNot;
};

XServer StartXvfb(const std::string& screen)
{
    XServer server;
    if (!toolAvailable("Xvfb")) {
        server.whyNot = "Xvfb is not installed (package xvfb)";
        return server;
    }
    int fds[2];
    // Close-on-exec keeps both ends out of unrelated children; the write end reaches Xvfb through
    // passFd and must appear there as descriptor 3, as the arguments say.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        server.whyNot = "pipe failed";
        return server;
    }
    PeerOptions options;
    options.passFd = fds[1];
    // -displayfd: Xvfb picks a free display number itself and tells it here.
    server.process = std::make_unique<PeerProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                                 "-noreset"},
        options);
    // With the parent's copy closed, the pipe ends when Xvfb dies, so the read below need not sit
    // out its 15 seconds.
    close(fds[1]);
    const std::string number = server.process->started() ? readLine(fds[0], std::chrono::seconds(15)) : "";
    close(fds[0]);
    if (number.empty()) {
        // The error text is fetched before reset() destroys the process that holds it.
        server.whyNot = "Xvfb did not report a display: " + server.process->error();
        server.process.reset();
        return server;
    }
    server.display = ":" + number;
    return server;
}

// Big-endian: bytes 00 00 00 07 give 7. The caller must have checked that offset + 4 bytes exist.
uint32_t Read32(const std::string& data, size_t offset)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + offset;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Position of the lowest set bit: 0xFF00 gives 8. An empty mask gives 0, since the loop tests it
// first.
int Shift(uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

std::string SharedXServer(std::string* whyNot)
{
    // Initialised once, even with concurrent callers. A failed start is remembered too, so later
    // calls return the same reason without retrying.
    static XServer server = [] {
        XServer started = StartXvfb("1280x720x24");
        if (!started.display.empty())
            setenv("DISPLAY", started.display.c_str(), 1);
        return started;
    }();
    if (whyNot)
        *whyNot = server.whyNot;
    return server.display;
}

// Leaves $DISPLAY alone, so clients of this server must be given display() explicitly.
PrivateXServer::PrivateXServer(const std::string& screen)
{
    XServer server = StartXvfb(screen);
    process_ = std::move(server.process);
    display_ = server.display;
    whyNot_ = server.whyNot;
}

// Defined here because unique_ptr needs the complete PeerProcess to delete it.
PrivateXServer::~PrivateXServer() = default;

bool ParseXwd(const std::string& data, RgbImage* image, std::string* error)
{
    // The fixed header is 25 words of 4 bytes; this covers each Read32 below, the last of which
    // starts at offset 76.
    if (data.size() < 100) {
        *error = "short header";
        return false;
    }
    const uint32_t headerSize = Read32(data, 0), version = Read32(data, 4), format = Read32(data, 8);
    const uint32_t width = Read32(data, 16), height = Read32(data, 20);
    const uint32_t byteOrder = Read32(data, 28), bitsPerPixel = Read32(data, 44);
    const uint32_t bytesPerLine = Read32(data, 48);
    const uint32_t redMask = Read32(data, 56), greenMask = Read32(data, 60), blueMask = Read32(data, 64);
    const uint32_t colours = Read32(data, 76);
    if (version != 7 || format != 2 /* ZPixmap */ || bitsPerPixel != 32) {
        *error = "not a 32-bit ZPixmap dump";
        return false;
    }
    // The colour map lies between header and pixels, 12 bytes an entry: a 107-byte header and 256
    // colours put the pixels at 3179.
    const size_t start = headerSize + static_cast<size_t>(colours) * 12;
    if (width == 0 || height == 0 || bytesPerLine < width * 4 ||
        start + static_cast<size_t>(bytesPerLine) * height > data.size()) {
        *error = "truncated image";
        return false;
    }
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->pixels.resize(static_cast<size_t>(width) * height);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data()) + start;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Rows advance by bytesPerLine, which may exceed width * 4, so padding at a row's end
            // is skipped.
            const uint8_t* p = bytes + static_cast<size_t>(y) * bytesPerLine + 4 * x;
            // Byte order 0 means lowest byte first: 33 22 11 00 reads as 0x00112233, and a red
            // mask of 0xFF0000 then yields 0x11.
            const uint32_t v = byteOrder == 0
                                   ? (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]
                                   : (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
            const uint32_t r = (v & redMask) >> Shift(redMask);
            const uint32_t g = (v & greenMask) >> Shift(greenMask);
            const uint32_t b = (v & blueMask) >> Shift(blueMask);
            image->pixels[static_cast<size_t>(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    return true;
}

RgbImage DumpWithXwd(const std::string& display, unsigned long window)
{
    std::vector<std::string> args = {"xwd", "-silent", "-display", display};
    if (window) {
        args.push_back("-id");
        args.push_back(std::to_string(window));
    } else {
        args.push_back("-root");
    }
    const RunResult r = runTool(args);
    RgbImage image;
    std::string error;
    if (r.exitCode != 0 || !ParseXwd(r.out, &image, &error))
        return {};
    return image;
}

// display_ is null if the connection cannot be opened. The destructor allows for that; painting
// needs an open connection.
Painter::Painter(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

Painter::~Painter()
{
    if (!display_)
        return;
    // Freed while the connection is still open, as the request travels over it.
    for (XId p : pixmaps_)
        XFreePixmap(display_, p);
    XCloseDisplay(display_);
}

XId Painter::PatternPixmap(int width, int height, uint32_t seed)
{
    const int screen = DefaultScreen(display_);
    const Window root = RootWindow(display_, screen);
    const unsigned depth = static_cast<unsigned>(DefaultDepth(display_, screen));
    Pixmap pixmap = XCreatePixmap(display_, root, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), depth);
    // Comes from malloc because XDestroyImage below releases the pixels with free, together with
    // the image.
    char* data = static_cast<char*>(std::malloc(static_cast<size_t>(width) * height * 4));
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), depth, ZPixmap, 0, data,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // Gradients with a sprinkle of noise, so that every pixel matters.
            const uint32_t r = (x * 255 / width + (state >> 28)) & 0xFF;
            // Each seed step moves green by 40, so patterns of neighbouring seeds differ even
            // where the gradients agree.
            const uint32_t g = (y * 255 / height + seed * 40) & 0xFF;
            const uint32_t b = ((x ^ y) * 3 + (state >> 24)) & 0xFF;
            XPutPixel(image, x, y, (r << 16) | (g << 8) | b);
        }
    GC gc = XCreateGC(display_, pixmap, 0, nullptr);
    XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFreeGC(display_, gc);
    XDestroyImage(image);
    pixmaps_.push_back(pixmap);
    return pixmap;
}

void Painter::PaintRoot(uint32_t seed)
{
    const Window root = DefaultRootWindow(display_);
    XSetWindowBackgroundPixmap(display_, root, PatternPixmap(97, 61, seed));
    // Setting the background repaints nothing by itself; clearing the window draws the 97x61
    // tiles.
    XClearWindow(display_, root);
    Sync();
}

XId Painter::ShowWindow(int x, int y, int width, int height, uint32_t seed)
{
    XSetWindowAttributes attributes{};
    // Keeps a window manager from moving or framing the window, so it stays at the requested
    // place.
    attributes.override_redirect = True;
    attributes.background_pixmap = PatternPixmap(width, height, seed);
    const Window window = XCreateWindow(
        display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixmap, &attributes);
    // Selected before mapping; otherwise the Expose event could pass unseen and the wait below
    // would never end.
    XSelectInput(display_, window, ExposureMask);
    XMapRaised(display_, window);
    // Wait until the server has painted it.
    XEvent event;
    XWindowEvent(display_, window, ExposureMask, &event);
    Sync();
    return window;
}

void Painter::DestroyWindow(XId window)
{
    // The window's pattern pixmap stays in pixmaps_ until the Painter goes.
    XDestroyWindow(display_, window);
    Sync();
}

void Painter::WarpPointer(int x, int y)
{
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    Sync();
}

// Waits until the server has handled all requests so far, so another client such as xwd sees the
// result; False keeps queued events.
void Painter::Sync() { XSync(display_, False); }

} // namespace capture_test
