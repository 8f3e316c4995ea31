#include "dlna/local_port_probe.h"

#include <chrono>
#include <thread>

#include "platform/sockets.h"

namespace dlna {

namespace {

bool ConnectOnce(int port, int timeoutMs) {
  namespace p = lumacast::platform;
  sockaddr_storage address{};
  socklen_t length = 0;
  if (!p::makeAddress("127.0.0.1", static_cast<std::uint16_t>(port), &address, &length)) return false;
  const p::SocketHandle socket = p::openTcpSocket(AF_INET);
  if (socket == p::kInvalidSocket) return false;
  const bool connected = p::connectSocket(socket, reinterpret_cast<const sockaddr*>(&address), length, timeoutMs);
  p::closeSocket(socket);
  return connected;
}

}  // namespace

// A refused connect returns at once, so the attempt is repeated in 30 ms
// slices until the time-out: a server thread that is still binding counts.
bool ProbeLocalPort(int port, int timeoutSeconds) {
  if (port <= 0 || port > 65535) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    if (ConnectOnce(port, static_cast<int>(left))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(30, left)));
  }
}

}  // namespace dlna
