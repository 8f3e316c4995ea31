#pragma once
// A counting condition: a signal given while nobody waits is owed to the next
// wait, which then returns at once.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Lumacast3 {

class ConditionVariable {
public:
    ConditionVariable() = default;
    virtual ~ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    // Always 0.
    virtual int wait();
    // 0, or -993 when the time passed without a signal (the waiter withdraws).
    virtual int timedWait(int32_t milliseconds);
    virtual int timedWait(int32_t seconds, int32_t milliseconds);
    // Releases one waiter, or leaves the signal owed when nobody waits.
    virtual int signal();
    // Releases every waiter; leaves no signal owed.
    virtual int signalAll();

    // Waiters minus owed signals (for tests).
    int32_t count() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    int32_t count_ = 0;
    // Signals given to threads that are waiting, not yet taken by one of them.
    int32_t releases_ = 0;
};

} // namespace Lumacast3
