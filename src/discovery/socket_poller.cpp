/*
 * Blocks a thread in poll() on a set of UDP sockets plus one eventfd that another thread can write
 * to. A wake() before the wait is not lost, because it stays in the eventfd counter. wait() does
 * not read that counter, so later waits also return at once until reset() does.
 */
#include "discovery/socket_poller.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace devicediscovery {

SocketPoller::SocketPoller() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SocketPoller::~SocketPoller()
{
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void SocketPoller::wake()
{
    const uint64_t one = 1;
    if (wakeFd_ >= 0)
        (void)!::write(wakeFd_, &one, sizeof one);
}

void SocketPoller::reset()
{
    uint64_t pending = 0;
    if (wakeFd_ >= 0)
        (void)!::read(wakeFd_, &pending, sizeof pending);
}

std::vector<bool> SocketPoller::wait(const std::vector<UdpSocket*>& sockets, std::chrono::milliseconds timeout)
{
    std::vector<pollfd> fds;
    fds.reserve(sockets.size() + 1);
    for (const UdpSocket* socket : sockets)
        fds.push_back({socket->fd(), POLLIN, 0});
    // Last place, so that fds[i] and sockets[i] stay the same socket. poll() skips a negative
    // descriptor, so without an eventfd the wait still works but cannot be cut short.
    fds.push_back({wakeFd_, POLLIN, 0});

    std::vector<bool> readable(sockets.size(), false);
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR)
        std::this_thread::sleep_for(timeout);  // never spin on a failing poll
    if (ready <= 0)
        return readable;
    // POLLERR counts as readable so that the caller's receive fetches the pending error.
    for (size_t i = 0; i < sockets.size(); ++i)
        readable[i] = (fds[i].revents & (POLLIN | POLLERR)) != 0;
    return readable;
}

}  // namespace devicediscovery
