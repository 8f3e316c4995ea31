#pragma once
// A plain TCP Channel on 127.0.0.1 for tests (the product's channel is TLS).
// Single-threaded: pump() polls the socket and reports readiness or EOF.
#include "unifiedprotocol/engine/channel.h"

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace unifiedprotocol::test {

class TcpTestChannel : public Channel {
public:
    // A client that connects to 127.0.0.1:port when connect() is called.
    static TcpTestChannel* client(uint16_t port);
    // The server side of an accepted connection; connect() reports it open.
    static TcpTestChannel* accepted(int fd);
    ~TcpTestChannel() override;

    void connect() override;
    void close() override;
    bool isClient() override { return isClient_; }
    int write(const void* data, int length) override;
    int bytesAvailable() override;
    int read(void* buffer, int length) override;

    // Waits up to timeoutMs for the socket; reports bytes or the peer's close
    // to the listener. True when something was reported.
    bool pump(int timeoutMs);
    bool isOpen() const { return fd_ >= 0; }
    // The socket, for a host that waits on several channels (-1 when closed).
    int fd() const { return fd_; }

private:
    TcpTestChannel(int fd, uint16_t port, bool isClient) : fd_(fd), port_(port), isClient_(isClient) {}
    void reportClosed(const char* reason);

    int fd_;
    uint16_t port_;
    bool isClient_;
};

// A listening socket on 127.0.0.1 with a kernel-chosen port.
class TcpTestListener {
public:
    // Listens on a port the kernel picks at `address` (an IPv4 loopback
    // address in host order, 127.0.0.1 unless given).
    explicit TcpTestListener(uint32_t address = 0x7F000001);
    ~TcpTestListener();
    uint16_t port() const { return port_; }
    // Accepts one connection (waits up to timeoutMs); -1 when none came.
    int accept(int timeoutMs);

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Pumps until no channel reports anything within idleMs.
void pumpTcpUntilIdle(std::initializer_list<TcpTestChannel*> channels, int idleMs = 50);

} // namespace unifiedprotocol::test
