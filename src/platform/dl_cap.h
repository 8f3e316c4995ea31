#pragma once
// The screen capture library: grabs a screen, the desktop or one window at a
// paced rate on a thread of its own and hands every frame to a callback.
// On Linux it grabs from the X server (MIT-SHM when available) and draws the
// pointer from XFixes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lumacast::platform {

#pragma pack(push, 1)
// One grabbed frame as the library hands it to its callback. The data belongs
// to the library and is valid during the callback only.
struct DLCapImageBlock {
    uint8_t* data;         // B, G, R, A per pixel, rows without padding
    int32_t stride;        // bytes per row (width * 4)
    int32_t width;
    int32_t height;
    int32_t left;          // where the grabbed area lies on the desktop
    int32_t top;
    uint32_t frameNumber;  // counts from 0 at Start
    uint32_t reserved;
    uint16_t bitCount;     // 32
    uint8_t flag;          // bit 0: the pointer was drawn into this frame
    uint8_t reserved2;
};
#pragma pack(pop)
static_assert(offsetof(DLCapImageBlock, data) == 0);
static_assert(offsetof(DLCapImageBlock, width) == 12);
static_assert(offsetof(DLCapImageBlock, height) == 16);
static_assert(offsetof(DLCapImageBlock, flag) == 38);

// Returns what the library hands back as its own callback result.
using DLCapCallback = int (*)(DLCapImageBlock* block, void* user);

class CFrameBufferBase {
public:
    virtual ~CFrameBufferBase() = default;
};

class CDLCap : public CFrameBufferBase {
public:
    // Results of Open.
    static constexpr int kOk = 0;
    static constexpr int kNoDisplay = -1;       // the X server cannot be reached
    static constexpr int kBadTarget = -2;       // the window or screen does not exist
    static constexpr int kBadPixelFormat = -3;  // the server's pixels are not 32-bit true colour
    static constexpr int kBadArgument = -4;

    CDLCap();
    ~CDLCap() override;
    CDLCap(const CDLCap&) = delete;
    CDLCap& operator=(const CDLCap&) = delete;

    // X display to connect to; empty (the default) means $DISPLAY.
    void SetDisplayName(const std::string& name);

    void SetRotation(int degrees);      // only 0 is supported; stored
    void SetBitBltFlag(uint32_t rop);   // stored; X has no layered windows to include
    void SetRectDist(int distance);     // stored
    // Screen 0 is the primary monitor, 1.. the monitors in XRandR order.
    void SetScreenCapture(int screen);
    // A window by X id; 0 selects the desktop, which is the primary monitor.
    void SetWindowCapture(uintptr_t window, bool clientAreaOnly);
    void SetCursorMode(bool drawCursor);
    // At most `frames` frames every `seconds` seconds.
    void SetMaxFPS(int frames, int seconds);
    void SetBitCount(int bytesPerPixel);  // only 4 is supported
    void GetWindowSize(int& width, int& height);
    void GetWindowBitCount(uint16_t& bits);

    // Frames of width x height (the target's own size when either is <= 0)
    // reach `callback` between Start and Stop; a target of another size is
    // scaled to it.
    int Open(DLCapCallback callback, void* user, int width, int height);
    int Start();
    void Stop();
    void Close();

    // Settings as stored, for diagnostics and tests.
    uint32_t BitBltFlag() const;
    bool CursorMode() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lumacast::platform
