#pragma once
// A private sound server speaking the PulseAudio protocol, started by a test
// with null sinks of given names (the first the default sink), and stopped
// by PID: PulseAudio itself, or PipeWire with its PulseAudio service.

#include "support/scratch_dir.h"

#include <string>

namespace capture_test {

class SoundServer {
public:
    virtual ~SoundServer() = default;
    bool running() const { return !server_.empty(); }
    const std::string& whyNot() const { return whyNot_; }
    // The value for PULSE_SERVER (kept after kill()).
    const std::string& server() const { return server_; }
    const testsupport::ScratchDir& dir() const { return dir_; }

    // SIGKILL: it ends without a word to its clients.
    virtual void kill() = 0;
    // Up again at the same address, with its sinks as at first; false (why
    // in whyNot()) when it did not come up.
    virtual bool start() = 0;

protected:
    explicit SoundServer(const std::string& label) : dir_(label) {}
    testsupport::ScratchDir dir_;
    std::string server_;
    std::string whyNot_;
};

} // namespace capture_test
