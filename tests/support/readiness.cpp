/*
 * Polls for a peer's readiness from outside it. The waits for files, log lines and sockets hand a
 * small probe to one polling loop, which alone handles the bound, the pauses and an ended peer.
 * Socket probes share a helper that gives back a connected descriptor or nothing. Reading a line
 * stands apart: it blocks in poll on the descriptor against a deadline of its own.
 */
#include "support/readiness.h"

#include "support/files.h"
#include "support/peer_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The caller owns the descriptor returned. A refused one is closed here, so each retry starts with
// a new socket and a long wait leaks none.
int connectTo(int family, const sockaddr* address, socklen_t size)
{
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, address, size) == 0)
        return fd;
    close(fd);
    return -1;
}

}  // namespace

bool waitUntil(const std::function<bool()>& ready, milliseconds limit, const PeerProcess* peer)
{
    const auto deadline = Clock::now() + limit;
    milliseconds pause(1);
    for (;;) {
        if (ready())
            return true;
        // The last look catches a condition that came true after the check above, such as a line
        // the peer wrote just before it ended. A limit of 0 thus still looks twice.
        if (Clock::now() >= deadline || (peer && !peer->running()))
            return ready();
        std::this_thread::sleep_for(pause);
        // Pauses run 1, 2, 4, 8, 16, 32, then 50 ms.
        pause = std::min(pause * 2, milliseconds(50));
    }
}

bool waitForFile(const std::string& path, milliseconds limit, const PeerProcess* peer)
{
    return waitUntil([&] {
        std::error_code ignored;
        return std::filesystem::exists(path, ignored);
    }, limit, peer);
}

bool waitForLine(const std::string& path, const std::string& text, milliseconds limit, const PeerProcess* peer)
{
    return waitUntil([&] {
        std::istringstream lines(readFile(path));
        for (std::string line; std::getline(lines, line);)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }, limit, peer);
}

bool waitForTcpPort(uint16_t port, milliseconds limit, const PeerProcess* peer, const std::string& address)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1)
        return false;
    return waitUntil([&] {
        const int fd = connectTo(AF_INET, reinterpret_cast<const sockaddr*>(&target), sizeof target);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }, limit, peer);
}

int connectUnixSocket(const std::string& path, milliseconds limit, const PeerProcess* peer)
{
    sockaddr_un target{};
    target.sun_family = AF_UNIX;
    // The path needs room for its NUL as well, which the copy below includes.
    if (path.size() >= sizeof target.sun_path)
        return -1;
    std::memcpy(target.sun_path, path.c_str(), path.size() + 1);
    int fd = -1;
    waitUntil([&] {
        fd = connectTo(AF_UNIX, reinterpret_cast<const sockaddr*>(&target), sizeof target);
        return fd >= 0;
    }, limit, peer);
    return fd;
}

std::string readLine(int fd, milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char c = 0;
        // One byte at a time, so that what follows the LF stays in fd for the next call.
        if (read(fd, &c, 1) != 1)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
}

}  // namespace testsupport
