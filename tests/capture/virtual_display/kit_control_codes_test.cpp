// Every control code of the virtual-display kit, as the client sends it and
// the simulated drivers answer it: the request bytes at their offsets, the
// reply read back from its offsets, and the errors that count as success.

#include "capture/virtual_display/al_device_control_hook.h"
#include "capture/virtual_display/al_device_control_idd_cx.h"

#include "platform/linux/kit/simulated_kit.h"
#include "platform/thread_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

namespace platform = lumacast::platform;
namespace kit = lumacast::platform::kit;
namespace sim = lumacast::platform::kit_sim;
using Request = sim::SimulatedDevice::Request;

// Sends control requests through the two device control classes and checks the bytes that the
// simulated drivers recorded: the input, the output buffer as it was on entry, the reply and the
// error. Word, Quad and Zero read those buffers by offset, and a buffer that is too short counts
// as a failure instead of being read past its end. Each fixture installs its driver before opening
// the control and closes the control before removing the driver. The long layout tests are one
// sequence, in which later requests use the monitors, addresses and handles that earlier ones set
// up.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    EXPECT_GE(bytes.size(), at + 4);
    uint32_t v = 0;
    if (bytes.size() >= at + 4)
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Copying the bytes allows any offset, including 4, where the indirect driver's plug reply keeps
// an 8-byte value. A short buffer records a failure and yields 0.
uint64_t Quad(const std::vector<uint8_t>& bytes, size_t at)
{
    EXPECT_GE(bytes.size(), at + 8);
    uint64_t v = 0;
    if (bytes.size() >= at + 8)
        std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

// A packed field by value: GoogleTest would bind a reference to it.
template <typename T>
T Value(T value)
{
    return value;
}

// Checks the half-open range from from up to but not including to. A buffer that ends before to
// gives false even if all its bytes are zero, so the call also proves a minimum size.
bool Zero(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < bytes.size(); ++i)
        if (bytes[i])
            return false;
    return to <= bytes.size();
}

TEST(KitControlCodes, AreUnknownDeviceReadAccessDirectOutput)
{
    // The frame-buffer map and the frame-buffer events subscription share 0x22414A. The first goes
    // to the hook driver and the second to the indirect one, so the code alone does not identify
    // the request.
    const std::pair<uint32_t, uint32_t> codes[] = {
        {kit::kIoctlMonitorPlug, 0x224082},
        {kit::kIoctlMonitorUnplug, 0x224086},
        {kit::kIoctlMonitorEdidSet, 0x22408A},
        {kit::kIoctlMonitorEventsSubscribe, 0x224142},
        {kit::kIoctlMonitorEventUnsubscribe, 0x224146},
        {kit::kIoctlMonitorFrameBufferMap, 0x22414A},
        {kit::kIoctlMonitorFrameBufferUnmap, 0x22414E},
        {kit::kIoctlMonitorFrameBufferZeroCopyUnmap, 0x224156},
        {kit::kIoctlMonitorFrameBufferZeroCopyUpdate, 0x22415A},
        {kit::kIoctlHookDriverAdapterIsActive, 0x224202},
        {kit::kIoctlMonitorFrameBufferEventsSubscribe, 0x22414A},
        {kit::kPrivateIoctlProcessApplicationHandleSet, 0x226042},
        {kit::kIoctlMonitorSwapchainEventsRetrieve, 0x226046},
        {kit::kIoctlMonitorFrameBufferDirectXAcquire, 0x22604A},
        {kit::kIoctlMonitorPersistOnUnplug, 0x226052},
        {kit::kIoctlMonitorPersistenceSettingClear, 0x226056},
    };
    // The literals pin the whole value, and the shifts check its fields. For 0x224082 the top half
    // is 0x22, bits 14 and 15 give 1 for read access, and the low two bits give 2 for direct
    // output.
    for (const auto& [code, literal] : codes) {
        EXPECT_EQ(code, literal);
        EXPECT_EQ(code >> 16, 0x22u) << std::hex << code;
        EXPECT_EQ((code >> 14) & 3, 1u) << std::hex << code;
        EXPECT_EQ(code & 3, 2u) << std::hex << code;
    }
}

