/*
 * Builds bounded blocking transfers out of non-blocking calls: each loop tries the socket first
 * and waits only when that gave nothing. sendLock_ and receiveLock_ are separate, so one thread
 * can send while another receives. Bytes read ahead or peeked sit in peekBuffer_ under
 * receiveLock_, and RecvAll() and Fill() look there before the socket. Attach(), Close() and
 * Detach() take both locks, the send lock first; keep that order, since the reverse elsewhere
 * could deadlock.
 */
#include "foundation/socket_wrapper.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/time_services.h"

namespace plat = lumacast::platform;

SocketWrapper::SocketWrapper(Handle socket) : socket_(socket) {}

SocketWrapper::~SocketWrapper() = default;

void SocketWrapper::Attach(Handle socket) {
  Close();
  std::lock_guard<std::recursive_mutex> sendGuard(sendLock_);
  std::lock_guard<std::recursive_mutex> receiveGuard(receiveLock_);
  socket_.store(socket);
  // Close() leaves peekBuffer_ as it is, so bytes of the old connection are dropped here.
  // receiveLock_ is still held, so no other thread can receive between the two steps and mix old
  // bytes into the new stream.
  peekBuffer_.clear();
}

int SocketWrapper::Close() {
  // Wake a receive or send that waits on the socket so that taking the
  // locks below does not wait for its time-out.
  const Handle current = socket_.load();
  if (current != kInvalid) plat::shutdownSocket(current, SHUT_RDWR);

  std::lock_guard<std::recursive_mutex> sendGuard(sendLock_);
  std::lock_guard<std::recursive_mutex> receiveGuard(receiveLock_);
  // The handle is closed only now, when no sender or receiver of this wrapper can still be using
  // its number. Of two threads that call Close() together, the second finds kInvalid here and gets
  // -1.
  const Handle old = socket_.exchange(kInvalid);
  if (old == kInvalid) {
    plat::setLastSocketError(plat::SystemError::BadDescriptor);
    return -1;
  }
  return plat::closeSocket(old);
}

SocketWrapper::Handle SocketWrapper::Detach() {
  std::lock_guard<std::recursive_mutex> sendGuard(sendLock_);
  std::lock_guard<std::recursive_mutex> receiveGuard(receiveLock_);
  peekBuffer_.clear();
  return socket_.exchange(kInvalid);
}

SocketWrapper::Handle SocketWrapper::GetSocket() const { return socket_.load(); }

