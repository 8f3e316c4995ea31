// A server that accepts the connection and never answers: the update check
// gives up after its 3000 ms, measured on the wire. Its own test so that it
// waits beside the other suites.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "discovery/services/curl_controller.h"

namespace {

TEST(UpdateSilentServer, GivesUpAfterTheTimeOutAsAFailedRequest)
{
    // Listening, never accepting: the kernel completes the TCP handshake and
    // nothing ever answers the client's first bytes.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString port = QString::number(ntohs(address.sin_port));

    for (const QString& url : {"https://127.0.0.1:" + port + "/Velto", "http://127.0.0.1:" + port + "/Velto"}) {
        SCOPED_TRACE(url.toStdString());
        CurlController controller;
        controller.setUpdateInfoAddress(url);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(controller.getUpdateInfo(), -1);
        const qint64 elapsed = clock.elapsed();
        EXPECT_GE(elapsed, CurlController::kReplyTimeoutMs - 50);
        EXPECT_LT(elapsed, CurlController::kReplyTimeoutMs + 2500);
        EXPECT_EQ(controller.getErrorCode(), -1);
    }
    ::close(listener);
}

}  // namespace
