#pragma once
// One virtual monitor of the hook driver as its frame thread holds it: its
// indexes, the events the driver signals, the events subscription (with the
// monitor-event ring) and, while mapped, the frame-buffer record.

#include "capture/virtual_display/al_device_control_hook.h"

#include "platform/sync_objects.h"
#include "platform/virtual_display_kit.h"

#include <atomic>
#include <vector>

struct ALMonitorHook {
    ALMonitorHook();
    ~ALMonitorHook();
    ALMonitorHook(const ALMonitorHook&) = delete;
    ALMonitorHook& operator=(const ALMonitorHook&) = delete;

    // Subscribes the events, sends the EDID (when there is one) and plugs the
    // monitor; the index words of both buffers are overwritten first. On a
    // failed plug the events are unsubscribed again.
    bool Plug(ALDeviceControlHook& device, uint32_t adapterIndex, uint32_t monitorIndex,
              std::vector<uint8_t>& description, std::vector<uint8_t>& edid, bool* alreadyPlugged);
    bool Map(ALDeviceControlHook& device);
    bool Unmap(ALDeviceControlHook& device);
    bool Unsubscribe(ALDeviceControlHook& device);

    std::atomic<int32_t> adapterIndex{-1};
    std::atomic<int32_t> monitorIndex{-1};
    lumacast::platform::kit::EventsSubscribeReply subscription{};
    lumacast::platform::SyncHandle monitorEvent;          // manual reset
    lumacast::platform::SyncHandle frameBufferChanged;    // manual reset
    lumacast::platform::SyncHandle pointerPosition;       // manual reset
    lumacast::platform::SyncHandle pointerShape;          // auto reset
    bool mapped = false;
    lumacast::platform::kit::FrameBufferRecord record{};
};
