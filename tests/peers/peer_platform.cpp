/*
 * Keeps the timers in a map ordered by id and leaves their firing to the caller's loop:
 * msUntilNext says how long the loop may wait, and fireDue then calls the listeners from within
 * that loop. Due times and tick counts both come from the steady clock, so a change of the wall
 * clock moves neither.
 */
#include "peer_platform.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace peers {

using Clock = std::chrono::steady_clock;

int32_t PeerPlatform::registerTimer(unifiedprotocol::PlatformEventListener* listener, int32_t intervalMs,
                                    void* context, bool oneShot)
{
    const int32_t id = nextId_++;
    // An interval of 0 or less becomes 1 ms, so a repeating timer's due time moves on.
    const int32_t interval = std::max<int32_t>(intervalMs, 1);
    timers_[id] = Timer{listener, interval, context, oneShot, Clock::now() + std::chrono::milliseconds(interval)};
    return id;
}

void PeerPlatform::unregisterTimer(int32_t timerId)
{
    timers_.erase(timerId);
}

uint32_t PeerPlatform::getTickCount()
{
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
}

void PeerPlatform::fireDue()
{
    const auto now = Clock::now();
    std::vector<int32_t> due;
    for (const auto& [id, timer] : timers_)
        if (timer.due <= now)
            due.push_back(id);
    for (int32_t id : due) {
        auto found = timers_.find(id);
        if (found == timers_.end())
            continue;
        // Copied because the one-shot erase, or the event itself, may remove the map entry while
        // listener and context are still needed.
        const Timer timer = found->second;
        if (timer.oneShot)
            timers_.erase(found);
        else
            found->second.due = now + std::chrono::milliseconds(timer.interval);
        timer.listener->timerEvent(id, timer.context);
    }
}

int PeerPlatform::msUntilNext(int limit) const
{
    const auto now = Clock::now();
    int wait = limit;
    for (const auto& entry : timers_) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(entry.second.due - now).count();
        wait = std::min<int>(wait, static_cast<int>(std::max<long long>(ms, 0)));
    }
    return wait;
}

void PeerPlatform::logMessage(int32_t level, const std::string& line)
{
    std::fprintf(stderr, "[%d] %s\n", level, line.c_str());
}

} // namespace peers
