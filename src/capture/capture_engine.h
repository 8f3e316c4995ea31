#pragma once
// The desktop (a screen, the extended desktop or one window) as a stream of
// 32-bit frames, delivered to a callback on the capture thread.

#include <cstdint>

#pragma pack(push, 1)
struct DLCapFrame {
    uint8_t* data;      // B, G, R, A, rows without padding; valid during the callback only
    uint8_t flag;
    int32_t timestamp;  // always 0: the receiver of the frame stamps it
    int32_t size;       // width * height * 4
    int32_t width;
    int32_t height;
};
#pragma pack(pop)

// The result goes back to the capture library as its callback's result.
using CaptureCallback = int32_t (*)(DLCapFrame* frame, void* user);

class CaptureEngine {
public:
    // SetCaptureBltMode modes.
    static constexpr int32_t kBltCopy = 2;
    static constexpr int32_t kBltCopyLayered = 3;

    virtual ~CaptureEngine() = default;
    virtual void Initialize(int32_t screen, int32_t unused) = 0;
    virtual void SetCaptureBltMode(int32_t mode) = 0;
    // window: an X window id, or 0 for the screen.
    virtual int32_t Open(CaptureCallback callback, void* user, int32_t width, int32_t height,
                         uintptr_t window) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual void SetExtendMode(int32_t mode) = 0;
    virtual void SetScreenCapture(int32_t& width, int32_t& height) = 0;
    virtual void GetWindowBitCount(uint16_t& bits) = 0;
};
