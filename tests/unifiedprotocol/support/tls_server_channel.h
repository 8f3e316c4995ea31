#pragma once
// The receiver's end of the TLS control channel as a Channel, for a
// server-role Protocol in tests. It records both directions like the
// sender's channel does.
#include "unifiedprotocol/engine/channel.h"
#include "unifiedprotocol/support/tls_test_server.h"

#include <string>

namespace unifiedprotocol::test {

class TlsServerChannel : public Channel {
public:
    explicit TlsServerChannel(uptest::TlsTestServer& server) : server_(server) {}

    // The connection was accepted before; this reports it.
    void connect() override;
    void close() override;
    bool isClient() override { return false; }
    int write(const void* data, int length) override;
    int bytesAvailable() override;
    int read(void* buffer, int length) override;

    // Reports waiting bytes, or the peer's leaving, to the listener.
    void poll();
    bool isOpen() const { return open_; }
    const std::string& sentRecord() const { return sent_; }
    const std::string& receivedRecord() const { return received_; }

private:
    void lost(const std::string& reason);

    uptest::TlsTestServer& server_;
    std::string plain_;
    std::string sent_;
    std::string received_;
    bool open_ = false;
    bool peerGone_ = false;
};

} // namespace unifiedprotocol::test
