#pragma once
// Limits on guessing the tablet pairing code. A code has only four digits,
// and every start command is answered, so without limits a host on the LAN
// tries all of them in seconds and then makes this PC log in wherever it
// likes. Each wrong code makes its source wait longer before its next code is
// looked at; a source that keeps guessing, or too many wrong codes from
// anywhere, lock secured starts out until the user sets another code or
// switches pairing on again.
//
// Not thread-safe: the controller serialises every call (the code is
// compared under the same lock, so parallel connections cannot slip guesses
// past the count).
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace tabwing {

struct PairingLimits {
    // After a source's first wrong code its next code is looked at no sooner
    // than this; the wait doubles with each further wrong code.
    std::chrono::milliseconds firstPenalty{1000};
    std::chrono::milliseconds longestPenalty{8000};
    // Wrong codes from one source that lock that source out.
    int sourceLockout = 5;
    // Wrong codes from all sources together that lock every source out.
    int totalLockout = 20;
};

class PairingGuard {
public:
    using Clock = std::chrono::steady_clock;

    using Limits = PairingLimits;

    enum class Admission {
        Check,     // the code may be compared
        TooSoon,   // the source is still waiting out its last wrong code
        SourceLocked,
        AllLocked,
    };

    // What a wrong code led to.
    struct Penalty {
        std::chrono::milliseconds wait{0};  // before the source may try again
        bool sourceLockedNow = false;
        bool allLockedNow = false;
        int sourceWrong = 0;
        int totalWrong = 0;
    };

    explicit PairingGuard(Limits limits = Limits{}) : limits_(limits) {}

    void setLimits(const Limits& limits) { limits_ = limits; }
    const Limits& limits() const { return limits_; }

    Admission admit(const std::string& source, Clock::time_point now) const;
    Penalty wrongCode(const std::string& source, Clock::time_point now);
    // Everything forgotten: the code changed or pairing was switched on again.
    void reset();

    bool allLocked() const { return allLocked_; }
    int totalWrong() const { return totalWrong_; }

private:
    struct Source {
        int wrong = 0;
        bool locked = false;
        Clock::time_point nextCheck{};
    };

    Limits limits_;
    // Only sources that gave a wrong code are kept: fewer than totalLockout.
    std::map<std::string, Source> sources_;
    int totalWrong_ = 0;
    bool allLocked_ = false;
};

}  // namespace tabwing
