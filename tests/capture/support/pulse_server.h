#pragma once
// A private PulseAudio daemon with one null sink ("null"), reachable on a
// unix socket in a temporary directory; stopped by PID when destroyed.

#include "capture/support/subprocess.h"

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
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    std::unique_ptr<Process> process_;
    std::string server_;
    std::string whyNot_;
};

} // namespace capture_test
