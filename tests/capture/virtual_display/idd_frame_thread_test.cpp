// The indirect-display driver's frame thread and its swap-chain worker
// against the simulated driver: plug, swap-chain assignment, frames through
// the three staging slots, a slow consumer, reassignment at a new size,
// persistence, and the queue's rules on their own.

#include "capture/virtual_display/al_api_high_level.h"
#include "capture/virtual_display/al_i_screen_update_queue.h"
#include "capture/virtual_display/al_thread_frame_buffer_idd_cx_swap_chain.h"

#include "capture/virtual_display/recording_instance.h"
#include "capture/virtual_display/vdd_fixture.h"

#include "platform/thread_services.h"

#include "support/readiness.h"

namespace {

using namespace vdd_test;
namespace kit = lumacast::platform::kit;
namespace sim = lumacast::platform::kit_sim;

// Runs the client side of the indirect display against a simulated driver and checks what a
// recording instance receives. A test plugs a monitor, has the driver assign a swap chain, then
// presents frames, which come out as updates in the shared record. Driver and client work on
// different threads, so tests wait on the record, the driver's request list or the log before they
// assert. The last two tests call the slot choice and the queue directly, with no driver.
constexpr lumacast::platform::GpuLuid kAdapter{0xC0DE, 0};

class IddFrameThreadTest : public VddTest {
protected:
    void SetUp() override
    {
        VddTest::SetUp();
        driver_ = sim::InstallIddCxDriver(kPath);
    }
    void TearDown() override
    {
        // The client goes first, because its destruction must release the shared textures that the
        // next line counts. The driver has to stay installed until then.
        api_.reset();
        EXPECT_EQ(sim::OpenSharedTextureCount(), 0);
        sim::Remove(kPath);
        VddTest::TearDown();
    }

    // The instance is read through record_, which the fixture shares with it, so results can still
    // be checked after an unplug has deleted the instance. A caller should not use the returned
    // pointer after that.
    RecordingInstance* Plug(int persistence = 0)
    {
        api_ = std::make_unique<ALApiHighLevel>();
        EXPECT_TRUE(api_->Initialize(kPath, Iv3DDKApi::kIndirectDisplayDriver, persistence));
        auto* instance = new RecordingInstance(record_, "{IDD-1}", 640, 360);
        EXPECT_TRUE(api_->DisplayMonitorPlug(instance));
        return instance;
    }

    // shown is the running total of visibility reports, not the number this call adds. A first
    // assignment waits for 1; after an unassignment has added the hide report, the next one waits
    // for 3.
    void Assign(uint32_t width, uint32_t height, size_t shown)
    {
        ASSERT_TRUE(driver_->AssignSwapChain(0, kAdapter, width, height));
        ASSERT_TRUE(record_->WaitFor([&](Record& r) { return r.visibility.size() == shown; }));
        ASSERT_TRUE(record_->visibility.back());
    }

    // Frames the worker acquired, once it is waiting for the next one.
    bool WorkerIdleAfter(size_t frames)
    {
        // A full-size reply means a frame was handed over, and an empty one means none was ready.
        // Replies of full, empty, full, empty satisfy a count of 2. The count must match exactly,
        // so a worker that has already acquired more makes this time out and return false.
        return testsupport::waitUntil([&] {
            const auto requests = driver_->RequestsWith(kit::kIoctlMonitorFrameBufferDirectXAcquire);
            size_t withFrame = 0;
            for (const auto& r : requests)
                withFrame += r.reply.size() == sizeof(kit::IddAcquireReply);
            return withFrame == frames && !requests.empty() && requests.back().reply.empty();
        }, std::chrono::seconds(10));
    }

