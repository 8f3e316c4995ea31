/*
 * Runs the server side of TLS through two memory buffers instead of giving OpenSSL the socket.
 * Received bytes go from the socket into in_ and are decrypted by SSL_read; encrypted output
 * collects in out_ until flushOutput sends it or encrypt hands it to the test. accept() must
 * succeed before bytes are encrypted or received, because it creates the TLS object and both
 * buffers.
 */
#include "unifiedprotocol/support/tls_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <stdexcept>

namespace uptest {

namespace {
using Clock = std::chrono::steady_clock;
}

TlsTestServer::TlsTestServer(const std::string& certPath, const std::string& keyPath)
{
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_file(ctx_, certPath.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, keyPath.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("test server: certificate or key not usable");
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so the kernel picks one and getsockname reads it
    // back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd_, 4) != 0)
        throw std::runtime_error("test server: cannot listen");
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
}

TlsTestServer::~TlsTestServer()
{
    closeTcp();
    if (listenFd_ >= 0)
        close(listenFd_);
    SSL_free(ssl_);  // frees both memory buffers
    SSL_CTX_free(ctx_);
}

// Empties out_ into the socket. A send may take just part of the buffer, so off moves on by what
// was taken; when the socket is full, it waits up to 100 ms and tries again.
bool TlsTestServer::flushOutput()
{
    char buf[16384];
    int n;
    while ((n = BIO_read(out_, buf, sizeof buf)) > 0) {
        int off = 0;
        while (off < n) {
            // Without MSG_NOSIGNAL, a peer that has gone would end the test process with SIGPIPE.
            ssize_t w = ::send(fd_, buf + off, n - off, MSG_NOSIGNAL);
            if (w < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    pollfd p{fd_, POLLOUT, 0};
                    ::poll(&p, 1, 100);
                    continue;
                }
                return false;
            }
            off += static_cast<int>(w);
        }
    }
    return true;
}

bool TlsTestServer::accept(std::chrono::milliseconds limit)
{
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0)
        return false;
    fd_ = ::accept(listenFd_, nullptr, nullptr);
    if (fd_ < 0)
        return false;
    // Non-blocking, so that the recv loop in pump() ends with EAGAIN instead of hanging when
    // nothing is left.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    ssl_ = SSL_new(ctx_);
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl_, in_, out_);
    SSL_set_accept_state(ssl_);
    // The limit starts afresh for the handshake, so the call may take about twice the limit.
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        int r = SSL_do_handshake(ssl_);
        // Flushed before the result is looked at: the handshake can finish with the server's last
        // message still in out_, and the client waits for it.
        if (!flushOutput())
            return false;
        if (r == 1)
            return true;
        int err = SSL_get_error(ssl_, r);
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE)
            return false;
        pollfd q{fd_, POLLIN, 0};
        if (::poll(&q, 1, 20) > 0) {
            char buf[16384];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            BIO_write(in_, buf, static_cast<int>(n));
        }
    }
    return false;
}

// SSL_write fills out_ and nothing is sent. 40000 plain bytes give three records, as a record
// holds at most 16384. An empty string just collects output that is already pending.
std::string TlsTestServer::encrypt(const std::string& plain)
{
    std::string wire;
    if (!plain.empty())
        SSL_write(ssl_, plain.data(), static_cast<int>(plain.size()));
    char buf[16384];
    int n;
    while ((n = BIO_read(out_, buf, sizeof buf)) > 0)
        wire.append(buf, static_cast<std::size_t>(n));
    return wire;
}

// Takes any slice of encrypted bytes, so a record can be sent in pieces. It returns quietly when
// the connection is closed or fails.
void TlsTestServer::sendRaw(const std::string& wire)
{
    std::size_t off = 0;
    while (fd_ >= 0 && off < wire.size()) {
        ssize_t w = ::send(fd_, wire.data() + off, wire.size() - off, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return;
        }
        off += static_cast<std::size_t>(w);
    }
}

bool TlsTestServer::pump(std::string& out)
{
    if (fd_ < 0)
        return false;
    bool alive = true;
    char buf[16384];
    for (;;) {
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
            BIO_write(in_, buf, static_cast<int>(n));
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            alive = false;
        break;
    }
    int r;
    // Decrypts even after the peer has closed, so the last bytes reach out although the result is
    // false. An incomplete record stays in in_ until the rest arrives.
    while ((r = SSL_read(ssl_, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(r));
    flushOutput();
    return alive;
}

bool TlsTestServer::receive(std::string& out, std::size_t n, std::chrono::milliseconds limit)
{
    auto end = Clock::now() + limit;
    while (plainIn_.size() < n) {
        // The size is checked again because the final bytes may come together with the close.
        if (!pump(plainIn_) && plainIn_.size() < n)
            return false;
        if (plainIn_.size() >= n)
            break;
        if (Clock::now() >= end)
            return false;
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    // Surplus stays for the next receive(): of 10 bytes with n = 4, 6 remain in plainIn_. On
    // failure nothing is removed.
    out = plainIn_.substr(0, n);
    plainIn_.erase(0, n);
    return true;
}

void TlsTestServer::closeTcp()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

}  // namespace uptest
