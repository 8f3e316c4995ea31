/*
 * Answers UDP queries from one worker thread whose sockets belong to a receiver namespace. The
 * constructor starts the thread and waits until it has bound its sockets or stored an error; the
 * thread then polls until the destructor writes to a pipe. Each answer sent raises a counter per
 * generation and port under a mutex, and a condition variable wakes the tests that wait for those
 * counters.
 */
#include "discovery/support/broadcast_responder.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>

namespace discoverytest {

BroadcastResponder::BroadcastResponder(const testsupport::NetnsLab& lab, int k, const std::vector<uint8_t>& v1Reply,
                                       const std::string& v2Reply)
    : v1Reply_(v1Reply.begin(), v1Reply.end()), v2Reply_(v2Reply)
{
    // On failure no thread is started and the descriptors stay -1, which the destructor checks
    // for. Close-on-exec keeps the pipe out of programs the tests start.
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    // The sockets are made inside the namespace (by a thread that enters it)
    // before the constructor returns: the responder listens from then on.
    std::promise<void> bound;
    std::future<void> listening = bound.get_future();
    thread_ = std::thread([this, &bound, ns = lab.receiver(k)] {
        {
            // This scope ends before serving begins: the thread goes back to its own namespace,
            // but a socket stays in the one it was created in.
            testsupport::NetnsEntry entry(ns);
            if (!entry.entered())
                error_ = "cannot enter " + ns;
            // The first error ends the loop, so error_ names the first port that failed and the
            // remaining sockets stay -1.
            for (size_t i = 0; i < kPorts.size() && error_.empty(); ++i) {
                sockets_[i] = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                const int on = 1;
                setsockopt(sockets_[i], SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
                // The zeroed address means any local address; a socket bound to one unicast
                // address would not get broadcasts on Linux.
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(kPorts[i]);
                if (bind(sockets_[i], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                    error_ = "cannot listen on port " + std::to_string(kPorts[i]) + ": " + std::strerror(errno);
            }
        }
        const bool ok = error_.empty();
        bound.set_value();  // the constructor may return from here on
        if (ok)
            serve();
    });
    listening.wait();
}

BroadcastResponder::~BroadcastResponder()
{
    // The byte makes poll return in the worker. The descriptors are closed only after the join,
    // because the worker uses them until it ends.
    if (wake_[1] >= 0 && write(wake_[1], "x", 1) < 0) {
    }
    if (thread_.joinable())
        thread_.join();
    for (int fd : sockets_)
        if (fd >= 0)
            close(fd);
    for (int fd : wake_)
        if (fd >= 0)
            close(fd);
}

void BroadcastResponder::serve()
{
    std::array<pollfd, 4> fds{};
    for (size_t i = 0; i < kPorts.size(); ++i)
        fds[i] = {sockets_[i], POLLIN, 0};
    // The fourth entry is the pipe's read end; it is checked before the sockets, so a shutdown
    // goes ahead of queries still queued.
    fds[3] = {wake_[0], POLLIN, 0};
    char buffer[65536];
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[3].revents)
            return;
        for (size_t i = 0; i < kPorts.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            sockaddr_in peer{};
            socklen_t peerSize = sizeof peer;
            const ssize_t n = recvfrom(sockets_[i], buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer),
                                       &peerSize);
            // Drops failed reads (-1) as well as datagrams shorter than "VYRS", the shortest known
            // query.
            if (n < 4)
                continue;
            const std::string query(buffer, static_cast<size_t>(n));
            int generation = 0;
            if (query.rfind("VYRS", 0) == 0)
                generation = 1;
            else if (query.rfind("lmc2disq", 0) == 0)
                generation = 2;
            // For an unknown query this picks the second reply, but the next test drops generation
            // 0 before anything is sent.
            const std::string& reply = generation == 1 ? v1Reply_ : v2Reply_;
            if (generation == 0 || reply.empty())
                continue;
            if (sendto(sockets_[i], reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerSize) !=
                static_cast<ssize_t>(reply.size()))
                continue;
            {
                std::lock_guard<std::mutex> hold(lock_);
                // Counts only after the whole reply was sent. A second-generation query on port
                // 1048 raises answers_[1][1].
                ++answers_[generation - 1][i];
            }
            changed_.notify_all();
        }
    }
}

size_t BroadcastResponder::answers(int generation) const
{
    // The generation must be 1 or 2, since it is used minus one as an array index.
    std::lock_guard<std::mutex> hold(lock_);
    size_t total = 0;
    for (size_t i = 0; i < kPorts.size(); ++i)
        total += countLocked(generation, i);
    return total;
}

bool BroadcastResponder::waitForRounds(int generation, size_t rounds, std::chrono::milliseconds limit)
{
    // The first generation asks on all three ports, the second on 1047 only.
    const size_t ports = generation == 1 ? kPorts.size() : 1;
    std::unique_lock<std::mutex> hold(lock_);
    std::array<size_t, 3> wanted{};
    // The goal is relative to the counts at the time of the call: with 5 answers on a port and
    // rounds 4, it waits for 9. The lock is held from here into the wait, so no answer slips in
    // between.
    for (size_t i = 0; i < ports; ++i)
        wanted[i] = countLocked(generation, i) + rounds;
    // Every port must reach its own goal; extra answers on one port do not make up for another.
    return changed_.wait_for(hold, limit, [&] {
        for (size_t i = 0; i < ports; ++i)
            if (countLocked(generation, i) < wanted[i])
                return false;
        return true;
    });
}

}  // namespace discoverytest
