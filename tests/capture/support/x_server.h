#pragma once
// A private Xvfb for the tests, started on a free display number on first
// use and stopped (by PID) at exit, plus helpers to paint on it and to read
// it back with xwd.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Xlib stays out of this header: its macros (None, Bool, ...) clash with GoogleTest.
typedef struct _XDisplay Display;

namespace capture_test {

using XId = unsigned long;

// The display name (":N") of the shared Xvfb (1280x720, depth 24), with
// $DISPLAY pointing at it; empty when Xvfb cannot run (why in *whyNot).
std::string SharedXServer(std::string* whyNot);

}  // namespace capture_test
namespace testsupport {
class PeerProcess;
}
namespace capture_test {

// An Xvfb of its own, for a test that changes server-wide settings; Xvfb
// picks a free display number. Stopped (by PID) when destroyed.
class PrivateXServer {
public:
    explicit PrivateXServer(const std::string& screen = "640x480x24");
    ~PrivateXServer();
    // ":N", or empty when Xvfb cannot run (why in whyNot()).
    const std::string& display() const { return display_; }
    const std::string& whyNot() const { return whyNot_; }

private:
    std::unique_ptr<testsupport::PeerProcess> process_;
    std::string display_;
    std::string whyNot_;
};

// An RGB picture as read back from the server.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Parses an XWD dump (as `xwd` writes it) of a 24/32-bit true-colour window.
bool ParseXwd(const std::string& data, RgbImage* image, std::string* error);

// `xwd -silent` of the root window or of one window; empty image on failure.
RgbImage DumpWithXwd(const std::string& display, unsigned long window = 0);

// A client connection that paints test patterns.
class Painter {
public:
    explicit Painter(const std::string& display);
    ~Painter();
    Display* display() const { return display_; }
    // Tiles the root window's background with a pattern.
    void PaintRoot(uint32_t seed);
    // A mapped, unmanaged window showing a pattern; returns its id.
    XId ShowWindow(int x, int y, int width, int height, uint32_t seed);
    void DestroyWindow(XId window);
    void WarpPointer(int x, int y);
    void Sync();

private:
    XId PatternPixmap(int width, int height, uint32_t seed);
    Display* display_ = nullptr;
    std::vector<XId> pixmaps_;
};

} // namespace capture_test
