#pragma once
// One virtual monitor of the indirect-display driver as its frame thread
// holds it: its index, the driver's swap-chain and new-frame events, and the
// frame-buffer events subscription.

#include "capture/virtual_display/al_device_control_idd_cx.h"

#include "platform/sync_objects.h"

#include <atomic>

struct ALMonitorIddCx {
    ALMonitorIddCx();
    ~ALMonitorIddCx();
    ALMonitorIddCx(const ALMonitorIddCx&) = delete;
    ALMonitorIddCx& operator=(const ALMonitorIddCx&) = delete;

    bool Plug(ALDeviceControlIddCx& device, const lumacast::platform::kit::MonitorDescription& description,
              lumacast::platform::kit::IddPlugReply* reply);
    bool FrameBufferEventsSubscribe(ALDeviceControlIddCx& device);
    // The subscription ends with its new-frame event.
    void Unsubscribe();
    bool FrameBufferResourceAcquire(ALDeviceControlIddCx& device,
                                    lumacast::platform::kit::IddAcquireReply* reply, bool* ready);
    // Unplugs the monitor, or asks the driver to keep it after the process.
    bool Persist(ALDeviceControlIddCx& device, bool unplug);

    std::atomic<int32_t> monitorIndex{-1};
    lumacast::platform::SyncHandle frameBufferChanged;  // manual reset, signalled by the worker
    lumacast::platform::SyncHandle swapChainEvent = lumacast::platform::kNoSyncHandle;
    lumacast::platform::SyncHandle newFrameEvent = lumacast::platform::kNoSyncHandle;
    lumacast::platform::kit::IddFrameBufferEventsReply subscription{};
    bool subscribed = false;
};
