// The virtual-display client's bookkeeping: monitor count and assignments,
// initialisation by API type, missing monitors, settings kept for this user
// alone, clearing, device notices and the legacy-driver check.

#include "capture/virtual_display/al_api_high_level.h"
#include "capture/virtual_display/sample_display_instance.h"

#include "capture/virtual_display/recording_instance.h"
#include "capture/virtual_display/vdd_fixture.h"

#include "platform/registry.h"

#include <sys/stat.h>

#include <cstring>

namespace {

using namespace vdd_test;
namespace platform = lumacast::platform;
namespace reg = lumacast::platform::registry;
namespace kit = lumacast::platform::kit;
namespace sim = lumacast::platform::kit_sim;

constexpr const char* kIddPath = "\\\\.\\d3EDOIndirectCtrlApiTest";
constexpr const char* kHookPath = "\\\\.\\d3EDOHookCtrlApiTest";

// Installs both simulated drivers for each test, while the client is made only on the first Api()
// call. A test can therefore change settings before the client's constructor runs.
class ApiHighLevelTest : public VddTest {
protected:
    void SetUp() override
    {
        VddTest::SetUp();
        idd_ = sim::InstallIddCxDriver(kIddPath);
        sim::HookDriver::Options options;
        // Adapter 0 is inactive, so hook monitors land on adapter 1; that is the 1 in pairs such
        // as {1, 0} below.
        options.activeAdapters = {false, true};
        hook_ = sim::InstallHookDriver(kHookPath, options);
    }
    void TearDown() override
    {
        // The client goes first, while the drivers it has open still exist; the base fixture is
        // torn down last.
        api_.reset();
        sim::Remove(kIddPath);
        sim::Remove(kHookPath);
        VddTest::TearDown();
    }
    ALApiHighLevel& Api()
    {
        if (!api_)
            api_ = std::make_unique<ALApiHighLevel>();
        return *api_;
    }
    // Returns a raw pointer because a successful plug takes the instance over. After a failed plug
    // it still belongs to the test, which then holds it in a unique_ptr.
    RecordingInstance* Instance(const std::string& identity)
    {
        return new RecordingInstance(std::make_shared<Record>(), identity);
    }
    static uint32_t SavedIndex(const std::string& identity)
    {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(reg::ReadBinary(reg::Root::LocalMachine,
                                  std::string(al_registry::kEnumKey) + "\\" + identity,
                                  "MonitorAssignment", &bytes),
                  0u);
        // Stays 0xFFFFFFFF if the stored value is not exactly four bytes, so a missing assignment
        // cannot pass for index 0.
        uint32_t index = 0xFFFFFFFF;
        if (bytes.size() == 4)
            std::memcpy(&index, bytes.data(), 4);
        return index;
    }

    std::shared_ptr<sim::IddCxDriver> idd_;
    std::shared_ptr<sim::HookDriver> hook_;
    std::unique_ptr<ALApiHighLevel> api_;
};

// Indices are handed out from 0, so three monitors use 0 to 2 and the fourth would get 3, which
// the default count of 3 refuses.
TEST_F(ApiHighLevelTest, FourthPlugFailsWithTheDefaultMonitorCount)
{
    ASSERT_TRUE(Api().Initialize(kIddPath, Iv3DDKApi::kIndirectDisplayDriver, 0));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Api().DisplayMonitorPlug(Instance("{M" + std::to_string(i) + "}")));
    EXPECT_TRUE(idd_->Plugged(0) && idd_->Plugged(1) && idd_->Plugged(2));
    // Owned here because the first attempt fails; release() passes it on only for the attempt that
    // is expected to succeed.
    std::unique_ptr<RecordingInstance> fourth(Instance("{M3}"));
    EXPECT_FALSE(Api().DisplayMonitorPlug(fourth.get()));
    EXPECT_TRUE(Logged("ALApiHighLevel::DisplayMonitorPlug failed! MenuSettings.MonitorIndex (3) >= 3\n"));
    EXPECT_FALSE(idd_->Plugged(3));

    // A larger count from the driver's settings lets it in.
    SetMachineValue(al_registry::kIndirectDisplayKey, "MonitorCount", 4);
    // Client and instance are the same as before and Initialize is not repeated, so the count must
    // be read again at each plug.
    EXPECT_TRUE(Api().DisplayMonitorPlug(fourth.release()));
    EXPECT_TRUE(idd_->Plugged(3));
    EXPECT_EQ(SavedIndex("{M3}"), 3u);
}

