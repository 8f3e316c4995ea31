#pragma once

#include "discovery/udp_socket.h"

#include <chrono>
#include <vector>

namespace devicediscovery {

// Waits for datagrams on a set of sockets, and lets another thread cut the
// wait short (a discoverer's stop must not wait out an idle time).
class SocketPoller {
public:
    SocketPoller();
    ~SocketPoller();
    SocketPoller(const SocketPoller&) = delete;
    SocketPoller& operator=(const SocketPoller&) = delete;

    // Waits at most timeout for one of the sockets to become readable, or for
    // wake(). Returns for each socket whether a datagram (or error) is pending.
    std::vector<bool> wait(const std::vector<UdpSocket*>& sockets, std::chrono::milliseconds timeout);
    // Any thread: ends the current or next wait at once.
    void wake();
    // Forgets a wake() that no wait has consumed.
    void reset();

private:
    int wakeFd_ = -1;
};

}  // namespace devicediscovery