    static constexpr const char* kPath = "\\\\.\\d3EDOIndirectCtrlTest";
    std::shared_ptr<sim::IddCxDriver> driver_;
    std::unique_ptr<ALApiHighLevel> api_;
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

TEST_F(IddFrameThreadTest, PlugsRegisteredAndReportsTheDriversReply)
{
    RecordingInstance* instance = Plug();
    EXPECT_EQ(driver_->ProcessId(), lumacast::platform::currentProcessId());
    ASSERT_TRUE(driver_->Plugged(0));
    EXPECT_EQ(driver_->Description(0).monitorIndex, 0u);
    EXPECT_EQ(driver_->Description(0).width, 640u);
    int32_t monitor = -1;
    uint32_t word = 0;
    uint64_t value = 0;
    EXPECT_EQ(api_->DisplayMonitorAssignmentEnumerate(0, &monitor, &word, &value), instance);
    EXPECT_EQ(word, 0x1D1D0001u);
    EXPECT_EQ(value, 0x1122334455667788ull);
    // Index 1 is past the only monitor: the result is null, the monitor number reads -1 and the
    // failure is logged.
    EXPECT_EQ(api_->DisplayMonitorAssignmentEnumerate(1, &monitor, &word, &value), nullptr);
    EXPECT_EQ(monitor, -1);
    EXPECT_TRUE(Logged("ALApiHighLevel::DisplayMonitorAssignmentEnumerate HardwareClientCustomInstanceEnumerate "
                       "failed! EnumIdx:1\n"));

    api_->DisplayMonitorUnplug(instance, true);
    EXPECT_FALSE(driver_->Plugged(0));
    EXPECT_TRUE(record_->deleted);
}

TEST_F(IddFrameThreadTest, FramesReachTheOwnerThroughTheStagingSlots)
{
    Plug();
    Assign(640, 360, 1);
    ASSERT_TRUE(driver_->Subscribed(0));
    ASSERT_TRUE(driver_->PresentFrame(0, 10, 20, 110, 220, 0xFF112233));
    ASSERT_TRUE(record_->WaitFor([](Record& r) { return r.updates.size() == 1; }));
    const Update u = record_->Updates().front();
    EXPECT_EQ(u.width, 640u);
    EXPECT_EQ(u.height, 360u);
    EXPECT_EQ(u.descriptor2, 32u);
    EXPECT_EQ(u.rect, (ALRect{10, 20, 110, 220}));
    EXPECT_EQ(u.flags, kit::kDirtyFlag2);
    EXPECT_EQ(u.rowPitch, 640u * 4);
    EXPECT_EQ(u.firstPixel, 0xFF112233u);
    EXPECT_FALSE(u.withPointer);
    // Once the frame is delivered the owner also hears of inactivity. How often depends on timing,
    // hence at least once.
    EXPECT_TRUE(record_->WaitFor([](Record& r) { return r.inactivity >= 1; }));
}

TEST_F(IddFrameThreadTest, SlowConsumerGetsTheNewestFrameWithTheMergedRegion)
{
    Plug();
    Assign(640, 360, 1);
    // This must be set before the first frame, or the consumer could finish with it before the
    // later ones queue up behind it.
    record_->holdUpdates = true;
    ASSERT_TRUE(driver_->PresentFrame(0, 0, 0, 10, 10, 0xFF000001));
    ASSERT_TRUE(record_->WaitFor([](Record& r) { return r.updatesEntered == 1; }));
    // Two more frames while the consumer still holds the first.
    ASSERT_TRUE(driver_->PresentFrame(0, 100, 100, 120, 120, 0xFF000002));
    // The count includes the frame being held. Waiting here makes the worker take the second frame
    // on its own before the third is presented, so a real replacement takes place.
    ASSERT_TRUE(WorkerIdleAfter(2));
    ASSERT_TRUE(driver_->PresentFrame(0, 300, 50, 310, 60, 0xFF000003));
    ASSERT_TRUE(WorkerIdleAfter(3));
    record_->Release();
    ASSERT_TRUE(record_->WaitFor([](Record& r) { return r.updates.size() == 2; }));
    const auto updates = record_->Updates();
    EXPECT_EQ(updates[0].rect, (ALRect{0, 0, 10, 10}));
    EXPECT_EQ(updates[0].firstPixel, 0xFF000001u);
    // The union of both waiting regions: left is min(100, 300), top min(100, 50), right max(120,
    // 310) and bottom max(120, 60).
    EXPECT_EQ(updates[1].rect, (ALRect{100, 50, 310, 120}));
    // The second frame was dropped; what arrives is the third's pixels.
    EXPECT_EQ(updates[1].firstPixel, 0xFF000003u);
}

TEST_F(IddFrameThreadTest, ReassignmentStartsAFreshWorkerAtTheNewSize)
{
    Plug();
    Assign(640, 360, 1);
    ASSERT_TRUE(driver_->PresentFrame(0, 0, 0, 8, 8, 0xFF0000AA));
    ASSERT_TRUE(record_->WaitFor([](Record& r) { return r.updates.size() == 1; }));
    ASSERT_TRUE(driver_->UnassignSwapChain(0));
    ASSERT_TRUE(record_->WaitFor([](Record& r) { return r.visibility.size() == 2; }));
    EXPECT_FALSE(record_->visibility.back());
    Assign(800, 600, 3);
    // This rectangle lies wholly outside the earlier 640 by 360 surface, so it can only arrive
    // intact if the new size is in use.
    ASSERT_TRUE(driver_->PresentFrame(0, 700, 500, 800, 600, 0xFF0000BB));
    ASSERT_TRUE(record_->WaitFor([](Record& r) { return r.updates.size() == 2; }));
    const Update u = record_->Updates().back();
    EXPECT_EQ(u.width, 800u);
    EXPECT_EQ(u.height, 600u);
    EXPECT_EQ(u.rowPitch, 800u * 4);
    EXPECT_EQ(u.firstPixel, 0xFF0000BBu);
}

TEST_F(IddFrameThreadTest, WorkerOnAnUnknownAdapterDoesNotStart)
{
    Plug();
    // This adapter differs from kAdapter. The assignment itself still produces one visibility
    // report; only the worker fails to start, and that shows in the log alone.
    ASSERT_TRUE(driver_->AssignSwapChain(0, {0xBAD, 1}, 640, 360));
    ASSERT_TRUE(record_->WaitFor([](Record& r) { return r.visibility.size() == 1; }));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return Logged("DXDevice::Initialize Adapter not found!") &&
                   Logged("ALThreadFrameBufferIddCxApi::PrivateOnEventSwapchainAssign ThreadDxResource.Start "
                          "failed!\n");
        },
        std::chrono::seconds(10)));
}