// A saved index is a preference, not a reservation: if another live thread serves it, the newcomer
// gets the lowest free index and that one is saved instead.
TEST_F(ApiHighLevelTest, SavedIndexServedByALiveThreadGivesTheLowestFreeOne)
{
    ASSERT_TRUE(Api().Initialize(kIddPath, Iv3DDKApi::kIndirectDisplayDriver, 0));
    ASSERT_TRUE(Api().DisplayMonitorPlug(Instance("{FIRST}")));
    // {SECOND} last had index 0, which {FIRST} now holds.
    ASSERT_EQ(reg::WriteBinary(reg::Root::LocalMachine, std::string(al_registry::kEnumKey) + "\\{SECOND}",
                               "MonitorAssignment", {0, 0, 0, 0}),
              0u);
    // The saved 0 is taken, so the search yields 1, and the stored assignment changes from 0 to 1
    // as checked below.
    ASSERT_TRUE(Api().DisplayMonitorPlug(Instance("{SECOND}")));
    EXPECT_TRUE(idd_->Plugged(1));
    EXPECT_EQ(SavedIndex("{FIRST}"), 0u);
    EXPECT_EQ(SavedIndex("{SECOND}"), 1u);
}

TEST_F(ApiHighLevelTest, SettingsAreKeptForThisUserAlone)
{
    // The settings file is switched before the client exists, so whatever the client stores goes
    // there. Plugging then writes the assignment of {OWN}, which gives the file something to hold.
    reg::SetSettingsFile(dir_.file("config/lumacast/system-settings.reg"));
    ASSERT_TRUE(Api().Initialize(kIddPath, Iv3DDKApi::kIndirectDisplayDriver, 0));
    ASSERT_TRUE(Api().DisplayMonitorPlug(Instance("{OWN}")));
    struct stat file {}, folder {};
    ASSERT_EQ(stat(dir_.file("config/lumacast/system-settings.reg").c_str(), &file), 0);
    ASSERT_EQ(stat(dir_.file("config/lumacast").c_str(), &folder), 0);
    // The mask drops the file type bits of st_mode. 0600 lets only the owner read and write; the
    // folder needs 0700, as a directory without the execute bit cannot be entered.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(SavedIndex("{OWN}"), 0u);
}

TEST_F(ApiHighLevelTest, InitializeByApiType)
{
    // An unknown type is refused before a device is opened, hence zero handles on both drivers
    // although kIddPath exists.
    EXPECT_FALSE(Api().Initialize(kIddPath, 2, 0));
    EXPECT_TRUE(Logged("ALApiHighLevel::Initialize failed! Unknown API Type:2\n"));
    EXPECT_EQ(idd_->openHandles(), 0);
    EXPECT_EQ(hook_->openHandles(), 0);
    // A failed Initialize leaves the client usable: the same object goes on to open the other
    // driver below.
    EXPECT_FALSE(Api().Initialize("\\\\.\\Missing", Iv3DDKApi::kHookDriver, 0));
    EXPECT_TRUE(Logged("ALApiHighLevel::Initialize failed! Hook driver not available"));

    ASSERT_TRUE(Api().Initialize(kIddPath, Iv3DDKApi::kIndirectDisplayDriver, 0));
    EXPECT_EQ(idd_->openHandles(), 1);
    // The unused hook control is reported closed, the driver's device closes.
    EXPECT_TRUE(Api().Uninitialize(true));
    EXPECT_TRUE(Logged("ALDeviceBase::Destroy error already closed!\n"));
    EXPECT_EQ(idd_->openHandles(), 0);
    EXPECT_EQ(Api().iddCxControl().Status(), "Closed.");
    // Initialize may follow again.
    ASSERT_TRUE(Api().Initialize(kIddPath, Iv3DDKApi::kIndirectDisplayDriver, 0));
    EXPECT_TRUE(Api().Uninitialize(true));
}

