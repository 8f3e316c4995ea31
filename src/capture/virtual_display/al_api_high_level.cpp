/*
 * Client side of the virtual display drivers. Initialize opens either the hook driver or the
 * indirect-display driver, DisplayMonitorPlug then starts one frame-buffer thread per monitor, and
 * unplugging ends such threads. The chosen driver type and the persistence setting are shared
 * state that the later calls depend on, so Initialize comes first. A recursive lock guards the
 * thread list and both device controls. Device notifications are sorted by type and report whether
 * the own device went away or a driver has started.
 */
#include "capture/virtual_display/al_api_high_level.h"

#include "capture/virtual_display/al_debug_log.h"
#include "capture/virtual_display/al_registry.h"

#include "platform/device_notifications.h"

namespace platform = lumacast::platform;
namespace kit = lumacast::platform::kit;

Iv3DDKApi* d3EDOApiGet()
{
    // One client for the process, made on the first call; callers get a plain pointer and must not
    // delete it.
    static ALApiHighLevel client;
    return &client;
}

ALApiHighLevel::ALApiHighLevel()
{
    // A missing registry value gives level 0, which also suppresses the banner.
    ALDebugLevelSet(al_registry::ALUtilRegistryValueGet(al_registry::kServiceKey, "DebugLevelAL", 0));
    if (ALDebugLevelGet() != 0)
        ALDebugBanner();
}

ALApiHighLevel::~ALApiHighLevel()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // With a nonzero persistence the threads end but their monitors stay plugged after exit.
    threads_.TerminateAll(!persistence_);
}

bool ALApiHighLevel::Initialize(const std::string& devicePath, int apiType, int persistence)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (apiType == kHookDriver) {
        if (!hook_.Create(devicePath)) {
            ALDebugPrint(AL_LOG_ERROR, "ALApiHighLevel::Initialize failed! Hook driver not available");
            return false;
        }
    } else if (apiType == kIndirectDisplayDriver) {
        if (!iddCx_.Create(devicePath)) {
            ALDebugPrint(AL_LOG_ERROR, "ALApiHighLevel::Initialize failed! IddCx driver not available");
            return false;
        }
        // Uses the recipient stored by PnPNotificationSubscribe, so that call has to come first
        // for removal notices to reach it.
        iddCx_.PnPNotificationRemovalSubscribe(recipient_, recipientIsWindow_);
    } else {
        ALDebugPrint(AL_LOG_ERROR, "ALApiHighLevel::Initialize failed! Unknown API Type:%d\n", apiType);
        return false;
    }
    // Stored only after the device opened; a failed call leaves the earlier type and persistence
    // in force.
    persistence_ = persistence;
    apiType_ = apiType;
    return true;
}

bool ALApiHighLevel::Uninitialize(bool unplug)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // The threads go first because they were given pointers to the two device controls closed
    // below. The unplug request counts only while persistence is 0.
    threads_.TerminateAll(unplug && !persistence_);
    hook_.Close();
    return iddCx_.Destroy();
}

bool ALApiHighLevel::DisplayMonitorPlug(Iv3DDKApiDisplayMonitorInstance* instance)
{
    if (!instance)
        return false;
    // The number of monitors allowed depends on the driver type and is read on every plug, so a
    // registry change applies without a restart.
    const uint32_t count = al_registry::ALUtilRegistryValueGet(
        apiType_ == kHookDriver ? al_registry::kHookDriverKey : al_registry::kIndirectDisplayKey,
        "MonitorCount", al_registry::kDefaultMonitorCount);
    const std::string identity = instance->InstanceGuidGet();
    // The index is tied to the instance's identity, so the same monitor tends to get its earlier
    // index back.
    uint32_t index = al_registry::MonitorAssignmentGet(identity);
    {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        // The remembered index is only a preference: if a thread already serves it, the lowest
        // free one is used. With a count of 3, an index of 2 is accepted and 3 is refused.
        if (threads_.IndexServed(index))
            index = threads_.LowestFreeIndex();
        if (index >= count) {
            ALDebugPrint(AL_LOG_ERROR, "ALApiHighLevel::DisplayMonitorPlug failed! MenuSettings.MonitorIndex (%d) >= 3\n",
                         static_cast<int>(index));
            return false;
        }
        ALThreadFrameBufferBase* thread = threads_.GetNextAvailable(apiType_, &hook_, &iddCx_);
        if (!thread) {
            ALDebugPrint(AL_LOG_ERROR,
                         "ALApiHighLevel::DisplayMonitorPlug ListFrameBufferThreads.GetNextAvailable (1) failed!\n");
            return false;
        }
        // Only a successful start hands the instance to the thread; on every false return it still
        // belongs to the caller.
        if (!thread->Start(instance, index)) {
            ALDebugPrint(AL_LOG_ERROR, "ALApiHighLevel::DisplayMonitorPlug pThreadFrameBuffer->Start failed!\n");
            return false;
        }
        // The index is in use again. Left in the missing list, it would be unplugged by the next
        // MonitorUnplugMissingUponPowerResume.
        threads_.MissingRemove(index);
    }
    // A failed save does not fail the plug: the monitor is already running, and only its preferred
    // index for next time is lost.
    if (!al_registry::MenuItemSaveToRegistry(identity, index))
        ALDebugPrint(AL_LOG_ERROR, "ALApiHighLevel::DisplayMonitorPlug MenuItemSaveToRegistry failed!\n");
    return true;
}

