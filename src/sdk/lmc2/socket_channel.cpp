/*
 * Wraps one TCP socket with opening, timed sending and receiving, and reconnecting. OpenSocket
 * tries several ports side by side, keeps the first that connects and hands it to wrapper_, which
 * the other methods then work on. It also stores the host, ports and time limit that ReConnect
 * uses to repeat the attempt. Send and receive results share one number, where a negative value is
 * an error code. openLock_ allows one opening attempt at a time, and abort_ can end the wait for a
 * connection early.
 */
#include "sdk/lmc2/socket_channel.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sockets.h"
#include "platform/system_error.h"
#include "platform/time_services.h"

namespace plat = lumacast::platform;

namespace {

// All are negative, so they cannot be mistaken for a byte count or for the 1 and 2 that Wait
// returns.
constexpr int kInvalidSocketCode = -6527004;
constexpr int kNoConnection = -6528001;
constexpr int kStillOpen = -6528005;
constexpr int kNoPorts = -6528004;

// A connection attempt in progress. The socket is -1 once it has been closed or chosen, which
// marks it as no longer owned by the list.
struct Candidate {
  int socket;
  std::uint16_t port;
};

void CloseAll(std::vector<Candidate>& candidates) {
  for (auto& c : candidates)
    if (c.socket >= 0) plat::closeSocket(c.socket);
  candidates.clear();
}

}  // namespace

SocketChannel::SocketChannel() { channelType_ = 1; }

// The channel takes the socket over and closes it in the destructor. No options are set here;
// InitSocket does that.
SocketChannel::SocketChannel(Handle socket) : wrapper_(socket) { channelType_ = 1; }

SocketChannel::~SocketChannel() { wrapper_.Close(); }

// Must run right after the failing call, before another system call replaces the error. A number
// such as 10060 becomes -10060, and an error without a positive number becomes -1, so a failure
// never looks like success.
int SocketChannel::LastSocketCode() {
  const int number = plat::windowsNumberFromError(plat::lastSocketError());
  return number > 0 ? -number : -1;
}

// Besides answering, it records the error, so callers only have to return the code.
bool SocketChannel::CheckSocket() {
  if (wrapper_.IsValid()) return true;
  SetError(kInvalidSocketCode, std::string("Invalid m_Socket"));
  return false;
}

int SocketChannel::Close() { return wrapper_.Close(); }

int SocketChannel::Send(const void* data, int length, int flags) {
  if (!CheckSocket()) return kInvalidSocketCode;
  const int n = wrapper_.Send(data, length, flags);
  return n == -1 ? LastSocketCode() : n;
}

int SocketChannel::RecvAll(void* buffer, int length, int flags,
                           const std::atomic<bool>* keepWaiting, int timeoutMs) {
  if (!CheckSocket()) return kInvalidSocketCode;
  // A negative timeout is taken as 0, because a plain cast would turn -1 into more than four
  // billion milliseconds.
  const int n = wrapper_.RecvAll(buffer, length, flags, keepWaiting,
                                 timeoutMs < 0 ? 0u : static_cast<unsigned>(timeoutMs));
  // A time-out before the first byte is a failure with the time-out's code,
  // as a blocking receive with SO_RCVTIMEO reports it.
  return n == -1 ? LastSocketCode() : n;
}

int SocketChannel::Recv(void* buffer, int length, int flags, int timeoutMs) {
  // Passes no keepWaiting flag, so a caller cannot end this wait early through one.
  return RecvAll(buffer, length, flags, nullptr, timeoutMs);
}

int SocketChannel::RecvDefault(void* buffer, int length, int flags) {
  return Recv(buffer, length, flags, kDefaultRecvTimeoutMs);
}

