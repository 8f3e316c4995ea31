/*
 * Accepts TLS connections with OpenSSL and carries plain bytes over them. The handshake runs on a
 * blocking socket, which then becomes non-blocking and is handed out with its SSL object; a
 * TlsChannel given both frees them in its destructor. From then on poll() buffers decrypted input
 * and tells the listener, which fetches it with read(). Both close() and a failed read end in
 * lost().
 */
#include "peer_tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace peers {

TlsListener::TlsListener(int port, const std::string& certPath, const std::string& keyPath, uint32_t host)
{
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_file(ctx_, certPath.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, keyPath.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot load certificate or key");
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(host);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0)
        throw std::runtime_error("cannot listen on the loopback address");
    // With port 0 the system picks a free port; asking the socket gives the real number for
    // port().
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
}

TlsListener::~TlsListener()
{
    if (fd_ >= 0)
        ::close(fd_);
    SSL_CTX_free(ctx_);
}

ssl_st* TlsListener::accept(int& socketFd)
{
    socketFd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socketFd < 0)
        return nullptr;
    // The handshake runs blocking, bounded by socket time-outs.
    timeval limit{5, 0};
    ::setsockopt(socketFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socketFd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, socketFd);
    if (SSL_accept(ssl) != 1) {
        // SSL_free leaves a descriptor given by SSL_set_fd open, so the socket is closed
        // separately.
        SSL_free(ssl);
        ::close(socketFd);
        socketFd = -1;
        return nullptr;
    }
    ::fcntl(socketFd, F_SETFL, ::fcntl(socketFd, F_GETFL) | O_NONBLOCK);
    return ssl;
}

TlsChannel::~TlsChannel()
{
    if (ssl_)
        SSL_free(ssl_);
    if (fd_ >= 0)
        ::close(fd_);
}

void TlsChannel::connect()
{
    if (listener_ && fd_ >= 0)
        listener_->connectedEvent();
}

void TlsChannel::close()
{
    lost("closed");
}

void TlsChannel::lost(const std::string& reason)
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    // Cleared before the event, so a listener that calls close() from it finds nothing left to do
    // and the loss is reported once. The SSL object stays until the destructor.
    fd_ = -1;
    if (listener_)
        listener_->disconnectedEvent(reason);
}

int TlsChannel::write(const void* data, int length)
{
    if (fd_ < 0 || length < 0)
        return -1;
    const auto* bytes = static_cast<const char*>(data);
    int done = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done < length) {
        // After a want-read or want-write OpenSSL expects the same data again; done has not moved,
        // so the retry repeats the call unchanged.
        const int n = SSL_write(ssl_, bytes + done, length - done);
        if (n > 0) {
            done += n;
            continue;
        }
        const int error = SSL_get_error(ssl_, n);
        if ((error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) ||
            std::chrono::steady_clock::now() > giveUp)
            return -1;
        pollfd entry{fd_, static_cast<short>(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
        ::poll(&entry, 1, 50);
    }
    sent_.append(bytes, static_cast<size_t>(length));
    return length;
}

int TlsChannel::read(void* buffer, int length)
{
    // All or nothing: asking for 10 bytes with 6 buffered gives -1 and leaves the 6 in place.
    if (length < 0 || static_cast<size_t>(length) > plain_.size())
        return -1;
    std::memcpy(buffer, plain_.data(), static_cast<size_t>(length));
    plain_.erase(0, static_cast<size_t>(length));
    return length;
}

void TlsChannel::poll()
{
    if (fd_ < 0)
        return;
    char chunk[16384];
    // Reads until OpenSSL wants more from the socket: decrypted bytes it still holds would not
    // make the descriptor readable.
    for (;;) {
        const int n = SSL_read(ssl_, chunk, sizeof chunk);
        if (n > 0) {
            plain_.append(chunk, static_cast<size_t>(n));
            received_.append(chunk, static_cast<size_t>(n));
            continue;
        }
        const int error = SSL_get_error(ssl_, n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            break;
        // Errors left in the thread's queue would mislead the next SSL_get_error, even for another
        // connection. Bytes that arrived before the end are delivered before the loss is reported.
        ERR_clear_error();
        if (!plain_.empty() && listener_)
            listener_->readyReadEvent();
        lost("peer closed");
        return;
    }
    if (!plain_.empty() && listener_)
        listener_->readyReadEvent();
}

} // namespace peers
