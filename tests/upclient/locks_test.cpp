// The looper's read-write lock (readers are not held back by a waiting
// writer; the last unlock wakes one writer before any reader), the counting
// condition and the thread base. Threads meet at barriers made of the locks'
// own counters, never at sleeps.
#include "upclient/boost_thread.h"
#include "upclient/condition_variable.h"
#include "upclient/read_write_lock.h"
#include "upclient/result_codes.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Lumacast3;
using namespace std::chrono_literals;
using upclienttest::waitUntil;

namespace {

// The mutex guards both the append and the snapshot, because threads add entries while others may
// still be running. The snapshot is a copy, so the test can read it after the lock has been given
// back.
struct Order {
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(const std::string& who)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(who);
    }
    std::vector<std::string> get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
};

} // namespace

TEST(ReadWriteLock, TryLocksAgainstEachHold)
{
    ReadWriteLock lock;
    ASSERT_EQ(lock.readLock(), 0);
    EXPECT_EQ(lock.tryWriteLock(), kBusy);
    EXPECT_EQ(lock.tryReadLock(), 0);
    // There are two read holds by now, one from readLock and one from tryReadLock, and each needs
    // its own unlock. With one left over, the blocking writeLock below would stop this single
    // thread for good.
    lock.unlock();
    lock.unlock();
    ASSERT_EQ(lock.writeLock(), 0);
    EXPECT_EQ(lock.tryReadLock(), kBusy);
    // The thread that holds the write lock gets kBusy as well: the lock does not recognise its own
    // holder.
    EXPECT_EQ(lock.tryWriteLock(), kBusy);
    lock.unlock();
    EXPECT_EQ(lock.tryWriteLock(), 0);
    lock.unlock();
    const auto c = lock.counts();
    // The refused tries must not stay behind as waiters, so the waiting counts are summed along
    // with the active ones.
    EXPECT_EQ(c.activeReaders + c.activeWriters + c.waitingReaders + c.waitingWriters, 0);
}

TEST(ReadWriteLock, ReaderEntersWhileWriterWaits)
{
    ReadWriteLock lock;
    lock.readLock();
    auto writer = std::async(std::launch::async, [&] {
        lock.writeLock();
        lock.unlock();
    });
    // Seeing the writer counted as waiting is what gives the next step its meaning. If the reader
    // started earlier, it could get in simply because no writer had queued yet.
    ASSERT_TRUE(waitUntil([&] { return lock.counts().waitingWriters == 1; }));
    // A second reader is not held back by the waiting writer.
    auto reader = std::async(std::launch::async, [&] { return lock.readLock(); });
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(lock.counts().activeReaders, 2);
    // A wait of zero just asks for the state. The writer was launched asynchronously, so a timeout
    // here means that it is still blocked behind the two readers.
    EXPECT_EQ(writer.wait_for(0s), std::future_status::timeout);
    // Both read holds are released from the test's thread, although the second was taken by the
    // async thread. The lock counts holds and does not tie them to a thread. The count goes 2, 1,
    // 0, and the writer may enter at 0.
    lock.unlock();
    lock.unlock();
    ASSERT_EQ(writer.wait_for(10s), std::future_status::ready);
}

TEST(ReadWriteLock, LastUnlockWakesOneWriterBeforeAnyReader)
{
    ReadWriteLock lock;
    Order order;
    // The test's own thread is the first writer, so that one writer and two readers can be lined
    // up behind it before anything is released.
    lock.writeLock();
    std::thread w2([&] {
        lock.writeLock();
        order.add("w2");
        // The readers are still waiting while this writer holds the lock.
        const auto c = lock.counts();
        // A wrong count adds an extra entry instead of failing on this thread. The size check at
        // the end then finds 4 entries instead of 3.
        if (c.waitingReaders != 2 || c.activeReaders != 0)
            order.add("readers not waiting");
        lock.unlock();
    });
    ASSERT_TRUE(waitUntil([&] { return lock.counts().waitingWriters == 1; }));
    std::vector<std::thread> readers;
    for (const char* name : {"r1", "r2"})
        readers.emplace_back([&, name] {
            lock.readLock();
            order.add(name);
            lock.unlock();
        });
    ASSERT_TRUE(waitUntil([&] { return lock.counts().waitingReaders == 2; }));
    // This is the last hold, with one writer and two readers waiting, which is the very choice
    // under test.
    lock.unlock();
    w2.join();
    for (auto& r : readers)
        r.join();
    const auto entries = order.get();
    ASSERT_EQ(entries.size(), 3u);
    // Just the first place is fixed. The two readers may hold the lock together, so r1 and r2 can
    // log in either order.
    EXPECT_EQ(entries[0], "w2");
}

