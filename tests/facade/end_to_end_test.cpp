// Every generation end to end through the API object, as the engine drives
// it: auto-detected connect, login, a send stream, StartSend, the real H.264
// clip and PCM arriving byte-identical at the test receiver, stop, and the
// receiver dropping the connection, whose signal comes on the SDK's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "facade/api/lumacast2_client_api.h"
#include "support/facade_kit.h"
#include "support/support.h"
#include "upclient/support/test_media.h"

using namespace Lumacast2;
using facadetest::ReceiverSet;

namespace {

VideoFrame FrameOf(const std::string& bytes, bool key) {
  VideoFrame frame;
  frame.SetData(bytes.data());
  frame.SetSize(static_cast<std::uint32_t>(bytes.size()));
  frame.SetCodec(static_cast<std::int32_t>(kVideoCodecH264));
  frame.SetType(key ? 0 : 1);
  frame.SetWidth(1920);
  frame.SetHeight(1080);
  return frame;
}

// Sound in blocks the generation takes: the first generation's 11008-byte
// chunks, 10 ms blocks of the announced format elsewhere.
std::size_t AudioBlock(int generation, int sampleRate, int channels) {
  if (generation == PROTOCOL_TYPE_LMCV1) return 11008;
  return static_cast<std::size_t>(sampleRate / 100 * channels * 2);
}

class EndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(EndToEnd, ClipAndSoundArriveByteIdentical) {
  const int generation = GetParam();
  const upclienttest::H264Clip& clip = upclienttest::h264Clip();
  const std::string& tone = upclienttest::pcmTone();
  if (clip.units.empty() || tone.empty()) GTEST_SKIP() << "ffmpeg, x264 or sox missing";
  ReceiverSet receivers(generation);
  ASSERT_TRUE(receivers.ready()) << receivers.error();

  Lumacast2ClientAPI api;
  // Recorded under a lock: the signal comes on another thread. Connected
  // before the client's threads exist, as the engine does.
  std::mutex lock;
  int closed = 0;
  std::thread::id signalThread;
  QObject::connect(
      &api, &Lumacast2ClientAPI::sgOnConnectClose, &api,
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        ++closed;
        signalThread = std::this_thread::get_id();
      },
      Qt::DirectConnection);
  api.SetReceiverPorts(receivers.ports());
  ASSERT_GE(api.Connect("127.0.0.1", 0, 5), 0) << api.GetErrorTextUtf8() << receivers.reports();
  ASSERT_EQ(api.GetProtocolType(), generation);
  EXPECT_EQ(api.OpenSendStream(0, true, true), -1) << "no stream before a login";
  ASSERT_GE(api.Login(facadetest::UserFor(generation), facadetest::CodeFor(generation)), 0)
      << api.GetErrorTextUtf8();
  ASSERT_TRUE(api.isLoggedIn());
  ASSERT_GE(api.OpenSendStream(0, true, true), 0) << api.GetErrorTextUtf8() << receivers.reports();
  EXPECT_EQ(api.OpenSendStream(0, true, true), -1) << "the id is taken";
  EXPECT_EQ(api.getSendStreamStatus(0), 200);

  ASSERT_EQ(api.StartSend(0, 1920, 1080, LAYOUT_ACTION_AUTO, kVideoCodecH264), 0)
      << api.GetErrorTextUtf8() << receivers.reports();
  EXPECT_EQ(api.getSendStreamStatus(0), 2);
  EXPECT_EQ(api.StartSend(0, 1920, 1080, LAYOUT_ACTION_AUTO, kVideoCodecH264), 0) << "started already: ignored";

