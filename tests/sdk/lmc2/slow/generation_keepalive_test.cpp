// The generation client's liveness windows against real peers, both ways:
// its own 20 s window on a silent receiver, and a strict receiver's window
// kept open by its keep-alives (and the receiver's keeping the client's).
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "platform/time_services.h"
#include "sdk/lmc2/lumacast2_client_to_v2.h"
#include "support/raw_peer.h"
#include "support/receiver_process.h"

namespace plat = lumacast::platform;
using lmc2test::be32;
using lmc2test::Listener;
using lmc2test::RawPeer;

// Idle for longer than both windows: the receiver drops senders silent for
// 6 s, the client receivers silent for 20 s; neither happens.
TEST(GenerationKeepAlive, ClientAndStrictReceiverKeepEachOtherUp) {
  lmc2test::ReceiverProcess receiver({"--peer-timeout", "6"});
  ASSERT_TRUE(receiver.ok());
  auto client = std::make_unique<Lumacast2::Lumacast2ClientToV2>();
  ASSERT_EQ(0, client->Connect("127.0.0.1", receiver.port(), 5));
  const std::uint32_t start = plat::tickCountMs();
  while (plat::tickCountMs() - start < 24000) {
    plat::sleepMs(500);
    ASSERT_TRUE(client->IsChannelConnected()) << "after " << plat::tickCountMs() - start << " ms";
    ASSERT_TRUE(receiver.reports("disconnect").empty()) << "after " << plat::tickCountMs() - start << " ms";
  }
}

// A receiver that answers the handshake and then says nothing is dropped
// after 20 s (plus at most one 0.9 s check round). The window is timed on
// the receiver's clock: from just before its last words, which the client
// cannot have heard earlier, to the close it sees.
TEST(GenerationKeepAlive, ClientDropsASilentReceiverAfterTwentySeconds) {
  Listener listener;
  auto client = std::make_unique<Lumacast2::Lumacast2ClientToV2>();
  auto connected = std::async(std::launch::async, [&] {
    return client->Connect("127.0.0.1", listener.port(), 5);
  });
  RawPeer peer(listener.accept());
  ASSERT_EQ("lmc2live", peer.read(8));
  const std::string reply = "{\"SupportUPC\":true}\n";
  const std::uint32_t lastWords = plat::tickCountMs();
  peer.write(std::string("lmc2live") + be32(1) + be32(static_cast<std::uint32_t>(reply.size())) + reply);
  const std::string length = peer.read(4);
  ASSERT_EQ(4u, length.size());
  peer.read(lmc2test::readBe32(length));
  ASSERT_EQ(0, connected.get());
  // What the client sends meanwhile is read and left unanswered.
  EXPECT_TRUE(peer.waitClosed(static_cast<int>(30000 - (plat::tickCountMs() - lastWords))));
  const std::uint32_t dropped = plat::tickCountMs() - lastWords;
  EXPECT_GE(dropped, 20000u);
  // The check round, and a client held up on a busy machine.
  EXPECT_LE(dropped, 23000u);
  const std::uint32_t closed = plat::tickCountMs();
  while (client->IsChannelConnected() && plat::tickCountMs() - closed < 5000) plat::sleepMs(10);
  EXPECT_FALSE(client->IsChannelConnected());
  EXPECT_EQ(-6528102, client->GetErrorCode());
}
