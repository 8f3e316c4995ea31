/*
 * Turns asynchronous Boost.Asio operations into blocking calls with deadlines. Connect, handshake,
 * read and write each start one operation, and Impl::run drives the private event loop until it
 * completes or a timer closes the socket. The socket lock is held for that time and released
 * before the outcome is reported, because a delegate may call straight back in. bytesAvailable
 * only records that the peer has gone; the owner turns that into a disconnect.
 */
#include "unifiedprotocol/engine/asio_socket.h"

#include "unifiedprotocol/engine/client_tls_context.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {

// Decrypted bytes are taken from the TLS layer in pieces of at most one record.
constexpr std::size_t kPlainChunk = 16 * 1024;

// Where a TLS connection finds its socket during certificate checks (the
// connection's app data belongs to Asio's own verify callback).
int socketIndex()
{
    // The index is allocated once per process, on first use. A fresh index for each call would
    // make the verify callback look in a different slot from the one the constructor filled.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Two error names for the same condition, no data yet; platforms may give them different numbers.
bool isWouldBlock(const error_code& ec)
{
    return ec == asio::error::would_block || ec == asio::error::try_again;
}

}  // namespace

struct AsioSocket::Impl {
    // Declared before the sockets so that it is destroyed after them; they refer to it until they
    // are gone.
    asio::io_context io;
    // Each constructor sets exactly one of plain and tls, and lowest() relies on that.
    std::unique_ptr<tcp::socket> plain;
    std::unique_ptr<asio::ssl::stream<tcp::socket>> tls;
    std::mutex mutex;  // the socket lock
    // Filled by bytesAvailable and drained by read before it asks the TLS layer for more, which
    // keeps the stream in order.
    std::string decrypted;  // plain bytes taken from the TLS layer, not yet read
    Duration handshakeTimeout = kHandshakeTimeout;

    // Separate from the socket lock because bytesAvailable asks hasPendingFailure while holding
    // that one. Where both are held, the socket lock is taken first.
    mutable std::mutex failureMutex;
    std::string failure;
    bool failed = false;

    tcp::socket& lowest() { return tls ? tls->next_layer() : *plain; }

    void closeLowest(error_code& ec)
    {
        tcp::socket& s = lowest();
        // The connection is shut down at TCP level before the descriptor is closed. An error here
        // is dropped; just the result of close reaches the caller.
        if (tls && s.is_open()) {
            error_code ignored;
            s.shutdown(tcp::socket::shutdown_both, ignored);
        }
        s.close(ec);
    }

    void setFailure(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(failureMutex);
        // The first failure wins, so later symptoms do not hide the cause. connect clears it.
        if (!failed) {
            failed = true;
            failure = text;
        }
    }

    // Runs one asynchronous operation on this thread until it completes or
    // its deadline passes; a passed deadline closes the socket, which ends
    // the operation with operation_aborted. The caller holds the lock.
    template <class Start>
    error_code run(Duration timeout, Start start, bool& timedOut)
    {
        timedOut = false;
        error_code result = asio::error::would_block;
        bool done = false;
        bool timerDone = false;
        asio::steady_timer timer(io);
        timer.expires_after(timeout);
        timer.async_wait([&](const error_code& ec) {
            timerDone = true;
            // A cancelled timer arrives with an error, and an operation may finish just before the
            // timer fires; in neither case may the socket be closed. If a read gets nothing for
            // its 200 ms, both tests pass, the socket closes and the read completes as aborted
            // with timedOut set.
            if (!ec && !done) {
                timedOut = true;
                error_code ignored;
                closeLowest(ignored);
            }
        });
        start([&](const error_code& ec) {
            done = true;
            result = ec;
        });
        // An io_context that ran out of work stays stopped, and run_one would return 0 at once
        // without this.
        io.restart();
        while (!done) {
            // No handler ran and none can come, so the wait ends with an error instead of spinning
            // forever.
            if (io.run_one() == 0) {
                result = asio::error::connection_aborted;
                done = true;
            }
        }
        // Both handlers refer to locals of this function, so the timer's handler has to run before
        // the function returns, even when it is merely told of the cancellation.
        timer.cancel();
        while (!timerDone && io.run_one() != 0) {
        }
        return result;
    }
};

AsioSocket::AsioSocket(AsioSocketDelegate* delegate) : impl_(new Impl), delegate_(delegate)
{
    impl_->plain = std::make_unique<tcp::socket>(impl_->io);
}