void ALApiHighLevel::DisplayMonitorUnplug(Iv3DDKApiDisplayMonitorInstance* instance, bool unplug)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // The instance selects the thread to end; as in Uninitialize, a nonzero persistence overrides
    // the unplug request.
    threads_.TerminateByDeviceHandle(instance, unplug && !persistence_);
}

void ALApiHighLevel::MonitorUnplugMissingUponPowerResume()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // Only the value 1 stops this method, whereas the terminating calls treat every nonzero value
    // as persistent.
    if (persistence_ == 1)
        return;
    bool handled = false;
    while (!threads_.Missing().empty()) {
        // The front entry is copied and removed only after its unplug succeeded. A failure ends
        // the loop and keeps that entry and the ones behind it for a later call.
        const auto [adapter, monitor] = threads_.Missing().front();
        bool done = false;
        if (apiType_ == kHookDriver)
            done = hook_.IoctlMonitorUnplug(static_cast<uint32_t>(adapter), static_cast<uint32_t>(monitor));
        else if (apiType_ == kIndirectDisplayDriver)
            done = iddCx_.IoctlMonitorUnplug(static_cast<uint32_t>(monitor));
        else if (handled)
            return;
        if (!done) {
            ALDebugPrint(AL_LOG_ERROR, "ALListFrameBufferThreads::MonitorUnplugMissingUponPowerResume failed!\n");
            return;
        }
        handled = true;
        threads_.MissingPopFront();
    }
}

void ALApiHighLevel::DisplaySettingsClear()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    const std::string graphics = al_registry::kGraphicsDriversKey;
    al_registry::DNSUtilRegistryKeyDelete(graphics + "\\Connectivity", false);
    al_registry::DNSUtilRegistryKeyDelete(graphics + "\\Configuration", false);
    al_registry::DNSUtilRegistryKeyDelete(al_registry::kEnumKey, true);
    if (apiType_ == kIndirectDisplayDriver) {
        // Clears the setting on this side as well, so that later terminating calls unplug their
        // monitors again.
        persistence_ = 0;
        if (!iddCx_.IoctlMonitorPersistenceSettingClear())
            ALDebugPrint(AL_LOG_ERROR,
                         "ALApiHighLevel::DisplaySettingsClear "
                         "m_DeviceControlIddCxDriver.IoctlMonitorPersistenceSettingClear failed!\n");
    }
}

Iv3DDKApiDisplayMonitorInstance* ALApiHighLevel::DisplayMonitorAssignmentEnumerate(
    int index, int32_t* monitorIndex, uint32_t* replyWord, uint64_t* replyValue)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // The outputs are optional and are set to -1 first, so a failed lookup leaves no old values in
    // them.
    if (monitorIndex)
        *monitorIndex = -1;
    if (replyWord)
        *replyWord = static_cast<uint32_t>(-1);
    if (replyValue)
        *replyValue = static_cast<uint64_t>(-1);
    // The sign is checked before the cast, since a negative index would turn into a huge position.
    // A thread that has ended also gives null, so null does not prove that the list ends here.
    ALThreadFrameBufferBase* thread = index >= 0 ? threads_.At(static_cast<size_t>(index)) : nullptr;
    if (!thread || !thread->IsAlive()) {
        ALDebugPrint(AL_LOG_ERROR,
                     "ALApiHighLevel::DisplayMonitorAssignmentEnumerate HardwareClientCustomInstanceEnumerate "
                     "failed! EnumIdx:%d\n",
                     index);
        return nullptr;
    }
    if (monitorIndex)
        *monitorIndex = thread->MonitorIndex();
    if (replyWord)
        *replyWord = thread->PlugReplyWord();
    if (replyValue)
        *replyValue = thread->PlugReplyValue();
    return thread->Instance();
}

bool ALApiHighLevel::PnPNotificationSubscribe(int64_t recipient, bool recipientIsWindow)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!iddCx_.PnPNotificationArrivalSubscribe(recipient, recipientIsWindow))
        return false;
    // Remembered only after a successful subscription; Initialize uses the pair later for the
    // removal notice.
    recipient_ = recipient;
    recipientIsWindow_ = recipientIsWindow;
    return true;
}

