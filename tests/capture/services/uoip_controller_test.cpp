/*
 * Sends enable and disable requests through a worker thread and a shared controller into a
 * scripted USB-over-IP library, then checks the result, the calls that arrived and the time they
 * took. Start installs the script and the clock before it fetches the controller, and Run makes
 * one worker per request and waits for it to end. The simulation and the controller's sleep share
 * one clock, so waits of many seconds cost no real time. Events raised by the simulation are
 * handled on workers of their own, and destroying the controller waits for these, which is why the
 * final counts are read after it.
 */
#include "capture/services/do_uoip_thread.h"
#include "capture/services/uoip_controller.h"

#include "platform/linux/usbip/simulated_usb_over_ip.h"
#include "platform/usb_over_ip.h"

#include "support/readiness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

namespace sim = lumacast::platform::usbip_sim;
using namespace std::chrono_literals;

// Time that passes only when the controller sleeps.
struct TestClock {
    // Atomic, because a worker advances it by sleeping while the test and the simulation read it.
    std::atomic<uint64_t> now{1000};
    uint64_t Now() const { return now; }
    void Sleep(uint32_t ms) { now += ms; }
};

class UoIPControllerTest : public ::testing::Test {
protected:
    void Start(const sim::Script& script, int mode)
    {
        // Script and clock are in place before the controller can make its first library call. A
        // test that starts more than once destroys the old instance in between, so that no state
        // carries over.
        sim::Configure(script);
        sim::SetClock([this] { return clock_.Now(); });
        controller_ = UoIPController::getInstance();
        controller_->setSleepFunction([this](uint32_t ms) { clock_.Sleep(ms); });
        controller_->setReceiverMode(mode);
    }

    void TearDown() override
    {
        // The controller goes first, because destroying it can still call the library and sleep.
        // The clock is taken away last: its function captures this fixture, which is about to
        // disappear.
        UoIPController::destroyInstance();
        sim::JoinEvents();
        sim::SetClock(nullptr);
    }

    // One request as the engine makes it: a fresh worker, run to its end.
    int Run(bool enable, const QString& address = "192.168.7.20")
    {
        DoUoIPThread worker;
        if (enable) {
            worker.setEnable();
            worker.setIPAddress(address);
        } else {
            worker.setDisable();
        }
        worker.setController(controller_);
        std::atomic<int> doneSignals{0};
        // Connected without a receiver object, so the lambda runs in the thread that emits the
        // signal; hence the atomic counter.
        QObject::connect(&worker, &DoUoIPThread::done, [&] { ++doneSignals; });
        worker.start(QThread::InheritPriority);
        // A limit in real milliseconds, there to stop a worker that hangs; the simulated waits do
        // not count towards it.
        EXPECT_TRUE(worker.wait(10000));
        EXPECT_EQ(doneSignals, 1);
        EXPECT_EQ(worker.result(), controller_->getLastResult());
        return worker.result();
    }

    // Gives the time of the first call with this name. A missing call is recorded as a failure and
    // the test goes on with 0.
    static uint64_t TimeOf(const std::string& name)
    {
        for (const sim::Call& c : sim::Calls())
            if (c.name == name)
                return c.atMs;
        ADD_FAILURE() << name << " was not called";
        return 0;
    }

    TestClock clock_;
    UoIPController* controller_ = nullptr;
};

// The rows sit on the edges of the ranges. Up to 1, and for a negative count, the device is
// attached at once; 2 and 79 are refused; 80 and 83 are accepted after 60 polls; 84 is refused
// again.
TEST_F(UoIPControllerTest, SecondGenerationAttachCountDecidesWaitingOrRefusal)
{
    struct Case {
        int attachCount;
        int result;
        int polls;
    } cases[] = {
        {0, UoIPController::kEnabled, 0},          {1, UoIPController::kEnabled, 0},
        {-1, UoIPController::kEnabled, 0},         {2, UoIPController::kTooManyAttached, 0},
        {79, UoIPController::kTooManyAttached, 0}, {80, UoIPController::kEnabled, 60},
        {83, UoIPController::kEnabled, 60},        {84, UoIPController::kTooManyAttached, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attachCount);
        sim::Script script;
        script.attachCount = c.attachCount;
        Start(script, UoIPController::kOtherGeneration);
        EXPECT_EQ(Run(true), c.result);
        EXPECT_EQ(sim::CountCalls("CanDeviceAttach"), c.polls);
        const bool enabled = c.result == UoIPController::kEnabled;
        EXPECT_EQ(controller_->isUoIPEnabled(), enabled);
        // A refusal comes after Init but before DoBind, so there is something to terminate but
        // nothing bound.
        EXPECT_EQ(sim::CountCalls("DoBind"), enabled ? 1 : 0);
        // A refusal is undone at once: the library is left terminated.
        EXPECT_EQ(sim::CountCalls("Terminate"), enabled ? 0 : 1);
        UoIPController::destroyInstance();
    }
}