TEST_F(ApiHighLevelTest, HookThreadWithoutActiveAdapterFailsAndRecordsNothing)
{
    sim::HookDriver::Options options;
    // The only adapter is inactive. Initialize still succeeds, since the device opens; the failure
    // appears when the frame thread starts and looks for an adapter.
    options.activeAdapters = {false};
    auto inactive = sim::InstallHookDriver("\\\\.\\d3EDOHookCtrlInactive", options);
    ASSERT_TRUE(Api().Initialize("\\\\.\\d3EDOHookCtrlInactive", Iv3DDKApi::kHookDriver, 0));
    std::unique_ptr<RecordingInstance> instance(Instance("{NONE}"));
    EXPECT_FALSE(Api().DisplayMonitorPlug(instance.get()));
    EXPECT_TRUE(Logged("ALThreadFrameBufferHook::PrivateInitialize IoctlHookDriverAdapterIsActive failed! No "
                       "active adapter found\n"));
    EXPECT_TRUE(Logged("ALApiHighLevel::DisplayMonitorPlug pThreadFrameBuffer->Start failed!\n"));
    // With an active adapter the same question is answered with false, as the next test shows.
    EXPECT_TRUE(Api().IsLegacyDriverInitializationNeeded());
    // No thread was recorded for this instance, so unplugging it must not add an entry to the
    // missing monitors.
    Api().DisplayMonitorUnplug(instance.get(), false);
    EXPECT_TRUE(Api().MissingMonitors().empty());
    Api().Uninitialize(true);
    sim::Remove("\\\\.\\d3EDOHookCtrlInactive");
}

// Follows monitors whose threads are gone but which the driver still has. They are kept as
// (adapter, monitor) pairs until a new plug takes the index over or a power resume unplugs them.
TEST_F(ApiHighLevelTest, MissingMonitorsAreUnpluggedOnPowerResume)
{
    ASSERT_TRUE(Api().Initialize(kHookPath, Iv3DDKApi::kHookDriver, 0));
    EXPECT_FALSE(Api().IsLegacyDriverInitializationNeeded());
    RecordingInstance* first = Instance("{A}");
    RecordingInstance* second = Instance("{B}");
    ASSERT_TRUE(Api().DisplayMonitorPlug(first));
    ASSERT_TRUE(Api().DisplayMonitorPlug(second));
    // With false the monitor stays plugged in the driver and is noted as missing; with true, used
    // further down, the driver unplugs it too.
    Api().DisplayMonitorUnplug(first, false);
    Api().DisplayMonitorUnplug(second, false);
    EXPECT_TRUE(hook_->Plugged(1, 0) && hook_->Plugged(1, 1));
    EXPECT_EQ(Api().MissingMonitors(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {1, 1}}));

    // Plugging an index again takes it off the list; the driver still has
    // the monitor, so the new thread maps it at once.
    RecordingInstance* again = Instance("{A}");
    // {A} gets index 0 back, so {1, 0} leaves the list and only {1, 1} remains.
    ASSERT_TRUE(Api().DisplayMonitorPlug(again));
    EXPECT_EQ(Api().MissingMonitors(), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));

    // A failing unplug stops the walk and keeps what is left.
    hook_->FailNext(kit::kIoctlMonitorUnplug, platform::kDeviceErrorGenFailure);
    // The injected failure hits the single entry left, {1, 1}, which must stay listed. The second
    // call meets no failure and removes it.
    Api().MonitorUnplugMissingUponPowerResume();
    EXPECT_TRUE(Logged("ALListFrameBufferThreads::MonitorUnplugMissingUponPowerResume failed!\n"));
    EXPECT_EQ(Api().MissingMonitors().size(), 1u);
    Api().MonitorUnplugMissingUponPowerResume();
    EXPECT_TRUE(Api().MissingMonitors().empty());
    EXPECT_FALSE(hook_->Plugged(1, 1));
    // Monitor 0 has a live thread and is no longer on the list, so the walk leaves it alone.
    EXPECT_TRUE(hook_->Plugged(1, 0));

    Api().DisplayMonitorUnplug(again, true);
    EXPECT_FALSE(hook_->Plugged(1, 0));
    // The thread ended with the call before, so the lookup finds nothing and logs that.
    Api().DisplayMonitorUnplug(again, true);
    EXPECT_TRUE(Logged("ALListFrameBufferThreads::TerminateByDeviceHandle failed! Thread not found...\n"));
}

