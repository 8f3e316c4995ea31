/*
 * Takes two paired ends from an open channel through authentication to a connection, checking the
 * states before and after and the listener events in order. The steps depend on each other, so
 * open, authenticate and connect must run in this sequence, after which the client holds the
 * version, session id and base module.
 */
#include "unifiedprotocol/engine/base_module.h"
#include "unifiedprotocol/support/session_pair.h"

#include <gtest/gtest.h>

namespace unifiedprotocol::test {
namespace {

TEST(ProtocolSessionTest, ClientAndServerReachConnected)
{
    SessionPair pair;
    pair.open();
    EXPECT_EQ(pair.client->getStateName(), "CHANNEL_ESTABLISHED");
    EXPECT_EQ(pair.server->getStateName(), "CHANNEL_ESTABLISHED");
    pair.authenticate();
    pair.connect();
    EXPECT_EQ(pair.client->getStateName(), "CONNECTED");
    EXPECT_EQ(pair.server->getStateName(), "CONNECTED");
    EXPECT_EQ(pair.clientListener.joined(), "channelConnected,connected,baseModuleCreated");
    EXPECT_EQ(pair.serverListener.joined(), "channelConnected,connectRequest");
    ASSERT_NE(pair.client->getBaseModule(), nullptr);
    EXPECT_EQ(pair.client->getNegotiatedVersion(), Version(1, 0));
    EXPECT_EQ(pair.client->getSessionId(), "session-1");
    EXPECT_EQ(pair.server->getPeerParams().userName, "tester");
}

} // namespace
} // namespace unifiedprotocol::test