TEST(ReadWriteLock, ReadersWokenTogetherWhenNoWriterWaits)
{
    ReadWriteLock lock;
    lock.writeLock();
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::vector<std::thread> readers;
    std::atomic<bool> release{false};
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            lock.readLock();
            const int now = ++inside;
            // Raises the maximum without a lock. A failed exchange reloads the stored value into
            // seen, so a thread that entered as 2 stops as soon as it finds that another has
            // already stored 3.
            int seen = maxInside.load();
            while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
            }
            // Readers stay inside, holding the lock, until the test lets them go. The maximum can
            // therefore reach 3 only if the three overlap; readers woken one after another would
            // leave it at 1.
            waitUntil([&] { return release.load(); });
            --inside;
            lock.unlock();
        });
    ASSERT_TRUE(waitUntil([&] { return lock.counts().waitingReaders == 3; }));
    lock.unlock();
    ASSERT_TRUE(waitUntil([&] { return maxInside.load() == 3; }));
    release = true;
    for (auto& r : readers)
        r.join();
}

TEST(ConditionVariable, OwedSignalTimedWaitAndSignalAll)
{
    ConditionVariable condition;
    // A signal given while nobody waits is owed to the next wait.
    condition.signal();
    // The count is signed: above zero it is the number of waiters, below zero the number of
    // signals owed.
    EXPECT_EQ(condition.count(), -1);
    // An owed signal is used up at once, so even a limit of zero succeeds, and the count goes from
    // -1 back to 0.
    EXPECT_EQ(condition.timedWait(0), 0);
    EXPECT_EQ(condition.count(), 0);

    // A timed wait without a signal gives up and withdraws.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(condition.timedWait(50), kTimedOut);
    // Only the lower bound is checked, since a busy machine may wake the thread much later than 50
    // ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    // A waiter that gave up must take itself off the count. A 1 left here would stand for a thread
    // that is no longer waiting.
    EXPECT_EQ(condition.count(), 0);
    EXPECT_EQ(condition.timedWait(0, 20), kTimedOut);
    EXPECT_EQ(condition.count(), 0);

    // signalAll with nobody waiting leaves nothing owed.
    condition.signalAll();
    EXPECT_EQ(condition.count(), 0);
    EXPECT_EQ(condition.timedWait(10), kTimedOut);

    // Owed signals are kept by signalAll too.
    condition.signal();
    condition.signal();
    condition.signalAll();
    EXPECT_EQ(condition.count(), -2);
    // The waits have no time limit and return because two signals are owed: the count goes -2, -1,
    // 0.
    EXPECT_EQ(condition.wait(), 0);
    EXPECT_EQ(condition.wait(), 0);
    EXPECT_EQ(condition.count(), 0);
}

TEST(ConditionVariable, SignalReleasesOneWaiterAndSignalAllReleasesEvery)
{
    ConditionVariable condition;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            condition.wait();
            ++released;
        });
    // All three must be counted as waiting first. A signal given before that could be owed to a
    // later wait instead of waking a waiter, and the 2 expected below would not be reliable.
    ASSERT_TRUE(waitUntil([&] { return condition.count() == 3; }));
    condition.signal();
    ASSERT_TRUE(waitUntil([&] { return released.load() == 1; }));
    EXPECT_EQ(condition.count(), 2);
    condition.signalAll();
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(released.load(), 3);
    EXPECT_EQ(condition.count(), 0);
    // Nothing may be left over from signalAll: an owed signal would make this wait return 0.
    EXPECT_EQ(condition.timedWait(5), kTimedOut);
}

namespace {

class CountingThread : public BoostThread {
public:
    // The join has to happen in this destructor. Run uses the counters of this class, which are
    // destroyed before the base destructor gets its turn.
    ~CountingThread() override { StopAndJoin(); }
    std::atomic<int> runs{0};
    std::atomic<int> rounds{0};
    std::atomic<bool> returned{false};

protected:
    void Run() override
    {
        ++runs;
        // The loop ends only when it sees the flag, so a stop takes effect at the next round and
        // not in the middle of one.
        while (!IsStopRequested())
            ++rounds;
        // Set as the last act of Run, so that the test can tell that the work has ended without
        // joining the thread.
        returned = true;
    }
};

} // namespace

TEST(BoostThread, OneThreadPerObjectCooperativeStop)
{
    CountingThread thread;
    EXPECT_FALSE(thread.HasStarted());
    thread.Start();
    thread.Start(); // only clears the flag
    ASSERT_TRUE(waitUntil([&] { return thread.rounds.load() > 10; }));
    thread.Stop();
    EXPECT_TRUE(thread.IsStopRequested());
    ASSERT_TRUE(waitUntil([&] { return thread.returned.load(); }));
    // A thread whose Run has returned is not started again.
    thread.Start();
    EXPECT_FALSE(thread.IsStopRequested());
    // The third Start cleared the stop flag but did not enter Run again. The count covers the
    // second Start too, which came while the thread was already started.
    EXPECT_EQ(thread.runs.load(), 1);
}
