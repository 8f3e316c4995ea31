/*
 * Keeps one monitor's events, driver subscription and frame-buffer mapping in step with the hook
 * driver. Plug subscribes, sends the EDID, plugs, and stores the indexes only on success. Map,
 * Unmap and Unsubscribe send those stored indexes, so they need a successful Plug before them. The
 * destructor closes just the four events; unmapping and unsubscribing are up to the owner, while
 * the device is still there.
 */
#include "capture/virtual_display/al_monitor_hook.h"

#include "capture/virtual_display/al_debug_log.h"

#include <cstring>

namespace platform = lumacast::platform;

ALMonitorHook::ALMonitorHook()
    : monitorEvent(platform::CreateEventHandle(true, false)),
      frameBufferChanged(platform::CreateEventHandle(true, false)),
      pointerPosition(platform::CreateEventHandle(true, false)),
      pointerShape(platform::CreateEventHandle(false, false))
{
}

ALMonitorHook::~ALMonitorHook()
{
    for (platform::SyncHandle h : {monitorEvent, frameBufferChanged, pointerPosition, pointerShape})
        platform::CloseSyncHandle(h);
}

namespace {

void WriteIndexes(std::vector<uint8_t>& buffer, uint32_t adapterIndex, uint32_t monitorIndex)
{
    std::memcpy(buffer.data(), &adapterIndex, 4);
    std::memcpy(buffer.data() + 4, &monitorIndex, 4);
}

} // namespace

bool ALMonitorHook::Plug(ALDeviceControlHook& device, uint32_t adapter, uint32_t monitor,
                         std::vector<uint8_t>& description, std::vector<uint8_t>& edid,
                         bool* alreadyPlugged)
{
    // Checked before any driver call, so a refusal here leaves nothing to undo.
    if (description.size() < sizeof(platform::kit::MonitorDescription))
        return false;
    // The subscription exists before the monitor is plugged, so an event raised by the plug
    // already has a ring and a handle to go to.
    if (!device.IoctlMonitorEventsSubscribe(adapter, monitor, monitorEvent, pointerPosition,
                                            pointerShape, &subscription)) {
        ALDebugPrint(AL_LOG_ERROR, "ALMonitorHook::Plug DeviceControl.IoctlMonitorEventsSubscribe failed!\n");
        return false;
    }
    // Eight bytes are the room for the two index words: adapter in bytes 0 to 3, monitor in bytes
    // 4 to 7. A shorter or empty EDID is skipped, and a refused one is only logged, so the plug
    // goes on without it.
    if (edid.size() >= 8) {
        WriteIndexes(edid, adapter, monitor);
        if (!device.IoctlMonitorEdidSet(edid.data(), static_cast<uint32_t>(edid.size())))
            ALDebugPrint(AL_LOG_ERROR, "ALMonitorHook::Plug DeviceControl.IoctlMonitorEdidSet failed!\n");
    }
    WriteIndexes(description, adapter, monitor);
    if (!device.IoctlMonitorPlug(description.data(), static_cast<uint32_t>(description.size()),
                                 alreadyPlugged)) {
        device.IoctlMonitorEventUnsubscribe(adapter, monitor, monitorEvent, pointerPosition,
                                            pointerShape, subscription.monitorEventRing);
        // The ring address belongs to the subscription just ended, so it must not stay behind.
        subscription = {};
        return false;
    }
    monitorIndex = static_cast<int32_t>(monitor);
    adapterIndex = static_cast<int32_t>(adapter);
    return true;
}

bool ALMonitorHook::Map(ALDeviceControlHook& device)
{
    if (!device.IoctlMonitorFrameBufferMap(static_cast<uint32_t>(adapterIndex.load()),
                                           static_cast<uint32_t>(monitorIndex.load()),
                                           frameBufferChanged, &record)) {
        // Zeroed so that nothing left by the failed call can pass for a mapping.
        record = {};
        return false;
    }
    mapped = true;
    return true;
}

bool ALMonitorHook::Unmap(ALDeviceControlHook& device)
{
    // The flag and the record are cleared even when the driver refuses the call, so the addresses
    // are not used again; the record goes last because the call still needs its pixel address.
    mapped = false;
    const bool unmapped = device.IoctlMonitorFrameBufferUnmap(
        static_cast<uint32_t>(adapterIndex.load()), static_cast<uint32_t>(monitorIndex.load()),
        frameBufferChanged, record.pixels);
    record = {};
    return unmapped;
}

bool ALMonitorHook::Unsubscribe(ALDeviceControlHook& device)
{
    const bool done = device.IoctlMonitorEventUnsubscribe(
        static_cast<uint32_t>(adapterIndex.load()), static_cast<uint32_t>(monitorIndex.load()),
        monitorEvent, pointerPosition, pointerShape, subscription.monitorEventRing);
    // Cleared after the call, which needs the ring address, and whether or not the driver agreed.
    subscription = {};
    return done;
}
