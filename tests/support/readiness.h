#pragma once
// Waiting for a peer to be ready. Each wait looks at a condition until it
// holds or its bound passes (never a fixed sleep); given the peer, it gives
// up as soon as that peer has ended.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

class PeerProcess;

using std::chrono::milliseconds;

// Looks at `ready` (1 ms apart at first, 50 ms at most) until it returns true.
bool waitUntil(const std::function<bool()>& ready, milliseconds limit, const PeerProcess* peer = nullptr);

// The path exists.
bool waitForFile(const std::string& path, milliseconds limit, const PeerProcess* peer = nullptr);
// A line of the file holds `text` (a peer's log saying it is up).
bool waitForLine(const std::string& path, const std::string& text, milliseconds limit,
                 const PeerProcess* peer = nullptr);
// A TCP connect to address:port succeeds (from the calling thread's network namespace).
bool waitForTcpPort(uint16_t port, milliseconds limit, const PeerProcess* peer = nullptr,
                    const std::string& address = "127.0.0.1");
// A connected stream socket to the unix socket at path, retried until the
// peer accepts (the socket file exists before its owner listens); -1 when it
// never did.
int connectUnixSocket(const std::string& path, milliseconds limit, const PeerProcess* peer = nullptr);

// One line written to fd (without its LF); empty on time-out or end of input.
std::string readLine(int fd, milliseconds limit);

}  // namespace testsupport
