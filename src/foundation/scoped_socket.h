#pragma once
// Closes a candidate socket on scope exit unless it was handed on.
#include "platform/sockets.h"

class ScopedSocket {
 public:
  using Handle = lumacast::platform::SocketHandle;

  explicit ScopedSocket(Handle socket = lumacast::platform::kInvalidSocket) : socket(socket) {}
  ~ScopedSocket();
  ScopedSocket(const ScopedSocket&) = delete;
  ScopedSocket& operator=(const ScopedSocket&) = delete;
  ScopedSocket(ScopedSocket&& other) noexcept;
  ScopedSocket& operator=(ScopedSocket&& other) noexcept;

  Handle Get() const { return socket; }
  // Marks the socket as kept by the caller and returns it.
  Handle Release() {
    released = true;
    return socket;
  }
  // Closes the current socket (unless released) and guards a new one.
  void Reset(Handle newSocket = lumacast::platform::kInvalidSocket);

  bool released = false;
  Handle socket;
};
