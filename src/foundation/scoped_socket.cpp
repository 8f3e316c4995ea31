/*
 * Guards one socket handle. A move carries the handle and its released flag across and leaves the
 * source empty, so two guards never close the same socket.
 */
#include "foundation/scoped_socket.h"

#include <utility>

namespace plat = lumacast::platform;

ScopedSocket::~ScopedSocket() { Reset(); }

ScopedSocket::ScopedSocket(ScopedSocket&& other) noexcept
    : released(other.released), socket(other.socket) {
  other.released = true;
  other.socket = plat::kInvalidSocket;
}

ScopedSocket& ScopedSocket::operator=(ScopedSocket&& other) noexcept {
  // Without this test a self-move would close and lose the socket.
  if (this != &other) {
    Reset();
    released = other.released;
    socket = other.socket;
    other.released = true;
    other.socket = plat::kInvalidSocket;
  }
  return *this;
}

void ScopedSocket::Reset(Handle newSocket) {
  if (!released && socket != plat::kInvalidSocket) plat::closeSocket(socket);
  socket = newSocket;
  released = false;
}
