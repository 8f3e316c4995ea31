/*
 * Drives the IddCx driver through the base class's control requests and keeps two device notice
 * subscriptions, one for arrival and one for removal. Create opens the device and registers this
 * process with the driver. The removal subscription is bound to the open handle, so it follows
 * Create and is ended by Destroy before the close. The arrival subscription needs no open device
 * and lasts until the destructor, so it can report a driver that appears while the device is
 * closed.
 */
#include "capture/virtual_display/al_device_control_idd_cx.h"

#include "capture/virtual_display/al_debug_log.h"

#include "platform/thread_services.h"

#include <cstring>

namespace platform = lumacast::platform;
namespace kit = lumacast::platform::kit;

namespace {

platform::RecipientKind Kind(bool recipientIsWindow)
{
    return recipientIsWindow ? platform::RecipientKind::Window : platform::RecipientKind::Service;
}

} // namespace

// Runs before the base destructor closes the device, so the removal subscription ends while its
// handle is still open. A failure to end one subscription is logged and does not stop the other
// from being ended.
ALDeviceControlIddCx::~ALDeviceControlIddCx()
{
    if (removal_ != platform::kNoNotification || arrival_ != platform::kNoNotification) {
        for (auto* notification : {&removal_, &arrival_}) {
            uint32_t error = 0;
            if (*notification != platform::kNoNotification &&
                !platform::Unsubscribe(*notification, &error))
                ALDebugPrint(AL_LOG_ERROR,
                             "ALDeviceControlIddCx::~ALDeviceControlIddCx UnregisterDeviceNotification "
                             "failed! GetLastError: %d\n",
                             static_cast<int>(error));
            *notification = platform::kNoNotification;
        }
    }
}

bool ALDeviceControlIddCx::Create(const std::string& path)
{
    // A second Create on an open device also ends here, because Open refuses it.
    if (!Open(path)) {
        ALDebugPrint(AL_LOG_ERROR, " ALDeviceControlIddCx::Create failed! IddCx driver not available");
        return false;
    }
    // The driver duplicates its event handles into the registered process.
    // Linux needs no change of the process's access list for that.
    if (!PrivateIoctlProcessApplicationHandleSet(platform::currentProcessId())) {
        ALDebugPrint(AL_LOG_ERROR,
                     "ALDeviceControlIddCx::Create PrivateIoctlProcessApplicationHandleSet failed!\n");
        return false;
    }
    return true;
}

// Does nothing without a subscription, so Destroy can call it unconditionally. The stored value is
// cleared even if unsubscribing fails, as PnPNotificationRemovalSubscribe would otherwise refuse
// every later attempt.
void ALDeviceControlIddCx::RemovalUnsubscribe()
{
    if (removal_ == platform::kNoNotification)
        return;
    uint32_t error = 0;
    if (!platform::Unsubscribe(removal_, &error))
        ALDebugPrint(AL_LOG_ERROR,
                     "ALDeviceControlIddCx::Destroy UnregisterDeviceNotification failed! GetLastError: %d\n",
                     static_cast<int>(error));
    removal_ = platform::kNoNotification;
}

bool ALDeviceControlIddCx::Destroy()
{
    // Comes before Close because the subscription was made with this handle. It takes effect even
    // when Destroy then returns false for a device that was not open.
    RemovalUnsubscribe();
    if (!IsOpen() || !Close()) {
        ALDebugPrint(AL_LOG_ERROR, " ALDeviceControlIddCx::Destroy failed!");
        return false;
    }
    return true;
}

// The description is sent as input and the reply comes back as output, unlike the hook driver's
// plug call. An already plugged monitor also returns true, with no flag to tell the cases apart.
bool ALDeviceControlIddCx::IoctlMonitorPlug(const kit::MonitorDescription& description,
                                            kit::IddPlugReply* reply)
{
    kit::MonitorDescription request = description;
    std::memset(reply, 0, sizeof *reply);
    const uint32_t error = Ioctl("ALDeviceControlIddCx::IoctlMonitorPlug", kit::kIoctlMonitorPlug,
                                 &request, sizeof request, reply, sizeof *reply);
    return error == platform::kDeviceSuccess || error == platform::kDeviceErrorAlreadyExists;
}

// The monitor index alone identifies the target, with no adapter index, and it travels as input.
bool ALDeviceControlIddCx::IoctlMonitorUnplug(uint32_t monitorIndex)
{
    return Ioctl("ALDeviceControlIddCx::IoctlMonitorUnplug", kit::kIoctlMonitorUnplug, &monitorIndex,
                 sizeof monitorIndex, nullptr, 0) == platform::kDeviceSuccess;
}

bool ALDeviceControlIddCx::IoctlMonitorFrameBufferEventsSubscribe(
    uint32_t monitorIndex, kit::IddFrameBufferEventsReply* reply)
{
    // Cleared first so the caller doesn't see values from an earlier subscription if the driver
    // writes nothing.
    std::memset(reply, 0, sizeof *reply);
    return Ioctl("ALDeviceControlIddCx::IoctlMonitorFrameBufferEventsSubscribe",
                 kit::kIoctlMonitorFrameBufferEventsSubscribe, &monitorIndex, sizeof monitorIndex,
                 reply, sizeof *reply) == platform::kDeviceSuccess;
}

