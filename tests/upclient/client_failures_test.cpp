// The generation client's failure paths, timed: unreachable and silent
// receivers within the caller's time-out, a Disconnect during Connect, each
// refused log-in, refused starts and shares, a Stop during Start; and two
// sessions in one process that never wake each other's waiters.
#include "upclient/lumacast2_client_up.h"
#include "upclient/my_unified_client.h"
#include "upclient/send_screen_stream_up.h"
#include "upclient/support/receiver_pki.h"
#include "upclient/support/session_kit.h"

#include "support/readiness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

using namespace Lumacast2;
using namespace upclienttest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::unique_ptr<Lumacast2ClientUP> clientAt(uint16_t port)
{
    receiverPki();
    auto client = std::make_unique<Lumacast2ClientUP>();
    client->SetControlPort(port);
    return client;
}

// A listening socket on 127.0.0.1 that never accepts: connections complete
// in the kernel and then hear nothing.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A port nothing listens on: the kernel's choice, released again.
uint16_t closedPort()
{
    SilentListener listener;
    return listener.port();
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

TEST(FailureTiming, UnreachableAndSilentReceiversFailAtTheTimeOut)
{
    struct Case {
        const char* name;
        bool silent;
    };
    for (const Case& c : {Case{"closed port", false}, Case{"silent listener", true}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SilentListener> listener = c.silent ? std::make_unique<SilentListener>() : nullptr;
        auto client = clientAt(c.silent ? listener->port() : closedPort());
        const auto start = Clock::now();
        EXPECT_EQ(client->Connect("127.0.0.1", 0, 2), -6527010);
        const double took = seconds(Clock::now() - start);
        EXPECT_GE(took, 2.0);
        EXPECT_LE(took, 2.6);
        EXPECT_FALSE(client->IsConnected());
        EXPECT_FALSE(client->IsConnecting());
    }
}

TEST(FailureTiming, DisconnectDuringConnectEndsItWithinOneStep)
{
    SilentListener listener;
    auto client = clientAt(listener.port());
    auto connect = std::async(std::launch::async, [&] { return client->Connect("127.0.0.1", 0, 10); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return client->IsConnecting(); }, 5s));
    std::this_thread::sleep_for(300ms); // well inside the TLS handshake wait
    const auto asked = Clock::now();
    client->Disconnect();
    ASSERT_EQ(connect.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(connect.get(), -6527010);
    EXPECT_LE(seconds(Clock::now() - asked), 0.1);
}

TEST(FailureTiming, RefusedLogInsGiveTheirCodes)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* code; // null: the failure comes with Connect
        std::int32_t expected;
    };
    const std::vector<Case> cases{
        {"5003", {"--pin", "1234"}, "9999", -6528301},
        {"5001", {"--pin", "1234", "--wrong-pin", "notify:5001"}, "9999", -6529005},
        {"5002", {"--certificate-box"}, nullptr, -6527009},
        {"refused connect", {"--connect-error", "1004"}, nullptr, -6528301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestReceiver receiver(c.options);
        ASSERT_TRUE(receiver.started()) << receiver.error();
        auto client = clientAt(receiver.port());
        EXPECT_EQ(client->Login("u", "1234"), -6527007); // not connected yet
        if (!c.code) {
            EXPECT_EQ(client->Connect("127.0.0.1", 0, 5), c.expected) << receiver.log();
            continue;
        }
        ASSERT_EQ(client->Connect("127.0.0.1", 0, 5), 0) << receiver.log();
        const auto start = Clock::now();
        EXPECT_EQ(client->Login("u", c.code), c.expected) << receiver.log();
        EXPECT_LE(seconds(Clock::now() - start), 5.0);
        client->Disconnect();
    }
}

TEST(FailureTiming, RefusedStartsAndShares)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::uint32_t codec;
        std::int32_t expected;
    };
    const std::vector<Case> cases{
        {"codec 8", {}, 8, -6527009},
        {"screen full", {"--share-error", "3002"}, kVideoCodecH264, -6529002},
        {"update in progress", {"--share-error", "3004"}, kVideoCodecH264, -6529004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestReceiver receiver(c.options);
        ASSERT_TRUE(receiver.started()) << receiver.error();
        auto client = clientAt(receiver.port());
        ASSERT_EQ(client->Connect("127.0.0.1", 0, 5), 0) << receiver.log();
        SendScreenStreamUP stream;
        ASSERT_EQ(client->OpenStream(&stream, 1, true, true), 0);
        ScreenParamType param = DefaultScreenParam();
        param.VideoParam.VideoCodec = c.codec;
        EXPECT_EQ(stream.Start(&param, LAYOUT_ACTION_AUTO), c.expected) << receiver.log();
        if (c.codec == 8) {
            EXPECT_TRUE(receiver.events("setupSource").empty());
        }
        client->Disconnect();
    }
}

TEST(FailureTiming, StopDuringStartEndsItWithinAStep)
{
    // The receiver takes the share but never shows the source.
    TestReceiver receiver({"--version", "1.1", "--no-source-state"});
    ASSERT_TRUE(receiver.started()) << receiver.error();
    auto client = clientAt(receiver.port());
    ASSERT_EQ(client->Connect("127.0.0.1", 0, 5), 0) << receiver.log();
    SendScreenStreamUP stream;
    ASSERT_EQ(client->OpenStream(&stream, 1, true, true), 0);
    ScreenParamType param = DefaultScreenParam();
    auto start = std::async(std::launch::async, [&] { return stream.Start(&param, LAYOUT_ACTION_AUTO); });
    ASSERT_TRUE(receiver.waitFor("shareSource")) << receiver.log();
    const auto asked = Clock::now();
    stream.Stop(0);
    ASSERT_EQ(start.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(start.get(), -6527004);
    // One 10 ms step, with room for an instrumented build's scheduling.
    EXPECT_LE(seconds(Clock::now() - asked), 0.05);
    client->Disconnect();
}

TEST(TwoSessions, ModerationAnswerOfOneNeverWakesTheOther)
{
    // Session A's receiver goes silent once its modules are set up: the
    // moderation start is never answered.
    TestReceiver quiet({"--version", "1.1", "--silent-after", "moderationModule"});
    TestReceiver answering({"--version", "1.1"});
    ASSERT_TRUE(quiet.started()) << quiet.error();
    ASSERT_TRUE(answering.started()) << answering.error();
    auto a = clientAt(quiet.port());
    auto b = clientAt(answering.port());
    ASSERT_EQ(a->Connect("127.0.0.1", 0, 5), 0) << quiet.log();
    ASSERT_EQ(b->Connect("127.0.0.1", 0, 5), 0) << answering.log();
    ASSERT_TRUE(testsupport::waitUntil([&] { return a->CheckModerationMode() == 0 && b->CheckModerationMode() == 0; },
                                       10s));
    a->SetReplyWait(3s);
    const auto start = Clock::now();
    auto waiting = std::async(std::launch::async, [&] {
        const char* id = a->StartModeration();
        return std::make_pair(id ? std::string(id) : std::string(), Clock::now() - start);
    });
    // B's answer comes while A waits.
    const char* bId = b->StartModeration();
    ASSERT_NE(bId, nullptr);
    EXPECT_STREQ(bId, "moderation-1");
    EXPECT_LT(seconds(Clock::now() - start), 3.0);
    const auto result = waiting.get();
    EXPECT_EQ(result.first, "");
    EXPECT_GE(seconds(result.second), 3.0);
    EXPECT_EQ(b->CheckModerationMode(), 1);
    a->Disconnect();
    b->Disconnect();
}