int SocketWrapper::RecvAll(void* buffer, int length, int flags,
                           const std::atomic<bool>* keepWaiting, unsigned timeoutMs) {
  if (length < 0 || (!buffer && length > 0)) {
    plat::setLastSocketError(plat::SystemError::InvalidArgument);
    return -1;
  }
  std::lock_guard<std::recursive_mutex> guard(receiveLock_);
  auto* out = static_cast<char*>(buffer);
  const bool peek = (flags & MSG_PEEK) != 0;
  // The kernel must consume what it hands over: with MSG_PEEK left in, each turn of the loop would
  // read the same bytes again. peekBuffer_ does the peeking instead.
  flags &= ~MSG_PEEK;
  const auto wanted = static_cast<std::size_t>(length);

  if (peekBuffer_.size() >= wanted) {
    if (wanted) std::memcpy(out, peekBuffer_.data(), wanted);
    if (!peek) peekBuffer_.erase(0, wanted);
    return length;
  }
  std::size_t have = peekBuffer_.size();
  if (have) std::memcpy(out, peekBuffer_.data(), have);
  // A peek keeps these bytes and the loop appends what it reads, so the buffer matches what was
  // handed out. With 3 bytes buffered and 10 peeked, 5 more before the time-out give a return of 8
  // and a buffer of 8.
  if (!peek) peekBuffer_.clear();

  const std::uint64_t deadline = plat::tickCount64Ms() + timeoutMs;
  plat::SystemError endReason = plat::SystemError::TimedOut;
  // The bytes are usually there already: receive first, wait only when
  // nothing came.
  bool readable = true;
  for (;;) {
    const Handle socket = socket_.load();
    if (socket == kInvalid) {
      plat::setLastSocketError(plat::SystemError::BadDescriptor);
      return -1;
    }
    if (!readable) {
      const std::uint64_t now = plat::tickCount64Ms();
      const auto left = static_cast<int>(now >= deadline ? 0 : deadline - now);
      // With a keep-waiting flag the wait is cut into short slices so that a
      // cleared flag is seen within one slice.
      const int slice = keepWaiting ? std::min(left, static_cast<int>(kPollSliceMs)) : left;
      const int ready = plat::waitSocket(socket, plat::kWaitReadable, slice);
      if (ready < 0) return -1;
      readable = ready > 0;
    }
    if (readable) {
      readable = false;
      const int n = plat::socketRecv(socket, out + have, wanted - have, flags | MSG_DONTWAIT);
      if (n == 0) return 0;  // peer closed, even after a partial receive
      if (n < 0 && plat::lastSocketError() != plat::SystemError::WouldBlock) return -1;
      if (n > 0) {
        if (peek) peekBuffer_.append(out + have, static_cast<std::size_t>(n));
        have += static_cast<std::size_t>(n);
        if (have == wanted) return length;
      }
    }
    // This test and the deadline test come after a receive attempt, so a cleared flag or a
    // time-out of 0 still collects what has already arrived.
    if (keepWaiting && !keepWaiting->load()) {
      endReason = plat::SystemError::Interrupted;
      break;
    }
    if (plat::tickCount64Ms() >= deadline) break;
  }
  if (have > 0) return static_cast<int>(have);
  plat::setLastSocketError(endReason);
  return -1;
}

int SocketWrapper::Recv(void* buffer, int length, int flags, unsigned timeoutMs) {
  return RecvAll(buffer, length, flags, nullptr, timeoutMs);
}

int SocketWrapper::Send(const void* data, int length, int flags) {
  if (length < 0 || (!data && length > 0)) {
    plat::setLastSocketError(plat::SystemError::InvalidArgument);
    return -1;
  }
  std::lock_guard<std::recursive_mutex> guard(sendLock_);
  const auto* in = static_cast<const char*>(data);
  const auto total = static_cast<std::size_t>(length);
  std::size_t sent = 0;
  // The limit counts from the start of the call and progress does not renew it: a socket that
  // fills up after 20 s is waited for at most 10 s more.
  const std::uint64_t start = plat::tickCount64Ms();
  while (sent < total) {
    const Handle socket = socket_.load();
    if (socket == kInvalid) {
      plat::setLastSocketError(plat::SystemError::BadDescriptor);
      return -1;
    }
    const int n = plat::socketSend(socket, in + sent, total - sent, flags | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && plat::lastSocketError() != plat::SystemError::WouldBlock) return -1;
    const std::uint64_t elapsed = plat::tickCount64Ms() - start;
    if (elapsed >= kSendTimeoutMs) break;
    if (plat::waitSocket(socket, plat::kWaitWritable, static_cast<int>(kSendTimeoutMs - elapsed)) < 0)
      return -1;
  }
  return static_cast<int>(sent);
}

