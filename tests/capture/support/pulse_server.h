#pragma once
// A private PulseAudio daemon with null sinks (by default one, "null"; the
// first is the default sink), reachable on a unix socket in its scratch
// folder; stopped by PID when destroyed. It can be killed and started again
// at the same address, as a sound server that goes away and comes back.

#include "support/peer_process.h"
#include "support/scratch_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace capture_test {

class PulseServer {
public:
    explicit PulseServer(std::vector<std::string> sinks = {"null"});
    ~PulseServer();
    bool running() const { return !server_.empty(); }
    const std::string& whyNot() const { return whyNot_; }
    // The value for PULSE_SERVER.
    const std::string& server() const { return server_; }
    const testsupport::ScratchDir& dir() const { return dir_; }

    // SIGKILL: it ends without a word to its clients.
    void kill();
    // Up again at the same address, with its sinks as at first; false (why
    // in whyNot()) when it did not come up.
    bool start();

private:
    testsupport::ScratchDir dir_{"pulse"};
    std::vector<std::string> sinks_;
    std::unique_ptr<testsupport::PeerProcess> process_;
    std::string server_;
    std::string whyNot_;
    int starts_ = 0;
};

} // namespace capture_test
