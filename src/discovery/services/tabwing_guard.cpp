/*
 * Counts wrong codes per source and in total and decides from them whether another guess may be
 * looked at: admit() only reads, wrongCode() does the counting and locking, and a lock holds until
 * reset().
 */
#include "discovery/services/tabwing_guard.h"

#include <algorithm>

namespace tabwing {

PairingGuard::Admission PairingGuard::admit(const std::string& source, Clock::time_point now) const
{
    if (allLocked_)
        return Admission::AllLocked;
    const auto it = sources_.find(source);
    if (it == sources_.end())
        return Admission::Check;
    if (it->second.locked)
        return Admission::SourceLocked;
    if (now < it->second.nextCheck)
        return Admission::TooSoon;
    return Admission::Check;
}

PairingGuard::Penalty PairingGuard::wrongCode(const std::string& source, Clock::time_point now)
{
    Source& s = sources_[source];
    ++s.wrong;
    ++totalWrong_;
    Penalty penalty;
    penalty.sourceWrong = s.wrong;
    penalty.totalWrong = totalWrong_;
    // 1, 2, 4, ... times the first penalty, at most the longest one.
    auto wait = limits_.firstPenalty;
    // With the default limits the third wrong code waits 4000 ms, the fourth and fifth 8000 ms.
    // Doubling stops at the longest penalty, so a high count does not make the wait overflow.
    for (int i = 1; i < s.wrong && wait < limits_.longestPenalty; ++i)
        wait *= 2;
    penalty.wait = std::min(wait, limits_.longestPenalty);
    s.nextCheck = now + penalty.wait;
    if (!s.locked && s.wrong >= limits_.sourceLockout) {
        s.locked = true;
        penalty.sourceLockedNow = true;
    }
    if (!allLocked_ && totalWrong_ >= limits_.totalLockout) {
        allLocked_ = true;
        penalty.allLockedNow = true;
    }
    return penalty;
}

void PairingGuard::reset()
{
    sources_.clear();
    totalWrong_ = 0;
    allLocked_ = false;
}

}  // namespace tabwing
