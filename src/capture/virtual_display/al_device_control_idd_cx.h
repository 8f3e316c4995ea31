#pragma once
// The indirect-display driver's control calls, and the device notices
// about its control device.

#include "capture/virtual_display/al_device_base.h"

#include "platform/device_notifications.h"
#include "platform/virtual_display_kit.h"

class ALDeviceControlIddCx : public ALDeviceBase {
public:
    ~ALDeviceControlIddCx() override;

    // Opens the device and registers this process with the driver, which
    // hands its events to the process from then on. A failed registration
    // leaves the device open and returns false.
    bool Create(const std::string& path) override;
    // Ends the removal notices and closes the device.
    bool Destroy();

    // Already plugged counts as success.
    bool IoctlMonitorPlug(const lumacast::platform::kit::MonitorDescription& description,
                          lumacast::platform::kit::IddPlugReply* reply);
    bool IoctlMonitorUnplug(uint32_t monitorIndex);
    bool IoctlMonitorFrameBufferEventsSubscribe(
        uint32_t monitorIndex, lumacast::platform::kit::IddFrameBufferEventsReply* reply);
    bool PrivateIoctlProcessApplicationHandleSet(uint32_t processId);
    bool IoctlMonitorSwapchainEventsRetrieve(uint32_t monitorIndex,
                                             lumacast::platform::kit::IddSwapChainEvent* event);
    // *ready false: the call worked and no new frame is there.
    bool IoctlMonitorFrameBufferDirectXAcquire(uint32_t monitorIndex,
                                               lumacast::platform::kit::IddAcquireReply* reply,
                                               bool* ready);
    bool IoctlMonitorPersistOnUnplug(uint32_t monitorIndex);
    bool IoctlMonitorPersistenceSettingClear();

    // Notices. A recipient of -1 subscribes nothing.
    bool PnPNotificationArrivalSubscribe(int64_t recipient, bool recipientIsWindow);
    bool PnPNotificationRemovalSubscribe(int64_t recipient, bool recipientIsWindow);
    // Sets *ownDeviceRemoved when the notice names this device.
    bool OnPnPNotificationDeviceRemoval(const lumacast::platform::DeviceHandleNotice* notice,
                                        bool* ownDeviceRemoved);

private:
    void RemovalUnsubscribe();

    lumacast::platform::NotificationHandle removal_ = lumacast::platform::kNoNotification;
    lumacast::platform::NotificationHandle arrival_ = lumacast::platform::kNoNotification;
};
