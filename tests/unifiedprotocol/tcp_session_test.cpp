// Two Protocols over real TCP on 127.0.0.1.
#include "unifiedprotocol/auth/authentication_verified.h"
#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/support/fake_platform.h"
#include "unifiedprotocol/support/recording_listener.h"
#include "unifiedprotocol/support/recording_module.h"
#include "unifiedprotocol/support/tcp_test_channel.h"

#include <gtest/gtest.h>

#include <memory>

namespace unifiedprotocol::test {
namespace {

// Joins a client and a server Protocol in one process and one thread. Both use the same
// FakePlatform, so they share its virtual clock and log, and bytes move between them when pump()
// runs.
class TcpSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clientEnd = TcpTestChannel::client(listener.port());
        clientChannel = std::make_unique<DefaultPacketChannel>(&platform, clientEnd);
        client = std::make_unique<Protocol>(&platform, true);
        server = std::make_unique<Protocol>(&platform, false);
        client->setEventListener(&clientEvents);
        server->setEventListener(&serverEvents);
        ConnectConfig config;
        config.productName = "Lumacast";
        config.supportedProtocols = {Version(1, 0), Version(1, 1)};
        client->configure(config);
        server->configure(config);

        client->setPacketChannel(clientChannel.get());
        // The listener has been listening since the fixture was built, so the kernel can complete
        // the client's connection and queue it. That is why one thread can connect first and
        // accept afterwards.
        const int fd = listener.accept(5000);
        ASSERT_GE(fd, 0);
        serverEnd = TcpTestChannel::accepted(fd);
        serverChannel = std::make_unique<DefaultPacketChannel>(&platform, serverEnd);
        server->setPacketChannel(serverChannel.get());
    }
    void TearDown() override
    {
        // The protocols go before the packet channels and listeners they were given pointers to.
        client.reset();
        server.reset();
    }
    void pump() { pumpTcpUntilIdle({clientEnd, serverEnd}); }

    TcpTestListener listener;
    FakePlatform platform;
    TcpTestChannel* clientEnd = nullptr;
    TcpTestChannel* serverEnd = nullptr;
    std::unique_ptr<DefaultPacketChannel> clientChannel;
    std::unique_ptr<DefaultPacketChannel> serverChannel;
    RecordingListener clientEvents;
    RecordingListener serverEvents;
    std::unique_ptr<Protocol> client;
    std::unique_ptr<Protocol> server;
};

TEST_F(TcpSessionTest, ConnectExchangeKeepAliveAndDisconnect)
{
    EXPECT_EQ(client->getStateName(), "CHANNEL_ESTABLISHED");
    EXPECT_EQ(server->getStateName(), "CHANNEL_ESTABLISHED");
    // Authentication is skipped by putting both ends into the verified state by hand, which leaves
    // the connect exchange itself to be tested.
    server->setState(new AuthenticationVerified(server.get()));
    client->setState(new AuthenticationVerified(client.get()));
    client->connect(false, nullptr);
    pump();
    ASSERT_EQ(client->getStateName(), "CONNECTED");
    ASSERT_EQ(server->getStateName(), "CONNECTED");
    // Both ends offer 1.0 and 1.1, and the session is expected to start with 1.0.
    EXPECT_EQ(client->getNegotiatedVersion(), Version(1, 0));
    EXPECT_EQ(server->getPeerParams().productName, "Lumacast");

    // A request with a binary part and its reply.
    RecordingModule clientModule(&platform, client.get());
    RecordingModule serverModule(&platform, server.get());
    server->setExtensionModule("vantaboard", &serverModule, ROLE_SERVER);
    JsonRpcMessage request;
    request.setType(JSONRPC_REQUEST);
    request.setMethod("vantaboard.clientNotification");
    request.setParams(Json::Value(Json::objectValue));
    // 300000 bytes are far more than one TCP segment carries, so the receiving side has to put the
    // message together from several reads.
    const std::string image(300000, '\x5A');
    client->sendRequestMessage(request, &clientModule, nullptr, reinterpret_cast<const uint8_t*>(image.data()),
                               static_cast<uint32_t>(image.size()));
    pump();
    ASSERT_EQ(serverModule.messages.size(), 1u);
    EXPECT_EQ(serverModule.binaries[0], image);
    JsonRpcMessage result;
    result.setType(JSONRPC_RESULT);
    result.setMethod(serverModule.messages[0].method());
    // The reply takes over the request's id, which is what ties a JSON-RPC result to its request.
    result.setId(serverModule.messages[0].id());
    result.setResult("OK");
    server->sendResponseMessage(result);
    pump();
    ASSERT_EQ(clientModule.responses.size(), 1u);
    EXPECT_EQ(clientModule.responses[0].reply.result().asString(), "OK");

    // Keep-alives flow both ways; nobody is taken for silent.
    for (int i = 0; i < 10; ++i) {
        platform.advance(2000);
        pump();
    }
    // One keep-alive received per end and round: 10 rounds times 2 ends in the shared log.
    EXPECT_EQ(platform.countLog("KEEPALIVE MESSAGE RECEIVED"), 20u);
    EXPECT_FALSE(platform.hasLog("No alive messages"));

    // serverModule is a local of this test and is gone before TearDown destroys the server, so it
    // has to be unregistered here.
    server->removeExtensionModule("vantaboard", ROLE_SERVER);
    client->disconnect();
    pump();
    EXPECT_EQ(client->getStateName(), "COMPLETED");
    EXPECT_EQ(server->getStateName(), "COMPLETED");
    // Each end must report the disconnect exactly once, although both the message exchange and the
    // closing socket could trigger it.
    EXPECT_EQ(clientEvents.count("disconnected"), 1u);
    EXPECT_EQ(serverEvents.count("disconnected"), 1u);
    EXPECT_FALSE(clientEnd->isOpen());
    EXPECT_FALSE(serverEnd->isOpen());
}

TEST_F(TcpSessionTest, PeerThatClosesIsNoticed)
{
    server->setState(new AuthenticationVerified(server.get()));
    client->setState(new AuthenticationVerified(client.get()));
    client->connect(false, nullptr);
    pump();
    ASSERT_EQ(client->getStateName(), "CONNECTED");
    // Closes the connection without a disconnect request, so the client has to learn of it from
    // the socket. It must still reach COMPLETED.
    serverChannel->close();
    pump();
    EXPECT_EQ(client->getStateName(), "COMPLETED");
    EXPECT_EQ(clientEvents.count("channelDisconnected"), 1u);
}

} // namespace
} // namespace unifiedprotocol::test
