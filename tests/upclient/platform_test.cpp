// The sender's host platform: timers ticked by hand on an injected clock,
// including the wrap of the 32-bit tick, callbacks that register and cancel
// timers (their own included), and the texts the protocol library sends.
#include "upclient/c_base_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using unifiedprotocol::PlatformEventListener;

namespace {

struct Clock {
    std::atomic<uint32_t> now{0};
    CBasePlatform::TickSource source()
    {
        return [this] { return now.load(); };
    }
};

// Records each fire with the tick it saw; an optional action runs inside.
class Listener : public PlatformEventListener {
public:
    explicit Listener(Clock& clock) : clock_(clock) {}
    void timerEvent(int32_t id, void* context) override
    {
        fires.push_back({id, clock_.now.load(), context});
        if (action)
            action(id);
    }
    struct Fire {
        int32_t id;
        uint32_t tick;
        void* context;
    };
    std::vector<Fire> fires;
    std::function<void(int32_t)> action;

private:
    Clock& clock_;
};

// Ticks the platform every step ms from the current time up to limit
// (inclusive), like the client loop does.
void runTicks(CBasePlatform& platform, Clock& clock, uint32_t span, uint32_t step = 1)
{
    for (uint32_t passed = 0; passed <= span; passed += step) {
        platform.tick();
        clock.now += step;
    }
}

} // namespace

TEST(CBasePlatform, PeriodicTimerFiresAtFirstTickAfterPeriodThenPeriodAfterEachCallback)
{
    // Start ticks around the 32-bit wrap included: no early and no late fire.
    for (uint32_t start : {0u, 1000u, 0xFFFFF000u, 0xFFFFF830u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(start);
        Clock clock;
        clock.now = start;
        CBasePlatform platform(clock.source());
        Listener listener(clock);
        // Each callback "works" for 7 ms: the next period counts from its end.
        listener.action = [&](int32_t) { clock.now += 7; };
        const int32_t id = platform.registerTimer(&listener, 2000, nullptr, false);
        ASSERT_GE(id, 1);
        clock.now = start + 1999;
        platform.tick();
        EXPECT_TRUE(listener.fires.empty());
        clock.now = start + 2000;
        platform.tick();
        ASSERT_EQ(listener.fires.size(), 1u);
        EXPECT_EQ(listener.fires[0].tick, start + 2000);
        const uint32_t end = start + 2007;
        clock.now = end + 1999;
        platform.tick();
        EXPECT_EQ(listener.fires.size(), 1u);
        clock.now = end + 2000;
        platform.tick();
        ASSERT_EQ(listener.fires.size(), 2u);
        EXPECT_EQ(listener.fires[1].tick, end + 2000);
    }
}

TEST(CBasePlatform, DueTimerFiresOncePerTickEvenWhenSeveralPeriodsPassed)
{
    Clock clock;
    CBasePlatform platform(clock.source());
    Listener listener(clock);
    platform.registerTimer(&listener, 10, nullptr, false);
    clock.now = 1000;
    platform.tick();
    EXPECT_EQ(listener.fires.size(), 1u);
    platform.tick();
    EXPECT_EQ(listener.fires.size(), 1u);
}

TEST(CBasePlatform, OneShotFiresOnceThenUnregisterOnlyLogs)
{
    Clock clock;
    CBasePlatform platform(clock.source());
    std::vector<std::string> log;
    platform.setLogSink([&](int32_t level, const std::string& text) {
        if (level == 1)
            log.push_back(text);
    });
    Listener listener(clock);
    int context = 0;
    const int32_t id = platform.registerTimer(&listener, 50, &context, true);
    runTicks(platform, clock, 500, 10);
    ASSERT_EQ(listener.fires.size(), 1u);
    EXPECT_EQ(listener.fires[0].id, id);
    EXPECT_EQ(listener.fires[0].context, &context);
    EXPECT_EQ(platform.registrationCount(), 0u);
    platform.unregisterTimer(id);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "[CBasePlatform::timerEvent] Unknown timer ID " + std::to_string(id) + "\n");
    runTicks(platform, clock, 500, 10);
    EXPECT_EQ(listener.fires.size(), 1u);
}

