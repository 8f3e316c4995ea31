#pragma once
// A private PipeWire with its session manager (WirePlumber) and its
// PulseAudio service, on a session bus of its own, everything in its scratch
// folder; null sinks of given names made through the PulseAudio service (the
// first the default sink). Stopped by PID when destroyed; killed and started
// again, all of it goes and comes back at the same address.

#include "capture/support/sound_server.h"
#include "support/peer_process.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace capture_test {

class PipeWireServer : public SoundServer {
public:
    explicit PipeWireServer(std::vector<std::string> sinks);
    ~PipeWireServer() override;

    void kill() override;
    bool start() override;

private:
    void stopAll(bool kill);
    std::map<std::string, std::string> environment() const;

    std::vector<std::string> sinks_;
    // Started in this order, stopped in the other.
    std::vector<std::unique_ptr<testsupport::PeerProcess>> processes_;
    int starts_ = 0;
};

} // namespace capture_test
