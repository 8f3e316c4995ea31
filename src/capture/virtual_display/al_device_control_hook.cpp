/*
 * Turns calls on the hook driver into single control requests: fills a request structure, sends it
 * through the base class's Ioctl and reduces the error number to true or false. Nothing is
 * remembered between calls, so the caller keeps the indexes, events, ring and pixel values and
 * passes them back when unsubscribing or unmapping. The buffer slot is part of the driver's
 * contract: some requests carry their data in the output slot with no input at all.
 */
#include "capture/virtual_display/al_device_control_hook.h"

#include <cstring>

namespace platform = lumacast::platform;
namespace kit = lumacast::platform::kit;

// Error 0 gives true with the flag false, "already exists" gives true with the flag true, and
// another error gives false with the flag false. The flag may be null for callers that don't need
// the difference.
bool ALDeviceControlHook::IoctlMonitorPlug(uint8_t* description, uint32_t size, bool* alreadyPlugged)
{
    const uint32_t error = Ioctl("ALDeviceControlHook::IoctlMonitorPlug", kit::kIoctlMonitorPlug,
                                 nullptr, 0, description, size);
    if (alreadyPlugged)
        *alreadyPlugged = error == platform::kDeviceErrorAlreadyExists;
    return error == platform::kDeviceSuccess || error == platform::kDeviceErrorAlreadyExists;
}

bool ALDeviceControlHook::IoctlMonitorUnplug(uint32_t adapterIndex, uint32_t monitorIndex)
{
    // The index pair travels in the output slot with a null input, while the subscribe and map
    // calls send their indexes as input. Moving it would change what the driver receives.
    kit::MonitorIndexes indexes{adapterIndex, monitorIndex, 0};
    return Ioctl("ALDeviceControlHook::IoctlMonitorUnplug", kit::kIoctlMonitorUnplug, nullptr, 0,
                 &indexes, sizeof indexes) == platform::kDeviceSuccess;
}

// The buffer goes to the driver as it stands, so it must be writable and hold at least `size`
// bytes.
bool ALDeviceControlHook::IoctlMonitorEdidSet(uint8_t* edid, uint32_t size)
{
    return Ioctl("ALDeviceControlHook::IoctlMonitorEdidSet", kit::kIoctlMonitorEdidSet, nullptr, 0,
                 edid, size) == platform::kDeviceSuccess;
}

namespace {

// Shared by subscribe and unsubscribe so that both send the same layout. Value initialisation
// zeroes whatever is not assigned here, so no stack leftovers go to the driver in those fields.
kit::EventsSubscribeRequest SubscribeRequest(uint32_t adapterIndex, uint32_t monitorIndex,
                                             platform::SyncHandle monitorEvent,
                                             platform::SyncHandle pointerPositionEvent,
                                             platform::SyncHandle pointerShapeEvent)
{
    kit::EventsSubscribeRequest request{};
    request.adapterIndex = adapterIndex;
    request.monitorIndex = monitorIndex;
    request.monitorEvent = monitorEvent;
    request.pointerPositionEvent = pointerPositionEvent;
    request.pointerShapeEvent = pointerShapeEvent;
    return request;
}

} // namespace

bool ALDeviceControlHook::IoctlMonitorEventsSubscribe(uint32_t adapterIndex, uint32_t monitorIndex,
                                                      platform::SyncHandle monitorEvent,
                                                      platform::SyncHandle pointerPositionEvent,
                                                      platform::SyncHandle pointerShapeEvent,
                                                      kit::EventsSubscribeReply* reply)
{
    auto request = SubscribeRequest(adapterIndex, monitorIndex, monitorEvent, pointerPositionEvent,
                                    pointerShapeEvent);
    // The driver answers into a local, so a failed request leaves the caller's *reply untouched.
    // With a null reply the driver is offered no output buffer: null and size 0.
    kit::EventsSubscribeReply answer{};
    const uint32_t error =
        Ioctl("ALDeviceControlHook::IoctlMonitorEventsSubscribe", kit::kIoctlMonitorEventsSubscribe,
              &request, sizeof request, reply ? &answer : nullptr, reply ? sizeof answer : 0);
    if (error != platform::kDeviceSuccess)
        return false;
    if (reply)
        *reply = answer;
    return true;
}

bool ALDeviceControlHook::IoctlMonitorEventUnsubscribe(uint32_t adapterIndex, uint32_t monitorIndex,
                                                       platform::SyncHandle monitorEvent,
                                                       platform::SyncHandle pointerPositionEvent,
                                                       platform::SyncHandle pointerShapeEvent,
                                                       uint64_t monitorEventRing)
{
    // Built by the same helper as the subscription, so passing the same indexes and events again
    // reproduces the same request.
    auto request = SubscribeRequest(adapterIndex, monitorIndex, monitorEvent, pointerPositionEvent,
                                    pointerShapeEvent);
    kit::EventsUnsubscribeReply ring{};
    ring.monitorEventRing = monitorEventRing;
    // The ring value from the caller is handed over in the output slot. Zero stands for no ring,
    // and then the slot is null with size 0 instead of a structure holding zero.
    const bool withRing = monitorEventRing != 0;
    return Ioctl("ALDeviceControlHook::IoctlMonitorEventUnsubscribe",
                 kit::kIoctlMonitorEventUnsubscribe, &request, sizeof request,
                 withRing ? &ring : nullptr, withRing ? sizeof ring : 0) == platform::kDeviceSuccess;
}

