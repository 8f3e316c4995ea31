#pragma once

#include <chrono>
#include <string>

struct ssl_st;
struct ssl_ctx_st;
struct bio_st;

namespace uptest {

// The receiver's end of a TLS 1.2 connection on 127.0.0.1, built directly
// on OpenSSL with memory buffers so a test decides when and in which
// pieces each encrypted byte reaches the wire.
class TlsTestServer {
public:
    TlsTestServer(const std::string& certPath, const std::string& keyPath);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    int port() const { return port_; }
    // Accepts one connection and completes the handshake.
    bool accept(std::chrono::milliseconds limit);
    bool isOpen() const { return fd_ >= 0; }

    // The encrypted form of the bytes (one or more whole records).
    std::string encrypt(const std::string& plain);
    void sendRaw(const std::string& wire);
    void send(const std::string& plain) { sendRaw(encrypt(plain)); }
    // Plain bytes received so far, without waiting; false once the peer is gone.
    bool pump(std::string& out);
    // Waits for exactly n plain bytes.
    bool receive(std::string& out, std::size_t n, std::chrono::milliseconds limit);
    // Ends TCP without a TLS close.
    void closeTcp();

private:
    bool flushOutput();
    ssl_ctx_st* ctx_ = nullptr;
    ssl_st* ssl_ = nullptr;
    bio_st* in_ = nullptr;   // network -> TLS
    bio_st* out_ = nullptr;  // TLS -> network
    int listenFd_ = -1;
    int fd_ = -1;
    int port_ = 0;
    std::string plainIn_;
};

}  // namespace uptest