TEST(CBasePlatform, CallbacksRegisterAndCancelTimersIncludingTheirOwn)
{
    Clock clock;
    CBasePlatform platform(clock.source());
    Listener self(clock);
    Listener later(clock);
    int32_t selfId = 0;
    int32_t laterId = 0;
    // The first fire cancels its own periodic timer and registers another:
    // both take the platform's locks from inside the dispatch.
    self.action = [&](int32_t id) {
        platform.unregisterTimer(id);
        laterId = platform.registerTimer(&later, 100, nullptr, true);
    };
    selfId = platform.registerTimer(&self, 20, nullptr, false);
    clock.now = 20;
    platform.tick();
    ASSERT_EQ(self.fires.size(), 1u);
    EXPECT_GT(laterId, selfId);
    // Registered during this pass, the new timer is not due in it.
    EXPECT_TRUE(later.fires.empty());
    runTicks(platform, clock, 300, 10);
    EXPECT_EQ(self.fires.size(), 1u);
    ASSERT_EQ(later.fires.size(), 1u);
    EXPECT_GE(later.fires[0].tick, 120u);
    EXPECT_LE(later.fires[0].tick, 130u);
    EXPECT_EQ(platform.registrationCount(), 0u);
}

TEST(CBasePlatform, IdsRiseFromOneAndAreNeverReused)
{
    Clock clock;
    CBasePlatform platform(clock.source());
    Listener listener(clock);
    std::vector<int32_t> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(platform.registerTimer(&listener, 5, nullptr, i % 2 == 0));
        platform.unregisterTimer(ids.back());
        platform.tick();
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST(CBasePlatform, TextsTheLibrarySends)
{
    Clock clock;
    clock.now = 4294967295u;
    CBasePlatform platform(clock.source());
    EXPECT_EQ(platform.getTime(), "4294967295 millisconds");
    const std::string real = CBasePlatform().getTime();
    const size_t blank = real.find(' ');
    ASSERT_NE(blank, std::string::npos);
    EXPECT_GT(blank, 0u);
    EXPECT_EQ(real.find_first_not_of("0123456789"), blank);
    EXPECT_EQ(real.substr(blank), " millisconds");
    EXPECT_EQ(platform.getOS(), "Windows");
    EXPECT_EQ(platform.getSessionId(), "[CBasePlatform::getSessionId] Unimplemented ");
}

TEST(CBasePlatform, LogDiscardedWithoutSinkAndFormattedWithOne)
{
    CBasePlatform platform;
    EXPECT_FALSE(platform.wantsLog(3));
    std::string seen;
    platform.setLogSink([&](int32_t, const std::string& text) { seen = text; });
    const std::string longText(3000, 'x');
    platform.log(3, "(%04d) [Unit::%s] %s", 42, "run", longText.c_str());
    EXPECT_EQ(seen, "(0042) [Unit::run] " + longText);
}

TEST(CBasePlatform, RegistrationFromOtherThreadsWhileTheLoopTicks)
{
    CBasePlatform platform; // the real clock
    struct Counter : PlatformEventListener {
        std::atomic<int> fired{0};
        void timerEvent(int32_t, void*) override { ++fired; }
    } oneShots, periodic;
    std::atomic<bool> done{false};
    std::thread loop([&] {
        while (!done)
            platform.tick();
    });
    int expected = 0;
    for (int i = 0; i < 500; ++i)
        expected += (i % 2 == 0 && i % 3 != 0) ? 4 : 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                const bool oneShot = i % 2 == 0;
                const int32_t id = platform.registerTimer(oneShot ? &oneShots : &periodic, 0, nullptr, oneShot);
                if (i % 3 == 0)
                    platform.unregisterTimer(id);
            }
        });
    for (auto& w : workers)
        w.join();
    for (int spin = 0; spin < 10000000 && oneShots.fired.load() < expected; ++spin)
        std::this_thread::yield();
    done = true;
    loop.join();
    // A one-shot unregistered in time never fires; every other fires once.
    EXPECT_LE(oneShots.fired.load(), expected + 4 * 84);
    EXPECT_GE(oneShots.fired.load(), expected);
    EXPECT_GT(periodic.fired.load(), 0);
}