bool ALDeviceControlHook::IoctlMonitorFrameBufferMap(uint32_t adapterIndex, uint32_t monitorIndex,
                                                     platform::SyncHandle frameBufferChanged,
                                                     kit::FrameBufferRecord* record)
{
    kit::FrameBufferMapRequest request{};
    request.adapterIndex = adapterIndex;
    request.monitorIndex = monitorIndex;
    request.frameBufferChangedEvent = frameBufferChanged;
    // The driver writes straight into the caller's record, without a local copy as in the
    // subscribe call. Clearing it first keeps values of an earlier mapping from surviving, but it
    // also means that a failed call has already wiped the record, which must not be null.
    std::memset(record, 0, sizeof *record);
    return Ioctl("ALDeviceControlHook::IoctlMonitorFrameBufferMap", kit::kIoctlMonitorFrameBufferMap,
                 &request, sizeof request, record, sizeof *record) == platform::kDeviceSuccess;
}

bool ALDeviceControlHook::IoctlMonitorFrameBufferUnmap(uint32_t adapterIndex, uint32_t monitorIndex,
                                                       platform::SyncHandle frameBufferChanged,
                                                       uint64_t pixels)
{
    kit::FrameBufferMapRequest request{};
    request.adapterIndex = adapterIndex;
    request.monitorIndex = monitorIndex;
    request.frameBufferChangedEvent = frameBufferChanged;
    // The pixels value goes in the output slot, inside a record of the same type that mapping
    // fills, with the other fields zero. The record is local, so anything the driver writes back
    // is discarded.
    kit::FrameBufferRecord record{};
    record.pixels = pixels;
    return Ioctl("ALDeviceControlHook::IoctlMonitorFrameBufferUnmap",
                 kit::kIoctlMonitorFrameBufferUnmap, &request, sizeof request, &record,
                 sizeof record) == platform::kDeviceSuccess;
}

bool ALDeviceControlHook::IoctlMonitorFrameBufferZeroCopyUnmap(uint32_t adapterIndex,
                                                               uint32_t monitorIndex,
                                                               uint64_t zeroCopyValue)
{
    kit::ZeroCopyUnmapRequest request{};
    request.adapterIndex = adapterIndex;
    request.monitorIndex = monitorIndex;
    request.zeroCopyValue = zeroCopyValue;
    // Here the value to release is part of the input structure, so no output buffer is passed.
    return Ioctl("ALDeviceControlHook::IoctlMonitorFrameBufferZeroCopyUnmap",
                 kit::kIoctlMonitorFrameBufferZeroCopyUnmap, &request, sizeof request, nullptr,
                 0) == platform::kDeviceSuccess;
}

bool ALDeviceControlHook::IoctlMonitorFrameBufferZeroCopyUpdate(uint32_t adapterIndex,
                                                                uint32_t monitorIndex,
                                                                kit::ZeroCopyUpdateReply* reply)
{
    kit::MonitorIndexes request{adapterIndex, monitorIndex, 0};
    // As with subscribing, the local answer is copied out after success only, and a null reply
    // offers the driver no buffer.
    kit::ZeroCopyUpdateReply answer{};
    const uint32_t error = Ioctl("ALDeviceControlHook::IoctlMonitorFrameBufferZeroCopyUpdate",
                                 kit::kIoctlMonitorFrameBufferZeroCopyUpdate, &request,
                                 sizeof request, reply ? &answer : nullptr, reply ? sizeof answer : 0);
    if (error != platform::kDeviceSuccess)
        return false;
    if (reply)
        *reply = answer;
    return true;
}

bool ALDeviceControlHook::IoctlHookDriverAdapterIsActive(uint32_t adapterIndex, bool* active)
{
    uint32_t answer = 0, returned = 0;
    const uint32_t error =
        Ioctl("ALDeviceControlHook::IoctlHookDriverAdapterIsActive",
              kit::kIoctlHookDriverAdapterIsActive, &adapterIndex, sizeof adapterIndex, &answer,
              sizeof answer, &returned);
    // The return value tells whether the driver answered, and *active holds the answer. A
    // successful request that returned 2 of the 4 bytes counts as unanswered, and *active then
    // keeps its old value, so callers must check the result first.
    if (error != platform::kDeviceSuccess || returned < sizeof answer)
        return false;
    *active = answer != 0;
    return true;
}
