// Whole sessions over TLS on 127.0.0.1: the sender's client Protocol on a
// NetworkedChannel against a server-role Protocol of our own, through
// authentication (null and PIN), protocol.connect, the capability exchange
// and module set-up.
#include "unifiedprotocol/engine/client_tls_context.h"
#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/networked_channel.h"
#include "unifiedprotocol/support/fake_platform.h"
#include "unifiedprotocol/support/session_hosts.h"
#include "unifiedprotocol/support/test_pki.h"
#include "unifiedprotocol/support/tls_server_channel.h"
#include "unifiedprotocol/support/tls_test_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace std::chrono_literals;
using namespace unifiedprotocol;
using namespace unifiedprotocol::test;
using uptest::testPki;

namespace {

// Both Protocols live in one process and run on the test thread: start() completes the TLS
// handshake and attaches both channels, then runUntil() takes turns polling the two ends. The
// sender and receiver hosts record what their Protocol reports, and the tests read those records.
class TlsSession : public ::testing::Test {
protected:
    // The authority has to be in place before start() connects, because the client checks a server
    // certificate that comes from the same test PKI.
    void SetUp() override { setReceiverAuthorityFile(testPki().caPem); }

    void TearDown() override
    {
        // A Protocol goes first: its modules still report to the hosts' listeners
        // as they are destroyed, and it lets go of its channel.
        client.reset();
        sender.reset();
        clientPackets.reset();
        server.reset();
        authenticator.reset();
        receiver.reset();
        serverPackets.reset();
        setReceiverAuthorityFile("");
    }

    // Returns with the server's channel attached and the client waiting in authentication. An
    // ASSERT that fails in here only leaves start(), not the test that called it.
    void start(AuthenticationType pick)
    {
        server = std::make_unique<Protocol>(&platform, false);
        receiver = std::make_unique<ReceiverHost>(server.get());
        server->setEventListener(receiver.get());
        // Both ends get this same configuration, so 1.1 is the highest version they share and the
        // one the sessions settle on.
        ConnectConfig config;
        config.vendor = "Velto";
        config.productName = "Lumacast";
        config.supportedProtocols = {Version(1, 0), Version(1, 1)};
        server->configure(config);

        bool accepted = false;
        // Accepting blocks, and so does the client's side of the handshake inside
        // setPacketChannel() below, so one of them needs its own thread. The flag is read only
        // after join(), which makes the plain bool enough.
        std::thread acceptor([&] { accepted = tls.accept(5000ms); });
        clientChannel = new NetworkedChannel(&platform, 0, true);
        clientChannel->setPeerAddress("127.0.0.1", tls.port());
        clientChannel->setTimeout(5);
        // Recording in both directions starts before the connection is opened, so that the
        // client's transcript holds the session from its first byte, like the server channel's
        // record it is checked against.
        clientChannel->startRecordingReceivedData();
        clientChannel->startRecordingSentData();
        clientPackets = std::make_unique<DefaultPacketChannel>(&platform, clientChannel);
        client = std::make_unique<Protocol>(&platform, true);
        sender = std::make_unique<SenderHost>(&platform, client.get(), clientChannel);
        client->setEventListener(sender.get());
        client->configure(config);
        ::testing::internal::CaptureStdout();
        // This call opens the connection, so listener and configuration are set before it.
        client->setPacketChannel(clientPackets.get());
        acceptor.join();
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(accepted);
        // The client gets this far by itself: the server Protocol has no channel yet, and whatever
        // was sent waits in the socket.
        ASSERT_EQ(client->getStateName(), "AUTHENTICATION_NEGOTIATING");

        serverChannel = new TlsServerChannel(tls);
        serverPackets = std::make_unique<DefaultPacketChannel>(&platform, serverChannel);
        // Has to be set before setPacketChannel(), which fires it. The authenticator is built in
        // the callback because it works on the server's authentication module; the pair it fetches
        // is what the server sent, then what it received.
        receiver->onChannelConnected = [this, pick] {
            authenticator = std::make_unique<ReceiverAuthenticator>(server->getAuthenticationModule(), [this] {
                return std::make_pair(serverChannel->sentRecord(), serverChannel->receivedRecord());
            });
            authenticator->pick = pick;
        };
        server->setPacketChannel(serverPackets.get());
    }

