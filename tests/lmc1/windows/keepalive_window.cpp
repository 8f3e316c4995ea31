// The keep-alive on the wire, in real time: a "vyraliveROCK" every 3 to 4 s,
// and a receiver that falls silent is dropped after 20 to 21 s, with exactly
// one report of the loss. A test of its own so that its half minute runs
// beside the rest of the suite.
#include <gtest/gtest.h>

#include <chrono>

#include "lmc1/support/receiver_process.h"
#include "lmc1/support/recording_cmd_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using lmc1test::ReceiverProcess;
using lmc1test::RecordingCmdClient;

TEST(KeepAliveWindowTest, RockEveryThreeToFourSecondsAndOneCloseAfterTwentySilentSeconds) {
  ReceiverProcess receiver({"--command-port", "0"});
  ASSERT_TRUE(receiver.ready());
  std::atomic<int> closes{0};
  RecordingCmdClient client(&closes);
  ASSERT_EQ(client.ConnectByHost("127.0.0.1", {receiver.port("command")}, 5), 0);

  // The handshake's keep-alive, then the alive thread's.
  Json::Value previous = receiver.waitForEvent("rock");
  ASSERT_FALSE(previous.isNull());
  Json::Value last;
  for (int i = 0; i < 2; ++i) {
    last = receiver.waitForEvent("rock", std::chrono::seconds(6));
    ASSERT_FALSE(last.isNull()) << i;
    const auto gap = last["t"].asInt64() - previous["t"].asInt64();
    EXPECT_GE(gap, 2950) << i;
    EXPECT_LE(gap, 4100) << i;
    previous = last;
  }

  // The receiver answered that keep-alive; from now on it sends nothing.
  const auto lastSignOfLife = Clock::now();
  ASSERT_TRUE(receiver.command("silence"));
  ASSERT_TRUE(client.waitForCall("OnConnectClose", std::chrono::seconds(25)));
  const auto silent = Clock::now() - lastSignOfLife;
  EXPECT_GE(silent, std::chrono::milliseconds(19900));
  EXPECT_LE(silent, std::chrono::milliseconds(21200));
  // Keep-alives went on while the receiver was silent.
  EXPECT_FALSE(receiver.waitForEvent("rock").isNull());
  client.StopCommandThreads();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(client.IsConnected());
}

}  // namespace
