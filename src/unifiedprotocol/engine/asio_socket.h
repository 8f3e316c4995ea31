#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

struct x509_store_ctx_st;

namespace unifiedprotocol {
class ClientTlsContext;
}

// Hears of connection changes of an AsioSocket. Reports are made on the
// thread that runs the socket operation and never while the socket holds
// its own lock, so a delegate may call back into the socket.
class AsioSocketDelegate {
public:
    virtual ~AsioSocketDelegate() = default;
    virtual void onConnected() = 0;
    virtual void onDisconnected(const std::string& reason) = 0;
    // One certificate of the peer's chain as the TLS handshake judged it.
    // Made during the handshake while the socket holds its lock: it is for
    // logging and must not call back into the socket.
    virtual void onCertificateChecked(bool preverified, const std::string& subject) {}
};

// A blocking TCP client socket, plain or TLS, whose every operation is
// bounded by a deadline. It runs an event loop of its own on the calling
// thread; read, write, bytes-available and disconnect are serialised by the
// socket lock, so any thread may call them.
class AsioSocket {
public:
    using Duration = std::chrono::milliseconds;

    static constexpr Duration kHandshakeTimeout{5000};

    explicit AsioSocket(AsioSocketDelegate* delegate);
    AsioSocket(AsioSocketDelegate* delegate, const unifiedprotocol::ClientTlsContext& context);
    virtual ~AsioSocket();

    AsioSocket(const AsioSocket&) = delete;
    AsioSocket& operator=(const AsioSocket&) = delete;

    // Numeric IPv4 or IPv6 addresses only: a name is refused with
    // boost::system::system_error, never resolved.
    bool connect(const std::string& host, int port, Duration timeout);
    bool handshake();
    // Exactly length bytes, or -1.
    int read(void* buffer, int length, Duration timeout);
    // All length bytes, or -1.
    int write(const void* data, int length, Duration timeout);
    // Plain bytes that a read can take now without waiting on the network.
    // On TLS these are only bytes already decrypted; a partial record never
    // counts.
    int bytesAvailable();
    // True once bytesAvailable found the peer gone (end of stream or a
    // failure of the connection) while the socket is still connected; the
    // owner then reports it through disconnect(pendingFailure()).
    bool hasPendingFailure() const;
    std::string pendingFailure() const;
    void disconnect(const std::string& reason);
    void cancelAndClose();
    std::string remoteAddress();
    void setCipherList(const std::string& ciphers);

    bool isConnected() const { return connected_; }
    // The underlying descriptor (-1 when closed), for a host that waits for
    // readiness with poll(); it is never read or written through it.
    int nativeHandle();
    bool isSecure() const;
    // What the handshake agreed ("" before it or on a plain socket).
    std::string negotiatedCipher() const;
    std::string negotiatedProtocol() const;
    // Tests shorten the handshake deadline; every other deadline is an argument.
    void setHandshakeTimeout(Duration timeout);

    // Keeps the chain's own verdict (the receivers' authority decides) and
    // tells the delegate of the certificate it judged.
    bool verifyCertificate(bool preverified, x509_store_ctx_st* context);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<AsioSocketDelegate*> delegate_;
    std::atomic<bool> connected_{false};

    void report(const std::string& reason);
    void reportTimeout();
};
