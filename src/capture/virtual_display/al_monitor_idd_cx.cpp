/*
 * Holds the handles of one indirect-display monitor and sends its driver calls with the stored
 * index. Plug has to succeed first, since the later calls use the index it stores;
 * FrameBufferEventsSubscribe then brings the new-frame event, and FrameBufferResourceAcquire asks
 * for frames. Event handles that arrive in the driver's replies belong to this object, which
 * closes them. Destruction does not unplug: whether the monitor goes or stays is decided through
 * Persist.
 */
#include "capture/virtual_display/al_monitor_idd_cx.h"

#include "capture/virtual_display/al_debug_log.h"

namespace platform = lumacast::platform;
namespace kit = lumacast::platform::kit;

ALMonitorIddCx::ALMonitorIddCx() : frameBufferChanged(platform::CreateEventHandle(true, false)) {}

ALMonitorIddCx::~ALMonitorIddCx()
{
    // Closes the new-frame event when a subscription is still open; the other two handles are
    // closed here.
    Unsubscribe();
    platform::CloseSyncHandle(frameBufferChanged);
    if (swapChainEvent != platform::kNoSyncHandle)
        platform::CloseSyncHandle(swapChainEvent);
}

bool ALMonitorIddCx::Plug(ALDeviceControlIddCx& device, const kit::MonitorDescription& description,
                          kit::IddPlugReply* reply)
{
    if (!device.IoctlMonitorPlug(description, reply)) {
        ALDebugPrint(AL_LOG_ERROR, "ALMonitorIddCx::Plug DeviceControl.IoctlMonitorPlug failed!\n");
        return false;
    }
    monitorIndex = static_cast<int32_t>(description.monitorIndex);
    // The handle changes owner here: the destructor closes it, so the caller must not close the
    // copy in its reply.
    swapChainEvent = reply->swapChainEvent;
    return true;
}

bool ALMonitorIddCx::FrameBufferEventsSubscribe(ALDeviceControlIddCx& device)
{
    // A second subscription would overwrite newFrameEvent and lose a handle that is still open, so
    // Unsubscribe has to come first.
    if (subscribed) {
        ALDebugPrint(AL_LOG_ERROR, "ALMonitorIddCx::FrameBufferEventsSubscribe failed! Already mapped\n");
        return false;
    }
    if (!device.IoctlMonitorFrameBufferEventsSubscribe(static_cast<uint32_t>(monitorIndex.load()),
                                                       &subscription)) {
        ALDebugPrint(AL_LOG_ERROR,
                     "ALMonitorIddCx::FrameBufferEventsSubscribe IoctlMonitorFrameBufferEventsSubscribe failed!\n");
        return false;
    }
    // This member is the one to test and wait on: Unsubscribe resets it, while the copy inside
    // subscription keeps its old value.
    newFrameEvent = subscription.newFrameEvent;
    subscribed = true;
    return true;
}

void ALMonitorIddCx::Unsubscribe()
{
    if (newFrameEvent != platform::kNoSyncHandle)
        platform::CloseSyncHandle(newFrameEvent);
    // Without this reset a second call, such as the destructor's, would close the same handle
    // twice.
    newFrameEvent = platform::kNoSyncHandle;
    subscribed = false;
}

bool ALMonitorIddCx::FrameBufferResourceAcquire(ALDeviceControlIddCx& device,
                                                kit::IddAcquireReply* reply, bool* ready)
{
    if (!device.IoctlMonitorFrameBufferDirectXAcquire(static_cast<uint32_t>(monitorIndex.load()),
                                                      reply, ready)) {
        ALDebugPrint(AL_LOG_ERROR,
                     "ALMonitorIddCx::FrameBufferResourceAcquire IoctlMonitorFrameBufferDirectXAcquire failed!\n");
        return false;
    }
    return true;
}

bool ALMonitorIddCx::Persist(ALDeviceControlIddCx& device, bool unplug)
{
    // The index is -1 until Plug succeeds, which would reach the driver as 4294967295.
    const auto index = static_cast<uint32_t>(monitorIndex.load());
    if (unplug) {
        if (!device.IoctlMonitorUnplug(index)) {
            ALDebugPrint(AL_LOG_ERROR, "ALMonitorIddCx::Persist DeviceControl.IoctlMonitorUnplug failed!\n");
            return false;
        }
    } else if (!device.IoctlMonitorPersistOnUnplug(index)) {
        ALDebugPrint(AL_LOG_ERROR,
                     "ALMonitorIddCx::Persist DeviceControl.IoctlMonitorPersistOnUnplug failed!\n");
        return false;
    }
    return true;
}