AsioSocket::AsioSocket(AsioSocketDelegate* delegate, const unifiedprotocol::ClientTlsContext& context)
    : impl_(new Impl), delegate_(delegate)
{
    // The stream takes its own reference on the context.
    SSL_CTX_up_ref(context.handle());
    // The Asio wrapper adopts the handle and releases one reference when it goes out of scope at
    // the end of this constructor. The extra reference pays for that, and the SSL object made
    // below holds its own.
    asio::ssl::context shared(context.handle());
    impl_->tls = std::make_unique<asio::ssl::stream<tcp::socket>>(impl_->io, shared);
    SSL* ssl = impl_->tls->native_handle();
    SSL_set_ex_data(ssl, socketIndex(), this);
    // OpenSSL takes a plain function pointer, so the lambda captures nothing and finds its socket
    // through the slot set above. Returning 0 rejects the certificate, which is also the answer
    // when no socket is found.
    SSL_set_verify(ssl, SSL_VERIFY_PEER, [](int ok, X509_STORE_CTX* ctx) -> int {
        auto* connection = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* socket = connection ? static_cast<AsioSocket*>(SSL_get_ex_data(connection, socketIndex())) : nullptr;
        if (!socket)
            return 0;
        return socket->verifyCertificate(ok != 0, ctx) ? 1 : 0;
    });
}

AsioSocket::~AsioSocket()
{
    // Cleared first, so an operation still ending in another thread reports to nobody.
    delegate_ = nullptr;
    // An operation running in another thread ends first.
    while (!impl_->mutex.try_lock())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    error_code ignored;
    impl_->closeLowest(ignored);
    // Runs what is still queued, such as a close posted by cancelAndClose, while Impl exists. The
    // mutex is unlocked afterwards because destroying a locked one is undefined.
    impl_->io.restart();
    impl_->io.poll(ignored);
    impl_->mutex.unlock();
}

bool AsioSocket::isSecure() const
{
    return impl_->tls != nullptr;
}

void AsioSocket::report(const std::string& reason)
{
    // Loaded once, so the pointer tested is the pointer used even if the destructor clears it in
    // between.
    if (AsioSocketDelegate* d = delegate_.load())
        d->onDisconnected(reason);
}

void AsioSocket::reportTimeout()
{
    // The deadline closed the socket; a later disconnect has nothing to report.
    connected_ = false;
    report("operation time out");
}

// An unusable address or port throws before the socket is touched, while a network failure is
// reported to the delegate and returns false. The timeout covers the TCP connect alone: with 3000
// ms here and the default 5000 ms for the handshake, a TLS connect can take about 8000 ms.
bool AsioSocket::connect(const std::string& host, int port, Duration timeout)
{
    error_code ec;
    asio::ip::address address = asio::ip::make_address(host, ec);
    if (ec)
        throw boost::system::system_error(ec, "make_address");
    if (port < 0 || port > 65535)
        throw boost::system::system_error(asio::error::invalid_argument, "port");

    bool timedOut = false;
    bool open = false;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        {
            // State of an earlier connection is dropped, or its failure and leftover plain bytes
            // would show up in the new one.
            std::lock_guard<std::mutex> failureLock(impl_->failureMutex);
            impl_->failed = false;
            impl_->failure.clear();
        }
        impl_->decrypted.clear();
        tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
        // Asio opens a closed socket by itself here, so a plain socket can connect again after a
        // disconnect.
        ec = impl_->run(timeout, [&](auto handler) {
            impl_->lowest().async_connect(endpoint, [handler](const error_code& e) mutable { handler(e); });
        }, timedOut);
        // Read under the lock: cancelAndClose may have closed the socket although the connect
        // itself succeeded.
        open = impl_->lowest().is_open();
    }

    bool outcome = false;
    if (ec) {
        if (timedOut)
            reportTimeout();
        else
            report(ec.message());
    } else if (!open) {
        report("Failed to connect");
    } else if (!handshake()) {
        report("handshake fail");
    } else {
        outcome = true;
    }
    // Set after the handshake and before onConnected, so the delegate already sees a connected
    // socket and can use it from the callback.
    connected_ = outcome;
    if (outcome) {
        if (AsioSocketDelegate* d = delegate_.load())
            d->onConnected();
    }
    return outcome;
}

