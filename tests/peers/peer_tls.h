#pragma once
// The receiver's end of TLS control connections: a listener on 127.0.0.1
// (TLS 1.2 at most, the certificate and key given) and a Channel over one
// accepted connection that records every plain byte in both directions, as
// the PIN authentication's transcript needs.
#include "unifiedprotocol/engine/channel.h"

#include <string>

struct ssl_st;
struct ssl_ctx_st;

namespace peers {

class TlsListener {
public:
    // address: an IPv4 loopback address in host order.
    TlsListener(int port, const std::string& certPath, const std::string& keyPath, uint32_t address = 0x7F000001);
    ~TlsListener();
    TlsListener(const TlsListener&) = delete;
    TlsListener& operator=(const TlsListener&) = delete;

    int fd() const { return fd_; }
    int port() const { return port_; }
    // Accepts one waiting connection and runs the handshake (bounded by 5 s);
    // null when either fails.
    ssl_st* accept(int& socketFd);

private:
    ssl_ctx_st* ctx_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
};

class TlsChannel : public unifiedprotocol::Channel {
public:
    TlsChannel(ssl_st* ssl, int fd) : ssl_(ssl), fd_(fd) {}
    ~TlsChannel() override;

    void connect() override;
    void close() override;
    bool isClient() override { return false; }
    int write(const void* data, int length) override;
    int bytesAvailable() override { return static_cast<int>(plain_.size()); }
    int read(void* buffer, int length) override;

    // Takes what arrived and reports it, or the peer's leaving.
    void poll();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& sentRecord() const { return sent_; }
    const std::string& receivedRecord() const { return received_; }

private:
    void lost(const std::string& reason);

    ssl_st* ssl_;
    int fd_;
    std::string plain_;
    std::string sent_;
    std::string received_;
};

} // namespace peers