TEST_F(ApiHighLevelTest, DisplaySettingsClearDeletesTheKitsKeys)
{
    const std::string graphics = al_registry::kGraphicsDriversKey;
    for (const std::string& key : {graphics + "\\Connectivity\\MON1", graphics + "\\Configuration\\SET1",
                                  std::string(al_registry::kEnumKey) + "\\{X}"})
        SetMachineValue(key, "Value", 1);
    // A value directly in the parent key shows that clearing goes no higher than the keys it is
    // meant for.
    SetMachineValue(graphics, "Kept", 1);
    ASSERT_TRUE(Api().Initialize(kIddPath, Iv3DDKApi::kIndirectDisplayDriver, 1));
    Api().DisplaySettingsClear();
    EXPECT_FALSE(reg::KeyExists(reg::Root::LocalMachine, graphics + "\\Connectivity"));
    EXPECT_FALSE(reg::KeyExists(reg::Root::LocalMachine, graphics + "\\Configuration"));
    // The two graphics keys disappear whole, whereas the enumeration key itself stays and loses
    // only its children, here {X}.
    EXPECT_TRUE(reg::KeyExists(reg::Root::LocalMachine, al_registry::kEnumKey));
    EXPECT_FALSE(reg::KeyExists(reg::Root::LocalMachine, std::string(al_registry::kEnumKey) + "\\{X}"));
    EXPECT_TRUE(reg::KeyExists(reg::Root::LocalMachine, graphics));
    EXPECT_EQ(idd_->PersistenceClears(), 1);
}

// Covers a client on the hook driver, which refuses notices, and then the same client on the
// indirect display driver, where subscriptions, arrivals and removals are checked in turn.
TEST_F(ApiHighLevelTest, DeviceNotices)
{
    // The hook driver has none.
    ASSERT_TRUE(Api().Initialize(kHookPath, Iv3DDKApi::kHookDriver, 0));
    platform::DeviceNoticeHeader header{sizeof header, platform::kNoticeDeviceInterface, 0};
    // Both start as true, so the checks prove that even a refused notice resets them to false.
    bool removed = true, started = true;
    EXPECT_FALSE(Api().OnPnPNotification(platform::kDeviceArrival, &header, &removed, &started));
    EXPECT_FALSE(removed || started);
    EXPECT_TRUE(Logged("ALApiHighLevel::OnPnPNotification failed! Unsupported in V3DK_API_TYPE_HOOK_DRIVER...\n"));
    Api().Uninitialize(true);

    // Subscribing works while no device is open; the recipient's second attempt is refused.
    EXPECT_TRUE(Api().PnPNotificationSubscribe(0x5150, true));
    EXPECT_FALSE(Api().PnPNotificationSubscribe(0x5150, true));
    EXPECT_TRUE(Logged("ALDeviceControlIddCx::PnPNotificationArrivalSubscribe already subscribed!"));
    // The device opens only after the subscription, yet a removal notice for its handle must exist
    // below, so Initialize has to add it.
    ASSERT_TRUE(Api().Initialize(kIddPath, Iv3DDKApi::kIndirectDisplayDriver, 0));
    // Arrival of the class, and removal of the opened device, for that recipient.
    int arrivals = 0, removals = 0;
    for (const auto& s : sim::Subscriptions()) {
        if (s.recipient != 0x5150)
            continue;
        // Each comparison adds 0 or 1, so the totals also reveal a duplicate subscription.
        arrivals += s.arrival && s.interfaceClass == kit::kIndirectDisplayInterfaceClass;
        removals += !s.arrival && s.device == Api().iddCxControl().Handle();
    }
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(removals, 1);

    // Missing event data is a failure, while an event type it does not know is logged and still
    // returns true.
    EXPECT_FALSE(Api().OnPnPNotification(platform::kDeviceArrival, nullptr, &removed, &started));
    EXPECT_TRUE(Logged("ALApiHighLevel::OnPnPNotification failed! NULL == lpEventData\n"));
    EXPECT_TRUE(Api().OnPnPNotification(0x7FFF, &header, &removed, &started));
    EXPECT_TRUE(Logged("UNKNOWN EventType:0x7fff\n"));

    EXPECT_TRUE(Api().OnPnPNotification(platform::kDeviceArrival, &header, &removed, &started));
    EXPECT_TRUE(started);
    // The property type is right but the started bit is not set, so the arrival counts as handled
    // with started false.
    idd_->SetNodeStatus(platform::kPropertyTypeUint32, 0);
    EXPECT_TRUE(Api().OnPnPNotification(platform::kDeviceArrival, &header, &removed, &started));
    EXPECT_FALSE(started);
    // The reverse case: the started bit is set but the property has type 0x12 instead of 0x7. The
    // type is checked first, so the value is not used.
    idd_->SetNodeStatus(0x12, platform::kDeviceNodeStarted);
    EXPECT_TRUE(Api().OnPnPNotification(platform::kDeviceArrival, &header, &removed, &started));
    EXPECT_FALSE(started);
    EXPECT_TRUE(Logged("ALDriverDeviceEnumerator::Enumerate SetupDiEnumDeviceInfo failed! DEVPROP_TYPE_UINT32 != "
                       "PropertyType (0x7 != 0x12)\n"));

    platform::DeviceHandleNotice own{{sizeof own, platform::kNoticeDeviceHandle, 0},
                                     Api().iddCxControl().Handle(), 0};
    // Differs from own only in the handle, so removed can be true for own alone through a
    // comparison with the opened device.
    platform::DeviceHandleNotice other = own;
    other.handle = 0x4242;
    for (uint32_t type : {platform::kDeviceQueryRemove, platform::kDeviceRemovePending}) {
        EXPECT_TRUE(Api().OnPnPNotification(type, &own, &removed, &started));
        EXPECT_TRUE(removed);
        EXPECT_TRUE(Api().OnPnPNotification(type, &other, &removed, &started));
        EXPECT_FALSE(removed);
    }
    // These two types never report a removal, even for the opened device's own handle.
    for (uint32_t type : {platform::kDeviceQueryRemoveFailed, platform::kDeviceRemoveComplete}) {
        EXPECT_TRUE(Api().OnPnPNotification(type, &own, &removed, &started));
        EXPECT_FALSE(removed);
    }
    EXPECT_FALSE(Api().IsLegacyDriverInitializationNeeded());
}

