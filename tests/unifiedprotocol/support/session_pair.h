#pragma once
// Two Protocols, client and server role, over an in-memory channel pair on one
// virtual clock. open() connects the channels; authenticate() skips the
// authentication exchange by entering AUTHENTICATION_VERIFIED on both ends (the
// exchange itself is the authentication module's business); connect() runs
// protocol.connect to CONNECTED.
#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/support/fake_platform.h"
#include "unifiedprotocol/support/memory_channel.h"
#include "unifiedprotocol/support/recording_listener.h"

#include <memory>

namespace unifiedprotocol::test {

struct SessionPair {
    // The virtual tick starts at startTick (and wraps like a real one).
    explicit SessionPair(uint32_t startTick = 1000);
    ~SessionPair();

    void open();
    void authenticate();
    void connect();
    // open + authenticate + connect.
    void establish();
    // Delivers everything waiting on both ends.
    size_t pump();
    // Advances the clock in steps of at most stepMs, pumping after each.
    void run(uint32_t milliseconds, uint32_t stepMs = 100);

    FakePlatform platform;
    MemoryChannel* clientEnd = nullptr;
    MemoryChannel* serverEnd = nullptr;
    std::unique_ptr<DefaultPacketChannel> clientChannel;
    std::unique_ptr<DefaultPacketChannel> serverChannel;
    RecordingListener clientListener;
    RecordingListener serverListener;
    std::unique_ptr<Protocol> client;
    std::unique_ptr<Protocol> server;
};

} // namespace unifiedprotocol::test
