/*
 * Declares the frame thread and the state it shares with its callers. Start and RequestExit are
 * called from outside, while Run and the private event handlers work on the frame thread. The
 * values that both sides touch, such as the index, the unplug choice and the plug reply, are
 * atomic.
 */
#pragma once
// The frame thread of an indirect-display monitor: plugs it, follows the
// driver's swap-chain assignments (starting and stopping the swap-chain
// worker) and hands the worker's frames to the monitor's owner.

#include "capture/virtual_display/al_monitor_idd_cx.h"
#include "capture/virtual_display/al_thread_frame_buffer_base.h"
#include "capture/virtual_display/al_thread_frame_buffer_idd_cx_swap_chain.h"

#include <atomic>
#include <memory>

class ALThreadFrameBufferIddCxApi : public ALThreadFrameBufferBase {
public:
    explicit ALThreadFrameBufferIddCxApi(ALDeviceControlIddCx* device);
    ~ALThreadFrameBufferIddCxApi() override;

    bool Start(Iv3DDKApiDisplayMonitorInstance* instance, uint32_t monitorIndex) override;
    void RequestExit(bool unplug) override;
    Iv3DDKApiDisplayMonitorInstance* Instance() const override { return identity_; }
    int32_t AdapterIndex() const override { return 0; }
    int32_t MonitorIndex() const override { return monitorIndex_; }
    uint32_t PlugReplyWord() const override { return replyWord_; }
    uint64_t PlugReplyValue() const override { return replyValue_; }

protected:
    void Run() override;

private:
    bool PrivateInitialize();
    void PrivateOnEventSwapchain();
    void PrivateOnEventSwapchainAssign(const lumacast::platform::kit::IddSwapChainEvent& event);
    void PrivateOnEventFrameBufferChanged();

    ALDeviceControlIddCx* device_;
    // Belongs to the caller until Start succeeds, then to Run, which deletes it and sets this to
    // null.
    Iv3DDKApiDisplayMonitorInstance* instance_ = nullptr;
    // Keeps the address after Run has deleted the object, so use it to recognise an instance, not
    // to reach into it.
    Iv3DDKApiDisplayMonitorInstance* identity_ = nullptr;
    ALMonitorIddCx monitor_;
    // Created and reset by Run; it holds a pointer to monitor_, so it must be destroyed first.
    std::unique_ptr<ALThreadFrameBufferIddCxSwapChain> worker_;
    lumacast::platform::SyncHandle exitEvent_;
    lumacast::platform::SyncHandle inactivityTimer_;
    std::atomic<bool> unplug_{true};
    std::atomic<int32_t> monitorIndex_{-1};
    std::atomic<uint32_t> replyWord_{0};
    std::atomic<uint64_t> replyValue_{0};
};
