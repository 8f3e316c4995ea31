// The keep-alive on the wire, in real time: a "vyraliveROCK" every 3 to 4 s,
// and a receiver that falls silent is dropped after 20 to 21 s, with exactly
// one report of the loss. A test of its own so that its half minute runs
// beside the rest of the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <json/json.h>

#include "lmc1/support/receiver_process.h"
#include "lmc1/support/recording_cmd_client.h"

namespace {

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

  // From now on the receiver sends nothing. The window is timed on the
  // receiver's clock, from its last answer to the moment it saw the sender
  // close, so a test process held up by a busy machine does not skew it.
  ASSERT_TRUE(receiver.command("silence"));
  ASSERT_TRUE(client.waitForCall("OnConnectClose", std::chrono::seconds(25)));
  const Json::Value closed = receiver.waitFor(
      [](const Json::Value& l) { return l["ev"] == "closed" && l["channel"] == "command"; });
  ASSERT_FALSE(closed.isNull());
  Json::Int64 lastAnswer = -1;
  int unanswered = 0;
  for (const Json::Value& line : receiver.lines()) {
    if (line["ev"] != "rock") continue;
    if (line["answered"].asBool()) {
      lastAnswer = line["t"].asInt64();
    } else {
      ++unanswered;
    }
  }
  ASSERT_GE(lastAnswer, 0);
  const Json::Int64 silent = closed["t"].asInt64() - lastAnswer;
  EXPECT_GE(silent, 19990);
  EXPECT_LE(silent, 21200);
  // Keep-alives went on while the receiver was silent.
  EXPECT_GE(unanswered, 3);
  client.StopCommandThreads();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(client.IsConnected());
}

}  // namespace
