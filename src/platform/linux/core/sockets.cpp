#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/time_services.h"

namespace lumacast::platform {
namespace {

thread_local SystemError tLastError = SystemError::None;

int failWithErrno() {
  tLastError = errorFromErrno(errno);
  return -1;
}

SocketHandle openSocket(int family, int type) {
  SocketHandle s = ::socket(family, type | SOCK_CLOEXEC, 0);
  if (s < 0) {
    failWithErrno();
    return kInvalidSocket;
  }
  return s;
}

bool setIntOption(SocketHandle socket, int level, int name, int value) {
  if (::setsockopt(socket, level, name, &value, sizeof value) != 0) return failWithErrno() == 0;
  return true;
}

bool setTimeOption(SocketHandle socket, int name, int timeoutMs) {
  if (timeoutMs < 0) timeoutMs = 0;
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  if (::setsockopt(socket, SOL_SOCKET, name, &tv, sizeof tv) != 0) return failWithErrno() == 0;
  return true;
}

// Milliseconds left of a deadline, for poll(); -1 means no deadline.
int remainingMs(bool bounded, std::uint64_t deadline) {
  if (!bounded) return -1;
  const std::uint64_t now = tickCount64Ms();
  return now >= deadline ? 0 : static_cast<int>(deadline - now);
}

}  // namespace

SystemError lastSocketError() { return tLastError; }
void setLastSocketError(SystemError error) { tLastError = error; }

SocketHandle openTcpSocket(int family) { return openSocket(family, SOCK_STREAM); }
SocketHandle openUdpSocket(int family) { return openSocket(family, SOCK_DGRAM); }

int closeSocket(SocketHandle socket) {
  if (socket < 0) {
    tLastError = SystemError::BadDescriptor;
    return -1;
  }
  // Never retry close on EINTR: the descriptor is gone either way on Linux.
  if (::close(socket) != 0 && errno != EINTR) return failWithErrno();
  return 0;
}

int shutdownSocket(SocketHandle socket, int how) {
  if (::shutdown(socket, how) != 0) return failWithErrno();
  return 0;
}

int socketRecv(SocketHandle socket, void* buffer, std::size_t length, int flags) {
  for (;;) {
    const ssize_t n = ::recv(socket, buffer, length, flags);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return failWithErrno();
  }
}

int socketSend(SocketHandle socket, const void* data, std::size_t length, int flags) {
  for (;;) {
    const ssize_t n = ::send(socket, data, length, flags | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return failWithErrno();
  }
}

int socketSendPieces(SocketHandle socket, const SendPiece* pieces, std::size_t count, int flags) {
  iovec vector[16];
  if (count > 16 || (count > 0 && !pieces)) {
    setLastSocketError(SystemError::InvalidArgument);
    return -1;
  }
  for (std::size_t i = 0; i < count; ++i) {
    vector[i].iov_base = const_cast<void*>(pieces[i].data);
    vector[i].iov_len = pieces[i].length;
  }
  msghdr message{};
  message.msg_iov = vector;
  message.msg_iovlen = count;
  for (;;) {
    const ssize_t n = ::sendmsg(socket, &message, flags | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return failWithErrno();
  }
}

int socketSendTo(SocketHandle socket, const void* data, std::size_t length, int flags,
                 const sockaddr* to, socklen_t toLength) {
  for (;;) {
    const ssize_t n = ::sendto(socket, data, length, flags | MSG_NOSIGNAL, to, toLength);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return failWithErrno();
  }
}

int socketRecvFrom(SocketHandle socket, void* buffer, std::size_t length, int flags,
                   sockaddr* from, socklen_t* fromLength) {
  for (;;) {
    const ssize_t n = ::recvfrom(socket, buffer, length, flags, from, fromLength);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return failWithErrno();
  }
}

int waitSocket(SocketHandle socket, unsigned events, int timeoutMs, unsigned* readyEvents) {
  if (readyEvents) *readyEvents = 0;
  if (socket < 0) {
    tLastError = SystemError::BadDescriptor;
    return -1;
  }
  pollfd p{};
  p.fd = socket;
  if (events & kWaitReadable) p.events |= POLLIN;
  if (events & kWaitWritable) p.events |= POLLOUT;
  const bool bounded = timeoutMs >= 0;
  const std::uint64_t deadline = tickCount64Ms() + static_cast<std::uint64_t>(bounded ? timeoutMs : 0);
  for (;;) {
    const int n = ::poll(&p, 1, remainingMs(bounded, deadline));
    if (n > 0) {
      if (p.revents & POLLNVAL) {
        tLastError = SystemError::BadDescriptor;
        return -1;
      }
      unsigned ready = 0;
      // Hang-up and errors make both directions "ready": the next call on the
      // socket reports what happened.
      const bool broken = (p.revents & (POLLERR | POLLHUP)) != 0;
      if ((p.revents & POLLIN) || broken) ready |= kWaitReadable;
      if ((p.revents & POLLOUT) || broken) ready |= kWaitWritable;
      if (readyEvents) *readyEvents = ready & events;
      return 1;
    }
    if (n == 0) {
      tLastError = SystemError::TimedOut;
      return 0;
    }
    if (errno != EINTR) return failWithErrno();
  }
}

int waitSockets(const SocketHandle* sockets, const unsigned* events, std::size_t count, int timeoutMs,
                unsigned* readyEvents) {
  std::vector<pollfd> polled(count);
  for (std::size_t i = 0; i < count; ++i) {
    readyEvents[i] = 0;
    polled[i].fd = sockets[i];
    if (events[i] & kWaitReadable) polled[i].events |= POLLIN;
    if (events[i] & kWaitWritable) polled[i].events |= POLLOUT;
  }
  const bool bounded = timeoutMs >= 0;
  const std::uint64_t deadline = tickCount64Ms() + static_cast<std::uint64_t>(bounded ? timeoutMs : 0);
  for (;;) {
    const int n = ::poll(polled.data(), polled.size(), remainingMs(bounded, deadline));
    if (n > 0) {
      int readyCount = 0;
      for (std::size_t i = 0; i < count; ++i) {
        const short r = polled[i].revents;
        if (!r) continue;
        // As in waitSocket: a broken socket is ready, so the next call on it
        // reports what happened.
        const bool broken = (r & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        unsigned ready = 0;
        if ((r & POLLIN) || broken) ready |= kWaitReadable;
        if ((r & POLLOUT) || broken) ready |= kWaitWritable;
        readyEvents[i] = ready & events[i];
        if (readyEvents[i]) ++readyCount;
      }
      return readyCount;
    }
    if (n == 0) {
      tLastError = SystemError::TimedOut;
      return 0;
    }
    if (errno != EINTR) return failWithErrno();
  }
}

int bytesAvailable(SocketHandle socket) {
  int n = 0;
  if (::ioctl(socket, FIONREAD, &n) != 0) return failWithErrno();
  return n;
}

bool setNonBlocking(SocketHandle socket, bool nonBlocking) {
  const int flags = ::fcntl(socket, F_GETFL, 0);
  if (flags < 0) return failWithErrno() == 0;
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && ::fcntl(socket, F_SETFL, wanted) != 0) return failWithErrno() == 0;
  return true;
}

bool setReuseAddress(SocketHandle socket, bool on) {
  return setIntOption(socket, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}
bool setNoDelay(SocketHandle socket, bool on) {
  return setIntOption(socket, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}
bool setBroadcast(SocketHandle socket, bool on) {
  return setIntOption(socket, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0);
}
bool setReceiveTimeout(SocketHandle socket, int timeoutMs) {
  return setTimeOption(socket, SO_RCVTIMEO, timeoutMs);
}
bool setSendTimeout(SocketHandle socket, int timeoutMs) {
  return setTimeOption(socket, SO_SNDTIMEO, timeoutMs);
}
bool setBufferSizes(SocketHandle socket, int receiveBytes, int sendBytes) {
  bool ok = true;
  if (receiveBytes > 0) ok = setIntOption(socket, SOL_SOCKET, SO_RCVBUF, receiveBytes) && ok;
  if (sendBytes > 0) ok = setIntOption(socket, SOL_SOCKET, SO_SNDBUF, sendBytes) && ok;
  return ok;
}

bool setOobInline(SocketHandle socket, bool on) {
  return setIntOption(socket, SOL_SOCKET, SO_OOBINLINE, on ? 1 : 0);
}

bool makeAddress(const std::string& numericHost, std::uint16_t port, sockaddr_storage* address,
                 socklen_t* length) {
  std::memset(address, 0, sizeof *address);
  auto* v4 = reinterpret_cast<sockaddr_in*>(address);
  if (::inet_pton(AF_INET, numericHost.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    *length = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(address);
  if (::inet_pton(AF_INET6, numericHost.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    *length = sizeof(sockaddr_in6);
    return true;
  }
  tLastError = SystemError::InvalidArgument;
  return false;
}

std::string addressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                sizeof text);
  }
  return text;
}

std::uint16_t addressPort(const sockaddr* address) {
  if (address->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
  if (address->sa_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
  return 0;
}

static bool endpoint(SocketHandle socket, bool local, std::string* host, std::uint16_t* port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int r = local ? ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length)
                      : ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length);
  if (r != 0) return failWithErrno() == 0;
  if (host) *host = addressText(reinterpret_cast<sockaddr*>(&address));
  if (port) *port = addressPort(reinterpret_cast<sockaddr*>(&address));
  return true;
}

bool localAddress(SocketHandle socket, std::string* host, std::uint16_t* port) {
  return endpoint(socket, true, host, port);
}
bool peerAddress(SocketHandle socket, std::string* host, std::uint16_t* port) {
  return endpoint(socket, false, host, port);
}

bool connectSocket(SocketHandle socket, const sockaddr* address, socklen_t length, int timeoutMs) {
  const int flags = ::fcntl(socket, F_GETFL, 0);
  if (flags < 0) return failWithErrno() == 0;
  if (!(flags & O_NONBLOCK) && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0)
    return failWithErrno() == 0;
  auto restore = [&] { ::fcntl(socket, F_SETFL, flags); };

  int r = ::connect(socket, address, length);
  if (r != 0 && errno != EINPROGRESS && errno != EINTR) {
    failWithErrno();
    restore();
    return false;
  }
  if (r != 0) {
    const int w = waitSocket(socket, kWaitWritable, timeoutMs < 0 ? -1 : timeoutMs);
    if (w <= 0) {  // TimedOut or error already recorded
      restore();
      return false;
    }
    // Writable only says the attempt ended; SO_ERROR says how.
    int soError = 0;
    socklen_t soLength = sizeof soError;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &soError, &soLength) != 0) {
      failWithErrno();
      restore();
      return false;
    }
    if (soError != 0) {
      tLastError = errorFromErrno(soError);
      restore();
      return false;
    }
  }
  restore();
  tLastError = SystemError::None;
  return true;
}

bool startConnect(SocketHandle socket, const sockaddr* address, socklen_t length) {
  if (::connect(socket, address, length) == 0) {
    tLastError = SystemError::None;
    return true;
  }
  // EINTR: the connect goes on in the background, like EINPROGRESS.
  if (errno == EINPROGRESS || errno == EINTR || errno == EALREADY) {
    tLastError = SystemError::InProgress;
    return true;
  }
  return failWithErrno() == 0;
}

SystemError pendingSocketError(SocketHandle socket) {
  int soError = 0;
  socklen_t soLength = sizeof soError;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &soError, &soLength) != 0) {
    failWithErrno();
    return tLastError;
  }
  return errorFromErrno(soError);
}

SocketHandle connectTcp(const std::string& numericHost, std::uint16_t port, int timeoutMs) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (!makeAddress(numericHost, port, &address, &length)) return kInvalidSocket;
  SocketHandle s = openTcpSocket(address.ss_family);
  if (s == kInvalidSocket) return kInvalidSocket;
  if (!connectSocket(s, reinterpret_cast<sockaddr*>(&address), length, timeoutMs)) {
    const SystemError error = tLastError;
    ::close(s);
    tLastError = error;
    return kInvalidSocket;
  }
  return s;
}

