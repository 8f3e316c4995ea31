#pragma once
// A thread base with cooperative interruption: Run polls IsStopRequested and
// returns once it is set. One thread per object at most: a second Start only
// clears the flag.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class BoostThread {
public:
    BoostThread() = default;
    virtual ~BoostThread();
    BoostThread(const BoostThread&) = delete;
    BoostThread& operator=(const BoostThread&) = delete;

    void Start();
    // Sets the flag; does not wait.
    void Stop();
    bool IsStopRequested() const { return stopRequested_.load(); }
    // Whether a thread was ever started (it may have returned since).
    bool HasStarted() const;
    bool IsCurrentThread() const;

protected:
    virtual void Run() = 0;
    // Sets the flag for good (a later Start does nothing) and joins the
    // thread. Derived classes call it first in their destructor, before the
    // members Run uses go away. Called on the thread itself it only detaches.
    void StopAndJoin();

private:
    mutable std::mutex threadMutex_;
    std::unique_ptr<std::thread> thread_;
    std::atomic<bool> stopRequested_{false};
    bool final_ = false;
    std::atomic<std::thread::id> threadId_{};
};