bool SocketChannel::GetLocalAddress(sockaddr* out) {
  sockaddr_storage scratch{};
  socklen_t length = sizeof scratch;
  const Handle s = wrapper_.GetSocket();
  // With a null out the address goes to scratch, and the call serves only as a test that the
  // connection is alive.
  sockaddr* target = out ? out : reinterpret_cast<sockaddr*>(&scratch);
  // The caller's buffer must hold at least a sockaddr_in; this length limits what getsockname
  // writes into it.
  if (out) length = sizeof(sockaddr_in);
  // getsockname alone still answers after the peer left; a connection that
  // ended shows in getpeername.
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  if (s < 0 || ::getsockname(s, target, &length) != 0 ||
      ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
    SetError(-6528002);
    return false;
  }
  return true;
}

void SocketChannel::InitSocket() {
  const Handle s = wrapper_.GetSocket();
  if (s >= 0) InitSocket(s);
}

// Failures are only logged, since the connection can work without these options. SO_OOBINLINE
// keeps urgent data in the normal stream, and TCP_NODELAY sends small writes without delay.
void SocketChannel::InitSocket(Handle socket) {
  const int one = 1;
  if (::setsockopt(socket, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one) != 0)
    KT_LOG(GetLog(), Logger::LEVEL_WARN, "InitSocket setsockopt(SO_OOBINLINE) failed %d", errno);
  if (::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
    KT_LOG(GetLog(), Logger::LEVEL_WARN, "InitSocket setsockopt(TCP_NODELAY) failed %d", errno);
  const int ms = timeoutSeconds_.load() * 1000;
  if (!plat::setSendTimeout(socket, ms))
    KT_LOG(GetLog(), Logger::LEVEL_WARN, "InitSocket setsockopt(SO_SNDTIMEO) failed %d", errno);
  if (!plat::setReceiveTimeout(socket, ms))
    KT_LOG(GetLog(), Logger::LEVEL_WARN, "InitSocket setsockopt(SO_RCVTIMEO) failed %d", errno);
}

int SocketChannel::Wait(unsigned events) {
  const Handle s = wrapper_.GetSocket();
  if (s < 0) return kInvalidSocketCode;
  unsigned ready = 0;
  // Gives 2 when the socket is ready, 1 when the slice passed without an event and a negative code
  // on failure. The short slice hands control back to the caller, who can decide whether to wait
  // again.
  const int r = plat::waitSocket(s, events, kPollSliceMs, &ready);
  if (r > 0) return 2;
  if (r == 0) return 1;
  return LastSocketCode();
}

int SocketChannel::WaitReadable() { return Wait(plat::kWaitReadable); }

int SocketChannel::WaitWritable() { return Wait(plat::kWaitWritable); }

void SocketChannel::SetTimeout(int seconds) {
  if (!CheckSocket()) return;
  // Kept for later as well: InitSocket applies it to new sockets, so the setting survives
  // ReConnect. Without a valid socket nothing is stored.
  timeoutSeconds_.store(seconds);
  const Handle s = wrapper_.GetSocket();
  plat::setSendTimeout(s, seconds * 1000);
  plat::setReceiveTimeout(s, seconds * 1000);
}

int SocketChannel::OpenSocket(const char* host, const std::vector<std::uint16_t>& ports,
                              int timeoutSeconds) {
  // Held for the whole attempt, waiting included, so a second caller blocks until this one ends.
  std::lock_guard<std::mutex> guard(openLock_);
  if (wrapper_.IsValid())
    return SetError(kStillOpen);
  if (ports.empty()) return SetError(kNoPorts);
  // A copy is needed because ReConnect passes the text of host_, which is assigned further down.
  const std::string hostText = host ? host : "";
  sockaddr_storage probe{};
  socklen_t probeLength = 0;
  // The first port is used only to check the host and learn its address family, which the sockets
  // below need.
  if (!plat::makeAddress(hostText, ports.front(), &probe, &probeLength))
    return SetError(kNoConnection);
  const int family = probe.ss_family;

  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const int s = plat::openTcpSocket(family);
    if (s < 0) {
      // Read before CloseAll, whose own calls could replace the error.
      const int code = LastSocketCode();
      CloseAll(candidates);
      return SetError(code);
    }
    candidates.push_back({s, ports[i]});
    InitSocket(s);
    // Lets connect return at once, so the attempts can run side by side; their outcome is read in
    // the loop below.
    if (!plat::setNonBlocking(s, true))
      KT_LOG(GetLog(), Logger::LEVEL_WARN, "OpenSocket cannot make the socket non-blocking, error %d", errno);
    sockaddr_storage address{};
    socklen_t length = 0;
    plat::makeAddress(hostText, ports[i], &address, &length);
    (void)::connect(s, reinterpret_cast<sockaddr*>(&address), length);
    // Gives earlier ports a head start over later ones; there is no pause after the last.
    if (i + 1 < ports.size()) plat::sleepMs(kPollSliceMs);
  }

  const std::uint32_t start = plat::tickCountMs();
  // 5 seconds give 5000. Zero or less gives a limit of 0, so the loop below is not entered.
  const std::uint32_t limit = timeoutSeconds > 0 ? static_cast<std::uint32_t>(timeoutSeconds) * 1000u : 0u;
  abort_.store(false);
  int chosen = -1;
  std::uint16_t chosenPort = 0;
  std::vector<pollfd> fds;
  while (chosen < 0 && !abort_.load() && plat::tickCountMs() - start < limit) {
    // Rebuilt in each round, because refused sockets drop out.
    fds.clear();
    for (const auto& c : candidates)
      if (c.socket >= 0) fds.push_back({c.socket, POLLOUT, 0});
    // Every port refused: nothing is left to wait for.
    if (fds.empty()) break;
    const int r = ::poll(fds.data(), fds.size(), kPollSliceMs);
    // Neither a slice without events nor an interrupted poll ends the attempt; the loop condition
    // decides.
    if (r <= 0) continue;
    for (auto& c : candidates) {
      if (c.socket < 0) continue;
      short revents = 0;
      // Matched by descriptor, since the positions in the two lists differ once a candidate has
      // been closed.
      for (const auto& f : fds)
        if (f.fd == c.socket) revents = f.revents;
      if (!revents) continue;
      // A refused connect shows as writable too; only SO_ERROR tells.
      int soError = 0;
      socklen_t len = sizeof soError;
      if (::getsockopt(c.socket, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
        plat::closeSocket(c.socket);
        c.socket = -1;
        continue;
      }
      // If several connect in the same round, the one listed first in ports wins. The others stay
      // in the list and are closed by CloseAll.
      if (chosen < 0) {
        chosen = c.socket;
        chosenPort = c.port;
        // Takes the socket out of the list, otherwise CloseAll would close the connection just
        // chosen.
        c.socket = -1;
      }
    }
  }

  if (chosen >= 0) {
    CloseAll(candidates);
    // The send and receive timeouts set in InitSocket take effect only on a blocking socket.
    if (!plat::setNonBlocking(chosen, false))
      KT_LOG(GetLog(), Logger::LEVEL_CRIT, "OpenSocket cannot make the socket blocking again, error %d", errno);
    wrapper_.Attach(chosen);
    KT_LOG(GetLog(), Logger::LEVEL_INFO, "OpenSocket use port# %hu sock:%d this:%p", chosenPort,
           chosen, static_cast<void*>(this));
    // Stored only after success, so a failed attempt leaves the previous target for ReConnect.
    host_ = hostText;
    ports_ = ports;
    connectTimeoutSeconds_ = timeoutSeconds;
    SetError(0);
    return 0;
  }
  CloseAll(candidates);
  std::string portText;
  for (auto p : ports) portText += std::to_string(p) + " ";
  return SetError(kNoConnection, hostText, portText);
}

int SocketChannel::ReConnect() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "ReConnect %s sock:%d this:%p", host_.c_str(),
         wrapper_.GetSocket(), static_cast<void*>(this));
  // The host is empty until OpenSocket has succeeded once, so a channel built around an existing
  // socket cannot reconnect.
  if (host_.empty()) return SetError(kInvalidSocketCode, std::string("m_strHost"));
  if (!CheckSocket()) return kInvalidSocketCode;
  // Has to come first, because OpenSocket refuses with kStillOpen while a socket is held.
  wrapper_.Close();
  return OpenSocket(host_.c_str(), ports_, connectTimeoutSeconds_);
}
