#pragma once
// A receiver answering both generations' broadcast queries on ports 1047 to
// 1049 inside receiver namespace k of a NetnsLab: "VYRS" with the
// first-generation record, "lmc2disq" with the JSON reply (an empty reply
// leaves that query unanswered). It answers from a thread of the test
// process, at once: a shell per datagram (socat with fork) falls behind the
// discoverers' four queries a second on a busy machine, and a backlog of
// stale queries then hides the fresh ones for good.
#include "support/netns_lab.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace discoverytest {

class BroadcastResponder {
public:
    BroadcastResponder(const testsupport::NetnsLab& lab, int k, const std::vector<uint8_t>& v1Reply,
                       const std::string& v2Reply);
    ~BroadcastResponder();
    BroadcastResponder(const BroadcastResponder&) = delete;
    BroadcastResponder& operator=(const BroadcastResponder&) = delete;

    // Why it could not listen on all three ports; empty when it does.
    const std::string& error() const { return error_; }
    // Answers sent so far for generation 1 or 2.
    size_t answers(int generation) const;
    // Waits until `rounds` more rounds of queries of a generation are answered
    // (a round: one query on each port that generation asks on). The
    // discoverer reads an answer at the latest in the loop round that sends
    // the second query after it (that query leaves a whole period after the
    // answer came in), so once four more rounds are answered, the first of
    // their answers has been read: an event a fixed wait cannot promise on a
    // busy machine.
    bool waitForRounds(int generation, size_t rounds, std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    static constexpr std::array<uint16_t, 3> kPorts{1047, 1048, 1049};
    void serve();
    // Answers per generation (index 0, 1) and port (index into kPorts).
    size_t countLocked(int generation, size_t port) const { return answers_[generation - 1][port]; }

    const std::string v1Reply_;
    const std::string v2Reply_;
    std::array<int, 3> sockets_{-1, -1, -1};
    int wake_[2] = {-1, -1};
    std::string error_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::array<std::array<size_t, 3>, 2> answers_{};
    std::thread thread_;
};

}  // namespace discoverytest
