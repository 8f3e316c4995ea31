// The hook driver's frame thread against the simulated hook driver: plug,
// visibility, the dirty-rectangle ring (draining, merging, overflow), zero
// copies, the pointer (composed and hardware), and unplugging.

#include "capture/virtual_display/al_api_high_level.h"
#include "capture/virtual_display/al_thread_frame_buffer_hook.h"

#include "capture/virtual_display/recording_instance.h"
#include "capture/virtual_display/vdd_fixture.h"

#include "support/readiness.h"

#include <cstring>

namespace {

using namespace vdd_test;
namespace kit = lumacast::platform::kit;
namespace sim = lumacast::platform::kit_sim;

// Runs a real client and its frame thread against a simulated driver. The thread reports through a
// RecordingInstance into record_, which the test shares and which therefore outlives the instance;
// tests wait on it instead of sleeping.
class HookFrameThreadTest : public VddTest {
protected:
    void SetUp() override
    {
        VddTest::SetUp();
        sim::HookDriver::Options options;
        // Adapter 0 is inactive, so the first active one is 1; that is why driver calls here name
        // adapter 1, monitor 0.
        options.activeAdapters = {false, true};
        driver_ = sim::InstallHookDriver(kPath, options);
    }
    void TearDown() override
    {
        // Destroys the client before its driver is removed, so no frame thread is left using it.
        api_.reset();
        sim::Remove(kPath);
        VddTest::TearDown();
    }

    // Plugs one monitor through a fresh client and waits for nothing.
    RecordingInstance* Plug(std::vector<uint8_t> edid = {})
    {
        // The client is built here and not in SetUp, so a test can set registry values or driver
        // state beforehand.
        api_ = std::make_unique<ALApiHighLevel>();
        EXPECT_TRUE(api_->Initialize(kPath, Iv3DDKApi::kHookDriver, 0));
        auto* instance = new RecordingInstance(record_, "{HOOK-1}", 640, 360, std::move(edid));
        EXPECT_TRUE(api_->DisplayMonitorPlug(instance));
        return instance;
    }

    size_t UpdateCount() { return record_->Updates().size(); }

    // Signals a frame-buffer change and returns the update it caused.
    Update NextUpdate()
    {
        // Counted before the signal; counting afterwards could include the new update already, and
        // the wait would then not end in success.
        const size_t before = UpdateCount();
        EXPECT_TRUE(driver_->SignalFrameBufferChanged(1, 0));
        EXPECT_TRUE(record_->WaitFor([&](Record& r) { return r.updates.size() > before; }));
        return record_->Updates().back();
    }

    // Waits for the visibility report and for the full-frame update that mapping causes. Without
    // the second wait NextUpdate could take that update for its own. The exact counts of 1 mean it
    // fits only the first showing in a test.
    void ShowMonitor()
    {
        ASSERT_TRUE(driver_->PushMonitorEvent(1, 0, kit::kMonitorEventVisibility, 1, 0));
        ASSERT_TRUE(record_->WaitFor(
            [](Record& r) { return r.visibility.size() == 1 && r.updates.size() == 1; }));
    }

