// The generation client's failure paths, timed: unreachable and silent
// receivers within the caller's time-out, a Disconnect during Connect, each
// refused log-in, refused starts and shares, a Stop during Start; and two
// sessions in one process that never wake each other's waiters.
#include "upclient/lumacast2_client_up.h"
#include "upclient/my_unified_client.h"
#include "upclient/send_screen_stream_up.h"
#include "upclient/support/receiver_pki.h"
#include "upclient/support/session_kit.h"

#include "support/files.h"
#include "support/peer_process.h"
#include "support/readiness.h"
#include "support/scratch_dir.h"
#include "unifiedprotocol/engine/client_tls_context.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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

// A TCP socket on 127.0.0.1 at a port the kernel chose. Listening but never
// accepting: connections complete in the kernel and then hear nothing. Bound
// but not listening: connections are refused, and the port stays this
// socket's for as long as it lives (a port merely released again could be
// taken by another test's listener meanwhile).
class LoopbackSocket {
public:
    explicit LoopbackSocket(bool listening)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        if (listening && ::listen(fd_, 4) != 0)
            return;
        socklen_t length = sizeof address;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { ::close(fd_); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    uint16_t port() const { return port_; }

    // True once a connection waits in the accept queue (within the limit).
    bool connectionWaiting(std::chrono::milliseconds limit) const
    {
        pollfd entry{fd_, POLLIN, 0};
        return ::poll(&entry, 1, static_cast<int>(limit.count())) == 1 && (entry.revents & POLLIN);
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// A test receiver with the options given, a client connected to it (null
// box) and a send stream opened on that client.
struct OpenedStream {
    explicit OpenedStream(const std::vector<std::string>& options) : receiver(options)
    {
        if (!receiver.started())
            return;
        client = clientAt(receiver.port());
        connected = client->Connect("127.0.0.1", 0, 5) == 0 && client->OpenStream(&stream, 1, true, true) == 0;
    }
    ~OpenedStream()
    {
        if (client)
            client->Disconnect();
    }

    TestReceiver receiver;
    std::unique_ptr<Lumacast2ClientUP> client;
    SendScreenStreamUP stream;
    bool connected = false;
};

// A reaction measured in milliseconds: on a machine busy with other test
// processes one attempt may lose the processor at the wrong moment, so the
// fastest of a few attempts is what is checked (more only while none was
// within the bound).
constexpr int kAttempts = 3;

template <typename Attempt>
double fastestOf(int attempts, double bound, Attempt attempt)
{
    double fastest = 1e9;
    for (int i = 0; i < attempts && fastest > bound; ++i)
        fastest = std::min(fastest, attempt(i));
    return fastest;
}

} // namespace

TEST(FailureTiming, ASilentReceiverFailsAtTheTimeOut)
{
    LoopbackSocket peer(true);
    ASSERT_NE(peer.port(), 0);
    auto client = clientAt(peer.port());
    const auto start = Clock::now();
    EXPECT_EQ(client->Connect("127.0.0.1", 0, 2), -6527010);
    const double took = seconds(Clock::now() - start);
    EXPECT_GE(took, 2.0);
    EXPECT_LE(took, 2.6);
    EXPECT_FALSE(client->IsConnected());
    EXPECT_FALSE(client->IsConnecting());
}

// A refused connection ends the attempt: nothing more can come of it, so
// Connect answers then, not at its time-out.
TEST(FailureTiming, ARefusedConnectionFailsAtOnce)
{
    const double fastest = fastestOf(kAttempts, 0.2, [](int) {
        LoopbackSocket peer(false);
        EXPECT_NE(peer.port(), 0);
        auto client = clientAt(peer.port());
        const auto start = Clock::now();
        EXPECT_EQ(client->Connect("127.0.0.1", 0, 10), -6527010);
        const double took = seconds(Clock::now() - start);
        EXPECT_FALSE(client->IsConnected());
        EXPECT_FALSE(client->IsConnecting());
        return took;
    });
    EXPECT_LE(fastest, 0.2) << "s for a connection refused at once, with a time-out of 10 s";
}

// A TLS server that speaks no JSON-RPC: the connection is made and, with
// stdinPipe false, closed again by the server at once (end of its input), or
// kept silent (stdin a pipe). Neither is a receiver that refused.
// Without a usable receivers' authority nothing may run unverified, so the
// receiver is never tried; Connect says at once which setting is missing
// instead of waiting out its time-out in silence.
TEST(FailureTiming, MissingReceiversAuthorityIsNamedAtOnce)
{
    const std::string trusted = receiverPki().authority;
    testsupport::ScratchDir dir("upclient-ca");
    const std::string empty = dir.file("empty.pem");
    testsupport::writeFile(empty, "no certificate here\n");
    struct Case {
        std::string path;
        const char* says;
    };
    std::vector<Case> cases{{dir.file("missing.pem"), "cannot be read"}, {empty, "holds no PEM certificate"}};
    unifiedprotocol::setReceiverAuthorityFile("");
    // Only a build without a configured authority can show the empty setting.
    if (unifiedprotocol::receiverAuthorityFile().empty())
        cases.push_back({"", "names no PEM file"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.empty() ? "no authority configured" : c.path);
        unifiedprotocol::setReceiverAuthorityFile(c.path);
        LoopbackSocket receiver(true);
        ASSERT_NE(receiver.port(), 0);
        Lumacast2ClientUP client;
        client.SetControlPort(receiver.port());
        const auto start = Clock::now();
        EXPECT_EQ(client.Connect("127.0.0.1", 0, 20), -6527004);
        EXPECT_LT(seconds(Clock::now() - start), 10.0) << "not the 20 s time-out";
        const std::string text = client.GetErrorTextUtf8();
        EXPECT_NE(text.find("RECEIVER_CA_FILE (receivers' secrets file)"), std::string::npos) << text;
        EXPECT_NE(text.find("LUMACAST_RECEIVER_CA_FILE"), std::string::npos) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(text.find("add_certificate_authority"), std::string::npos) << text;
        EXPECT_NE(client.GetSetupProblem(), "");
        EXPECT_FALSE(client.IsConnected());
        EXPECT_FALSE(receiver.connectionWaiting(200ms)) << "the receiver is never tried";
    }
    // The same client tries the receiver once the authority is there.
    TestReceiver receiver;
    ASSERT_TRUE(receiver.started()) << receiver.error();
    auto client = clientAt(receiver.port());
    unifiedprotocol::setReceiverAuthorityFile(dir.file("missing.pem"));
    EXPECT_EQ(client->Connect("127.0.0.1", 0, 5), -6527004);
    unifiedprotocol::setReceiverAuthorityFile(trusted);
    EXPECT_EQ(client->Connect("127.0.0.1", 0, 5), 0) << receiver.log();
    EXPECT_EQ(client->GetSetupProblem(), "");
    client->Disconnect();
}

TEST(FailureTiming, TlsServerWithoutTheProtocolIsUnreachable)
{
    if (!testsupport::toolAvailable("openssl"))
        GTEST_SKIP() << "openssl missing";
    const ReceiverPki& pki = receiverPki();
    for (bool keepsOpen : {false, true}) {
        SCOPED_TRACE(keepsOpen ? "silent" : "closing");
        testsupport::ScratchDir dir("upclient-tls");
        testsupport::PeerOptions options;
        options.logPath = dir.file("s_server.log");
        options.stdinPipe = keepsOpen;
        testsupport::PeerProcess server(
            {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", pki.certificate, "-key", pki.key}, options);
        ASSERT_TRUE(server.started()) << server.error();
        uint16_t port = 0;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                const std::string log = testsupport::readFile(dir.file("s_server.log"));
                const auto at = log.find("ACCEPT 127.0.0.1:");
                if (at == std::string::npos)
                    return false;
                port = static_cast<uint16_t>(std::stoi(log.substr(at + 17)));
                return true;
            },
            10s, &server));
        auto client = clientAt(port);
        const auto start = Clock::now();
        EXPECT_EQ(client->Connect("127.0.0.1", 0, keepsOpen ? 2 : 10), -6527010)
            << testsupport::readFile(dir.file("s_server.log"));
        // A server that closed the connection has answered: not the 10 s.
        if (!keepsOpen) {
            EXPECT_LT(seconds(Clock::now() - start), 5.0);
        }
    }
}

TEST(FailureTiming, DisconnectDuringConnectEndsItWithinOneStep)
{
    const double fastest = fastestOf(kAttempts, 0.1, [](int) {
        LoopbackSocket listener(true);
        EXPECT_NE(listener.port(), 0);
        auto client = clientAt(listener.port());
        Clock::time_point ended;
        auto connect = std::async(std::launch::async, [&] {
            const std::int32_t result = client->Connect("127.0.0.1", 0, 10);
            ended = Clock::now();
            return result;
        });
        // The connection is made: the client waits inside its TLS handshake.
        EXPECT_TRUE(listener.connectionWaiting(5s));
        const auto asked = Clock::now();
        client->Disconnect();
        EXPECT_EQ(connect.wait_for(2s), std::future_status::ready);
        EXPECT_EQ(connect.get(), -6527010);
        return seconds(ended - asked);
    });
    EXPECT_LE(fastest, 0.1);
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
            // Cleaning up the refused client keeps the refusal on record.
            EXPECT_EQ(client->Disconnect(), 0);
            EXPECT_EQ(client->GetErrorCode(), c.expected);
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
        OpenedStream opened(c.options);
        ASSERT_TRUE(opened.connected) << opened.receiver.error() << opened.receiver.log();
        ScreenParamType param = DefaultScreenParam();
        param.VideoParam.VideoCodec = c.codec;
        EXPECT_EQ(opened.stream.Start(&param, LAYOUT_ACTION_AUTO), c.expected) << opened.receiver.log();
        if (c.codec == 8) {
            EXPECT_TRUE(opened.receiver.events("setupSource").empty());
        }
    }
}