    // Drives both ends (network polls and one virtual millisecond a round)
    // until the condition holds.
    bool runUntil(const std::function<bool()>& done, int rounds = 20000)
    {
        // The condition is tested before any polling, so one that already holds returns at once.
        // The default of 20000 rounds is 20 virtual seconds and, at 100 microseconds of sleep
        // each, at least 2 real ones.
        for (int i = 0; i < rounds; ++i) {
            if (done())
                return true;
            // The raw channel pointer is used only while the Protocol still has a packet channel,
            // since a session that has ended may have let go of it.
            if (clientPackets && client->getPacketChannel())
                clientChannel->poll();
            if (server->getPacketChannel())
                serverChannel->poll();
            platform.advance(1);
            // The virtual clock does not move the sockets; this real pause gives loopback data
            // time to arrive.
            std::this_thread::sleep_for(100us);
        }
        return done();
    }

    // Needs both ends on their way to CONNECTED. Capabilities must have arrived in both directions
    // before the client asks for the modules.
    void expectModulesSetUp()
    {
        ASSERT_TRUE(runUntil([&] { return sender->base.lastCaps.optionalModules.size() == 2; }));
        EXPECT_TRUE(sender->base.lastCaps.canResumeSession);
        ASSERT_TRUE(runUntil([&] { return receiver->base.lastCaps.optionalModules.size() == 2; }));
        SetupModulesParams setup;
        setup.optionalModules = {MODULE_COMPOSITOR, MODULE_MODERATION};
        client->getBaseModule()->setupModules(setup, nullptr);
        ASSERT_TRUE(runUntil([&] { return !sender->base.configured.empty(); }));
        // runUntil() stops in the round where the first module reports itself configured, so by
        // then the reply must be the latest event.
        EXPECT_EQ(sender->base.events.back(), "setupReply");
        EXPECT_FALSE(sender->base.lastReply.received);
        EXPECT_NE(client->getOptionalModule(MODULE_COMPOSITOR, ROLE_CLIENT), nullptr);
        EXPECT_NE(client->getOptionalModule(MODULE_MODERATION, ROLE_CLIENT), nullptr);
        EXPECT_NE(server->getOptionalModule(MODULE_COMPOSITOR, ROLE_SERVER), nullptr);
        EXPECT_NE(server->getOptionalModule(MODULE_MODERATION, ROLE_SERVER), nullptr);
        EXPECT_EQ(receiver->base.configured.size(), 2u);
    }

