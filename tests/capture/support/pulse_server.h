#pragma once
// A private PulseAudio daemon with one null sink ("null"), reachable on a
// unix socket in its scratch folder; stopped by PID when destroyed.

#include "support/peer_process.h"
#include "support/scratch_dir.h"

#include <memory>
#include <string>

namespace capture_test {

class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    bool running() const { return !server_.empty(); }
    const std::string& whyNot() const { return whyNot_; }
    // The value for PULSE_SERVER.
    const std::string& server() const { return server_; }
    const testsupport::ScratchDir& dir() const { return dir_; }

private:
    testsupport::ScratchDir dir_{"pulse"};
    std::unique_ptr<testsupport::PeerProcess> process_;
    std::string server_;
    std::string whyNot_;
};

} // namespace capture_test
