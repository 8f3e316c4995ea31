/*
 * Carries bytes over real loopback TCP sockets, without a thread of its own. TcpTestListener
 * listens on a port the system picks, a client channel connects to it, and accept() yields the
 * descriptor for the accepted end. Listener events are raised inside connect(), pump() and
 * close(), on the caller's thread. A descriptor of -1 marks a channel as closed, and I/O calls
 * then fail at once.
 */
#include "unifiedprotocol/support/tcp_test_channel.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

namespace unifiedprotocol::test {

namespace {
sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}
} // namespace

TcpTestChannel* TcpTestChannel::client(uint16_t port) { return new TcpTestChannel(-1, port, true); }

TcpTestChannel* TcpTestChannel::accepted(int fd) { return new TcpTestChannel(fd, 0, false); }

// Closes the socket without telling the listener, unlike close().
TcpTestChannel::~TcpTestChannel()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TcpTestChannel::connect()
{
    // Only a client without a socket dials here. An accepted channel already has its descriptor
    // and goes straight on to the socket option and the connected event.
    if (isClient_ && fd_ < 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(port_);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = -1;
            if (listener_)
                listener_->disconnectedEvent("connect failed");
            return;
        }
    }
    // Turns off Nagle's algorithm, so small frames are not held back to be merged.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (listener_)
        listener_->connectedEvent();
}

void TcpTestChannel::reportClosed(const char* reason)
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    // Cleared before the listener is called, so a close() from inside the callback returns at once
    // and one socket reports a single disconnect.
    fd_ = -1;
    if (listener_)
        listener_->disconnectedEvent(reason);
}

void TcpTestChannel::close() { reportClosed("closed"); }

// Sends everything or returns -1, looping because send() may accept only part of the data. After a
// failure some bytes may already be on their way.
int TcpTestChannel::write(const void* data, int length)
{
    if (fd_ < 0 || length < 0)
        return -1;
    const auto* bytes = static_cast<const uint8_t*>(data);
    int done = 0;
    while (done < length) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE, which would end the test process.
        const ssize_t n = ::send(fd_, bytes + done, static_cast<size_t>(length - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<int>(n);
    }
    return done;
}

int TcpTestChannel::bytesAvailable()
{
    int available = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &available) != 0)
        return -1;
    return available;
}

// Blocks until length bytes have arrived, so asking for more than bytesAvailable() reports can
// stall the caller. A peer that closes midway gives -1, not a short count.
int TcpTestChannel::read(void* buffer, int length)
{
    if (fd_ < 0 || length < 0)
        return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    int done = 0;
    while (done < length) {
        const ssize_t n = ::recv(fd_, out + done, static_cast<size_t>(length - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<int>(n);
    }
    return done;
}

// Raises at most one event per call. True means something happened, a disconnect included; false
// means the wait ran out, polling failed, or there is no socket or listener.
bool TcpTestChannel::pump(int timeoutMs)
{
    if (fd_ < 0 || !listener_)
        return false;
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) <= 0)
        return false;
    // poll() reports both data and end of stream as readable, and the byte count tells them apart.
    const int available = bytesAvailable();
    if (available == 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR))) {
        // Readable with nothing to read: the peer has closed.
        reportClosed("peer closed");
        return true;
    }
    if (available < 0) {
        reportClosed("socket error");
        return true;
    }
    listener_->readyReadEvent();
    return true;
}

TcpTestListener::TcpTestListener(uint32_t host)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Port 0 lets the system choose a free port, which getsockname() reads back below, so parallel
    // tests do not collide.
    sockaddr_in address = loopback(0);
    address.sin_addr.s_addr = htonl(host);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 4) != 0)
        throw std::runtime_error("cannot listen on the loopback address");
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
}

TcpTestListener::~TcpTestListener()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int TcpTestListener::accept(int timeoutMs)
{
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) <= 0)
        return -1;
    // The caller owns the returned descriptor, which TcpTestChannel::accepted() can take over.
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

void pumpTcpUntilIdle(std::initializer_list<TcpTestChannel*> channels, int idleMs)
{
    // Bounded so a broken peer cannot hold a test forever.
    for (int rounds = 0; rounds < 100000; ++rounds) {
        bool any = false;
        for (TcpTestChannel* channel : channels)
            if (channel && channel->pump(0))
                any = true;
        if (any)
            continue;
        // A quiet pass may only mean that bytes are still in transit, so each channel now gets up
        // to idleMs to show something. With two channels and 5 ms, the final quiet round takes
        // about 10 ms.
        bool late = false;
        for (TcpTestChannel* channel : channels)
            if (channel && channel->pump(idleMs))
                late = true;
        if (!late)
            return;
    }
}

} // namespace unifiedprotocol::test
