// The discovery service's hand-over to its one callback thread, with
// discoverers played by fakes that report from threads of their own.
#include "discovery/device_discovery.h"
#include "discovery/support/log_capture.h"
#include "discovery/support/recording_listener.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

using devicediscovery::DeviceDiscovery;
using discoverytest::RecordingListener;

namespace {

// What a fake discoverer saw; outlives the fake so tests can look afterwards.
struct FakeState {
    // Guards listener, calls and devices inside the fake, which service, test and report threads
    // may reach at the same time.
    std::mutex lock;
    // Held weakly, so the fake does not keep the service's proxy alive and a test can see by
    // expired() that it is gone.
    std::weak_ptr<tuapi::IDiscovery::EventListener> listener;
    std::vector<std::string> calls;
    std::vector<tuapi::BaseUnitProperties> devices;
    // The tests set this before they call start(), which returns it after noting the call.
    bool startResult = true;
};

// Notes what the service asks of it in a state shared with the test. It makes no reports by
// itself; the fixture makes them through the stored listener.
class FakeDiscoverer : public tuapi::IDiscovery {
public:
    explicit FakeDiscoverer(std::shared_ptr<FakeState> state) : state_(std::move(state)) {}

    void setEventListener(std::weak_ptr<EventListener> listener) override
    {
        // Takes the lock itself rather than calling record(), which would lock the same
        // non-recursive mutex again and hang. Listener and call are thus stored in one step.
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->listener = listener;
        // An empty weak pointer counts as expired, so taking the listener away is noted as "none".
        state_->calls.push_back(listener.expired() ? "setEventListener(none)" : "setEventListener(proxy)");
    }
    // The comma notes the call first and then yields the result, so a start that fails is in the
    // list as well.
    bool start() override { return record("start()"), state_->startResult; }
    void stop() override { record("stop()"); }
    bool start(const std::vector<int32_t>& types) override
    {
        // Just the number of types is kept: start({7}) and start({2}) both read "start(1)".
        record("start(" + std::to_string(types.size()) + ")");
        return state_->startResult;
    }
    void stop(const std::vector<int32_t>& types) override { record("stop(" + std::to_string(types.size()) + ")"); }
    std::vector<tuapi::BaseUnitProperties> getDevices() override
    {
        // Not added to calls, so asking for devices does not disturb the call lists the tests
        // compare.
        std::lock_guard<std::mutex> guard(state_->lock);
        return state_->devices;
    }
    void clearDevices() override { record("clearDevices()"); }

private:
    void record(const std::string& call)
    {
        // Must not be entered with the lock already held.
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->calls.push_back(call);
    }
    std::shared_ptr<FakeState> state_;
};

// The default type is not 0, because the service does not report devices of type 0.
tuapi::BaseUnitProperties device(const std::string& address, int32_t type = 3)
{
    tuapi::BaseUnitProperties d;
    d.ipAddress = address;
    d.discoveryType = type;
    return d;
}

class DeviceDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::unique_ptr<tuapi::IDiscovery>> discoverers;
        for (auto& state : states_) {
            // The loop variable is a reference, so the new state lands in states_ and is shared
            // with the fake.
            state = std::make_shared<FakeState>();
            discoverers.push_back(std::make_unique<FakeDiscoverer>(state));
        }
        // The service takes ownership of the fakes, in the order of states_. The listener below is
        // created but not set; a test that wants reports sets it itself.
        service_ = std::make_unique<DeviceDiscovery>(std::move(discoverers));
        listener_ = std::make_shared<RecordingListener>();
    }

    // Reports from a thread of its own, as a discoverer's network thread does.
    void report(size_t fake, const std::function<void(tuapi::IDiscovery::EventListener&)>& what)
    {
        // The join makes a report finish before the next one begins, so reports from different
        // fakes have a definite order that the tests rely on. It also keeps the captured
        // references valid for as long as the thread runs.
        std::thread([&] {
            std::shared_ptr<tuapi::IDiscovery::EventListener> l;
            {
                // The lock covers just the fetching of the pointer. The report itself runs without
                // it, so it cannot block the service's calls on this fake, and the shared pointer
                // keeps the listener alive meanwhile.
                std::lock_guard<std::mutex> guard(states_[fake]->lock);
                l = states_[fake]->listener.lock();
            }
            // Without a live listener the report silently does nothing.
            if (l)
                what(*l);
        }).join();
    }
    void reportDevice(size_t fake, const tuapi::BaseUnitProperties& d)
    {
        report(fake, [&](auto& l) { l.onNewDevice(d); });
    }
    void reportError(size_t fake, const std::string& text)
    {
        report(fake, [&](auto& l) { l.onErrorOccurred(text); });
    }
    std::vector<std::string> calls(size_t fake)
    {
        // Returns a copy, so callers can compare it without holding the lock.
        std::lock_guard<std::mutex> guard(states_[fake]->lock);
        return states_[fake]->calls;
    }

    std::shared_ptr<FakeState> states_[4];
    std::unique_ptr<DeviceDiscovery> service_;
    std::shared_ptr<RecordingListener> listener_;
};

