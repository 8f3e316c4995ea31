/*
 * Keeps a virtual millisecond count and a map of timers, and fires timers only when a test moves
 * the count. advance() and fireNext() both go through fireDueUpTo(), which picks the earliest
 * timer, sets the clock to its due time and calls its listener. The clock, timers, failure flag
 * and log share one recursive mutex, which is released around each listener call.
 */
#include "unifiedprotocol/support/fake_platform.h"

#include <climits>

namespace unifiedprotocol::test {

FakePlatform::FakePlatform(uint32_t startTick) : startTick_(startTick) {}

int32_t FakePlatform::registerTimer(PlatformEventListener* listener, int32_t intervalMs, void* context, bool oneShot)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Zero is the failure result, so real ids start at 1. A zero interval is accepted and falls
    // due at the current instant.
    if (registrationFails_ || !listener || intervalMs < 0)
        return 0;
    const int32_t id = nextId_;
    // After INT32_MAX the ids start again at 1, which avoids signed overflow and keeps 0 free as
    // the failure result.
    nextId_ = nextId_ == INT32_MAX ? 1 : nextId_ + 1;
    timers_[id] = Timer{id, listener, intervalMs, context, oneShot, now_ + static_cast<uint64_t>(intervalMs)};
    return id;
}

void FakePlatform::unregisterTimer(int32_t timerId)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An unknown id, or that of a one-shot timer that has fired, is ignored.
    timers_.erase(timerId);
}

uint32_t FakePlatform::getTickCount()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The sum is cut to 32 bits: startTick 4294967290 with now_ at 10 gives 4.
    return static_cast<uint32_t>(startTick_ + now_);
}

std::string FakePlatform::getSessionId() { return sessionId; }
std::string FakePlatform::getTime() { return time; }
std::string FakePlatform::getOS() { return os; }

uint64_t FakePlatform::now() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return now_;
}

bool FakePlatform::fireDueUpTo(uint64_t limit)
{
    PlatformEventListener* listener = nullptr;
    void* context = nullptr;
    int32_t id = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        const Timer* next = nullptr;
        // The map runs in id order and the comparison is strict, so among timers due at the same
        // time the lowest id wins.
        for (const auto& entry : timers_)
            if (!next || entry.second.due < next->due)
                next = &entry.second;
        if (!next || next->due > limit)
            return false;
        // Set before the call, so the listener sees its due time in now() and timers it registers
        // count from there.
        now_ = next->due;
        listener = next->listener;
        context = next->context;
        id = next->id;
        if (next->oneShot) {
            // A one-shot timer is gone before its listener runs. The erase also invalidates next,
            // so the values needed later are copied out first.
            timers_.erase(id);
        } else {
            // A zero interval would fire forever at one instant.
            timers_[id].due += static_cast<uint64_t>(std::max<int32_t>(next->intervalMs, 1));
        }
    }
    // Fired without the lock, so the listener may register and unregister.
    listener->timerEvent(id, context);
    return true;
}

void FakePlatform::advance(uint32_t milliseconds)
{
    uint64_t target;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Fixed before firing starts. With a repeating 10 ms timer registered at 0, advance(35)
        // fires at 10, 20 and 30 and leaves the clock at 35.
        target = now_ + milliseconds;
    }
    while (fireDueUpTo(target)) {
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A listener may have advanced the clock past target itself; it must not be set back.
    if (now_ < target)
        now_ = target;
}

bool FakePlatform::fireNext() { return fireDueUpTo(UINT64_MAX); }

bool FakePlatform::hasTimer(int32_t timerId) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return timers_.count(timerId) != 0;
}

std::vector<FakePlatform::Timer> FakePlatform::timers() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Copies in id order, not in order of due time.
    std::vector<Timer> result;
    for (const auto& entry : timers_)
        result.push_back(entry.second);
    return result;
}

void FakePlatform::setTimerRegistrationFails(bool fails)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    registrationFails_ = fails;
}

void FakePlatform::logMessage(int32_t level, const std::string& line)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    log_.push_back(LogLine{level, line});
}

std::vector<FakePlatform::LogLine> FakePlatform::logLines() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return log_;
}

std::string FakePlatform::logText() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string text;
    for (const auto& line : log_) {
        text += line.text;
        text += '\n';
    }
    return text;
}

size_t FakePlatform::countLog(const std::string& part) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Counts lines, not occurrences, so a line holding part twice adds one. An empty part matches
    // each line.
    size_t count = 0;
    for (const auto& line : log_)
        if (line.text.find(part) != std::string::npos)
            ++count;
    return count;
}

void FakePlatform::clearLog()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    log_.clear();
}

} // namespace unifiedprotocol::test