bool AsioSocket::handshake()
{
    // A plain socket has nothing to negotiate and counts as done.
    if (!impl_->tls)
        return true;
    bool timedOut = false;
    error_code ec;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        ec = impl_->run(impl_->handshakeTimeout, [&](auto handler) {
            impl_->tls->async_handshake(asio::ssl::stream_base::client,
                                        [handler](const error_code& e) mutable { handler(e); });
        }, timedOut);
    }
    if (timedOut)
        reportTimeout();
    return !ec;
}

int AsioSocket::read(void* buffer, int length, Duration timeout)
{
    if (length < 0 || (length > 0 && !buffer))
        return -1;
    if (length == 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    bool timedOut = false;
    error_code ec;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Bytes decrypted earlier go first. With 3 of them held and 10 wanted, 3 are copied and
        // the network read asks for the remaining 7 behind them.
        std::size_t taken = std::min(impl_->decrypted.size(), static_cast<std::size_t>(length));
        std::memcpy(out, impl_->decrypted.data(), taken);
        impl_->decrypted.erase(0, taken);
        std::size_t rest = static_cast<std::size_t>(length) - taken;
        if (rest > 0) {
            ec = impl_->run(timeout, [&](auto handler) {
                auto done = [handler](const error_code& e, std::size_t) mutable { handler(e); };
                if (impl_->tls)
                    asio::async_read(*impl_->tls, asio::buffer(out + taken, rest), done);
                else
                    asio::async_read(*impl_->plain, asio::buffer(out + taken, rest), done);
            }, timedOut);
        }
    }
    // async_read completes without error only when the buffer is full, so success means the whole
    // length. The failure paths below run after the lock is released, since disconnect takes it
    // again.
    if (!ec)
        return length;
    // A stream that failed part-way is out of step for good: end it.
    if (timedOut)
        reportTimeout();
    else
        disconnect(ec.message());
    return -1;
}

int AsioSocket::write(const void* data, int length, Duration timeout)
{
    if (length < 0 || (length > 0 && !data))
        return -1;
    if (length == 0)
        return 0;
    bool timedOut = false;
    error_code ec;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        ec = impl_->run(timeout, [&](auto handler) {
            auto done = [handler](const error_code& e, std::size_t) mutable { handler(e); };
            // This refers to the caller's memory without copying it, which works because run does
            // not return before the write has ended.
            auto bytes = asio::buffer(data, static_cast<std::size_t>(length));
            if (impl_->tls)
                asio::async_write(*impl_->tls, bytes, done);
            else
                asio::async_write(*impl_->plain, bytes, done);
        }, timedOut);
    }
    if (!ec)
        return length;
    if (timedOut)
        reportTimeout();
    else
        disconnect(ec.message());
    return -1;
}

int AsioSocket::bytesAvailable()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // After a disconnect or a recorded failure the socket is left alone, and just the plain bytes
    // already held are counted.
    if (!connected_ || hasPendingFailure())
        return static_cast<int>(std::min<std::size_t>(impl_->decrypted.size(), INT32_MAX));
    tcp::socket& s = impl_->lowest();
    error_code ec;
    if (impl_->tls) {
        SSL* ssl = impl_->tls->native_handle();
        // The network is tried only when no plain bytes are waiting, so repeated calls do not pile
        // up data in decrypted.
        if (impl_->decrypted.empty() && SSL_pending(ssl) == 0) {
            // Let the TLS layer decrypt whatever whole records have arrived,
            // without waiting for the rest of a partial one.
            char chunk[kPlainChunk];
            // In this mode a read of a partial record returns would_block at once. The mode is put
            // back afterwards so that it does not outlast this probe.
            s.non_blocking(true, ec);
            std::size_t got = ec ? 0 : impl_->tls->read_some(asio::buffer(chunk), ec);
            error_code ignored;
            s.non_blocking(false, ignored);
            if (!ec)
                impl_->decrypted.append(chunk, got);
            else if (!isWouldBlock(ec))
                impl_->setFailure(ec.message());
        }
        // read_some may leave part of a record inside OpenSSL, so both places are added up.
        std::size_t total = impl_->decrypted.size() + static_cast<std::size_t>(SSL_pending(ssl));
        return static_cast<int>(std::min<std::size_t>(total, INT32_MAX));
    }
    std::size_t n = s.available(ec);
    if (ec) {
        impl_->setFailure(ec.message());
        return 0;
    }
    if (n > 0)
        return static_cast<int>(std::min<std::size_t>(n, INT32_MAX));
    // Nothing to read: tell an idle peer from one that has closed its side.
    pollfd p{s.native_handle(), POLLIN, 0};
    // The zero timeout makes this a mere query. The peek leaves the byte in place: 0 means an
    // orderly end, and a byte that arrived since available() was asked is counted by the next
    // call.
    if (::poll(&p, 1, 0) > 0) {
        char c;
        ssize_t r = ::recv(s.native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (r == 0)
            impl_->setFailure(error_code(asio::error::eof).message());
        else if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            impl_->setFailure(error_code(errno, boost::system::system_category()).message());
    }
    return 0;
}