TEST_F(UoIPControllerTest, FirstGenerationGoesOnAfterSixtyPollsWithoutReadiness)
{
    Start({}, UoIPController::kFirstGeneration);
    EXPECT_EQ(Run(true), UoIPController::kEnabled);
    EXPECT_EQ(sim::CountCalls("CanDeviceAttach"), 60);
    // 60 polls at 500 ms each make 30000 ms on the simulated clock. Running out of polls is not an
    // error: the binding is attempted anyway.
    EXPECT_EQ(TimeOf("DoBind") - TimeOf("Init"), 30000u);
    EXPECT_TRUE(controller_->isUoIPEnabled());
    EXPECT_EQ(controller_->getIPAddress(), "192.168.7.20");
}

TEST_F(UoIPControllerTest, FiveReadyAnswersEndTheWaitEvenWhenNotConsecutive)
{
    sim::Script script;
    // The fifth `true` is the eighth answer, so the ninth is never asked for. Eight polls have
    // seven pauses between them, or 3500 ms; a `false` does not set the count back to zero.
    script.canAttach = {true, false, true, true, false, false, true, true, true};
    Start(script, UoIPController::kFirstGeneration);
    EXPECT_EQ(Run(true), UoIPController::kEnabled);
    EXPECT_EQ(sim::CountCalls("CanDeviceAttach"), 8);
    EXPECT_EQ(TimeOf("DoBind") - TimeOf("Init"), 7 * 500u);
}

TEST_F(UoIPControllerTest, FailuresAreNegativeAndPartialSetUpIsUndone)
{
    struct Case {
        const char* what;
        sim::Script script;
        int result;
        int terminates;
    };
    sim::Script initFails, bindFails, attachFails;
    initFails.initResult = -1;
    bindFails.bindResult = -7;
    attachFails.attachResult = -1;
    // When Init itself fails there is nothing to undo, so Terminate is not called. The other two
    // failures happen after a successful Init and need exactly one.
    const Case cases[] = {
        {"Init", initFails, UoIPController::kInitFailed, 0},
        {"DoBind", bindFails, UoIPController::kBindFailed, 1},
        {"AttachAllDevice", attachFails, UoIPController::kAttachFailed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.script, UoIPController::kOtherGeneration);
        EXPECT_EQ(Run(true), c.result);
        EXPECT_FALSE(controller_->isUoIPEnabled());
        EXPECT_TRUE(controller_->getIPAddress().isEmpty());
        EXPECT_EQ(sim::CountCalls("Terminate"), c.terminates);
        UoIPController::destroyInstance();
    }
}

TEST_F(UoIPControllerTest, WorkerWithoutControllerReportsNoLibrary)
{
    DoUoIPThread worker;
    worker.setEnable();
    worker.start();
    ASSERT_TRUE(worker.wait(10000));
    EXPECT_EQ(worker.result(), UoIPController::kNoLibrary);
}

// Outside the tests nobody installs the simulation: the program finds no
// USB-over-IP library and says so, instead of reporting forwarding that
// forwards nothing.
TEST_F(UoIPControllerTest, WithoutTheLibraryNothingIsReportedEnabled)
{
    // Without the simulation the controller has no library to talk to. Both modes must notice this
    // before they start polling or store the address.
    sim::Remove();
    EXPECT_FALSE(lumacast::platform::UsbOverIpLibraryPresent());
    controller_ = UoIPController::getInstance();
    controller_->setSleepFunction([this](uint32_t ms) { clock_.Sleep(ms); });
    for (int mode : {UoIPController::kFirstGeneration, UoIPController::kOtherGeneration}) {
        controller_->setReceiverMode(mode);
        EXPECT_EQ(Run(true), UoIPController::kNoLibrary);
        EXPECT_FALSE(controller_->isUoIPEnabled());
        EXPECT_TRUE(controller_->getIPAddress().isEmpty());
        // Switching off reports the missing library too and does not claim to have disabled
        // something.
        EXPECT_EQ(Run(false), UoIPController::kNoLibrary);
    }
    // Even a library object made anyway refuses everything.
    lumacast::platform::CClientDeviceControl library;
    EXPECT_EQ(library.Init("192.168.7.20", nullptr, nullptr, false), -1);
    EXPECT_LT(library.DoBind(), 0);
    EXPECT_LT(library.AttachAllDevice(), 0);
    EXPECT_FALSE(library.CanDeviceAttach());
    EXPECT_FALSE(library.Terminate());
    EXPECT_TRUE(sim::Calls().empty());
}