class HookControl : public ALDeviceControlHook {};

// Opens a hook control on a simulated driver with two adapters, of which only the second is
// active. That gives the tests an inactive index 0, a usable index 1 and an unknown index 2.
class KitHookLayouts : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::HookDriver::Options options;
        options.activeAdapters = {false, true};
        options.pointerWord = 1;
        driver_ = sim::InstallHookDriver(path_, options);
        ASSERT_TRUE(control_.Create(path_));
        // The driver refuses a map whose handle is no event, so real ones are created. The list
        // holds addresses because the loop assigns to the members.
        for (auto* e : {&monitorEvent_, &positionEvent_, &shapeEvent_, &frameEvent_})
            *e = platform::CreateEventHandle(true, false);
    }
    void TearDown() override
    {
        control_.Close();
        sim::Remove(path_);
        for (auto e : {monitorEvent_, positionEvent_, shapeEvent_, frameEvent_})
            platform::CloseSyncHandle(e);
    }
    // Returns a copy of the newest request with this code. If there is none, the test fails but
    // gets an empty request, so the checks that follow do not touch a missing element.
    Request Last(uint32_t code)
    {
        auto requests = driver_->RequestsWith(code);
        EXPECT_FALSE(requests.empty()) << std::hex << code;
        return requests.empty() ? Request{} : requests.back();
    }
    std::vector<uint8_t> PlugDescription()
    {
        // Nine 4-byte words make the 36 bytes: adapter 1 at offset 0, monitor 2 at 4, width at 20,
        // height at 24 and pixel format at 28.
        const kit::MonitorDescription d{1, 2, 0, 0, 1, 800, 600, 21, 60};
        std::vector<uint8_t> bytes(sizeof d);
        std::memcpy(bytes.data(), &d, sizeof d);
        return bytes;
    }

    const std::string path_ = "\\\\.\\LayoutHookCtrl";
    std::shared_ptr<sim::HookDriver> driver_;
    HookControl control_;
    platform::SyncHandle monitorEvent_ = -1, positionEvent_ = -1, shapeEvent_ = -1, frameEvent_ = -1;
};