TEST(FailureTiming, BaseUnitOnOfferThatNeverReportsKeepsStartBusy)
{
    // The base unit's extension is on offer, then the receiver goes silent
    // once the set-up is asked for: neither the base unit nor the resource
    // module ever reports ready, so even an H.264 source is never set up.
    OpenedStream opened({"--version", "1.1", "--base-unit", "--silent-after", "setupRequest"});
    ASSERT_TRUE(opened.connected) << opened.receiver.error() << opened.receiver.log();
    ScreenParamType param = DefaultScreenParam();
    const auto start = Clock::now();
    EXPECT_EQ(opened.stream.Start(&param, LAYOUT_ACTION_AUTO), -6527007) << opened.receiver.log();
    const double took = seconds(Clock::now() - start);
    EXPECT_GE(took, 10.0);
    EXPECT_LE(took, 11.5);
    EXPECT_TRUE(opened.receiver.events("setupSource").empty());
}

TEST(FailureTiming, StopDuringStartEndsItWithinAStep)
{
    // The receiver takes the share but never shows the source.
    OpenedStream opened({"--version", "1.1", "--no-source-state"});
    ASSERT_TRUE(opened.connected) << opened.receiver.error() << opened.receiver.log();
    TestReceiver& receiver = opened.receiver;
    SendScreenStreamUP& stream = opened.stream;
    const double fastest = fastestOf(kAttempts, 0.05, [&](int attempt) {
        ScreenParamType param = DefaultScreenParam();
        Clock::time_point ended;
        auto start = std::async(std::launch::async, [&] {
            const std::int32_t result = stream.Start(&param, LAYOUT_ACTION_AUTO);
            ended = Clock::now();
            return result;
        });
        EXPECT_TRUE(receiver.waitFor("shareSource", nullptr, static_cast<size_t>(attempt) + 1)) << receiver.log();
        const auto asked = Clock::now();
        // Stop itself goes on to take the source off the display once Start
        // has let go of the call lock: only Start's own end is timed.
        stream.Stop(0);
        EXPECT_EQ(start.wait_for(2s), std::future_status::ready);
        EXPECT_EQ(start.get(), -6527004);
        return seconds(ended - asked);
    });
    // One 10 ms step, with room for an instrumented build's scheduling.
    EXPECT_LE(fastest, 0.05);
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
