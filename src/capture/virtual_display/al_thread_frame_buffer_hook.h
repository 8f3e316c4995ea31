#pragma once
// The frame thread of a hook-driver monitor: the driver shares the frame
// buffer, a monitor-event ring, a dirty-rectangle ring and a pointer area
// with the process; the thread turns their events into calls on the
// monitor's owner.

#include "capture/virtual_display/al_monitor_hook.h"
#include "capture/virtual_display/al_thread_frame_buffer_base.h"

#include <atomic>
#include <vector>

class ALThreadFrameBufferHook : public ALThreadFrameBufferBase {
public:
    explicit ALThreadFrameBufferHook(ALDeviceControlHook* device);
    ~ALThreadFrameBufferHook() override;

    bool Start(Iv3DDKApiDisplayMonitorInstance* instance, uint32_t monitorIndex) override;
    void RequestExit(bool unplug) override;
    Iv3DDKApiDisplayMonitorInstance* Instance() const override { return identity_; }
    int32_t AdapterIndex() const override { return monitor_.adapterIndex; }
    int32_t MonitorIndex() const override { return monitorIndex_; }
    uint32_t PlugReplyWord() const override { return static_cast<uint32_t>(monitorIndex_) + 0x4711; }
    uint64_t PlugReplyValue() const override { return 0; }

    // The region a pointer change touches, from two composed pointer states
    // (position record then shape block), kept inside the frame. False for
    // a missing state.
    static bool PrivateGetCursorUpdateRect(const uint8_t* previous, const uint8_t* current,
                                           uint32_t frameWidth, uint32_t frameHeight, ALRect* rect);
    // Drains the dirty-rectangle ring into one region and its flags: the
    // whole frame after an overflow (which it clears) or when the ring is
    // empty.
    static void DrainDirtyRing(uint8_t* ring, uint32_t frameWidth, uint32_t frameHeight,
                               ALRect* rect, uint32_t* flags);

protected:
    void Run() override;

private:
    bool PrivateInitialize();
    void PrivateOnEventMonitor();
    void PrivateOnEventFrameBufferChanged();
    void PrivateOnEventPointerPositionChanged();
    void PrivateOnEventPointerShapeChanged();
    void PrivateExit();
    void MapNow();
    const uint8_t* ComposedPointer() const;

    ALDeviceControlHook* device_;
    Iv3DDKApiDisplayMonitorInstance* instance_ = nullptr;  // owned by the running thread
    Iv3DDKApiDisplayMonitorInstance* identity_ = nullptr;
    ALMonitorHook monitor_;
    lumacast::platform::SyncHandle exitEvent_;
    lumacast::platform::SyncHandle inactivityTimer_;
    std::atomic<bool> unplug_{true};
    bool alreadyPlugged_ = false;
    std::atomic<int32_t> monitorIndex_{-1};
    bool hardwarePointer_ = false;
    std::vector<uint8_t> previousPointer_;
    std::vector<uint8_t> currentPointer_;
    bool lastUpdateZeroCopy_ = false;
    uint64_t zeroCopyPixels_ = 0;
    uint32_t zeroCopyPitch_ = 0;
};