bool ALApiHighLevel::OnPnPNotification(uint32_t eventType, const void* eventData,
                                       bool* ownDeviceRemoved, bool* driverStarted)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // Results are collected in locals while the caller's flags are cleared first, so every early
    // return leaves both flags false.
    bool ownRemoved = false, started = false;
    if (ownDeviceRemoved)
        *ownDeviceRemoved = false;
    if (driverStarted)
        *driverStarted = false;
    if (apiType_ == kHookDriver) {
        ALDebugPrint(AL_LOG_ERROR,
                     "ALApiHighLevel::OnPnPNotification failed! Unsupported in V3DK_API_TYPE_HOOK_DRIVER...\n");
        return false;
    }
    if (!eventData) {
        ALDebugPrint(AL_LOG_ERROR, "ALApiHighLevel::OnPnPNotification failed! NULL == lpEventData\n");
        return false;
    }
    // Types outside the arrival-to-removal range are logged and count as handled, with both flags
    // left false.
    if (eventType < platform::kDeviceArrival || eventType > platform::kDeviceRemoveComplete) {
        ALDebugPrint(AL_LOG_PNP, "UNKNOWN EventType:0x%x\n", eventType);
        return true;
    }
    // The common header is read first, because its kind tells whether the data may be read as the
    // larger handle notice.
    const auto* header = static_cast<const platform::DeviceNoticeHeader*>(eventData);
    switch (eventType) {
    case platform::kDeviceArrival:
        ALDebugPrint(AL_LOG_PNP, "ALApiHighLevel::OnPnPNotification DBT_DEVICEARRIVAL\n");
        // The notice only triggers a fresh look at all present devices of the display class; one
        // started device among them is enough to set the flag.
        if (header->kind == platform::kNoticeDeviceInterface) {
            for (const platform::DeviceNodeStatus& node :
                 platform::PresentDeviceInterfaces(kit::kIndirectDisplayInterfaceClass)) {
                // The status bits are meaningful only for a 32-bit property; such a device is
                // skipped and the search goes on.
                if (node.propertyType != platform::kPropertyTypeUint32) {
                    ALDebugPrint(AL_LOG_ERROR,
                                 "ALDriverDeviceEnumerator::Enumerate SetupDiEnumDeviceInfo failed! "
                                 "DEVPROP_TYPE_UINT32 != PropertyType (0x%x != 0x%x)\n",
                                 platform::kPropertyTypeUint32, node.propertyType);
                    continue;
                }
                if (node.status & platform::kDeviceNodeStarted)
                    started = true;
            }
        }
        break;
    // A removal request and a pending removal are treated alike; only notices about a device
    // handle can concern the device opened here.
    case platform::kDeviceQueryRemove:
    case platform::kDeviceRemovePending:
        ALDebugPrint(AL_LOG_PNP, "ALApiHighLevel::OnPnPNotification removal 0x%x\n", eventType);
        if (header->kind == platform::kNoticeDeviceHandle)
            iddCx_.OnPnPNotificationDeviceRemoval(
                static_cast<const platform::DeviceHandleNotice*>(eventData), &ownRemoved);
        break;
    case platform::kDeviceQueryRemoveFailed:
        ALDebugPrint(AL_LOG_PNP_QUERY_REMOVE_FAILED, "ALApiHighLevel::OnPnPNotification DBT_DEVICEQUERYREMOVEFAILED\n");
        break;
    default:
        ALDebugPrint(AL_LOG_PNP, "ALApiHighLevel::OnPnPNotification DBT_DEVICEREMOVECOMPLETE\n");
        break;
    }
    if (ownDeviceRemoved)
        *ownDeviceRemoved = ownRemoved;
    if (driverStarted)
        *driverStarted = started;
    return true;
}

bool ALApiHighLevel::IsLegacyDriverInitializationNeeded()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (apiType_ == kIndirectDisplayDriver)
        return false;
    // Asks up to 256 adapters and stops at the first failed query. One active adapter means that
    // nothing needs initializing; none at all gives true.
    for (uint32_t adapter = 0; adapter < 256; ++adapter) {
        bool active = false;
        if (!hook_.IoctlHookDriverAdapterIsActive(adapter, &active))
            break;
        if (active)
            return false;
    }
    ALDebugPrint(AL_LOG_ERROR,
                 "ALApiHighLevel::IsLegacyDriverInitializationNeeded IoctlHookDriverAdapterIsActive failed! No "
                 "active adapter found\n");
    return true;
}

std::vector<std::pair<int32_t, int32_t>> ALApiHighLevel::MissingMonitors()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // Returned by value, so the caller can go through the list without holding the lock.
    return threads_.Missing();
}
