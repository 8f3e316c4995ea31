// Keep-alive windows measured on the wire: real 3-4 s sends and a 20 s peer
// time-out, so these run in their own executable beside the other suites.
#include <gtest/gtest.h>

#include <memory>

#include <thread>
#include <vector>

#include "platform/time_services.h"
#include "sdk/lmc2/client_base.h"
#include "support/raw_peer.h"

namespace plat = lumacast::platform;
using lmc2test::Listener;
using lmc2test::RawPeer;

namespace {

class Client : public Lumacast2::ClientBase {
 public:
  ~Client() override { StopClientThreads(); }
};

struct Connected {
  explicit Connected(int aliveTimeout) {
    const int s = plat::connectTcp("127.0.0.1", listener.port(), 2000);
    peer = RawPeer(listener.accept());
    client.SetPeerAliveTimeout(aliveTimeout);
    start = plat::tickCountMs();
    EXPECT_EQ(0, client.InitSocket(s, false));
  }
  Listener listener;
  Client client;
  RawPeer peer;
  std::uint32_t start = 0;
};

}  // namespace

TEST(KeepAlive, SentEveryThreeToFourSeconds) {
  auto cOwner = std::make_unique<Connected>(0);
  auto& c = *cOwner;
  std::vector<std::uint32_t> arrivals;
  while (arrivals.size() < 4) {
    const std::string bytes = c.peer.read(8, 6000);
    ASSERT_EQ("lmc2live", bytes);
    arrivals.push_back(plat::tickCountMs() - c.start);
  }
  EXPECT_LT(arrivals[0], 1500u) << "the first one goes after about 0.9 s";
  // Measured where the bytes are read: a late read of one keep-alive makes
  // the next interval look up to a scheduling delay shorter.
  for (std::size_t i = 1; i < arrivals.size(); ++i) {
    EXPECT_GE(arrivals[i] - arrivals[i - 1], 2850u);
    EXPECT_LE(arrivals[i] - arrivals[i - 1], 4250u);
  }
}

// With the 20 s time-out a silent peer goes after 20 s plus at most one
// check round (about 0.9 s); with time-out 0 it never goes.
TEST(KeepAlive, SilentPeerIsDroppedAtTheTimeout) {
  auto checkedOwner = std::make_unique<Connected>(20);
  auto& checked = *checkedOwner;
  auto uncheckedOwner = std::make_unique<Connected>(0);
  auto& unchecked = *uncheckedOwner;
  // Timed where the peer sees the close (keep-alives swallowed, nothing
  // sent), from before the client began to listen.
  EXPECT_TRUE(checked.peer.waitClosed(30000));
  const std::uint32_t dropped = plat::tickCountMs() - checked.start;
  EXPECT_GE(dropped, 20000u);
  // The check round, and a client held up on a busy machine.
  EXPECT_LE(dropped, 22000u);
  const std::uint32_t closed = plat::tickCountMs();
  while (checked.client.IsRunning() && plat::tickCountMs() - closed < 5000) plat::sleepMs(10);
  EXPECT_FALSE(checked.client.IsRunning());
  EXPECT_EQ(-6528102, checked.client.GetErrorCode());
  EXPECT_TRUE(unchecked.client.IsRunning());
}

TEST(KeepAlive, PeerSendingOnlyKeepAlivesStaysUpPastSixtySeconds) {
  auto cOwner = std::make_unique<Connected>(20);
  auto& c = *cOwner;
  while (plat::tickCountMs() - c.start < 62000) {
    ASSERT_TRUE(c.peer.write("lmc2live"));
    c.peer.readUntilQuiet(3000);
    ASSERT_TRUE(c.client.IsRunning()) << "after " << plat::tickCountMs() - c.start << " ms";
  }
}