// The order matters: the map reply takes its size from the plugged description, unmap needs the
// mapped pixel address, and unsubscribe needs the ring address from the subscription.
TEST_F(KitHookLayouts, EveryRequestAndReplyAtItsOffsets)
{
    // Adapter query: 4 bytes in, 4 bytes out.
    bool active = true;
    // The flag starts out true, so reading false proves that the call wrote it.
    ASSERT_TRUE(control_.IoctlHookDriverAdapterIsActive(0, &active));
    EXPECT_FALSE(active);
    ASSERT_TRUE(control_.IoctlHookDriverAdapterIsActive(1, &active));
    EXPECT_TRUE(active);
    Request r = Last(kit::kIoctlHookDriverAdapterIsActive);
    EXPECT_EQ(r.input, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(r.outputOnEntry.size(), 4u);
    EXPECT_FALSE(control_.IoctlHookDriverAdapterIsActive(2, &active));

    // Subscribe: 40 bytes in, 16 out.
    kit::EventsSubscribeReply subscription{};
    ASSERT_TRUE(control_.IoctlMonitorEventsSubscribe(1, 2, monitorEvent_, positionEvent_,
                                                     shapeEvent_, &subscription));
    r = Last(kit::kIoctlMonitorEventsSubscribe);
    ASSERT_EQ(r.input.size(), 40u);
    EXPECT_EQ(Word(r.input, 0), 1u);
    EXPECT_EQ(Word(r.input, 4), 2u);
    // The third word and the four bytes after it go out as zero, and the 64-bit handles start at
    // offset 16.
    EXPECT_TRUE(Zero(r.input, 8, 16));
    EXPECT_EQ(Quad(r.input, 16), static_cast<uint64_t>(monitorEvent_));
    EXPECT_EQ(Quad(r.input, 24), static_cast<uint64_t>(positionEvent_));
    EXPECT_EQ(Quad(r.input, 32), static_cast<uint64_t>(shapeEvent_));
    ASSERT_EQ(r.reply.size(), 16u);
    EXPECT_EQ(Word(r.reply, 0), 1u);
    EXPECT_NE(Quad(r.reply, 8), 0u);
    EXPECT_EQ(Value(subscription.monitorEventRing), Quad(r.reply, 8));
    // The ring address can be read directly in this process, so the header is reached with a plain
    // cast.
    const auto* ring = reinterpret_cast<const kit::MonitorEventRingHeader*>(subscription.monitorEventRing);
    EXPECT_EQ(Value(ring->elementSize), 12u);

    // EDID: the buffer in the output, index words first.
    std::vector<uint8_t> edid = {1, 0, 0, 0, 2, 0, 0, 0, 0x00, 0xFF, 0xFF, 0x00};
    ASSERT_TRUE(control_.IoctlMonitorEdidSet(edid.data(), static_cast<uint32_t>(edid.size())));
    EXPECT_EQ(Last(kit::kIoctlMonitorEdidSet).outputOnEntry, edid);
    EXPECT_TRUE(Last(kit::kIoctlMonitorEdidSet).input.empty());
    // The driver takes the first 8 bytes as adapter and monitor and keeps the remaining 4 as the
    // EDID. It accepts them before the monitor is plugged.
    EXPECT_EQ(driver_->Edid(1, 2), (std::vector<uint8_t>{0x00, 0xFF, 0xFF, 0x00}));

    // Plug: nothing in; the 36-byte description is read from the output.
    auto description = PlugDescription();
    // Starts out true so that the first plug has to clear it.
    bool already = true;
    ASSERT_TRUE(control_.IoctlMonitorPlug(description.data(), 36, &already));
    EXPECT_FALSE(already);
    r = Last(kit::kIoctlMonitorPlug);
    EXPECT_TRUE(r.input.empty());
    EXPECT_EQ(r.outputOnEntry, description);
    EXPECT_EQ(driver_->Description(1, 2).width, 800u);
    EXPECT_EQ(driver_->Description(1, 2).pixelFormat, 21u);
    // Plugged again: error 183, taken as success with the flag set.
    ASSERT_TRUE(control_.IoctlMonitorPlug(description.data(), 36, &already));
    EXPECT_TRUE(already);
    // The driver did report an error. It is the control that turns this one into success, so
    // callers must look at the flag to tell a new monitor from an existing one.
    EXPECT_EQ(Last(kit::kIoctlMonitorPlug).error, platform::kDeviceErrorAlreadyExists);

    // Map: 24 bytes in, 56 zeroed bytes out.
    kit::FrameBufferRecord record{};
    ASSERT_TRUE(control_.IoctlMonitorFrameBufferMap(1, 2, frameEvent_, &record));
    r = Last(kit::kIoctlMonitorFrameBufferMap);
    ASSERT_EQ(r.input.size(), 24u);
    EXPECT_EQ(Word(r.input, 0), 1u);
    EXPECT_EQ(Word(r.input, 4), 2u);
    EXPECT_TRUE(Zero(r.input, 8, 16));
    EXPECT_EQ(Quad(r.input, 16), static_cast<uint64_t>(frameEvent_));
    // The control clears the buffer before sending, so leftover bytes cannot be taken for a reply.
    EXPECT_TRUE(Zero(r.outputOnEntry, 0, 56));
    ASSERT_EQ(r.reply.size(), 56u);
    EXPECT_EQ(Word(r.reply, 0), 800u);
    EXPECT_EQ(Word(r.reply, 4), 600u);
    // The pitch may include padding, so 3200 bytes is only the lower bound for 800 pixels of 4
    // bytes.
    EXPECT_GE(Word(r.reply, 16), 800u * 4);
    EXPECT_EQ(Quad(r.reply, 24), Value(record.pixels));
    EXPECT_EQ(Quad(r.reply, 32), Value(record.dirtyRing));
    EXPECT_EQ(Quad(r.reply, 40), Value(record.pointerArea));
    EXPECT_EQ(Word(r.reply, 52), 1u);
    EXPECT_NE(Value(record.pixels), 0u);
    // The client receives the same address that the driver holds for this process's view of the
    // frame buffer.
    EXPECT_EQ(Value(record.pixels), driver_->ProcessFrameBufferAddress(1, 2));

    // Zero-copy update: 12 in, 32 out; unmap: 32 in.
    kit::ZeroCopyUpdateReply zeroCopy{};
    ASSERT_TRUE(control_.IoctlMonitorFrameBufferZeroCopyUpdate(1, 2, &zeroCopy));
    r = Last(kit::kIoctlMonitorFrameBufferZeroCopyUpdate);
    EXPECT_EQ(r.input, (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(r.reply.size(), 32u);
    EXPECT_EQ(Quad(r.reply, 0), Value(zeroCopy.pixels));
    EXPECT_EQ(Word(r.reply, 8), Value(zeroCopy.rowPitch));
    EXPECT_EQ(Quad(r.reply, 16), Value(zeroCopy.zeroCopyValue));
    EXPECT_EQ(Word(r.reply, 24), Value(zeroCopy.zeroCopyWord));
    // Each update must be paired with an unmap that gives back its zeroCopyValue; the driver
    // counts those still open.
    EXPECT_EQ(driver_->OutstandingZeroCopies(), 1);
    ASSERT_TRUE(control_.IoctlMonitorFrameBufferZeroCopyUnmap(1, 2, zeroCopy.zeroCopyValue));
    r = Last(kit::kIoctlMonitorFrameBufferZeroCopyUnmap);
    ASSERT_EQ(r.input.size(), 32u);
    EXPECT_EQ(Word(r.input, 0), 1u);
    EXPECT_EQ(Word(r.input, 4), 2u);
    EXPECT_TRUE(Zero(r.input, 8, 16));
    EXPECT_EQ(Quad(r.input, 16), Value(zeroCopy.zeroCopyValue));
    EXPECT_TRUE(Zero(r.input, 24, 32));
    EXPECT_TRUE(r.outputOnEntry.empty());
    EXPECT_EQ(driver_->OutstandingZeroCopies(), 0);
    // The value was used up by the unmap above, so giving it back a second time fails.
    EXPECT_FALSE(control_.IoctlMonitorFrameBufferZeroCopyUnmap(1, 2, zeroCopy.zeroCopyValue));

    // Unmap: 24 in as for map; 56 out, zero but the pixel address.
    ASSERT_TRUE(control_.IoctlMonitorFrameBufferUnmap(1, 2, frameEvent_, record.pixels));
    r = Last(kit::kIoctlMonitorFrameBufferUnmap);
    EXPECT_EQ(Quad(r.input, 16), static_cast<uint64_t>(frameEvent_));
    ASSERT_EQ(r.outputOnEntry.size(), 56u);
    EXPECT_TRUE(Zero(r.outputOnEntry, 0, 24));
    // The address goes back at offset 24, the place it had in the map reply.
    EXPECT_EQ(Quad(r.outputOnEntry, 24), Value(record.pixels));
    EXPECT_TRUE(Zero(r.outputOnEntry, 32, 56));
    EXPECT_FALSE(driver_->Mapped(1, 2));

    // Unsubscribe: 40 in as for subscribe; 16 out: 8 reserved, then the ring.
    ASSERT_TRUE(control_.IoctlMonitorEventUnsubscribe(1, 2, monitorEvent_, positionEvent_,
                                                      shapeEvent_, subscription.monitorEventRing));
    r = Last(kit::kIoctlMonitorEventUnsubscribe);
    EXPECT_EQ(Quad(r.input, 24), static_cast<uint64_t>(positionEvent_));
    ASSERT_EQ(r.outputOnEntry.size(), 16u);
    EXPECT_TRUE(Zero(r.outputOnEntry, 0, 8));
    // As with unmap, the address returns at the offset where the reply delivered it, here 8.
    EXPECT_EQ(Quad(r.outputOnEntry, 8), Value(subscription.monitorEventRing));
    EXPECT_FALSE(driver_->Subscribed(1, 2));

    // Unplug: nothing in; 12 bytes out: adapter, monitor, reserved.
    ASSERT_TRUE(control_.IoctlMonitorUnplug(1, 2));
    r = Last(kit::kIoctlMonitorUnplug);
    EXPECT_TRUE(r.input.empty());
    EXPECT_EQ(r.outputOnEntry, (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(driver_->Plugged(1, 2));
    // Unlike a repeated plug, a repeated unplug is a failure for the caller.
    EXPECT_FALSE(control_.IoctlMonitorUnplug(1, 2));
    EXPECT_EQ(Last(kit::kIoctlMonitorUnplug).error, platform::kDeviceErrorNotConnected);
}

TEST_F(KitHookLayouts, RefusedRequestsChangeNothing)
{
    auto description = PlugDescription();
    bool already = false;
    // Plugging on an inactive adapter is refused.
    description[0] = 0;
    // Byte 0 is the low byte of the adapter word, so the description now names adapter 0, which
    // SetUp left inactive.
    EXPECT_FALSE(control_.IoctlMonitorPlug(description.data(), 36, &already));
    EXPECT_EQ(Last(kit::kIoctlMonitorPlug).error, platform::kDeviceErrorInvalidParameter);
    // A scripted failure, then success.
    description[0] = 1;
    // The scripted error applies to one request only. The refused plug leaves no monitor behind,
    // so the same description succeeds on the next try.
    driver_->FailNext(kit::kIoctlMonitorPlug, platform::kDeviceErrorGenFailure);
    EXPECT_FALSE(control_.IoctlMonitorPlug(description.data(), 36, &already));
    EXPECT_FALSE(driver_->Plugged(1, 2));
    EXPECT_TRUE(control_.IoctlMonitorPlug(description.data(), 36, &already));
    // Mapping with a handle that is no event.
    kit::FrameBufferRecord record{};
    // The monitor is plugged by now, which leaves the handle as the reason for the refusal. The
    // record keeps its zeros.
    EXPECT_FALSE(control_.IoctlMonitorFrameBufferMap(1, 2, 987654, &record));
    EXPECT_EQ(Last(kit::kIoctlMonitorFrameBufferMap).error, platform::kDeviceErrorInvalidHandle);
    EXPECT_EQ(Value(record.pixels), 0u);
}

// Opens an indirect-display control, whose Create also registers this process with the driver.
// Event handles come from the driver's replies here, so the tests close them instead of creating
// them.
class KitIddCxLayouts : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver_ = sim::InstallIddCxDriver(path_);
        ASSERT_TRUE(control_.Create(path_));
    }
    void TearDown() override
    {
        control_.Destroy();
        sim::Remove(path_);
    }
    Request Last(uint32_t code)
    {
        auto requests = driver_->RequestsWith(code);
        EXPECT_FALSE(requests.empty()) << std::hex << code;
        return requests.empty() ? Request{} : requests.back();
    }

    const std::string path_ = "\\\\.\\LayoutIddCtrl";
    std::shared_ptr<sim::IddCxDriver> driver_;
    ALDeviceControlIddCx control_;
};

// Everything runs on monitor 2. It must be plugged and given a swap chain before events, frames
// and persistence can be checked.
TEST_F(KitIddCxLayouts, EveryRequestAndReplyAtItsOffsets)
{
    // Create registered the process: its id, 4 bytes.
    Request r = Last(kit::kPrivateIoctlProcessApplicationHandleSet);
    EXPECT_EQ(Word(r.input, 0), platform::currentProcessId());
    EXPECT_EQ(r.input.size(), 4u);
    EXPECT_EQ(driver_->ProcessId(), platform::currentProcessId());

    // Plug: the description in (monitor index in word 1); 24 zeroed bytes out.
    const kit::MonitorDescription d{0, 2, 0, 0, 1, 1024, 768, 0, 60};
    kit::IddPlugReply plug{};
    ASSERT_TRUE(control_.IoctlMonitorPlug(d, &plug));
    r = Last(kit::kIoctlMonitorPlug);
    ASSERT_EQ(r.input.size(), 36u);
    // Plug carries the index in the second word of the description, while the later requests for
    // this monitor send it alone as their whole 4-byte input.
    EXPECT_EQ(Word(r.input, 4), 2u);
    EXPECT_EQ(Word(r.input, 20), 1024u);
    EXPECT_EQ(Word(r.input, 24), 768u);
    EXPECT_EQ(Word(r.input, 32), 60u);
    EXPECT_TRUE(Zero(r.outputOnEntry, 0, 24));
    ASSERT_EQ(r.reply.size(), 24u);
    EXPECT_EQ(Word(r.reply, 0), Value(plug.replyWord));
    // The reply is packed: the 8-byte value follows the first word directly at offset 4, with no
    // padding to 8.
    EXPECT_EQ(Quad(r.reply, 4), Value(plug.replyValue));
    EXPECT_EQ(Value(plug.replyValue), 0x1122334455667788ull);
    EXPECT_EQ(Word(r.reply, 16), Value(plug.swapChainEvent));
    EXPECT_TRUE(platform::IsSyncHandle(plug.swapChainEvent));
    // The event handle in a plug reply belongs to the caller. The repeated plug below delivers one
    // as well, which is closed in the same way.
    platform::CloseSyncHandle(plug.swapChainEvent);
    // Again: error 183 counts as success.
    ASSERT_TRUE(control_.IoctlMonitorPlug(d, &plug));
    EXPECT_EQ(Last(kit::kIoctlMonitorPlug).error, platform::kDeviceErrorAlreadyExists);
    platform::CloseSyncHandle(plug.swapChainEvent);

    // Swap-chain events: 4 in, 16 out, until "present" is 0.
    ASSERT_TRUE(driver_->AssignSwapChain(2, {0xC0DE, 0}, 1024, 768));
    kit::IddSwapChainEvent event{};
    ASSERT_TRUE(control_.IoctlMonitorSwapchainEventsRetrieve(2, &event));
    r = Last(kit::kIoctlMonitorSwapchainEventsRetrieve);
    EXPECT_EQ(r.input, (std::vector<uint8_t>{2, 0, 0, 0}));
    ASSERT_EQ(r.reply.size(), 16u);
    EXPECT_EQ(Word(r.reply, 0), kit::kSwapChainAssigned);
    EXPECT_EQ(Word(r.reply, 4), 1u);
    // The adapter identifier is split into its low word at offset 8 and its high word at 12,
    // matching {0xC0DE, 0}.
    EXPECT_EQ(Word(r.reply, 8), 0xC0DEu);
    EXPECT_EQ(Word(r.reply, 12), 0u);
    // An empty event queue is no error: the call succeeds and present is 0. A reader therefore
    // repeats the call until it sees that.
    ASSERT_TRUE(control_.IoctlMonitorSwapchainEventsRetrieve(2, &event));
    EXPECT_EQ(Value(event.present), 0u);

    // Frame-buffer events: 4 in, 24 zeroed out.
    kit::IddFrameBufferEventsReply events{};
    ASSERT_TRUE(control_.IoctlMonitorFrameBufferEventsSubscribe(2, &events));
    r = Last(kit::kIoctlMonitorFrameBufferEventsSubscribe);
    EXPECT_TRUE(Zero(r.outputOnEntry, 0, 24));
    EXPECT_EQ(Word(r.reply, 0), 1024u);
    EXPECT_EQ(Word(r.reply, 4), 768u);
    EXPECT_EQ(Word(r.reply, 16), Value(events.newFrameEvent));
    EXPECT_TRUE(platform::IsSyncHandle(events.newFrameEvent));

    // Acquire: nothing returned while no frame is ready, then 24 bytes.
    kit::IddAcquireReply acquired{};
    bool ready = true;
    // Success and readiness are separate results. With no frame waiting the call returns true,
    // clears ready and leaves the reply empty, so the return value alone does not mean that
    // acquired is filled.
    ASSERT_TRUE(control_.IoctlMonitorFrameBufferDirectXAcquire(2, &acquired, &ready));
    EXPECT_FALSE(ready);
    EXPECT_TRUE(Last(kit::kIoctlMonitorFrameBufferDirectXAcquire).reply.empty());
    ASSERT_TRUE(driver_->PresentFrame(2, 10, 20, 30, 40, 0xFF00FF00));
    ASSERT_TRUE(control_.IoctlMonitorFrameBufferDirectXAcquire(2, &acquired, &ready));
    EXPECT_TRUE(ready);
    r = Last(kit::kIoctlMonitorFrameBufferDirectXAcquire);
    EXPECT_TRUE(Zero(r.outputOnEntry, 0, 24));
    ASSERT_EQ(r.reply.size(), 24u);
    EXPECT_EQ(Word(r.reply, 0), Value(acquired.sharedHandle));
    // The four words from offset 8 are the edges of the dirty region, left, top, right and bottom,
    // as given to PresentFrame.
    EXPECT_EQ(Word(r.reply, 8), 10u);
    EXPECT_EQ(Word(r.reply, 12), 20u);
    EXPECT_EQ(Word(r.reply, 16), 30u);
    EXPECT_EQ(Word(r.reply, 20), 40u);
    EXPECT_EQ(sim::OpenSharedTextureCount(), 1);
    // Each acquired frame opens a shared texture handle that the receiver must close; the count
    // falls from 1 back to 0 only through this call.
    platform::CloseSharedHandle(acquired.sharedHandle);
    EXPECT_EQ(sim::OpenSharedTextureCount(), 0);
    platform::CloseSyncHandle(events.newFrameEvent);

    // Persist, clear, unplug: 4 bytes in (clear: nothing), nothing out.
    ASSERT_TRUE(control_.IoctlMonitorPersistOnUnplug(2));
    EXPECT_EQ(Last(kit::kIoctlMonitorPersistOnUnplug).input, (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_TRUE(driver_->Persisted(2));
    ASSERT_TRUE(control_.IoctlMonitorPersistenceSettingClear());
    EXPECT_TRUE(Last(kit::kIoctlMonitorPersistenceSettingClear).input.empty());
    // The clear request names no monitor, so the driver's counter is what shows that it arrived.
    EXPECT_EQ(driver_->PersistenceClears(), 1);
    ASSERT_TRUE(control_.IoctlMonitorUnplug(2));
    r = Last(kit::kIoctlMonitorUnplug);
    // The hook driver gets the same control code with 12 bytes in the output buffer; this one
    // takes just the index, as input.
    EXPECT_EQ(r.input, (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_TRUE(r.outputOnEntry.empty());
    EXPECT_FALSE(driver_->Plugged(2));
}

TEST_F(KitIddCxLayouts, PlugNeedsTheProcessRegistered)
{
    ALDeviceControlIddCx second;
    // A driver at its own path keeps the failure away from the one the fixture has already
    // registered with.
    auto fresh = sim::InstallIddCxDriver("\\\\.\\LayoutIddCtrl2");
    // This has to be scripted before Create, which sends the registration itself.
    fresh->FailNext(kit::kPrivateIoctlProcessApplicationHandleSet, platform::kDeviceErrorAccessDenied);
    // The registration fails: Create says so and the device stays open.
    EXPECT_FALSE(second.Create("\\\\.\\LayoutIddCtrl2"));
    EXPECT_TRUE(second.IsOpen());
    kit::IddPlugReply plug{};
    // The device is open but the driver knows no process, so it denies the plug.
    EXPECT_FALSE(second.IoctlMonitorPlug({0, 0, 0, 0, 1, 640, 480, 0, 60}, &plug));
    EXPECT_EQ(fresh->RequestsWith(kit::kIoctlMonitorPlug).back().error, platform::kDeviceErrorAccessDenied);
    // A failed Create still leaves a handle to release, so Destroy is needed here and the driver's
    // open count must drop to 0.
    EXPECT_TRUE(second.Destroy());
    EXPECT_EQ(fresh->openHandles(), 0);
    sim::Remove("\\\\.\\LayoutIddCtrl2");
}

TEST(KitDevices, UnknownPathIsFileNotFoundWithTheSystemsText)
{
    ALDeviceControlHook control;
    // No driver is installed at this path, so opening fails and the control stays closed.
    EXPECT_FALSE(control.Create("\\\\.\\NoSuchCtrl"));
    EXPECT_FALSE(control.IsOpen());
    // The text comes from the system and can vary, so the test only requires that it is present
    // and is not the open status.
    EXPECT_NE(control.Status(), "Open.");
    EXPECT_FALSE(control.Status().empty());
    // Closing a control that was not opened returns false.
    EXPECT_FALSE(control.Close());
}

} // namespace
