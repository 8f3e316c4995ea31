/*
 * Keeps both sides in one number, count_: above zero it is the threads waiting, below zero the
 * signals owed to later waits. A signal that finds a waiter also adds to releases_, which the
 * waits test, so a spurious wake-up goes back to sleep.
 */
#include "upclient/condition_variable.h"

#include "upclient/result_codes.h"

#include <chrono>

namespace Lumacast3 {

int ConditionVariable::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (++count_ <= 0)
        return kSuccess; // a signal was owed
    condition_.wait(lock, [this] { return releases_ > 0; });
    --releases_;
    return kSuccess;
}

int ConditionVariable::timedWait(int32_t milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    std::unique_lock<std::mutex> lock(mutex_);
    if (++count_ <= 0)
        return kSuccess;
    if (!condition_.wait_until(lock, deadline, [this] { return releases_ > 0; })) {
        // The last test for a release ran under this same lock, so no signal is lost. Leaving
        // count_ keeps a later signal from being spent on a waiter that is gone.
        --count_;
        return kTimedOut;
    }
    --releases_;
    return kSuccess;
}

int ConditionVariable::timedWait(int32_t seconds, int32_t milliseconds)
{
    return timedWait(seconds * 1000 + milliseconds);
}

int ConditionVariable::signal()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_-- > 0) {
        ++releases_;
        condition_.notify_one();
    }
    return kSuccess;
}

int ConditionVariable::signalAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ > 0) {
        releases_ += count_;
        count_ = 0;
        condition_.notify_all();
    }
    return kSuccess;
}

int32_t ConditionVariable::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

} // namespace Lumacast3
