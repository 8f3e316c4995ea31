#pragma once
// The kernel hook driver's control calls, each with its request and reply
// layout.

#include "capture/virtual_display/al_device_base.h"

#include "platform/sync_objects.h"
#include "platform/virtual_display_kit.h"

class ALDeviceControlHook : public ALDeviceBase {
public:
    // The driver reads the description from the output buffer. Already
    // plugged counts as success and sets *alreadyPlugged.
    bool IoctlMonitorPlug(uint8_t* description, uint32_t size, bool* alreadyPlugged);
    bool IoctlMonitorUnplug(uint32_t adapterIndex, uint32_t monitorIndex);
    // The buffer starts with the two index words.
    bool IoctlMonitorEdidSet(uint8_t* edid, uint32_t size);
    // `reply` may be null.
    bool IoctlMonitorEventsSubscribe(uint32_t adapterIndex, uint32_t monitorIndex,
                                     lumacast::platform::SyncHandle monitorEvent,
                                     lumacast::platform::SyncHandle pointerPositionEvent,
                                     lumacast::platform::SyncHandle pointerShapeEvent,
                                     lumacast::platform::kit::EventsSubscribeReply* reply);
    bool IoctlMonitorEventUnsubscribe(uint32_t adapterIndex, uint32_t monitorIndex,
                                      lumacast::platform::SyncHandle monitorEvent,
                                      lumacast::platform::SyncHandle pointerPositionEvent,
                                      lumacast::platform::SyncHandle pointerShapeEvent,
                                      uint64_t monitorEventRing);
    bool IoctlMonitorFrameBufferMap(uint32_t adapterIndex, uint32_t monitorIndex,
                                    lumacast::platform::SyncHandle frameBufferChanged,
                                    lumacast::platform::kit::FrameBufferRecord* record);
    bool IoctlMonitorFrameBufferUnmap(uint32_t adapterIndex, uint32_t monitorIndex,
                                      lumacast::platform::SyncHandle frameBufferChanged,
                                      uint64_t pixels);
    bool IoctlMonitorFrameBufferZeroCopyUnmap(uint32_t adapterIndex, uint32_t monitorIndex,
                                              uint64_t zeroCopyValue);
    // `reply` may be null.
    bool IoctlMonitorFrameBufferZeroCopyUpdate(uint32_t adapterIndex, uint32_t monitorIndex,
                                               lumacast::platform::kit::ZeroCopyUpdateReply* reply);
    bool IoctlHookDriverAdapterIsActive(uint32_t adapterIndex, bool* active);
};
