#pragma once
// The swap-chain worker of an indirect-display monitor (the producer): takes
// each frame the driver renders, copies it into a free staging slot and
// queues it; the monitor's frame thread (the consumer) extracts the queued
// frame and hands it to the monitor's owner. The slot being copied is never
// the head or the latest of the queue, so copying and reading never meet.

#include "capture/virtual_display/al_i_screen_update_queue.h"
#include "capture/virtual_display/al_monitor_idd_cx.h"
#include "capture/virtual_display/al_thread_base.h"

#include <mutex>

class ALThreadFrameBufferIddCxSwapChain : public ALThreadBase {
public:
    ALThreadFrameBufferIddCxSwapChain(ALMonitorIddCx* monitor, ALDeviceControlIddCx* device);
    ~ALThreadFrameBufferIddCxSwapChain() override;

    using ALThreadBase::Start;
    // Fresh device and staging slots of this size on the adapter with this
    // LUID, then the thread.
    bool Start(uint32_t width, uint32_t height, uint32_t luidLow, int32_t luidHigh);
    void SignalExit();
    // The consumer's side: hands the next queued frame to the owner.
    bool Extract(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3,
                 Iv3DDKApiDisplayMonitorInstance* instance);

    // The slot the producer copies into next: never the head (-1: the queue
    // was empty) nor the slot it just queued.
    static int NextSlot(int head, int current);

protected:
    void Run() override;

private:
    uint32_t PrivateResourceCopy(ALStagingSlot& slot);
    void Release();

    lumacast::platform::SyncHandle exitEvent_;  // manual reset
    ALMonitorIddCx* monitor_;
    ALDeviceControlIddCx* device_;
    DXResourceManager resources_;
    std::mutex extractLock_;  // held by the consumer for a whole extract
    std::mutex lock_;         // queue_ and current_
    ALIScreenUpdateQueue queue_;
    ALStagingSlot* current_ = nullptr;  // the slot the consumer holds
};