TEST_F(UoIPControllerTest, DisableDetachesTerminatesAndTakesFourSeconds)
{
    Start({}, UoIPController::kOtherGeneration);
    ASSERT_EQ(Run(true), UoIPController::kEnabled);
    const uint64_t before = clock_.Now();
    EXPECT_EQ(Run(false), UoIPController::kDisabled);
    EXPECT_GE(clock_.Now() - before, 4000u);
    // The detach comes before the end of the simulated wait, so part of the four seconds passes
    // after it.
    EXPECT_LT(TimeOf("DetachAllDevice"), clock_.Now());
    EXPECT_EQ(sim::CountCalls("Terminate"), 1);
    EXPECT_FALSE(controller_->isUoIPEnabled());
    EXPECT_TRUE(controller_->getIPAddress().isEmpty());
}

TEST_F(UoIPControllerTest, AddressLongerThanAnIPv4AddressIsKeptWhole)
{
    // 32 characters with its zone suffix, where the longest dotted IPv4 address has 15, so a
    // buffer sized for the latter would cut it short. The address is checked both in the
    // controller and as the library received it.
    const QString address = "fd12:3456:789a:1::2b:c0de%enp3s0";
    Start({}, UoIPController::kOtherGeneration);
    ASSERT_EQ(Run(true, address), UoIPController::kEnabled);
    EXPECT_EQ(controller_->getIPAddress(), address);
    const auto calls = sim::Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().name, "Init");
    EXPECT_EQ(calls.front().argument, address.toStdString());
}

TEST_F(UoIPControllerTest, ServerGoneEventWhileEnabledDisablesWithoutTheEngine)
{
    Start({}, UoIPController::kOtherGeneration);
    ASSERT_EQ(Run(true), UoIPController::kEnabled);
    ASSERT_TRUE(sim::RaiseEvent(lumacast::platform::kUsbEventServerGone));
    sim::JoinEvents();
    // JoinEvents only covers the delivery of the event. The disabling runs on a separate worker,
    // so the test has to poll for its Terminate call.
    ASSERT_TRUE(testsupport::waitUntil([] { return sim::CountCalls("Terminate") == 1; }, 10s));
    EXPECT_FALSE(controller_->isUoIPEnabled());
    UoIPController::destroyInstance();  // waits for the event's worker
    // Still one call each: destroying the controller finds forwarding already off and does not
    // detach a second time.
    EXPECT_EQ(sim::CountCalls("DetachAllDevice"), 1);
    EXPECT_EQ(sim::CountCalls("Terminate"), 1);
}

TEST_F(UoIPControllerTest, OtherEventCodesChangeNothing)
{
    Start({}, UoIPController::kOtherGeneration);
    ASSERT_EQ(Run(true), UoIPController::kEnabled);
    for (int code : {0, 1, 16, 18, 255})
        ASSERT_TRUE(sim::RaiseEvent(code));
    // Each code has been delivered by the time the state is checked, otherwise the test could pass
    // by being early.
    sim::JoinEvents();
    EXPECT_TRUE(controller_->isUoIPEnabled());
    EXPECT_EQ(sim::CountCalls("Terminate"), 0);
}

TEST_F(UoIPControllerTest, EngineRequestAndServerGoneEventNeverReachTheLibraryTogether)
{
    sim::Script script;
    // Five ready answers end the first wait at its fifth poll.
    script.canAttach.assign(5, true);
    script.callTime = 2ms;  // long enough for two unserialised workers to meet
    Start(script, UoIPController::kFirstGeneration);
    // An earlier enable leaves a live callback for the event.
    ASSERT_EQ(Run(true), UoIPController::kEnabled);
    for (int round = 0; round < 5; ++round) {
        DoUoIPThread engineWorker;
        engineWorker.setEnable();
        engineWorker.setIPAddress("10.1.1.9");
        engineWorker.setController(controller_);
        engineWorker.start();
        // Two events are raised while the engine's worker is starting, so up to three requests
        // compete for the library in each round.
        sim::RaiseEvent(lumacast::platform::kUsbEventServerGone);
        sim::RaiseEvent(lumacast::platform::kUsbEventServerGone);
        ASSERT_TRUE(engineWorker.wait(10000));
        sim::JoinEvents();
    }
    UoIPController::destroyInstance();  // waits for every event worker
    EXPECT_EQ(sim::MaxConcurrentCalls(), 1);
    // Only a minimum can be expected, since how many disable requests find forwarding on depends
    // on how the threads interleave.
    EXPECT_GE(sim::CountCalls("Terminate"), 1);
}

TEST_F(UoIPControllerTest, TearDownDisablesForwardingThatIsStillOn)
{
    Start({}, UoIPController::kOtherGeneration);
    ASSERT_EQ(Run(true), UoIPController::kEnabled);
    // Destroying an enabled controller goes through the same detach and terminate as a disable
    // request. TearDown calls this once more, so it must also accept that no instance is left.
    UoIPController::destroyInstance();
    EXPECT_EQ(sim::CountCalls("DetachAllDevice"), 1);
    EXPECT_EQ(sim::CountCalls("Terminate"), 1);
}

} // namespace