bool AsioSocket::hasPendingFailure() const
{
    std::lock_guard<std::mutex> lock(impl_->failureMutex);
    // Turns false once disconnected, so an owner that polls this reports a failure one time. The
    // text itself stays until the next connect.
    return impl_->failed && connected_;
}

std::string AsioSocket::pendingFailure() const
{
    std::lock_guard<std::mutex> lock(impl_->failureMutex);
    return impl_->failure;
}

void AsioSocket::disconnect(const std::string& reason)
{
    // The exchange lets one caller through; later or simultaneous ones return without a second
    // report. The winner then waits for the lock, so a running operation ends first.
    if (!connected_.exchange(false))
        return;
    error_code ec;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->closeLowest(ec);
        impl_->decrypted.clear();
        // A close posted by cancelAndClose meanwhile has nothing left to do.
        error_code ignored;
        impl_->io.restart();
        impl_->io.poll(ignored);
    }
    // An error from closing takes the place of the given reason.
    report(ec ? ec.message() : reason);
}

void AsioSocket::cancelAndClose()
{
    // Never waits and reports nothing itself. connected_ stays as it was, so the operation that
    // gets interrupted still passes through disconnect and is reported there.
    if (impl_->mutex.try_lock()) {
        error_code ignored;
        impl_->closeLowest(ignored);
        impl_->mutex.unlock();
        return;
    }
    // An operation runs in another thread: its event loop closes the socket,
    // which ends the operation at once.
    Impl* impl = impl_.get();
    // Captures Impl rather than the socket; the destructor runs leftover handlers before Impl goes
    // away.
    asio::post(impl_->io, [impl] {
        error_code ignored;
        impl->closeLowest(ignored);
    });
}

int AsioSocket::nativeHandle()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    tcp::socket& s = impl_->lowest();
    return s.is_open() ? static_cast<int>(s.native_handle()) : -1;
}

std::string AsioSocket::remoteAddress()
{
    // Not connected gives an empty string, whereas a failed lookup on a connected socket throws.
    if (!connected_)
        return std::string();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    error_code ec;
    tcp::endpoint endpoint = impl_->lowest().remote_endpoint(ec);
    if (ec)
        throw boost::system::system_error(ec, "remote_endpoint");
    return endpoint.address().to_string();
}

void AsioSocket::setCipherList(const std::string& ciphers)
{
    // Has to be called before connect to affect the handshake, and does nothing on a plain socket.
    // TLS 1.3 suites are not governed by this list.
    if (impl_->tls)
        SSL_set_cipher_list(impl_->tls->native_handle(), ciphers.c_str());
}

std::string AsioSocket::negotiatedCipher() const
{
    // OpenSSL has a placeholder name for a connection without a cipher; this test returns an empty
    // string instead.
    if (!impl_->tls || !connected_)
        return std::string();
    const char* name = SSL_get_cipher_name(impl_->tls->native_handle());
    return name ? name : "";
}

std::string AsioSocket::negotiatedProtocol() const
{
    if (!impl_->tls || !connected_)
        return std::string();
    const char* name = SSL_get_version(impl_->tls->native_handle());
    return name ? name : "";
}

void AsioSocket::setHandshakeTimeout(Duration timeout)
{
    impl_->handshakeTimeout = timeout;
}

bool AsioSocket::verifyCertificate(bool preverified, x509_store_ctx_st* context)
{
    // Zero-filled, so a check without a current certificate passes on an empty subject. Longer
    // subjects are cut to fit, terminator included.
    char subject[256] = {0};
    X509* cert = X509_STORE_CTX_get_current_cert(context);
    if (cert)
        X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject);
    if (AsioSocketDelegate* d = delegate_.load())
        d->onCertificateChecked(preverified, subject);
    // Handed back unchanged: returning true here would override a failed chain check.
    return preverified;
}