    // Declared first and so destroyed last, because the Protocols and channels are given its
    // address.
    FakePlatform platform;
    uptest::TlsTestServer tls{testPki().serverCert, testPki().serverKey};
    // Both raw pointers are handed to the packet channels built on them; the fixture keeps them
    // for polling and for reading the records, and does not delete them.
    NetworkedChannel* clientChannel = nullptr;
    TlsServerChannel* serverChannel = nullptr;
    std::unique_ptr<DefaultPacketChannel> clientPackets;
    std::unique_ptr<DefaultPacketChannel> serverPackets;
    std::unique_ptr<Protocol> client;
    std::unique_ptr<Protocol> server;
    std::unique_ptr<SenderHost> sender;
    std::unique_ptr<ReceiverHost> receiver;
    std::unique_ptr<ReceiverAuthenticator> authenticator;
};

// Even without a PIN the sender sees a passcode event, with zeros in it, and the session goes on
// although nobody answers it.
TEST_F(TlsSession, NullAuthenticationReachesConnectedThenSetsUpModules)
{
    start(AUTH_NULL);
    ASSERT_TRUE(runUntil([&] { return client->getStateName() == "CONNECTED"; }));
    EXPECT_EQ(sender->authEvents, (std::vector<std::string>{"passcode:0:0", "succeeded:4"}));
    EXPECT_TRUE(runUntil([&] { return server->getStateName() == "CONNECTED"; }));
    EXPECT_EQ(client->getNegotiatedVersion(), Version(1, 1));
    // Recording ends with the authentication.
    EXPECT_EQ(clientChannel->getSentData(), "");
    expectModulesSetUp();
}

// Only the calling thread differs here: the login thread is joined before polling resumes, so the
// handler is not used from two threads at once.
TEST_F(TlsSession, PinAuthenticationWithThePasscodeFromAnotherThread)
{
    start(AUTH_PA);
    ASSERT_TRUE(runUntil([&] { return sender->passcodeRequested; }));
    EXPECT_EQ(sender->authEvents, (std::vector<std::string>{"passcode:4:1"}));
    std::thread login([&] { sender->handler->setPasscode("1234", clientChannel); });
    login.join();
    ASSERT_TRUE(runUntil([&] { return client->getStateName() == "CONNECTED"; }));
    EXPECT_EQ(sender->authEvents.back(), "succeeded:3");
    // The full list also fixes the order: the verify step comes only after the client's proof was
    // accepted, and the transcripts are compared last.
    EXPECT_EQ(authenticator->events,
              (std::vector<std::string>{"negotiateRequest", "performRequest", "clientProofOk", "verifyRequest",
                                        "transcriptOk"}));
    // Neither the passcode nor a proof reaches the log.
    EXPECT_FALSE(platform.hasLog("1234"));
    expectModulesSetUp();
}

struct WrongPinCase {
    const char* name;
    WrongPinAnswer answer;
    int32_t expectedCode;
};

class TlsSessionWrongPin : public TlsSession, public ::testing::WithParamInterface<WrongPinCase> {};

TEST_P(TlsSessionWrongPin, FailsWithTheCodeTheReceiverGives)
{
    start(AUTH_PA);
    // The authenticator exists as soon as start() returns, because the channel callback fires
    // inside it. No polling has happened yet, so the setting is in time for the proof.
    authenticator->wrongPin = GetParam().answer;
    ASSERT_TRUE(runUntil([&] { return sender->passcodeRequested; }));
    sender->handler->setPasscode("9999", clientChannel);
    ASSERT_TRUE(runUntil([&] { return sender->failed; }));
    EXPECT_EQ(sender->failedType, AUTH_PA);
    EXPECT_EQ(sender->failedCode, GetParam().expectedCode);
    EXPECT_FALSE(sender->authenticated);
    EXPECT_EQ(authenticator->events.at(2), "clientProofWrong");
    // No verify request follows a failed proof.
    runUntil([] { return false; }, 50);
    // The condition above can never hold, so all 50 rounds run and a late verify request would
    // have had time to show up.
    EXPECT_EQ(std::count(authenticator->events.begin(), authenticator->events.end(), "verifyRequest"), 0);
    EXPECT_NE(client->getStateName(), "CONNECTED");
}

// The last argument names the cases, as in
// Receivers/TlsSessionWrongPin.FailsWithTheCodeTheReceiverGives/AnswersAnyway, so the names must
// be plain alphanumeric. In that case the sender must still fail, with code 0.
INSTANTIATE_TEST_SUITE_P(Receivers, TlsSessionWrongPin,
                         ::testing::Values(WrongPinCase{"FailureNotification", WrongPinAnswer::FailureNotification,
                                                        ERR_UNDEFINED_AUTHENTICATION_ERROR},
                                           WrongPinCase{"AnswersAnyway", WrongPinAnswer::AnswerAnyway, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TlsSession, FailureNotificationEndsTheConnection)
{
    start(AUTH_PA);
    // Replaces the code the receiver sends for a wrong PIN; the same value must come out as the
    // sender's failedCode.
    authenticator->wrongPinCode = ERR_USER_IS_LOCKED;
    ASSERT_TRUE(runUntil([&] { return sender->passcodeRequested; }));
    sender->handler->setPasscode("0000", clientChannel);
    ASSERT_TRUE(runUntil([&] { return client->getStateName() == "COMPLETED"; }));
    EXPECT_EQ(sender->failedCode, ERR_USER_IS_LOCKED);
    EXPECT_EQ(sender->count("channelDisconnected"), 1u);
}

TEST_F(TlsSession, CertificateBoxTypeFailsAtOnceWith5002)
{
    start(AUTH_DCAP);
    ASSERT_TRUE(runUntil([&] { return sender->failed; }));
    // The list holds nothing but the failure, so the user is not asked for a passcode first.
    EXPECT_EQ(sender->authEvents, (std::vector<std::string>{"failed:1:5002"}));
    ASSERT_TRUE(runUntil([&] { return client->getStateName() == "COMPLETED"; }));
    EXPECT_TRUE(runUntil([&] { return authenticator->events.back() == "failed:5002"; }));
}

}  // namespace