  for (const upclienttest::AccessUnit& unit : clip.units) {
    VideoFrame frame = FrameOf(unit.bytes, unit.key);
    ASSERT_GE(api.SendVideo(0, &frame, 3, 10000), 0) << api.GetErrorTextUtf8() << receivers.reports();
  }
  // The announced format (22050 Hz mono towards the unified protocol);
  // the bytes are compared as they are. One second of it.
  const int rate = generation == PROTOCOL_TYPE_UP ? 22050 : 44100;
  const int channels = generation == PROTOCOL_TYPE_UP ? 1 : 2;
  const std::size_t bytesPerSecond = static_cast<std::size_t>(rate * channels * 2);
  const std::string sound = tone.substr(0, bytesPerSecond);
  const std::size_t block = AudioBlock(generation, rate, channels);
  // A first-generation receiver below audio version 4098 answers a sender
  // more than three chunks ahead of its acknowledgements by a dropped chunk
  // and a new connection. Its sound therefore comes at the rate it plays,
  // as the capture delivers it; the other generations take it at once.
  const bool realTime = generation == PROTOCOL_TYPE_LMCV1;
  const auto begin = std::chrono::steady_clock::now();
  for (std::size_t offset = 0; offset < sound.size(); offset += block) {
    const auto played = std::chrono::milliseconds(offset * 1000 / bytesPerSecond);
    if (realTime) std::this_thread::sleep_until(begin + played);
    AudioFrame frame;
    frame.SetData(sound.data() + offset);
    frame.SetSize(static_cast<std::uint32_t>(std::min(block, sound.size() - offset)));
    frame.SetCodec(kAudioCodecPcm);
    frame.SetTimestamp(static_cast<std::int32_t>(1000 + played.count()));
    ASSERT_GE(api.SendAudio(0, &frame), 0) << api.GetErrorTextUtf8();
  }
  const std::string video = testsupport::readFile(clip.path);
  EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::readFile(receivers.videoDump()).size() >= video.size(); },
                                     std::chrono::seconds(20)))
      << receivers.reports();
  EXPECT_TRUE(testsupport::readFile(receivers.videoDump()) == video) << "video byte-identical";
  EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::readFile(receivers.audioDump()).size() >= sound.size(); },
                                     std::chrono::seconds(20)))
      << receivers.reports();
  EXPECT_TRUE(testsupport::readFile(receivers.audioDump()) == sound) << "sound byte-identical";

  EXPECT_EQ(api.StopSend(0), 0);
  EXPECT_EQ(api.getSendStreamStatus(0), 1);

  // The receiver goes: the signal comes on the generation client's thread,
  // after which nothing is refused more than a logged-out client's calls.
  receivers.dropConnection();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        return closed == 1;
      },
      std::chrono::seconds(30)));
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_NE(signalThread, std::this_thread::get_id()) << "on the generation client's own thread";
  }
  EXPECT_FALSE(api.isLoggedIn());
  EXPECT_EQ(api.getSendStreamStatus(0), 200);
  EXPECT_EQ(api.SendVideo(0, nullptr, 3, 100), -1);
  api.Disconnect();
  EXPECT_EQ(api.getSendStreamStatus(0), 200);
  EXPECT_EQ(api.CloseSendStream(0), -1) << "Disconnect closed and freed it";
}

// A frame the generation refuses leaves its reason in the API object's error
// text, where the engine reads it: a message of its own, never "OK" or an
// empty one.
TEST_P(EndToEnd, RefusedFrameLeavesItsReasonInTheErrorText) {
  const int generation = GetParam();
  ReceiverSet receivers(generation);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  Lumacast2ClientAPI api;
  api.SetReceiverPorts(receivers.ports());
  ASSERT_GE(api.Connect("127.0.0.1", 0, 5), 0) << api.GetErrorTextUtf8() << receivers.reports();
  ASSERT_GE(api.Login(facadetest::UserFor(generation), facadetest::CodeFor(generation)), 0)
      << api.GetErrorTextUtf8();
  ASSERT_GE(api.OpenSendStream(0, true, true), 0) << api.GetErrorTextUtf8() << receivers.reports();
  ASSERT_EQ(api.StartSend(0, 1920, 1080, LAYOUT_ACTION_AUTO, kVideoCodecH264), 0)
      << api.GetErrorTextUtf8() << receivers.reports();

  // The first generation refuses a frame wider than the started stream; the
  // others one larger than a media message carries.
  const bool firstGeneration = generation == PROTOCOL_TYPE_LMCV1;
  const std::string bytes(firstGeneration ? 1000 : 0x400001, '\x01');
  VideoFrame frame = FrameOf(bytes, true);
  if (firstGeneration) frame.SetWidth(4000);
  const int result = api.SendVideo(0, &frame, 3, 1000);
  EXPECT_EQ(result, firstGeneration ? -720 : -6527014);
  const std::string text = api.GetErrorTextUtf8();
  const std::string expected = firstGeneration
                                   ? "The frame is larger than the started stream or of another codec. ["
                                   : "Invalid parameter: Video frame size exceeds the limit! [";
  EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
  EXPECT_EQ(api.GetErrorCode(), result);
  api.Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Generations, EndToEnd,
                         ::testing::Values(PROTOCOL_TYPE_LMCV1, PROTOCOL_TYPE_UP, PROTOCOL_TYPE_LMCV2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Generation" + std::to_string(info.param);
                         });

}  // namespace
