// The event looper: order of delivery, copies made at post time (byte
// buffers included), result codes, stop with queued events, a handler that
// stops its own looper, and eight producers racing one looper.
#include "upclient/event_looper.h"
#include "upclient/result_codes.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Lumacast3;
using upclienttest::waitUntil;

namespace {

// Counts live copies, to see that dropped events free what they hold.
struct Tracked {
    // Every constructor adds one and the destructor takes one away, so the count is the number of
    // objects that exist right now. It is atomic because copies may be made and destroyed on
    // different threads.
    static std::atomic<int> alive;
    int value = 0;
    explicit Tracked(int v = 0) : value(v) { ++alive; }
    Tracked(const Tracked& o) : value(o.value) { ++alive; }
    // A move counts as well, because the object moved from still exists and will run its
    // destructor.
    Tracked(Tracked&& o) noexcept : value(o.value) { ++alive; }
    ~Tracked() { --alive; }
};
std::atomic<int> Tracked::alive{0};

} // namespace

TEST(EventLooper, PostsBeforeStartAreDeliveredInOrderOnce)
{
    std::mutex mutex;
    std::vector<int> seen;
    std::function<void(int)> handler = [&](int v) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(v);
    };
    // The looper is given the handler's address, so the handler and all it captures are declared
    // first and outlive the looper.
    EventLooper looper;
    ASSERT_EQ(looper.addHandler<int>(701, &handler), 0);
    for (int v : {1, 2, 3})
        ASSERT_EQ(looper.post<int>(701, v), 0);
    EXPECT_EQ(looper.start(), 0);
    // A looper that is already running refuses a second start with a code.
    EXPECT_EQ(looper.start(), kBusy);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size() == 3;
    }));
    // Stopped before the check, which reads the list without the mutex.
    looper.stop();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(EventLooper, UnknownIdAndHandlersInRegistrationOrder)
{
    std::mutex mutex;
    std::vector<std::string> seen;
    std::function<void(std::string)> first = [&](std::string v) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back("first " + v);
    };
    std::function<void(std::string)> second = [&](std::string v) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back("second " + v);
    };
    EventLooper looper;
    looper.addHandler<std::string>(709, &first);
    looper.addHandler<std::string>(709, &second);
    // With no handler for the id, the post is refused and leaves nothing in the queue.
    EXPECT_EQ(looper.post<std::string>(710, std::string("x")), kNoHandler);
    EXPECT_EQ(looper.queuedEvents(), 0u);
    // One post, one event per handler.
    EXPECT_EQ(looper.post<std::string>(709, std::string("a")), 0);
    // The looper has not started, so nothing can drain the queue before it is counted.
    EXPECT_EQ(looper.queuedEvents(), 2u);
    looper.start();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size() == 2;
    }));
    looper.stop();
    EXPECT_EQ(seen, (std::vector<std::string>{"first a", "second a"}));
}

