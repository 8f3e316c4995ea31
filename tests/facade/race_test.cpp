// A Disconnect on one thread while another sends video through the same
// stream, round after round: the stream the sender looked up stays alive for
// its call, and is freed once both are done. The rounds are bounded by time
// (a thousand on an idle machine, fewer under a sanitizer on a busy one).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "facade/api/lumacast2_client_api.h"
#include "support/fake_client.h"

using namespace Lumacast2;
using facadetest::Scripted;

namespace {

TEST(Race, DisconnectRacingSendVideo) {
  Scripted<Lumacast2ClientAPI> api;
  const std::string payload(4096, '\x5a');
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  int round = 0;
  for (; round < 1000 && (round < 20 || std::chrono::steady_clock::now() < giveUp); ++round) {
    ASSERT_EQ(api.Connect("127.0.0.1", 0, round % 2 ? PROTOCOL_TYPE_LMCV1 : PROTOCOL_TYPE_LMCV2, 5), 0);
    ASSERT_EQ(api.Login("u", ""), 0);
    ASSERT_EQ(api.OpenSendStream(0, true, true), 0);
    std::atomic<bool> sending{false};
    std::thread sender([&] {
      VideoFrame frame;
      frame.SetData(payload.data());
      frame.SetSize(static_cast<std::uint32_t>(payload.size()));
      frame.SetCodec(static_cast<std::int32_t>(kVideoCodecH264));
      sending = true;
      // Until the stream is gone: -1 (no stream or no login), every other
      // answer is the unattached generation stream's.
      for (int i = 0; i < 100000 && api.SendVideo(0, &frame, 3, 0) != -1; ++i) {
        api.getSendStreamStatus(0);
        api.GetSendVideoQueueUsed(0);
      }
    });
    while (!sending) std::this_thread::yield();
    for (int spin = 0; spin < round % 50; ++spin) std::this_thread::yield();
    api.Disconnect();
    sender.join();
    EXPECT_EQ(api.getSendStreamStatus(0), 200);
    EXPECT_FALSE(api.isLoggedIn());
  }
  RecordProperty("rounds", round);
}

}  // namespace
