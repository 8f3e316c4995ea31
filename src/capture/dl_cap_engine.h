#pragma once
// The capture engine over the capture library (CDLCap), which grabs, paces
// at 30 frames per second and draws the pointer on a thread of its own.

#include "capture/capture_engine.h"

#include "platform/dl_cap.h"

class DLCapEngine : public CaptureEngine {
public:
    static constexpr uint32_t kSrcCopy = 0x00CC0020;
    static constexpr uint32_t kSrcCopyCaptureBlt = 0x40CC0020;

    DLCapEngine() = default;
    ~DLCapEngine() override = default;
    DLCapEngine(const DLCapEngine&) = delete;
    DLCapEngine& operator=(const DLCapEngine&) = delete;

    void Initialize(int32_t screen, int32_t unused) override;
    void SetCaptureBltMode(int32_t mode) override;
    int32_t Open(CaptureCallback callback, void* user, int32_t width, int32_t height,
                 uintptr_t window) override;
    void Start() override;
    void Stop() override;
    void Close() override;
    void SetExtendMode(int32_t mode) override;
    void SetScreenCapture(int32_t& width, int32_t& height) override;
    void GetWindowBitCount(uint16_t& bits) override;

    // What the library calls with each grabbed image and this engine.
    static int OnImageBlock(lumacast::platform::DLCapImageBlock* block, void* engine);

    const lumacast::platform::CDLCap& library() const { return cap_; }
    lumacast::platform::CDLCap& library() { return cap_; }
    int32_t extendMode() const { return extendMode_; }

private:
    lumacast::platform::CDLCap cap_;
    CaptureCallback callback_ = nullptr;
    void* user_ = nullptr;
    int32_t extendMode_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint16_t bitCount_ = 0;
};