bool ALDeviceControlIddCx::PrivateIoctlProcessApplicationHandleSet(uint32_t processId)
{
    return Ioctl("ALDeviceControlIddCx::PrivateIoctlProcessApplicationHandleSet",
                 kit::kPrivateIoctlProcessApplicationHandleSet, &processId, sizeof processId,
                 nullptr, 0) == platform::kDeviceSuccess;
}

bool ALDeviceControlIddCx::IoctlMonitorSwapchainEventsRetrieve(uint32_t monitorIndex,
                                                               kit::IddSwapChainEvent* event)
{
    std::memset(event, 0, sizeof *event);
    uint32_t returned = 0;
    const uint32_t error = Ioctl("ALDeviceControlIddCx::IoctlMonitorSwapchainEventsRetrieve",
                                 kit::kIoctlMonitorSwapchainEventsRetrieve, &monitorIndex,
                                 sizeof monitorIndex, event, sizeof *event, &returned);
    // Success with a short record counts as no event, so true means that the whole structure was
    // written. After false the contents must not be used.
    return error == platform::kDeviceSuccess && returned >= sizeof *event;
}

// Gives two separate results: the return value says whether the request succeeded, *ready whether
// a full reply came with it. Success with 0 bytes returned gives true and *ready false, so callers
// must check both before using the reply.
bool ALDeviceControlIddCx::IoctlMonitorFrameBufferDirectXAcquire(uint32_t monitorIndex,
                                                                 kit::IddAcquireReply* reply,
                                                                 bool* ready)
{
    std::memset(reply, 0, sizeof *reply);
    uint32_t returned = 0;
    const uint32_t error = Ioctl("ALDeviceControlIddCx::IoctlMonitorFrameBufferDirectXAcquire",
                                 kit::kIoctlMonitorFrameBufferDirectXAcquire, &monitorIndex,
                                 sizeof monitorIndex, reply, sizeof *reply, &returned);
    *ready = returned >= sizeof *reply;
    return error == platform::kDeviceSuccess;
}

bool ALDeviceControlIddCx::IoctlMonitorPersistOnUnplug(uint32_t monitorIndex)
{
    return Ioctl("ALDeviceControlIddCx::IoctlMonitorPersistOnUnplug",
                 kit::kIoctlMonitorPersistOnUnplug, &monitorIndex, sizeof monitorIndex, nullptr,
                 0) == platform::kDeviceSuccess;
}

// Sends no monitor index, so the request is not limited to one monitor as
// IoctlMonitorPersistOnUnplug is.
bool ALDeviceControlIddCx::IoctlMonitorPersistenceSettingClear()
{
    return Ioctl("ALDeviceControlIddCx::IoctlMonitorPersistenceSettingClear",
                 kit::kIoctlMonitorPersistenceSettingClear, nullptr, 0, nullptr, 0) ==
           platform::kDeviceSuccess;
}

bool ALDeviceControlIddCx::PnPNotificationArrivalSubscribe(int64_t recipient, bool recipientIsWindow)
{
    // One arrival subscription at a time: a second would overwrite the value needed to end the
    // first.
    if (arrival_ != platform::kNoNotification) {
        ALDebugPrint(AL_LOG_ERROR, "ALDeviceControlIddCx::PnPNotificationArrivalSubscribe already subscribed!");
        return false;
    }
    // -1 stands for no recipient, the value the high-level client starts with.
    if (recipient == -1)
        return false;
    uint32_t error = 0;
    // Watches an interface class instead of a handle, which is why no open device is required
    // here.
    arrival_ = platform::SubscribeInterfaceArrival(recipient, Kind(recipientIsWindow),
                                                   kit::kIndirectDisplayInterfaceClass, &error);
    if (arrival_ == platform::kNoNotification) {
        ALDebugPrint(AL_LOG_ERROR,
                     "ALDeviceControlIddCx::PnPNotificationArrivalSubscribe RegisterDeviceNotification "
                     "failed! GetLastError: %d\n",
                     static_cast<int>(error));
        return false;
    }
    return true;
}

bool ALDeviceControlIddCx::PnPNotificationRemovalSubscribe(int64_t recipient, bool recipientIsWindow)
{
    // The subscription needs a live handle to watch, so the device must be open. After Destroy and
    // a new Create it has to be made again for the new handle.
    if (recipient == -1 || !IsOpen() || removal_ != platform::kNoNotification)
        return false;
    uint32_t error = 0;
    removal_ = platform::SubscribeDeviceRemoval(recipient, Kind(recipientIsWindow), Handle(), &error);
    return removal_ != platform::kNoNotification;
}

bool ALDeviceControlIddCx::OnPnPNotificationDeviceRemoval(const platform::DeviceHandleNotice* notice,
                                                          bool* ownDeviceRemoved)
{
    // The open check matters because a closed device holds kInvalidDevice, and a notice carrying
    // that same value would otherwise match. *ownDeviceRemoved is written on a match only, so the
    // caller must set it to false beforehand.
    if (IsOpen() && notice->handle == Handle()) {
        *ownDeviceRemoved = true;
        return true;
    }
    // A notice for another handle is logged under the PnP mask, not as an error.
    ALDebugPrint(AL_LOG_PNP, "ALDeviceControlIddCx::OnPnPNotificationDeviceRemoval failed! 0x%x != 0x%x (own)",
                 static_cast<unsigned>(notice->handle), static_cast<unsigned>(Handle()));
    return false;
}
