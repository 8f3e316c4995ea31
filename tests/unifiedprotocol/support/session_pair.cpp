/*
 * Runs a client and a server Protocol against each other in one process, with the same
 * configuration and one clock. establish() goes through open, authenticate and connect in that
 * order. After that a test moves things on with pump(), which delivers waiting bytes, or run(),
 * which also advances time.
 */
#include "unifiedprotocol/support/session_pair.h"

#include "unifiedprotocol/auth/authentication_verified.h"

namespace unifiedprotocol::test {

SessionPair::SessionPair(uint32_t startTick) : platform(startTick)
{
    auto ends = MemoryChannel::createPair();
    clientEnd = ends.first;
    serverEnd = ends.second;
    clientChannel = std::make_unique<DefaultPacketChannel>(&platform, clientEnd);
    serverChannel = std::make_unique<DefaultPacketChannel>(&platform, serverEnd);
    client = std::make_unique<Protocol>(&platform, true);
    server = std::make_unique<Protocol>(&platform, false);
    client->setEventListener(&clientListener);
    server->setEventListener(&serverListener);
    ConnectConfig config;
    config.vendor = "Velto";
    config.productName = "Lumacast";
    config.productVersion = "0.1.0";
    config.os = "Linux";
    config.userName = "tester";
    config.supportedProtocols = {Version(1, 0), Version(1, 1)};
    client->configure(config);
    server->configure(config);
}

SessionPair::~SessionPair()
{
    // The Protocols let go of the channels before the channels go.
    client.reset();
    server.reset();
}

void SessionPair::open()
{
    // The server goes first, so it already has its channel when attaching the client starts
    // traffic.
    server->setPacketChannel(serverChannel.get());
    client->setPacketChannel(clientChannel.get());
}

void SessionPair::authenticate()
{
    server->setState(new AuthenticationVerified(server.get()));
    client->setState(new AuthenticationVerified(client.get()));
}

void SessionPair::connect()
{
    client->connect(false, nullptr);
    pump();
}

void SessionPair::establish()
{
    open();
    authenticate();
    connect();
}

size_t SessionPair::pump() { return pumpUntilIdle({clientEnd, serverEnd}); }

void SessionPair::run(uint32_t milliseconds, uint32_t stepMs)
{
    while (milliseconds > 0) {
        // The last step is cut to what remains: 250 ms at the default step runs as 100, 100 and
        // 50. stepMs must be above zero, or the loop never ends.
        const uint32_t step = milliseconds < stepMs ? milliseconds : stepMs;
        platform.advance(step);
        pump();
        milliseconds -= step;
    }
}

} // namespace unifiedprotocol::test
