// A server that accepts the connection and never answers: the update check
// gives up after its 3000 ms, measured on the wire. Its own test so that it
// waits beside the other suites.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "discovery/services/curl_controller.h"

namespace {

using Clock = std::chrono::steady_clock;

// The silent server's view of one connection, on its own clock: when it came
// and when the client closed it (time_point{} when it did not happen).
struct SilentConnection {
    Clock::time_point accepted{};
    Clock::time_point closed{};
};

// Accepts one connection on the listener and reads (never answering) until
// the client closes it, within generous bounds.
SilentConnection serveSilently(int listener)
{
    SilentConnection seen;
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, 30000) != 1)
        return seen;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return seen;
    seen.accepted = Clock::now();
    char buffer[4096];
    for (;;) {
        pollfd reading{fd, POLLIN, 0};
        if (::poll(&reading, 1, 30000) != 1)
            break;
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) {
            seen.closed = Clock::now();
            break;
        }
    }
    ::close(fd);
    return seen;
}

TEST(UpdateSilentServer, GivesUpAfterTheTimeOutAsAFailedRequest)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString port = QString::number(ntohs(address.sin_port));

    {
        // Only https is ever asked: a plain http address fails at once and
        // never reaches the server.
        CurlController controller;
        controller.setUpdateInfoAddress("http://127.0.0.1:" + port + "/Velto");
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(controller.getUpdateInfo(), 0);
        EXPECT_LT(clock.elapsed(), CurlController::kReplyTimeoutMs);
        EXPECT_EQ(controller.getErrorCode(), -1);
        pollfd waiting{listener, POLLIN, 0};
        EXPECT_EQ(::poll(&waiting, 1, 200), 0) << "the http address was connected to";
    }
    for (const QString& url : {"https://127.0.0.1:" + port + "/Velto"}) {
        SCOPED_TRACE(url.toStdString());
        SilentConnection seen;
        std::thread server([&] { seen = serveSilently(listener); });
        CurlController controller;
        controller.setUpdateInfoAddress(url);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(controller.getUpdateInfo(), -1);
        // The caller's wait starts after this clock: a bound from below.
        EXPECT_GE(clock.elapsed(), CurlController::kReplyTimeoutMs - 50);
        EXPECT_EQ(controller.getErrorCode(), -1);
        server.join();
        // From below the server's clock may start late (the connection comes
        // once the transfer thread runs); from above it times the window
        // where it is seen, whatever held the test process up before. The
        // margin is for a caller held up on a busy machine between its timer
        // and the close (a transfer that never gave up would stay for
        // minutes).
        ASSERT_NE(seen.accepted, Clock::time_point{}) << "the client never connected";
        ASSERT_NE(seen.closed, Clock::time_point{}) << "the client never closed its connection";
        const auto windowMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(seen.closed - seen.accepted).count();
        EXPECT_LT(windowMs, CurlController::kReplyTimeoutMs + 4000);
    }
    ::close(listener);
}

}  // namespace