    static constexpr const char* kPath = "\\\\.\\d3EDOHookCtrlTest";
    std::shared_ptr<sim::HookDriver> driver_;
    std::unique_ptr<ALApiHighLevel> api_;
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

TEST_F(HookFrameThreadTest, PlugsOnTheFirstActiveAdapterAndUnplugsOnExit)
{
    // The first eight of these twelve bytes are not passed on; the driver receives only the last
    // four, as checked below.
    RecordingInstance* instance = Plug({0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(driver_->Plugged(1, 0));
    const kit::MonitorDescription d = driver_->Description(1, 0);
    EXPECT_EQ(d.adapterIndex, 1u);
    EXPECT_EQ(d.monitorIndex, 0u);
    EXPECT_EQ(d.width, 640u);
    EXPECT_EQ(d.height, 360u);
    EXPECT_EQ(driver_->Edid(1, 0), (std::vector<uint8_t>{0x00, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(driver_->Subscribed(1, 0));
    // Plugging alone maps nothing; the frame buffer is mapped once the monitor becomes visible.
    EXPECT_FALSE(driver_->Mapped(1, 0));

    // The starting values differ from the expected ones, so each check proves that the call wrote
    // its output.
    int32_t monitor = -1;
    uint32_t word = 0;
    uint64_t value = 1;
    EXPECT_EQ(api_->DisplayMonitorAssignmentEnumerate(0, &monitor, &word, &value), instance);
    EXPECT_EQ(monitor, 0);
    EXPECT_EQ(word, 0x4711u);
    EXPECT_EQ(value, 0u);

    ShowMonitor();
    // The checks below do not wait, so this call must return only after the thread has ended and
    // the instance is deleted.
    api_->DisplayMonitorUnplug(instance, true);
    EXPECT_FALSE(driver_->Plugged(1, 0));
    EXPECT_FALSE(driver_->Subscribed(1, 0));
    EXPECT_FALSE(driver_->Mapped(1, 0));
    EXPECT_TRUE(record_->terminated);
    EXPECT_TRUE(record_->deleted);
    EXPECT_TRUE(api_->MissingMonitors().empty());
}

TEST_F(HookFrameThreadTest, VisibilityMapsAndUnmapsTheFrameBuffer)
{
    Plug();
    ShowMonitor();
    EXPECT_TRUE(driver_->Mapped(1, 0));
    // Mapping announces the whole frame.
    Update first = record_->Updates().front();
    EXPECT_EQ(first.rect, (ALRect{0, 0, 640, 360}));
    EXPECT_EQ(first.pixelAddress, driver_->ProcessFrameBufferAddress(1, 0));
    // A lower bound only: rows hold at least 640 * 4 = 2560 bytes and may be padded.
    EXPECT_GE(first.rowPitch, 640u * 4);
    EXPECT_EQ(first.descriptor2, 32u);
    EXPECT_TRUE(first.withPointer);

    // Shown twice, hidden twice, a power event and an unknown one, at once.
    for (uint32_t v : {1u, 0u, 0u})
        ASSERT_TRUE(driver_->PushMonitorEvent(1, 0, kit::kMonitorEventVisibility, v, 0));
    ASSERT_TRUE(driver_->PushMonitorEvent(1, 0, kit::kMonitorEventPower, 4, 2));
    ASSERT_TRUE(driver_->PushMonitorEvent(1, 0, 9, 0, 0));
    // One report from ShowMonitor and three from the loop. Repeated states are reported as well;
    // the power event and the unknown type add nothing.
    ASSERT_TRUE(record_->WaitFor([](Record& r) { return r.visibility.size() == 4; }));
    EXPECT_EQ(record_->visibility, (std::vector<bool>{true, true, false, false}));
    EXPECT_FALSE(driver_->Mapped(1, 0));
    // Both events were queued after the last visibility change, so their log lines may come later
    // than the fourth report and have to be polled for.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return Logged("ALThreadFrameBufferHook::Run V3DK_MONITOR_EVENT_TYPE_POWER MonitorIndex:0 "
                          "PowerState:4 PowerAction:2\n") &&
                   Logged("V3DKThreadDesktopExtension::Run unexpected event type 9\n");
        },
        std::chrono::seconds(10)));
    EXPECT_TRUE(Logged("ALMonitorHook::Map failed! Already mapped\n"));
    EXPECT_TRUE(Logged("ALMonitorHook::Unmap failed! Already unmapped\n"));
}

// The thread merges whatever the ring holds at a signal into one bounding rectangle and combines
// the flags. With nothing in the ring, or after an overflow, it reports the whole frame.
TEST_F(HookFrameThreadTest, DirtyRingIsDrainedIntoOneRegionAndOverflowMeansTheWholeFrame)
{
    Plug();
    ShowMonitor();
    struct Case {
        const char* what;
        std::vector<kit::DirtyRingElement> rects;  // flags and rectangle
        ALRect expected;
        uint32_t flags;
    };
    auto element = [](uint32_t flags, int32_t l, int32_t t, int32_t r, int32_t b) {
        kit::DirtyRingElement e{};
        e.flags = flags;
        e.left = l, e.top = t, e.right = r, e.bottom = b;
        return e;
    };
    // In the second case the union is -9, 0, 700, 40, which the 640x360 frame cuts to 0, 0, 640,
    // 40. In the third the first element gives 4 and the second counts as 2, together 6.
    const Case cases[] = {
        {"one rectangle as it is", {element(0, 10, 10, 20, 20)}, {10, 10, 20, 20}, 0},
        {"widened by the others, inside the frame",
         {element(0, 10, 10, 20, 20), element(0, 5, 30, 15, 40), element(0, -9, 0, 700, 5)},
         {0, 0, 640, 40}, 0},
        {"flag 2 wins over flag 4 per element",
         {element(4, 1, 1, 2, 2), element(2 | 4, 3, 3, 4, 4)}, {1, 1, 4, 4}, 6},
        {"empty ring", {}, {0, 0, 640, 360}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : c.rects)
            ASSERT_TRUE(driver_->PushDirtyRect(1, 0, e.flags, e.left, e.top, e.right, e.bottom));
        // Signalled only after all pushes, so the thread finds the complete set and leaves an
        // empty ring for the next case.
        const Update u = NextUpdate();
        EXPECT_EQ(u.rect, c.expected);
        EXPECT_EQ(u.flags, c.flags);
    }

    // Eight slots hold seven rectangles; the eighth sets the overflow flag.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(driver_->PushDirtyRect(1, 0, 0, i, i, i + 1, i + 1));
    EXPECT_FALSE(driver_->PushDirtyRect(1, 0, 0, 50, 50, 60, 60));
    Update u = NextUpdate();
    // The seven stored rectangles alone would give 0, 0, 7, 7. The eighth was lost, so only the
    // whole frame is sure to contain it.
    EXPECT_EQ(u.rect, (ALRect{0, 0, 640, 360}));
    EXPECT_EQ(u.flags, 0u);
    // The ring was emptied and the flag cleared.
    ASSERT_TRUE(driver_->PushDirtyRect(1, 0, 0, 7, 8, 9, 10));
    // A leftover rectangle or a flag still set would have made this larger.
    EXPECT_EQ(NextUpdate().rect, (ALRect{7, 8, 9, 10}));
}

TEST_F(HookFrameThreadTest, ZeroCopyUpdatesUseTheDriversCopyAndGiveItBack)
{
    Plug();
    ShowMonitor();
    // A known colour lets firstPixel prove that the separate copy holds the frame's content.
    driver_->FillFrameBuffer(1, 0, 0xFF336699);
    ASSERT_TRUE(driver_->PushDirtyRect(1, 0, kit::kDirtyFlag2, 0, 0, 16, 16));
    const Update u = NextUpdate();
    EXPECT_EQ(u.flags, kit::kDirtyFlag2);
    EXPECT_NE(u.zeroCopyValue, 0u);
    // The address must not be that of the mapped frame buffer, as the pixels come from a copy made
    // by the driver.
    EXPECT_NE(u.pixelAddress, driver_->ProcessFrameBufferAddress(1, 0));
    EXPECT_EQ(u.firstPixel, 0xFF336699u);
    // The thread gives the copy back right after handing the update over.
    EXPECT_TRUE(testsupport::waitUntil([&] { return driver_->OutstandingZeroCopies() == 0; },
                                       std::chrono::seconds(10)));
    // The next plain update reads the frame buffer itself again.
    ASSERT_TRUE(driver_->PushDirtyRect(1, 0, 0, 0, 0, 16, 16));
    // The choice is made for each update: without the flag the address is the mapped buffer again
    // and no copy is named.
    const Update plain = NextUpdate();
    EXPECT_EQ(plain.pixelAddress, driver_->ProcessFrameBufferAddress(1, 0));
    EXPECT_EQ(plain.zeroCopyValue, 0u);
}

TEST_F(HookFrameThreadTest, ComposedPointerUpdatesTheRegionsItTouches)
{
    Plug();
    ShowMonitor();
    ASSERT_TRUE(driver_->ChangePointerShape(1, 0, 32, 32));
    // Each row builds on the position left by the one before, so the order matters. With a 32x32
    // shape, 100, 50 ends at 132, 82; moving to 630, 350 gives a union up to 662, 382, cut to 640,
    // 360.
    struct Move {
        int32_t x, y;
        bool visible;
        ALRect expected;
    } moves[] = {
        {100, 50, true, {100, 50, 132, 82}},    // hidden before: the new pointer
        {630, 350, true, {100, 50, 640, 360}},  // both shown: the union, inside the frame
        {10, 10, false, {630, 350, 640, 360}},  // now hidden: where it was
        {20, 20, false, {0, 0, 0, 0}},          // hidden both times: nothing
    };
    for (const Move& m : moves) {
        const size_t before = UpdateCount();
        ASSERT_TRUE(driver_->MovePointer(1, 0, m.x, m.y, m.visible));
        // Holds for the last row too: a pointer hidden both times still produces an update, with
        // an empty rectangle.
        ASSERT_TRUE(record_->WaitFor([&](Record& r) { return r.updates.size() > before; }));
        const Update u = record_->Updates().back();
        EXPECT_EQ(u.rect, m.expected) << m.x << "," << m.y;
        EXPECT_EQ(u.flags, 0u);
        EXPECT_TRUE(u.withPointer);
    }
    EXPECT_TRUE(record_->cursorPositions.empty());
}

TEST_F(HookFrameThreadTest, HardwarePointerReportsPositionAndShape)
{
    // Has to be set before Plug creates the client, so that it is in force when the frame thread
    // starts.
    SetMachineValue(al_registry::kServiceKey, "HardwarePointerEmulationDisable", 1);
    Plug();
    ShowMonitor();
    ASSERT_TRUE(driver_->ChangePointerShape(1, 0, 16, 16));
    ASSERT_TRUE(driver_->MovePointer(1, 0, 42, 24, true));
    ASSERT_TRUE(record_->WaitFor(
        [](Record& r) { return r.cursorShapes == 1 && r.cursorPositions.size() == 1; }));
    EXPECT_EQ(record_->cursorPositions.front(), std::make_pair(42, 24));
    // The one update is the full frame from mapping; a pointer drawn into frames would have added
    // more.
    EXPECT_EQ(UpdateCount(), 1u);  // no pointer composed into frames
}

TEST_F(HookFrameThreadTest, MonitorLeftPluggedIsMappedAtOnce)
{
    // The driver has this monitor before the client plugs it. No visibility event is ever pushed,
    // so the full-frame update can only come from mapping at the start.
    driver_->PlugBehindTheProcess(1, 0, 640, 360);
    Plug();
    ASSERT_TRUE(record_->WaitFor([](Record& r) { return r.updates.size() == 1; }));
    EXPECT_TRUE(driver_->Mapped(1, 0));
    EXPECT_TRUE(record_->visibility.empty());
}

TEST_F(HookFrameThreadTest, InactivityAfterUpdatesAndIdleWithoutEvents)
{
    // Set before the thread starts; the short limit lets the idle timeout occur within the wait
    // below.
    ALThreadFrameBufferBase::Timings().idleTimeoutMs = 100;
    Plug();
    ShowMonitor();
    EXPECT_TRUE(record_->WaitFor([](Record& r) { return r.inactivity >= 1 && r.idleTimeouts >= 1; }));
}

// Calls the static rectangle function directly with two pointer states, so no driver or thread is
// involved.
TEST(HookPointerRegion, TableOfVisibilityAndClamping)
{
    // Lays out a state as the function reads it: the position structure at the start, width at
    // byte 16 and height at byte 20.
    auto state = [](int32_t x, int32_t y, bool visible, uint32_t w, uint32_t h) {
        std::vector<uint8_t> s(kit::kPointerAreaSize, 0);
        kit::PointerPosition p{};
        p.x = x, p.y = y, p.visible = visible;
        std::memcpy(s.data(), &p, sizeof p);
        std::memcpy(s.data() + 16, &w, 4);
        std::memcpy(s.data() + 20, &h, 4);
        return s;
    };
    // Only the newer state carries a size, and it serves both positions: the old pointer at 10, 10
    // ends at 18, 18. In the last row 2147483600 + 0x7FFFFFFF would wrap to -49 in 32 signed bits;
    // the expected right edge of 100 needs the sum taken without wrapping.
    struct Case {
        std::vector<uint8_t> before, now;
        ALRect expected;
    } cases[] = {
        {state(10, 10, true, 0, 0), state(50, 60, false, 8, 8), {10, 10, 18, 18}},
        {state(10, 10, false, 0, 0), state(50, 60, true, 8, 8), {50, 60, 58, 68}},
        {state(10, 10, true, 0, 0), state(50, 60, true, 8, 8), {10, 10, 58, 68}},
        {state(10, 10, false, 0, 0), state(50, 60, false, 8, 8), {0, 0, 0, 0}},
        {state(-5, -6, true, 0, 0), state(95, 95, true, 8, 8), {0, 0, 100, 100}},
        {state(0, 0, false, 0, 0), state(2147483600, 0, true, 0x7FFFFFFF, 8), {2147483600, 0, 100, 8}},
    };
    for (const Case& c : cases) {
        ALRect r;
        ASSERT_TRUE(ALThreadFrameBufferHook::PrivateGetCursorUpdateRect(c.before.data(), c.now.data(),
                                                                        100, 100, &r));
        EXPECT_EQ(r, c.expected) << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    }
    ALRect r;
    // A null state is refused with false instead of being treated as a hidden pointer.
    EXPECT_FALSE(ALThreadFrameBufferHook::PrivateGetCursorUpdateRect(nullptr, cases[0].now.data(), 1, 1, &r));
}

} // namespace
