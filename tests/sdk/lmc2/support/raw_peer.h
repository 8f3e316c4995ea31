#pragma once
// The far end of a loopback TCP connection that a test scripts byte by byte.
#include <cstdint>
#include <string>

#include "platform/sockets.h"

namespace lmc2test {

// A listener on 127.0.0.1 with a kernel-chosen port.
class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  std::uint16_t port() const { return port_; }
  // Accepts one connection (kInvalidSocket after the time-out).
  int accept(int timeoutMs = 5000);
  void close();

 private:
  int socket_ = -1;
  std::uint16_t port_ = 0;
};

// One connected socket, closed at scope exit.
class RawPeer {
 public:
  explicit RawPeer(int socket = -1) : socket_(socket) {}
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
  RawPeer(RawPeer&& other) noexcept : socket_(other.socket_) { other.socket_ = -1; }
  RawPeer& operator=(RawPeer&& other) noexcept {
    if (this != &other) {
      close();
      socket_ = other.socket_;
      other.socket_ = -1;
    }
    return *this;
  }

  int socket() const { return socket_; }
  bool valid() const { return socket_ >= 0; }
  bool write(const std::string& bytes);
  // Exactly n bytes within the time-out (fewer when it passes or the peer closes).
  std::string read(std::size_t n, int timeoutMs = 5000);
  // Everything that arrives until the peer closes or the quiet time passes.
  std::string readUntilQuiet(int quietMs);
  // True when the peer closed (EOF) within the time-out.
  bool waitClosed(int timeoutMs);
  void close();

 private:
  int socket_;
};

// Big-endian 32-bit value as 4 bytes.
std::string be32(std::uint32_t value);
std::uint32_t readBe32(const std::string& bytes, std::size_t offset = 0);
// Descriptors open in this process.
int openDescriptorCount();

}  // namespace lmc2test