TEST_F(DeviceDiscoveryTest, DevicesReachTheListenerInOrderOnOneThreadOfItsOwn)
{
    service_->setEventListener(listener_);
    service_->clearDevices();
    ASSERT_TRUE(service_->start());
    // Neighbouring devices come from different fakes, so the order checked below can hold only if
    // the service queues the reports of its discoverers together.
    for (int i = 0; i < 20; ++i)
        reportDevice(static_cast<size_t>(i % 4), device("10.0.0." + std::to_string(i)));
    ASSERT_TRUE(listener_->waitForDevices(20));
    service_->stop();

    const auto devices = listener_->devices();
    ASSERT_EQ(devices.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(devices[static_cast<size_t>(i)].ipAddress, "10.0.0." + std::to_string(i));
    const auto threads = listener_->threads();
    // One thread id for 20 devices, and not the test's own, shows that neither the reporting
    // threads nor the caller of start() deliver.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    // The full lists are compared, so an extra or repeated call to a discoverer fails as well.
    for (size_t f = 0; f < 4; ++f)
        EXPECT_EQ(calls(f), (std::vector<std::string>{"setEventListener(proxy)", "clearDevices()", "start()",
                                                      "stop()"}));
    EXPECT_TRUE(discoverytest::logContains("DeviceDiscovery::doCallback begins"));
    EXPECT_TRUE(discoverytest::logContains("DeviceDiscovery::doCallback ends"));
}

TEST_F(DeviceDiscoveryTest, EachErrorTextReachesTheListenerOncePerRun)
{
    service_->setEventListener(listener_);
    ASSERT_TRUE(service_->start());
    // Eight reports in this run come down to three: four equal texts count once, the empty one is
    // dropped, and the second pair counts once.
    for (size_t f = 0; f < 4; ++f)
        reportError(f, "No sockets available.");
    reportError(0, "");
    reportError(3, "Cannot send queries.");
    reportError(2, "Cannot send queries.");
    reportError(1, "last");  // the queue is delivered in order: all before it are through
    ASSERT_TRUE(listener_->waitForErrors(3));
    service_->stop();
    EXPECT_EQ(listener_->errors(),
              (std::vector<std::string>{"No sockets available.", "Cannot send queries.", "last"}));

    // A new run of the callback thread reports the same text again.
    ASSERT_TRUE(service_->start());
    reportError(1, "No sockets available.");
    ASSERT_TRUE(listener_->waitForErrors(4));
    service_->stop();
    EXPECT_EQ(listener_->errors().back(), "No sockets available.");
}

TEST_F(DeviceDiscoveryTest, ErrorsGoBeforeDevicesAndTypeZeroIsNeverReported)
{
    service_->setEventListener(listener_);
    // Queued before the callback thread runs: it finds both queues full.
    reportDevice(0, device("10.0.0.1", 0));
    reportDevice(1, device("10.0.0.2", 2));
    reportError(2, "No sockets available.");
    reportDevice(3, device("10.0.0.3", 4));
    reportError(0, "Cannot send queries.");
    ASSERT_TRUE(service_->start());
    // Waiting for the two devices is enough, as the errors have to be delivered before them.
    ASSERT_TRUE(listener_->waitForDevices(2));
    service_->stop();
    EXPECT_EQ(listener_->events(), (std::vector<std::string>{"error No sockets available.",
                                                             "error Cannot send queries.", "device 10.0.0.2",
                                                             "device 10.0.0.3"}));
}

TEST_F(DeviceDiscoveryTest, SettingTheListenerDropsPendingDevicesButKeepsErrors)
{
    service_->setEventListener(listener_);
    reportDevice(0, device("10.0.0.1"));
    reportError(0, "Cannot send queries.");
    // Setting the same listener again counts too: the device reported before it is gone, the error
    // is not.
    service_->setEventListener(listener_);
    ASSERT_TRUE(service_->start());
    ASSERT_TRUE(listener_->waitForErrors(1));
    reportDevice(1, device("10.0.0.9"));
    ASSERT_TRUE(listener_->waitForDevices(1));
    service_->stop();
    ASSERT_EQ(listener_->devices().size(), 1u);
    EXPECT_EQ(listener_->devices()[0].ipAddress, "10.0.0.9");
}

TEST_F(DeviceDiscoveryTest, ClearDevicesDropsPendingDevices)
{
    service_->setEventListener(listener_);
    reportDevice(0, device("10.0.0.1"));
    service_->clearDevices();
    ASSERT_TRUE(service_->start());
    reportDevice(0, device("10.0.0.2"));
    ASSERT_TRUE(listener_->waitForDevices(1));
    service_->stop();
    EXPECT_EQ(listener_->devices()[0].ipAddress, "10.0.0.2");
}

TEST_F(DeviceDiscoveryTest, WithoutALiveListenerReportsAreLost)
{
    service_->setEventListener(listener_);
    ASSERT_TRUE(service_->start());
    // The engine's listener goes away: the discoverers still hold the proxy.
    listener_.reset();
    // Both reports fall in the time between the old listener's end and the setting of the next
    // one.
    reportDevice(0, device("10.0.0.1"));
    reportError(0, "No sockets available.");

    auto next = std::make_shared<RecordingListener>();
    service_->setEventListener(next);
    reportDevice(1, device("10.0.0.2"));
    ASSERT_TRUE(next->waitForDevices(1));
    service_->stop();
    ASSERT_EQ(next->devices().size(), 1u);
    EXPECT_EQ(next->devices()[0].ipAddress, "10.0.0.2");
    // Setting a listener keeps pending errors, so the empty list shows that this error was
    // discarded while no listener was alive.
    EXPECT_TRUE(next->errors().empty());

    // An empty listener is passed on to the discoverers, who then have no proxy to report to.
    service_->setEventListener({});
    EXPECT_EQ(calls(0).back(), "setEventListener(none)");
}

TEST_F(DeviceDiscoveryTest, StartReportsWhetherAnyDiscovererStarted)
{
    for (auto& state : states_)
        state->startResult = false;
    // The log may hold lines from earlier tests, and one "begins" among them would fail the check
    // below.
    discoverytest::clearLog();
    EXPECT_FALSE(service_->start());
    EXPECT_FALSE(service_->start({2, 3}));
    service_->stop();
    // No callback thread is started when not one discoverer started.
    EXPECT_FALSE(discoverytest::logContains("DeviceDiscovery::doCallback begins"));

    states_[2]->startResult = true;
    // One success among four is enough for true.
    EXPECT_TRUE(service_->start({7}));
    // Fake 0 refuses and fake 3 comes after the one that accepts, so neither outcome ends the
    // round early.
    EXPECT_EQ(calls(0).back(), "start(1)") << "every discoverer is asked";
    EXPECT_EQ(calls(3).back(), "start(1)");
    service_->stop();
    EXPECT_TRUE(discoverytest::logContains("DeviceDiscovery::doCallback begins"));
}

TEST_F(DeviceDiscoveryTest, StopByTypeKeepsTheCallbackThread)
{
    service_->setEventListener(listener_);
    ASSERT_TRUE(service_->start());
    // The types are passed to the four discoverers, and the callback thread goes on: the device
    // below arrives without another start().
    service_->stop({2});
    for (size_t f = 0; f < 4; ++f)
        EXPECT_EQ(calls(f).back(), "stop(1)");
    reportDevice(2, device("10.0.0.5"));
    ASSERT_TRUE(listener_->waitForDevices(1));
    service_->stop();
}

TEST_F(DeviceDiscoveryTest, GetDevicesJoinsTheDiscoverersInOrder)
{
    EXPECT_TRUE(service_->getDevices().empty());
    // The addresses are out of order on purpose. The result follows the discoverers' positions and
    // the order within each, with no sorting, and fake 1 adds nothing.
    states_[0]->devices = {device("10.0.0.2", 2)};
    states_[2]->devices = {device("10.0.0.1", 3), device("10.0.0.3", 3)};
    states_[3]->devices = {device("10.0.0.0", 3)};
    const auto devices = service_->getDevices();
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].ipAddress, "10.0.0.2");
    EXPECT_EQ(devices[1].ipAddress, "10.0.0.1");
    EXPECT_EQ(devices[2].ipAddress, "10.0.0.3");
    EXPECT_EQ(devices[3].ipAddress, "10.0.0.0");
}

