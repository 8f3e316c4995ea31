// Disconnect racing a sender thread that pushes the real clip and sound into
// a started stream of each generation's test receiver, and at the end the
// receiver going away while the engine disconnects: nothing crashes, every
// call returns, the stream is gone afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "facade/api/lumacast2_client_api.h"
#include "support/facade_kit.h"
#include "support/support.h"
#include "upclient/support/test_media.h"

using namespace Lumacast2;
using facadetest::ReceiverSet;

namespace {

class ReceiverRace : public ::testing::TestWithParam<int> {};

// Sends the clip and sound in a loop until the stream is gone.
void SendUntilGone(Lumacast2ClientAPI& api, const upclienttest::H264Clip& clip, const std::string& tone,
                   std::atomic<int>& sent) {
  std::size_t unit = 0, offset = 0;
  const std::size_t block = 4410;
  for (int i = 0; i < 100000; ++i) {
    const upclienttest::AccessUnit& access = clip.units[unit++ % clip.units.size()];
    VideoFrame frame;
    frame.SetData(access.bytes.data());
    frame.SetSize(static_cast<std::uint32_t>(access.bytes.size()));
    frame.SetCodec(static_cast<std::int32_t>(kVideoCodecH264));
    frame.SetType(access.key ? 0 : 1);
    frame.SetWidth(1920);
    frame.SetHeight(1080);
    // 0 ms: a frame the stream cannot take at once is not waited for.
    if (api.SendVideo(0, &frame, 3, 0) == -1 && api.getSendStreamStatus(0) == 200) return;
    AudioFrame audio;
    if (offset + block > tone.size()) offset = 0;
    audio.SetData(tone.data() + offset);
    audio.SetSize(static_cast<std::uint32_t>(block));
    audio.SetCodec(kAudioCodecPcm);
    offset += block;
    api.SendAudio(0, &audio);
    api.GetSendVideoQueueUsed(0);
    ++sent;
  }
}

bool StartStream(Lumacast2ClientAPI& api, int generation, const ReceiverSet& receivers, std::string* why) {
  api.SetReceiverPorts(receivers.ports());
  if (api.Connect("127.0.0.1", 0, generation, 5) < 0 ||
      api.Login(facadetest::UserFor(generation), facadetest::CodeFor(generation)) < 0 ||
      api.OpenSendStream(0, true, true) < 0 ||
      api.StartSend(0, 1920, 1080, LAYOUT_ACTION_AUTO, kVideoCodecH264) < 0) {
    *why = api.GetErrorTextUtf8() + "\n" + receivers.reports();
    return false;
  }
  return true;
}

TEST_P(ReceiverRace, DisconnectRacingTheSenderAndTheReceiverGoing) {
  const int generation = GetParam();
  const upclienttest::H264Clip& clip = upclienttest::h264Clip();
  const std::string& tone = upclienttest::pcmTone();
  if (clip.units.empty() || tone.empty()) GTEST_SKIP() << "ffmpeg, x264 or sox missing";
  ReceiverSet receivers(generation);
  ASSERT_TRUE(receivers.ready()) << receivers.error();

  // The same receiver for every round: each round's connection ends by the
  // sender's Disconnect, at a different point of the sending.
  constexpr int kRounds = 8;
  for (int round = 0; round <= kRounds; ++round) {
    Lumacast2ClientAPI api;
    std::string why;
    ASSERT_TRUE(StartStream(api, generation, receivers, &why)) << "round " << round << ": " << why;
    std::atomic<int> sent{0};
    std::thread sender([&] { SendUntilGone(api, clip, tone, sent); });
    // A later point of the sending each round.
    testsupport::waitUntil([&] { return sent.load() >= round * 4; }, std::chrono::seconds(10));
    if (round == kRounds) {
      // Last: the receiver goes at the same time.
      std::thread drop([&] { receivers.dropConnection(); });
      api.Disconnect();
      drop.join();
    } else {
      api.Disconnect();
    }
    sender.join();
    EXPECT_EQ(api.getSendStreamStatus(0), 200) << "round " << round;
    EXPECT_FALSE(api.isLoggedIn()) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Generations, ReceiverRace,
                         ::testing::Values(PROTOCOL_TYPE_LMCV1, PROTOCOL_TYPE_UP, PROTOCOL_TYPE_LMCV2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Generation" + std::to_string(info.param);
                         });

}  // namespace
