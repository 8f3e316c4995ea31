// The stream facades: what a never-opened stream answers, the generation
// stream each protocol type gets, the operations of one generation only, the
// default events, and the stream guard that makes a creation wait.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "facade/recv_screen_stream_all.h"
#include "facade/send_screen_stream_all.h"
#include "facade/stream_guard.h"
#include "lmc1/send_screen_stream_to_v1.h"
#include "sdk/lmc2/recv_screen_stream.h"
#include "sdk/lmc2/screen_stream_upc.h"
#include "upclient/send_screen_stream_up.h"

using namespace Lumacast2;

namespace {

// Without a generation stream the numeric queries answer -6527004 and the yes-or-no ones answer
// false. Stop still reports 0 and closing is allowed, so cleanup code need not know whether the
// stream was ever opened.
TEST(StreamFacade, NeverOpenedSendStreamAnswersWithoutAStream) {
  SendScreenStreamAll stream;
  EXPECT_EQ(stream.GetGenderType(), GENDER_TYPE_SEND);
  VideoFrame frame;
  EXPECT_EQ(stream.SendVideo(&frame, 3, 100), -6527004);
  EXPECT_EQ(stream.GetErrorCode(), -6527004);
  EXPECT_FALSE(stream.IsVideoConnected());
  EXPECT_FALSE(stream.WaitSendVideoQueue(3, 10));
  EXPECT_EQ(stream.GetStreamID(), -6527004);
  EXPECT_EQ(stream.GetSendVideoQueueUsed(), -6527004);
  EXPECT_FALSE(stream.IsThumbnailConnected());
  EXPECT_EQ(stream.Stop(100), 0);
  stream.CloseStream();
}

// One facade is taken through the generations in turn without being closed in between, and the
// casts show that each creation replaced the stream before it.
TEST(StreamFacade, EachGenerationGetsItsOwnStream) {
  SendScreenStreamAll send;
  ASSERT_EQ(send.CreateGenerationStream(PROTOCOL_TYPE_LMCV1), 0);
  EXPECT_NE(dynamic_cast<SendScreenStreamToV1*>(send.GenerationStream()), nullptr);
  ASSERT_EQ(send.CreateGenerationStream(PROTOCOL_TYPE_UP), 0);
  EXPECT_NE(dynamic_cast<SendScreenStreamUP*>(send.GenerationStream()), nullptr);
  ASSERT_EQ(send.CreateGenerationStream(PROTOCOL_TYPE_LMCV2), 0);
  EXPECT_NE(dynamic_cast<SendScreenStreamUPC*>(send.GenerationStream()), nullptr);
  // Taken after the last known generation, because each earlier creation put another stream in
  // place. Type 42 matches none, and the call still returns 0.
  SendScreenStreamBase* kept = send.GenerationStream();
  ASSERT_EQ(send.CreateGenerationStream(42), 0);
  EXPECT_EQ(send.GenerationStream(), kept) << "an unknown generation keeps the stream in place";

  RecvScreenStreamAll recv;
  EXPECT_EQ(recv.GetGenderType(), GENDER_TYPE_RECV);
  // Creation returns 0 here although no receiving stream exists for this generation, so a caller
  // cannot take 0 as proof of one. Later calls then answer as on a stream that was never opened.
  ASSERT_EQ(recv.CreateGenerationStream(PROTOCOL_TYPE_UP), 0);
  EXPECT_EQ(recv.GenerationStream(), nullptr);
  ScreenParamType param = DefaultScreenParam();
  EXPECT_EQ(recv.Start(&param, 128), -6527004);
  EXPECT_FALSE(recv.IsReadyToRecvVideo(0));
  EXPECT_EQ(recv.RemoteReserved(), -6527011);
  ASSERT_EQ(recv.CreateGenerationStream(PROTOCOL_TYPE_LMCV2), 0);
  EXPECT_NE(dynamic_cast<RecvScreenStream*>(recv.GenerationStream()), nullptr);
}

// The refusals are not uniform: the display operations answer -1, thumbnails and pause -6527011,
// and the keyboard LED and attached file calls report 0 as if done. Callers that compare codes
// depend on these differences.
TEST(StreamFacade, FirstGenerationLacksTheUnifiedOperations) {
  SendScreenStreamAll stream;
  ASSERT_EQ(stream.CreateGenerationStream(PROTOCOL_TYPE_LMCV1), 0);
  EXPECT_EQ(stream.AddSourceToDisplay("s", "d", 0, 0, true), -1);
  EXPECT_EQ(stream.RemoveSourceFromDisplay("s", "d"), -1);
  EXPECT_EQ(stream.SendThumbnail(1, 1, 0, nullptr), -6527011);
  EXPECT_EQ(stream.KeyboardLEDNotification(true, false, true), 0);
  // Starts with two bytes so that the empty result proves the call cleared the vector.
  std::vector<std::uint8_t> bytes{1, 2};
  EXPECT_EQ(stream.GetAttachedFile(1, &bytes), 0);
  EXPECT_TRUE(bytes.empty());
  VideoFrame frame;
  EXPECT_EQ(stream.SendThumbnail(&frame), -6527011) << "no thumbnails beside a first-generation stream";
  // Pause is not offered by the first generation: the error comes through.
  EXPECT_EQ(stream.Pause(), -6527011);
}

// Overrides a single event and leaves the rest at their defaults, so the test can see which event
// the default screen change handler passes on to.
class ResolutionRecorder : public SendScreenStreamAll {
 public:
  void OnResolutionChanged(std::uint32_t width, std::uint32_t height) override {
    seenWidth = width;
    seenHeight = height;
  }
  std::uint32_t seenWidth = 0, seenHeight = 0;
};

// The default handler takes 1280 and 720 out of the video parameters, hands them to the overridden
// event and answers true. The other defaults decline: false for start and mute, 0 for a thumbnail.
TEST(StreamFacade, AChangedScreenBecomesAResolutionChange) {
  ResolutionRecorder stream;
  ScreenParamType param = DefaultScreenParam();
  param.VideoParam.usWidth = 1280;
  param.VideoParam.usHeight = 720;
  EXPECT_TRUE(stream.OnRequestChangeScreenParam(param));
  EXPECT_EQ(stream.seenWidth, 1280u);
  EXPECT_EQ(stream.seenHeight, 720u);
  EXPECT_FALSE(stream.OnStart(&param, 128));
  EXPECT_FALSE(stream.OnRequestMute(true));
  EXPECT_EQ(stream.OnRequestThumbnail(param.VideoParam), 0);
}

// A creation while another thread holds the guard waits for it instead of
// leaving the stream without its generation stream.
TEST(StreamFacade, CreationWaitsForTheStreamGuard) {
  // Set only once the guard is taken, so the creation below cannot start before the other thread
  // holds it. The 200 ms pause keeps it held while the creation is attempted.
  std::atomic<bool> held{false};
  std::thread holder([&] {
    std::lock_guard<StreamGuard::Lock> guard(StreamGuard::mutex());
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  while (!held) std::this_thread::yield();
  SendScreenStreamAll stream;
  EXPECT_EQ(stream.CreateGenerationStream(PROTOCOL_TYPE_LMCV2), 0);
  holder.join();
  // Checked besides the return value, since a creation can return 0 and still leave no stream.
  EXPECT_NE(stream.GenerationStream(), nullptr);
}

}  // namespace
