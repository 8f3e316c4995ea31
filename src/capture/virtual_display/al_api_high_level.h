#pragma once
// The virtual-display client: opens a driver's control device, plugs and
// unplugs virtual monitors (one frame thread each), remembers which monitor
// index each monitor identity got, and handles the driver's device notices.

#include "capture/virtual_display/al_device_control_hook.h"
#include "capture/virtual_display/al_device_control_idd_cx.h"
#include "capture/virtual_display/al_list_frame_buffer_threads.h"
#include "capture/virtual_display/iv3ddk_api.h"

#include <atomic>
#include <mutex>

class ALApiHighLevel : public Iv3DDKApi {
public:
    // Reads "DebugLevelAL" and writes the banner when it is non-zero.
    ALApiHighLevel();
    ~ALApiHighLevel() override;

    bool Initialize(const std::string& devicePath, int apiType, int persistence) override;
    bool Uninitialize(bool unplug) override;
    bool DisplayMonitorPlug(Iv3DDKApiDisplayMonitorInstance* instance) override;
    void DisplayMonitorUnplug(Iv3DDKApiDisplayMonitorInstance* instance, bool unplug) override;
    void MonitorUnplugMissingUponPowerResume() override;
    void DisplaySettingsClear() override;
    Iv3DDKApiDisplayMonitorInstance* DisplayMonitorAssignmentEnumerate(
        int index, int32_t* monitorIndex, uint32_t* replyWord, uint64_t* replyValue) override;
    bool PnPNotificationSubscribe(int64_t recipient, bool recipientIsWindow) override;
    bool OnPnPNotification(uint32_t eventType, const void* eventData, bool* ownDeviceRemoved,
                           bool* driverStarted) override;
    bool IsLegacyDriverInitializationNeeded() override;

    int apiType() const { return apiType_; }
    // The monitors whose threads ended without unplugging them.
    std::vector<std::pair<int32_t, int32_t>> MissingMonitors();
    const ALDeviceControlHook& hookControl() const { return hook_; }
    const ALDeviceControlIddCx& iddCxControl() const { return iddCx_; }

private:
    std::atomic<int> apiType_{kHookDriver};
    int persistence_ = 0;
    ALDeviceControlHook hook_;
    ALDeviceControlIddCx iddCx_;
    ALListFrameBufferThreads threads_;
    int64_t recipient_ = -1;
    bool recipientIsWindow_ = true;
    std::recursive_mutex lock_;
};