TEST_F(IddFrameThreadTest, PersistenceKeepsTheMonitorAndRecordsItAsMissing)
{
    RecordingInstance* instance = Plug(1);
    Assign(640, 360, 1);
    api_->DisplayMonitorUnplug(instance, true);
    EXPECT_TRUE(driver_->Plugged(0));
    EXPECT_TRUE(driver_->Persisted(0));
    EXPECT_TRUE(driver_->RequestsWith(kit::kIoctlMonitorUnplug).empty());
    EXPECT_EQ(api_->MissingMonitors(), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    // Resuming power sends no unplug for the persisted monitor either, and its entry stays in the
    // missing list.
    api_->MonitorUnplugMissingUponPowerResume();
    EXPECT_TRUE(driver_->RequestsWith(kit::kIoctlMonitorUnplug).empty());
    EXPECT_EQ(api_->MissingMonitors().size(), 1u);
}

TEST_F(IddFrameThreadTest, ManyFramesAgainstABusyConsumer)
{
    Plug();
    Assign(320, 200, 1);
    // Frames are presented without waiting, so some may be merged. The left edge reaches 299 at
    // most, which keeps the right edge at 319, inside the width of 320.
    for (uint32_t i = 1; i <= 300; ++i)
        ASSERT_TRUE(driver_->PresentFrame(0, static_cast<int32_t>(i % 300), 0,
                                          static_cast<int32_t>(i % 300) + 20, 10, 0xFF000000 | i));
    // Only the last frame is certain to arrive: i = 300 is 0x12C, giving the colour 0xFF00012C.
    EXPECT_TRUE(record_->WaitFor(
        [](Record& r) { return !r.updates.empty() && r.updates.back().firstPixel == 0xFF00012Cu; }));
}

TEST(IddScreenUpdateQueue, NextSlotIsNeverTheHeadNorTheSlotJustQueued)
{
    for (int current = 0; current < 3; ++current) {
        EXPECT_EQ(ALThreadFrameBufferIddCxSwapChain::NextSlot(-1, current), (current + 1) % 3);
        for (int head = 0; head < 3; ++head) {
            if (head == current)
                continue;  // the slot just queued is never the head behind it
            // With head and current distinct, one of the three slots is left. For head 0 and
            // current 1 it must be 2, so the worker never writes into a slot that is being read or
            // waiting.
            const int next = ALThreadFrameBufferIddCxSwapChain::NextSlot(head, current);
            EXPECT_NE(next, head);
            EXPECT_NE(next, current);
            EXPECT_GE(next, 0);
            EXPECT_LT(next, 3);
        }
    }
}

TEST(IddScreenUpdateQueue, NewerFrameReplacesTheLatestAndTakesItsRegion)
{
    ALStagingSlot slots[3];
    for (auto& s : slots)
        s.width = 100, s.height = 50;
    slots[0].dirty = {1, 1, 2, 2};
    slots[1].dirty = {10, 10, 20, 20};
    // The region runs over the left and right edges on purpose, to show that merging also clips to
    // the slot's 100 by 50.
    slots[2].dirty = {-5, 30, 200, 40};
    ALIScreenUpdateQueue queue;
    EXPECT_EQ(queue.PushBack(&slots[0]), nullptr);
    EXPECT_EQ(queue.head(), &slots[0]);
    EXPECT_EQ(queue.PushBack(&slots[1]), &slots[0]);
    EXPECT_EQ(queue.latest(), &slots[1]);
    // PushBack returns the head that was there before the push. The head stays slot 0 while slot 2
    // displaces slot 1 as the latest.
    EXPECT_EQ(queue.PushBack(&slots[2]), &slots[0]);
    EXPECT_EQ(queue.latest(), &slots[2]);
    // The union of slots 1 and 2 is {-5, 10, 200, 40}; clipping moves left to 0 and right to 100.
    EXPECT_EQ(slots[2].dirty, (ALRect{0, 10, 100, 40}));
    // Popping moves the latest slot up to head and leaves the latest place empty.
    queue.PopFront();
    EXPECT_EQ(queue.head(), &slots[2]);
    EXPECT_EQ(queue.latest(), nullptr);
    queue.PopFront();
    EXPECT_EQ(queue.head(), nullptr);
}

} // namespace
