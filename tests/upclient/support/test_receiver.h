#pragma once
// The unified-protocol test receiver (tests/peers/up_test_receiver) as a
// separate process: it picks its own ports and reports them, and every
// session, request and received frame as a JSON line, which tests wait for.
#include "support/peer_process.h"
#include "support/scratch_dir.h"

#include <json/value.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace upclienttest {

class TestReceiver {
public:
    using Match = std::function<bool(const Json::Value&)>;

    // Starts the receiver with the options given (beyond port, certificate
    // and key) and waits until it listens.
    explicit TestReceiver(const std::vector<std::string>& options = {});
    ~TestReceiver();

    bool started() const { return port_ > 0; }
    const std::string& error() const { return error_; }
    uint16_t port() const { return port_; }
    uint16_t mediaPort() const { return mediaPort_; }
    const std::string& folder() const { return dir_.path(); }
    testsupport::PeerProcess& process() { return *process_; }

    // Every JSON line written so far.
    std::vector<Json::Value> lines() const;
    // The lines whose "event" is the given name (and that match, when given).
    std::vector<Json::Value> events(const std::string& name, const Match& match = nullptr) const;
    // Waits until `count` lines of the event (that match) were written.
    bool waitFor(const std::string& name, const Match& match = nullptr, size_t count = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // The receiver's own output, for failure messages.
    std::string log() const;

private:
    testsupport::ScratchDir dir_;
    std::unique_ptr<testsupport::PeerProcess> process_;
    std::string error_;
    uint16_t port_ = 0;
    uint16_t mediaPort_ = 0;
};

} // namespace upclienttest
