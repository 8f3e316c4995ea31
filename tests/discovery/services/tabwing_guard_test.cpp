// The limits on guessing the pairing code, on a clock of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "discovery/services/tabwing_guard.h"

namespace {

using namespace std::chrono_literals;
using tabwing::PairingGuard;
using Admission = PairingGuard::Admission;

TEST(PairingGuard, EachWrongCodeDoublesTheWaitUntilTheSourceIsLockedOut)
{
    PairingGuard guard;  // 1 s doubling to at most 8 s, 5 per source, 20 in all
    PairingGuard::Clock::time_point now{};
    // The fifth wait would double to 16 s, so the 8 s cap holds it at 8000 ms.
    const std::chrono::milliseconds waits[] = {1000ms, 2000ms, 4000ms, 8000ms, 8000ms};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(guard.admit("10.0.0.5", now), Admission::Check);
        const PairingGuard::Penalty p = guard.wrongCode("10.0.0.5", now);
        EXPECT_EQ(p.wait, waits[i]);
        EXPECT_EQ(p.sourceWrong, i + 1);
        EXPECT_EQ(p.sourceLockedNow, i == 4);
        EXPECT_FALSE(p.allLockedNow);
        if (i < 4) {
            // One millisecond early is still refused, while the next round's admit at exactly the
            // end of the wait must pass. The early try adds no wrong code, as sourceWrong then
            // rises by just one.
            EXPECT_EQ(guard.admit("10.0.0.5", now + p.wait - 1ms), Admission::TooSoon);
            now += p.wait;
        }
    }
    // An hour is far beyond the longest wait, so this refusal is the lock-out and not a penalty
    // still running.
    EXPECT_EQ(guard.admit("10.0.0.5", now + 1h), Admission::SourceLocked);
    EXPECT_EQ(guard.admit("10.0.0.6", now), Admission::Check);
}

TEST(PairingGuard, WrongCodesFromEverywhereTogetherLockEveryoneOut)
{
    PairingGuard guard;
    const PairingGuard::Clock::time_point now{};
    for (int i = 0; i < 20; ++i) {
        // A fresh address per guess keeps each source at one wrong code, so only the total can
        // lock, at the twentieth.
        const std::string source = "10.0.1." + std::to_string(i);
        ASSERT_EQ(guard.admit(source, now), Admission::Check);
        EXPECT_EQ(guard.wrongCode(source, now).allLockedNow, i == 19);
    }
    EXPECT_TRUE(guard.allLocked());
    EXPECT_EQ(guard.admit("10.0.2.1", now + 1h), Admission::AllLocked);
    guard.reset();
    EXPECT_FALSE(guard.allLocked());
    EXPECT_EQ(guard.totalWrong(), 0);
    // This address guessed wrong at the same instant, so reset must have dropped its 1 s wait too.
    EXPECT_EQ(guard.admit("10.0.1.0", now), Admission::Check);
}

}  // namespace