int SocketWrapper::SendPieces(const plat::SendPiece* pieces, std::size_t count, int flags) {
  constexpr std::size_t kMaxPieces = 8;
  std::size_t total = 0;
  bool valid = count <= kMaxPieces && (pieces || count == 0);
  for (std::size_t i = 0; valid && i < count; ++i) {
    // total never exceeds INT32_MAX, so the subtraction cannot wrap and the byte count fits the
    // int returned. The loop stops at the first bad piece.
    valid = (pieces[i].data || pieces[i].length == 0) && pieces[i].length <= INT32_MAX - total;
    if (valid) total += pieces[i].length;
  }
  if (!valid) {
    plat::setLastSocketError(plat::SystemError::InvalidArgument);
    return -1;
  }
  std::lock_guard<std::recursive_mutex> guard(sendLock_);
  // What is left to send: the pieces from `first` on, the first of them
  // from `offset` on.
  plat::SendPiece left[kMaxPieces];
  std::size_t first = 0, offset = 0, sent = 0;
  const std::uint64_t start = plat::tickCount64Ms();
  while (sent < total) {
    const Handle socket = socket_.load();
    if (socket == kInvalid) {
      plat::setLastSocketError(plat::SystemError::BadDescriptor);
      return -1;
    }
    std::size_t n = 0;
    for (std::size_t i = first; i < count; ++i, ++n) {
      left[n] = pieces[i];
      if (i == first) {
        left[n].data = static_cast<const char*>(pieces[i].data) + offset;
        left[n].length -= offset;
      }
    }
    const int r = plat::socketSendPieces(socket, left, n, flags | MSG_DONTWAIT);
    if (r > 0) {
      sent += static_cast<std::size_t>(r);
      std::size_t moved = static_cast<std::size_t>(r);
      // Steps over the pieces that went out whole. For pieces of 10 and 20 bytes and r = 15, the
      // first uses up 10, then 5 < 20 ends the loop with first = 1 and offset = 5. The >= also
      // passes empty pieces.
      while (first < count && moved >= pieces[first].length - offset) {
        moved -= pieces[first].length - offset;
        offset = 0;
        ++first;
      }
      offset += moved;
      continue;
    }
    if (r < 0 && plat::lastSocketError() != plat::SystemError::WouldBlock) return -1;
    const std::uint64_t elapsed = plat::tickCount64Ms() - start;
    if (elapsed >= kSendTimeoutMs) break;
    if (plat::waitSocket(socket, plat::kWaitWritable, static_cast<int>(kSendTimeoutMs - elapsed)) < 0) return -1;
  }
  return static_cast<int>(sent);
}

int SocketWrapper::Fill(std::size_t most, unsigned timeoutMs) {
  std::lock_guard<std::recursive_mutex> guard(receiveLock_);
  // Buffered bytes are reported as they are, without reading more, even when they are fewer than
  // most.
  if (!peekBuffer_.empty()) return static_cast<int>(std::min<std::size_t>(peekBuffer_.size(), INT32_MAX));
  if (most == 0) return 0;
  char chunk[256];
  most = std::min(most, sizeof chunk);
  const std::uint64_t deadline = plat::tickCount64Ms() + timeoutMs;
  // Tries at most twice with one wait between; a wake-up that brings no bytes ends as a time-out.
  for (bool waited = false;; waited = true) {
    const Handle socket = socket_.load();
    if (socket == kInvalid) {
      plat::setLastSocketError(plat::SystemError::BadDescriptor);
      return -1;
    }
    const int n = plat::socketRecv(socket, chunk, most, MSG_DONTWAIT);
    if (n == 0) return 0;
    if (n > 0) {
      peekBuffer_.append(chunk, static_cast<std::size_t>(n));
      return n;
    }
    if (plat::lastSocketError() != plat::SystemError::WouldBlock) return -1;
    const std::uint64_t now = plat::tickCount64Ms();
    if (waited || now >= deadline) break;
    const int ready = plat::waitSocket(socket, plat::kWaitReadable, static_cast<int>(deadline - now));
    if (ready < 0) return -1;
    if (ready == 0) break;
  }
  plat::setLastSocketError(plat::SystemError::TimedOut);
  return -1;
}

std::size_t SocketWrapper::Buffered() {
  std::lock_guard<std::recursive_mutex> guard(receiveLock_);
  return peekBuffer_.size();
}

std::size_t SocketWrapper::TakeBuffered(BufferedParser parse, void* context) {
  std::lock_guard<std::recursive_mutex> guard(receiveLock_);
  if (!parse || peekBuffer_.empty()) return 0;
  // The cap keeps a too large answer from parse within the buffer. When parse takes 0, an
  // unfinished frame stays: RecvAll() can complete it from the socket, while Fill() would only
  // report it again.
  const std::size_t taken = std::min(parse(peekBuffer_.data(), peekBuffer_.size(), context), peekBuffer_.size());
  peekBuffer_.erase(0, taken);
  return taken;
}
