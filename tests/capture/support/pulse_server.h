#pragma once
// A private PulseAudio daemon with null sinks (by default one, "null"; the
// first is the default sink), reachable on a unix socket in its scratch
// folder; stopped by PID when destroyed. It can be killed and started again
// at the same address, as a sound server that goes away and comes back.

#include "capture/support/sound_server.h"
#include "support/peer_process.h"

#include <memory>
#include <string>
#include <vector>

namespace capture_test {

class PulseServer : public SoundServer {
public:
    explicit PulseServer(std::vector<std::string> sinks = {"null"});
    ~PulseServer() override;

    void kill() override;
    bool start() override;

private:
    std::vector<std::string> sinks_;
    std::unique_ptr<testsupport::PeerProcess> process_;
    int starts_ = 0;
};

} // namespace capture_test
