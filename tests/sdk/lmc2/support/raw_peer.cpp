/*
 * Implements the scripted end of a loopback connection: a listener hands out accepted descriptors
 * and a peer owns one of them, writes raw bytes and reads with time limits. Closing sets the
 * descriptor to -1, so a second close, such as the destructor's, does nothing.
 */
#include "support/raw_peer.h"

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/time_services.h"

namespace plat = lumacast::platform;

namespace lmc2test {

// Port 0 lets the kernel choose, and the chosen port is stored in port_ for the connecting side.
Listener::Listener() { socket_ = plat::listenTcp("127.0.0.1", 0, 16, &port_); }

Listener::~Listener() { close(); }

int Listener::accept(int timeoutMs) { return plat::acceptSocket(socket_, timeoutMs); }

void Listener::close() {
  if (socket_ >= 0) plat::closeSocket(socket_);
  socket_ = -1;
}

RawPeer::~RawPeer() { close(); }

void RawPeer::close() {
  if (socket_ >= 0) plat::closeSocket(socket_);
  socket_ = -1;
}

// A send may take only part of the bytes, so the loop goes on from where it stopped.
bool RawPeer::write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int n = plat::socketSend(socket_, bytes.data() + done, bytes.size() - done, 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The deadline is fixed once, so data trickling in does not extend the wait.
std::string RawPeer::read(std::size_t n, int timeoutMs) {
  std::string out;
  const std::uint64_t deadline = plat::tickCount64Ms() + static_cast<std::uint64_t>(timeoutMs);
  char buffer[65536];
  while (out.size() < n) {
    const std::uint64_t now = plat::tickCount64Ms();
    if (now >= deadline) break;
    if (plat::waitSocket(socket_, plat::kWaitReadable, static_cast<int>(deadline - now)) <= 0) break;
    // Asking for no more than is still missing leaves the following bytes in the socket for the
    // next read.
    const std::size_t want = std::min(sizeof buffer, n - out.size());
    const int got = plat::socketRecv(socket_, buffer, want, 0);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

// Here the limit starts anew after each piece that arrives.
std::string RawPeer::readUntilQuiet(int quietMs) {
  std::string out;
  char buffer[4096];
  while (plat::waitSocket(socket_, plat::kWaitReadable, quietMs) > 0) {
    const int got = plat::socketRecv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

// Data that still arrives is read and dropped, because the end of the stream shows only behind it.
bool RawPeer::waitClosed(int timeoutMs) {
  const std::uint64_t deadline = plat::tickCount64Ms() + static_cast<std::uint64_t>(timeoutMs);
  char buffer[4096];
  for (;;) {
    const std::uint64_t now = plat::tickCount64Ms();
    if (now >= deadline) return false;
    if (plat::waitSocket(socket_, plat::kWaitReadable, static_cast<int>(deadline - now)) <= 0)
      return false;
    const int got = plat::socketRecv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) return true;
  }
}

// For example 1920 becomes 00 00 07 80.
std::string be32(std::uint32_t v) {
  std::string s(4, '\0');
  s[0] = static_cast<char>(v >> 24);
  s[1] = static_cast<char>(v >> 16);
  s[2] = static_cast<char>(v >> 8);
  s[3] = static_cast<char>(v);
  return s;
}

// The step through unsigned char keeps bytes from 0x80 up from being sign-extended into the higher
// ones.
std::uint32_t readBe32(const std::string& b, std::size_t o) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[o])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 3]));
}

int openDescriptorCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir)) ++count;
    ::closedir(dir);
  }
  return count;
}

}  // namespace lmc2test