bool bindSocket(SocketHandle socket, const std::string& numericHost, std::uint16_t port) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (!makeAddress(numericHost, port, &address, &length)) return false;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0) return failWithErrno() == 0;
  return true;
}

SocketHandle listenTcp(const std::string& numericHost, std::uint16_t port, int backlog,
                       std::uint16_t* boundPort) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (!makeAddress(numericHost, port, &address, &length)) return kInvalidSocket;
  SocketHandle s = openTcpSocket(address.ss_family);
  if (s == kInvalidSocket) return kInvalidSocket;
  setReuseAddress(s, true);
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(s, backlog) != 0) {
    failWithErrno();
    const SystemError error = tLastError;
    ::close(s);
    tLastError = error;
    return kInvalidSocket;
  }
  if (boundPort) localAddress(s, nullptr, boundPort);
  return s;
}

SocketHandle acceptSocket(SocketHandle listener, int timeoutMs, std::string* peerHost,
                          std::uint16_t* peerPort) {
  const int w = waitSocket(listener, kWaitReadable, timeoutMs);
  if (w <= 0) return kInvalidSocket;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  for (;;) {
    const SocketHandle s =
        ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
    if (s >= 0) {
      if (peerHost) *peerHost = addressText(reinterpret_cast<sockaddr*>(&address));
      if (peerPort) *peerPort = addressPort(reinterpret_cast<sockaddr*>(&address));
      return s;
    }
    if (errno != EINTR) {
      failWithErrno();
      return kInvalidSocket;
    }
  }
}

}  // namespace lumacast::platform