TEST(EventLooper, ArgumentsAndBytesAreCopiedAtPostTime)
{
    std::vector<int> gotList;
    std::string gotBytes;
    // Set last in the handler: once the test reads true, the list and the bytes written before it
    // are visible to this thread too.
    std::atomic<bool> done{false};
    std::function<void(std::vector<int>, uint32_t, const char*)> handler =
        [&](std::vector<int> list, uint32_t size, const char* data) {
            gotList = list;
            gotBytes.assign(data, size);
            done = true;
        };
    EventLooper looper;
    looper.addHandler<std::vector<int>, uint32_t, const char*>(711, &handler);
    std::vector<int> list{1, 2, 3};
    auto* buffer = new char[5];
    std::memcpy(buffer, "JFIF!", 5);
    // Bytes gives the length along with the pointer. The buffer has no terminator, so a bare const
    // char* would not tell the looper how much to copy.
    looper.post<std::vector<int>, uint32_t, const char*>(711, list, 5u, EventLooper::Bytes(buffer, 5));
    // The poster changes its list and frees its buffer at once (ASan watches).
    list.push_back(4);
    delete[] buffer;
    looper.start();
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    looper.stop();
    EXPECT_EQ(gotList, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(gotBytes, "JFIF!");
}

TEST(EventLooper, StopDropsQueuedEventsUndeliveredAndLaterPostsFindNoHandler)
{
    std::atomic<int> delivered{0};
    std::function<void(Tracked)> handler = [&](Tracked) { ++delivered; };
    {
        EventLooper looper;
        looper.addHandler<Tracked>(713, &handler);
        for (int i = 0; i < 3; ++i)
            looper.post<Tracked>(713, Tracked(i));
        // One object for each queued event: the temporaries passed to post are gone by now, so the
        // queue holds the only copies.
        EXPECT_EQ(Tracked::alive.load(), 3);
        // No looper thread exists here, so stop itself has to free the queued events.
        looper.stop(); // never started
        EXPECT_EQ(Tracked::alive.load(), 0);
        // Stopping also takes the handlers away. The refused event must not be kept either, which
        // the last count of live objects confirms.
        EXPECT_EQ(looper.post<Tracked>(713, Tracked(9)), kNoHandler);
        looper.stop();
        EXPECT_EQ(looper.start(), 0); // no thread exists any more
    }
    EXPECT_EQ(delivered.load(), 0);
    EXPECT_EQ(Tracked::alive.load(), 0);
}

TEST(EventLooper, HandlerMayPostAndMayDestroyItsOwnLooper)
{
    auto looper = std::make_unique<EventLooper>();
    std::atomic<bool> destroyed{false};
    std::atomic<int> chain{0};
    std::function<void(int)> step;
    std::function<void()> finish = [&] {
        // Destroying the looper from its own thread must neither join
        // itself nor wait for the read hold of this very dispatch.
        looper.reset();
        // Reached only when the destructor has returned, so one that hangs shows up as a failed
        // wait below.
        destroyed = true;
    };
    // Runs on the looper thread and posts from inside a dispatch, so post must not wait for that
    // dispatch to end. The chain goes 1, 2, 3, 4, 5; the fifth call posts 703, which destroys the
    // looper.
    step = [&](int n) {
        chain = n;
        if (n < 5)
            looper->post<int>(701, n + 1);
        else
            looper->post<>(703);
    };
    looper->addHandler<int>(701, &step);
    looper->addHandler<>(703, &finish);
    looper->post<int>(701, 1);
    looper->start();
    ASSERT_TRUE(waitUntil([&] { return destroyed.load(); }));
    EXPECT_EQ(chain.load(), 5);
}

TEST(EventLooper, EightProducersLoseAndReorderNothing)
{
    constexpr int kProducers = 8;
    constexpr int kEvents = 100000;
    // For each producer, the sequence number expected next.
    std::vector<int> next(kProducers, 0);
    std::atomic<int> total{0};
    std::atomic<int> outOfOrder{0};
    // Only the looper thread touches `next`.
    std::function<void(int, int)> handler = [&](int producer, int sequence) {
        // Order is checked for each producer alone, since the producers may interleave freely. If
        // 3 arrives when 2 is expected, that counts once, and the expectation moves on to 4.
        if (next[producer] != sequence)
            ++outOfOrder;
        next[producer] = sequence + 1;
        ++total;
    };
    EventLooper looper;
    looper.addHandler<int, int>(702, &handler);
    looper.start();
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEvents; ++i)
                looper.post<int, int>(702, p, i);
        });
    for (auto& t : producers)
        t.join();
    // All 8 * 100000 = 800000 events are queued once the producers are joined; this waits until
    // they are delivered.
    ASSERT_TRUE(waitUntil([&] { return total.load() == kProducers * kEvents; }, std::chrono::seconds(120)));
    // Must come before the loop below, which reads the plain ints that the looper thread wrote.
    looper.stop();
    EXPECT_EQ(outOfOrder.load(), 0);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(next[p], kEvents);
}
