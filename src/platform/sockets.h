#pragma once
// The socket layer the receiver transports use in place of Winsock.
//
// - Waiting is done with poll(), never select(), so descriptors above 1,024
//   work.
// - A connect is non-blocking, bounded by a time-out and confirmed with
//   SO_ERROR: a refused connect never counts as connected.
// - Sends carry MSG_NOSIGNAL, so a closed peer gives an error, not SIGPIPE.
// - Every call records its failure as a meaning (SystemError) for the
//   calling thread, read back with lastSocketError(), like WSAGetLastError.
// - Calls interrupted by a signal (EINTR) are retried inside.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system_error.h"

namespace lumacast::platform {

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

// Last failure of a socket function on the calling thread.
SystemError lastSocketError();
void setLastSocketError(SystemError error);

// New sockets are close-on-exec and blocking. family: AF_INET or AF_INET6.
SocketHandle openTcpSocket(int family = AF_INET);
SocketHandle openUdpSocket(int family = AF_INET);
// Returns 0, or -1 with lastSocketError().
int closeSocket(SocketHandle socket);
// how: SHUT_RD, SHUT_WR or SHUT_RDWR. Wakes threads blocked on the socket.
int shutdownSocket(SocketHandle socket, int how = SHUT_RDWR);

// recv()/send() with the Winsock meaning of the result: > 0 bytes moved,
// 0 peer closed (receive only), -1 error. flags are MSG_* values; send adds
// MSG_NOSIGNAL itself.
int socketRecv(SocketHandle socket, void* buffer, std::size_t length, int flags);
int socketSend(SocketHandle socket, const void* data, std::size_t length, int flags);
// One send of several buffers in order, as if they were one (sendmsg with
// an I/O vector): the bytes moved or -1. Lets a caller send a header,
// a payload it does not own and a trailer without copying them together.
struct SendPiece {
  const void* data;
  std::size_t length;
};
int socketSendPieces(SocketHandle socket, const SendPiece* pieces, std::size_t count, int flags);
int socketSendTo(SocketHandle socket, const void* data, std::size_t length, int flags,
                 const sockaddr* to, socklen_t toLength);
int socketRecvFrom(SocketHandle socket, void* buffer, std::size_t length, int flags,
                   sockaddr* from, socklen_t* fromLength);

enum WaitEvents : unsigned { kWaitReadable = 1u, kWaitWritable = 2u };
// Waits until the socket is ready for one of the events (poll). timeoutMs < 0
// waits without limit. Returns 1 ready (ready events in *readyEvents; a
// closed or failed socket counts as ready so that the next call reports it),
// 0 time-out (lastSocketError TimedOut), -1 error.
int waitSocket(SocketHandle socket, unsigned events, int timeoutMs,
               unsigned* readyEvents = nullptr);

// Waits until one of several sockets is ready (poll) for its own events[i]:
// readyEvents[i] gets the ready events of sockets[i] (as waitSocket). Returns
// the number of ready sockets, 0 on time-out, -1 on error.
int waitSockets(const SocketHandle* sockets, const unsigned* events, std::size_t count, int timeoutMs,
                unsigned* readyEvents);

// Bytes that can be read without blocking (FIONREAD), -1 on error.
int bytesAvailable(SocketHandle socket);

bool setNonBlocking(SocketHandle socket, bool nonBlocking);
bool setReuseAddress(SocketHandle socket, bool on);
bool setNoDelay(SocketHandle socket, bool on);
bool setBroadcast(SocketHandle socket, bool on);
// SO_RCVTIMEO / SO_SNDTIMEO in milliseconds (0 = none).
bool setReceiveTimeout(SocketHandle socket, int timeoutMs);
bool setSendTimeout(SocketHandle socket, int timeoutMs);
bool setBufferSizes(SocketHandle socket, int receiveBytes, int sendBytes);
// SO_OOBINLINE: urgent data stays in the normal stream.
bool setOobInline(SocketHandle socket, bool on);

// Numeric IPv4 or IPv6 text and port to a socket address (no name lookup).
bool makeAddress(const std::string& numericHost, std::uint16_t port, sockaddr_storage* address,
                 socklen_t* length);
// Numeric text and port of a socket address.
std::string addressText(const sockaddr* address);
std::uint16_t addressPort(const sockaddr* address);
// Address and port of the local / remote end of a socket.
bool localAddress(SocketHandle socket, std::string* host, std::uint16_t* port);
bool peerAddress(SocketHandle socket, std::string* host, std::uint16_t* port);

// Connects an existing socket without blocking longer than timeoutMs and
// checks the outcome with SO_ERROR. The socket's blocking mode is restored.
// false with lastSocketError() (ConnectionRefused, TimedOut, ...) on failure.
bool connectSocket(SocketHandle socket, const sockaddr* address, socklen_t length, int timeoutMs);
// Starts a connect on a non-blocking socket and returns at once: true when it
// is connected or on its way (finish with waitSocket writable, then
// pendingSocketError), false with lastSocketError() when it failed at once.
bool startConnect(SocketHandle socket, const sockaddr* address, socklen_t length);
// The outcome of a finished non-blocking connect (SO_ERROR): None when it
// connected; reading it clears it.
SystemError pendingSocketError(SocketHandle socket);
// Opens a TCP socket and connects it as above; kInvalidSocket on failure.
SocketHandle connectTcp(const std::string& numericHost, std::uint16_t port, int timeoutMs);

// Binds a socket to a numeric address and port; false with lastSocketError().
bool bindSocket(SocketHandle socket, const std::string& numericHost, std::uint16_t port);

// A listening TCP socket on a numeric address (port 0 picks a free one,
// reported in *boundPort). SO_REUSEADDR is set.
SocketHandle listenTcp(const std::string& numericHost, std::uint16_t port, int backlog = 16,
                       std::uint16_t* boundPort = nullptr);
// Waits up to timeoutMs (< 0 without limit) for a connection; the accepted
// socket is blocking and close-on-exec. kInvalidSocket on time-out (TimedOut)
// or error.
SocketHandle acceptSocket(SocketHandle listener, int timeoutMs, std::string* peerHost = nullptr,
                          std::uint16_t* peerPort = nullptr);

}  // namespace lumacast::platform