TEST_F(ApiHighLevelTest, NothingIsLoggedWithoutADebugLevel)
{
    // Set before the client is built. The refused Initialize repeats the one in
    // InitializeByApiType, which does log, so the level alone explains the silence.
    SetMachineValue(al_registry::kServiceKey, "DebugLevelAL", 0);
    ALApiHighLevel quiet;
    EXPECT_FALSE(quiet.Initialize(kIddPath, 2, 0));
    EXPECT_FALSE(Logged("ALApiHighLevel::Initialize failed! Unknown API Type:2\n"));
    SetMachineValue(al_registry::kServiceKey, "DebugLevelAL", 0xFFFFFFFF);
    // Nothing is called on this client, so the banner must come from its constructor.
    ALApiHighLevel loud;
    EXPECT_TRUE(Logged("| duzidozireda d3EDO Service API\n"));
}

TEST_F(ApiHighLevelTest, SampleInstanceDescribesThePrimaryScreen)
{
    SampleDisplayInstance sample;
    // The EDID starts with one byte, so finding it empty shows that the call cleared it.
    std::vector<uint8_t> description, edid{1};
    ASSERT_TRUE(sample.GetMonitorDescription(&description, &edid));
    // Checked with ASSERT because the memcpy below reads a whole structure from this buffer.
    ASSERT_EQ(description.size(), 36u);
    EXPECT_TRUE(edid.empty());
    kit::MonitorDescription d;
    std::memcpy(&d, description.data(), sizeof d);
    EXPECT_EQ(d.adapterIndex, 0u);
    EXPECT_EQ(d.monitorIndex, 0u);
    EXPECT_EQ(d.one, 1u);
    EXPECT_EQ(d.pixelFormat, 0u);
    EXPECT_EQ(d.refreshRate, 60u);
    EXPECT_EQ(sample.InstanceGuidGet(), "{86ECEF62-2471-4DC1-B9DF-6F8A7B82EE77}");
    EXPECT_FALSE(sample.InactivitySet(true));
    EXPECT_TRUE(sample.FrameBufferUpdate(0, 0, 0, 0, nullptr, 0, 0, 0, nullptr, 0, nullptr));
}

} // namespace