TEST_F(DeviceDiscoveryTest, DiscoverersCannotReachADestroyedService)
{
    service_->setEventListener(listener_);
    ASSERT_TRUE(service_->start());
    // Destroyed while running, without a stop() first. The states outlive the fakes, so the
    // expired proxy can still be checked.
    service_.reset();
    for (const auto& state : states_)
        EXPECT_TRUE(state->listener.expired());
}

TEST_F(DeviceDiscoveryTest, RepeatedStartAndStopLeaveNoThreadBehind)
{
    service_->setEventListener(listener_);
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(service_->start());
        ASSERT_TRUE(service_->start());  // a second start keeps the one callback thread
        reportDevice(static_cast<size_t>(i % 4), device("10.1.0." + std::to_string(i)));
        // Stopping after odd i makes one run span two rounds, with four calls of start() and one
        // stop(): 25 runs in 50 rounds.
        if (i % 2)
            service_->stop();
    }
    // The last round has already stopped the service, so this also checks that a second stop()
    // does no harm.
    service_->stop();
    // An upper bound, because thread ids may be used again and a device still pending at stop()
    // need not have been delivered.
    EXPECT_LE(listener_->threads().size(), 26u);
    // Equal counts right after stop() need it to wait for the thread's end; otherwise the last
    // "ends" line could still be missing.
    EXPECT_EQ(discoverytest::logCount("DeviceDiscovery::doCallback begins"),
              discoverytest::logCount("DeviceDiscovery::doCallback ends"));
}

TEST(DeviceDiscoveryInstance, IsOneObject)
{
    // Two separate calls must give the same address, so callers share one object and its state.
    EXPECT_EQ(&DeviceDiscovery::getInstance(), &DeviceDiscovery::getInstance());
    EXPECT_TRUE(DeviceDiscovery::getInstance().getDevices().empty());
}

}  // namespace
