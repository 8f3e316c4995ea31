// The send stream on each generation's test receiver: the codec follows the
// layout (H.264 for the automatic and full-screen layouts, JPEG for the
// quarters), the frames the receiver took decode, pause and resume reach
// the stream and the state record, and a layout change while on air takes
// each generation's road (a request, a restart, or a refusal in conference
// mode).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "engine/support/engine_kit.h"
#include "lmc1/support/fixtures.h"
#include "lmc1/support/receiver_process.h"
#include "support/facade_kit.h"
#include "support/receiver_process.h"
#include "support/support.h"
#include "upclient/support/test_media.h"
#include "upclient/support/test_receiver.h"

using namespace enginetest;
using facadetest::ReceiverSet;

namespace {

// The bytes go in by address, so keep the string alive and unchanged until the frame has been
// sent. These tests pass codec 7 with the H.264 clip and 4 with a JPEG; a key frame becomes type
// 1, anything else type 0.
Lumacast2::VideoFrame FrameOf(const std::string& bytes, int codec, int width, int height, bool key) {
  Lumacast2::VideoFrame frame;
  frame.SetData(bytes.data());
  frame.SetSize(static_cast<std::uint32_t>(bytes.size()));
  frame.SetCodec(codec);
  frame.SetType(key ? 1 : 0);
  frame.SetWidth(width);
  frame.SetHeight(height);
  return frame;
}

// A JPEG of quality 80 with a picture in it.
std::string JpegOf(int width, int height) {
  // A new QImage holds undefined pixels, hence the fill before painting. At 1920x1080 the yellow
  // rectangle is 960x540 with its corner at (480, 270).
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QPainter painter(&image);
  painter.fillRect(width / 4, height / 4, width / 2, height / 2, Qt::yellow);
  // The painter has to let go of the image before it is encoded.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 80);
  return bytes.toStdString();
}

// The parameter is the protocol generation: 10, 20 or 30. Login is called from the test body, not
// from a SetUp, so a test can skip for a missing tool before a receiver starts, and can hand the
// receiver options of its own.
class Streams : public ::testing::TestWithParam<int> {
 protected:
  void Login(std::vector<std::string> options = {}) {
    receivers = std::make_unique<ReceiverSet>(GetParam(), options);
    ASSERT_TRUE(receivers->ready()) << receivers->error();
    engine = std::make_unique<TestEngine>();
    // The ports have to be in place before the login, which looks for the receiver there.
    engine->setPorts(receivers->ports());
    engine->setUserName(facadetest::UserFor(GetParam()));
    // The recorder is attached before the login, because its record is the source of both the
    // result code and the device used from here on.
    recorder = std::make_unique<Recorder>(*engine);
    // The login runs on a pool thread, and its result is read right after, so OnPoolThread must
    // not return before the login is done.
    OnPoolThread([&] { engine->loginByIP("127.0.0.1", facadetest::CodeFor(GetParam())); });
    ASSERT_EQ(recorder->lastLogin().code, LOGIN_SUCCESS) << receivers->reports();
    device = recorder->lastLogin().device;
  }
  // The engine goes first, since it was given the device pointer by the start and stop calls.
  // After a failed login the device may still be null, which delete accepts.
  void TearDown() override {
    engine.reset();
    delete device;
  }
  std::string Dump() const { return testsupport::readFile(receivers->videoDump()); }
  // The receiver writes its dump in its own time, so the file is read again until it has at least
  // this many bytes or 20 seconds have passed.
  bool DumpReaches(std::size_t size) const {
    return testsupport::waitUntil([&] { return Dump().size() >= size; }, std::chrono::seconds(20));
  }

  std::unique_ptr<ReceiverSet> receivers;
  std::unique_ptr<TestEngine> engine;
  std::unique_ptr<Recorder> recorder;
  // Taken from the login result and deleted in TearDown; the tests of this fixture must not delete
  // it themselves.
  Device* device = nullptr;
  testsupport::ScratchDir dir{"engine-streams"};
};

// Sends a ready-made clip one access unit at a time through the SDK client, then lets ffprobe
// judge the joined bytes the receiver wrote. Pause, resume and stop follow on the same stream,
// checked both in the client record and in the SDK's stream status.
TEST_P(Streams, FullScreenIsH264AndPauseResumeStop) {
  const upclienttest::H264Clip& clip = upclienttest::h264Clip();
  if (clip.units.empty() || !testsupport::toolAvailable("ffprobe")) GTEST_SKIP() << "ffmpeg or x264 missing";
  Login();
  ASSERT_TRUE(engine->changeLayoutType(ClientInfo::FULL_SCREEN)) << "not on air: kept for the next start";
  engine->startMirroring(device);
  const QSize preferred = engine->lastPreferred();
  // A positive preferred width is the sign that the start succeeded; a refused start leaves it at
  // zero or below, as the last test in these tests' first-generation group checks.
  ASSERT_GT(preferred.width(), 0) << receivers->reports();
  ClientInfo* info = engine->getClientInfo();
  EXPECT_EQ(info->sharingType(), ClientInfo::SCREEN_MIRROR);
  EXPECT_EQ(info->streamState(), ClientInfo::STREAM_START);
  // Status 2 means the stream is running and 3, further down, that it is paused.
  EXPECT_EQ(engine->sdkClient()->getSendStreamStatus(0), 2);

  std::size_t sent = 0;
  for (const upclienttest::AccessUnit& unit : clip.units) {
    Lumacast2::VideoFrame frame = FrameOf(unit.bytes, 7, clip.width, clip.height, unit.key);
    ASSERT_GE(engine->sdkClient()->SendVideo(0, &frame, 3, 10000), 0) << receivers->reports();
    // The byte total is what the dump is later measured against, as the dump is the units' bytes
    // one after another without separators.
    sent += unit.bytes.size();
  }
  ASSERT_TRUE(DumpReaches(sent)) << receivers->reports();
  testsupport::writeFile(dir.file("taken.h264"), Dump());
  // The -count_frames option makes ffprobe decode the stream to its end, so nb_read_frames reaches
  // the number of units when each unit gave one picture. A header check alone would not notice
  // damaged frames.
  const testsupport::RunResult probe = testsupport::runTool(
      {"ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=codec_name,width,nb_read_frames", "-of",
       "default=nw=1", dir.file("taken.h264")});
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_NE(probe.out.find("codec_name=h264"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("nb_read_frames=" + std::to_string(clip.units.size())), std::string::npos) << probe.out;

  // Every generation pauses at the sender: the record and the stream's
  // status say paused (the second generation also tells its receiver).
  engine->pauseMirroring(device);
  EXPECT_EQ(info->streamState(), ClientInfo::STREAM_PAUSE);
  EXPECT_EQ(info->sharingType(), ClientInfo::SCREEN_MIRROR);
  EXPECT_EQ(engine->sdkClient()->getSendStreamStatus(0), 3);
  engine->resumeMirroring(device);
  EXPECT_EQ(info->streamState(), ClientInfo::STREAM_START);
  EXPECT_EQ(engine->sdkClient()->getSendStreamStatus(0), 2);
  engine->stopMirroring(device);
  EXPECT_EQ(info->streamState(), ClientInfo::STREAM_STOP);
  EXPECT_EQ(info->sharingType(), ClientInfo::SHARE_NONE);
  // The status after a stop is left open, as long as it is neither running nor paused.
  const int status = engine->sdkClient()->getSendStreamStatus(0);
  EXPECT_TRUE(status != 2 && status != 3) << status;
}

// Sends one JPEG in a quarter layout and checks it where each generation reports it, then has
// djpeg decode what was taken.
TEST_P(Streams, QuarterIsJpegAndDecodes) {
  if (!testsupport::toolAvailable("djpeg")) GTEST_SKIP() << "djpeg missing";
  Login();
  ASSERT_TRUE(engine->changeLayoutType(ClientInfo::TOP_RIGHT));
  EXPECT_EQ(engine->layoutType(), 2);
  engine->startMirroring(device);
  const QSize preferred = engine->lastPreferred();
  ASSERT_GT(preferred.width(), 0) << receivers->reports();
  // The picture is made in the size the receiver preferred, because the decoded header is compared
  // with that same size at the end.
  const std::string jpeg = JpegOf(preferred.width(), preferred.height());
  Lumacast2::VideoFrame frame = FrameOf(jpeg, 4, preferred.width(), preferred.height(), false);
  ASSERT_GE(engine->sdkClient()->SendVideo(0, &frame, 4, 10000), 0) << receivers->reports();
  switch (GetParam()) {
    case 10: {
      const Json::Value image = receivers->lmc1()->waitForEvent("image");
      EXPECT_EQ(image["cd"].asInt(), 4) << "the image block carries the JPEG codec";
      EXPECT_EQ(image["layout"].asInt(), 2);
      ASSERT_TRUE(DumpReaches(jpeg.size())) << receivers->reports();
      testsupport::writeFile(dir.file("taken.jpg"), Dump());
      break;
    }
    case 20:
      // A picture goes to a unified-protocol receiver as an image resource.
      EXPECT_TRUE(receivers->up()->waitFor("resourceReceived", [&](const Json::Value& e) {
        return e["mimeType"] == "image/jpg" && e["sha256"] == lmc1test::Sha256Hex(jpeg);
      })) << receivers->reports();
      // The matching hash has shown that the receiver took these very bytes, so the sent JPEG can
      // be decoded in place of a dump.
      testsupport::writeFile(dir.file("taken.jpg"), jpeg);
      break;
    default: {
      const auto frames = receivers->lmc2()->waitFor("video");
      ASSERT_FALSE(frames.empty()) << receivers->reports();
      EXPECT_EQ(frames.back()["codec"].asInt(), 4);
      ASSERT_TRUE(DumpReaches(jpeg.size())) << receivers->reports();
      testsupport::writeFile(dir.file("taken.jpg"), Dump());
      break;
    }
  }
  const testsupport::RunResult decoded =
      testsupport::runTool({"djpeg", "-pnm", "-outfile", dir.file("out.ppm"), dir.file("taken.jpg")});
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  // For a 960x540 picture the PPM must begin with P6, a line break and "960 540". Just this prefix
  // is compared; the maximum value and the pixels follow it.
  const std::string header = "P6\n" + std::to_string(preferred.width()) + " " + std::to_string(preferred.height());
  EXPECT_EQ(testsupport::readFile(dir.file("out.ppm")).compare(0, header.size(), header), 0);
  engine->stopMirroring(device);
}

INSTANTIATE_TEST_SUITE_P(Generations, Streams, ::testing::Values(10, 20, 30),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Generation" + std::to_string(info.param);
                         });

// Layout changes while on air.
class LayoutOnAir : public Streams {};

// Starts in the automatic layout, asks for the top left quarter while streaming, and reads from
// the engine's call list whether that caused a restart.
TEST_P(LayoutOnAir, EachGenerationsRoad) {
  const int g = GetParam();
  Login();
  engine->startMirroring(device);
  ASSERT_GT(engine->lastPreferred().width(), 0) << receivers->reports();
  // The call list already holds the first start, so its length is noted here and only the calls
  // after it are judged.
  const std::size_t callsBefore = engine->calls().size();
  EXPECT_TRUE(engine->changeLayoutType(ClientInfo::TOP_LEFT));
  const std::vector<std::string> calls = engine->calls();
  const std::vector<std::string> after(calls.begin() + static_cast<long>(callsBefore), calls.end());
  switch (g) {
    case 10:
      // A new start with the new layout, now JPEG.
      EXPECT_EQ(after, (std::vector<std::string>{"stop", "start 1"}));
      EXPECT_EQ(engine->layoutType(), 1);
      EXPECT_EQ(engine->sdkClient()->getSendStreamStatus(0), 2);
      // The receiver must have seen the new layout too; the engine's own list would not show what
      // went over the wire.
      EXPECT_FALSE(receivers->lmc1()
                       ->waitFor([](const Json::Value& l) {
                         return l["ev"] == "request" && l["name"] == "StartPlayAckImage" && l["layout"] == 1;
                       })
                       .isNull())
          << receivers->reports();
      break;
    case 30:
      EXPECT_TRUE(after.empty()) << "asked of the receiver, no restart";
      EXPECT_EQ(engine->layoutType(), 1);
      break;
    default:
      EXPECT_TRUE(after.empty());
      EXPECT_EQ(engine->layoutType(), ClientInfo::AUTO_LAYOUT) << "this generation changes nothing";
      break;
  }
  engine->stopMirroring(device);
}

INSTANTIATE_TEST_SUITE_P(Generations, LayoutOnAir, ::testing::Values(10, 20, 30),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Generation" + std::to_string(info.param);
                         });

// First generation, paused: a new layout takes a new start, so stop, start
// with the new layout, pause again.
TEST(FirstGenerationLayout, PausedStreamRestartsPaused) {
  ReceiverSet receivers(10);
  ASSERT_TRUE(receivers.ready());
  // The engine takes this object in its constructor and the test does not delete it. The plain
  // pointer is kept to script the status and to read the recorded starts.
  auto* api = new ScriptedApi;
  TestEngine engine(api);
  engine.setPorts(receivers.ports());
  Recorder recorder(engine);
  OnPoolThread([&] { engine.loginByIP("127.0.0.1", ""); });
  ASSERT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS) << receivers.reports();
  Device* device = recorder.lastLogin().device;
  engine.startMirroring(device);
  // Status 3 makes the running stream look paused at the moment of the layout change, without a
  // pause call that would add to the list. It goes back to 0 before the final stop.
  api->sendStatus = 3;
  const std::size_t before = engine.calls().size();
  EXPECT_TRUE(engine.changeLayoutType(ClientInfo::BOTTOM_RIGHT));
  api->sendStatus = 0;
  const std::vector<std::string> calls = engine.calls();
  // BOTTOM_RIGHT is layout 4, hence "start 4". The order matters: a pause before the new start
  // would have no stream to act on.
  EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()),
            (std::vector<std::string>{"stop", "start 4", "pause"}));
  EXPECT_EQ(api->starts().back(), "4 4") << "the restart is JPEG";
  engine.stopMirroring(device);
  delete device;
}

// First generation gone into conference mode while on air: refused with the
// SDK's conference code; the record shows the layout that stays. (A start in
// conference mode is refused by the receiver itself.)
TEST(FirstGenerationLayout, ConferenceModeRefusesTheChange) {
  ReceiverSet receivers(10);
  ASSERT_TRUE(receivers.ready());
  auto* api = new ScriptedApi;
  TestEngine engine(api);
  engine.setPorts(receivers.ports());
  Recorder recorder(engine);
  OnPoolThread([&] { engine.loginByIP("127.0.0.1", ""); });
  ASSERT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS) << receivers.reports();
  Device* device = recorder.lastLogin().device;
  engine.startMirroring(device);
  ASSERT_EQ(engine.sdkClient()->getSendStreamStatus(0), 2) << receivers.reports();
  // Set after the stream is running, because a start in this mode would be refused and there would
  // be no change to test.
  api->conferenceMode = true;
  // With the wanted layout already in the record, the check below proves that the refusal puts the
  // old one back rather than leaving the record alone.
  engine.getClientInfo()->setLayoutType(ClientInfo::TOP_RIGHT);  // as the QML would have written it
  const std::size_t before = engine.calls().size();
  EXPECT_FALSE(engine.changeLayoutType(ClientInfo::TOP_RIGHT));
  // Comparing the whole list also proves that the refusal is reported once.
  EXPECT_EQ(recorder.mirrorResults(), std::vector<int>{kMirrorConferenceMode});
  EXPECT_EQ(engine.getClientInfo()->layoutType(), ClientInfo::FULL_SCREEN) << "the automatic layout shows full screen";
  EXPECT_EQ(engine.layoutType(), ClientInfo::AUTO_LAYOUT);
  EXPECT_EQ(engine.calls().size(), before) << "no restart";
  engine.stopMirroring(device);
  delete device;
}

// Here the receiver itself is in conference mode from the beginning, so the refusal comes from its
// answer and not from a scripted api.
TEST(FirstGenerationLayout, StartInConferenceModeIsReported) {
  ReceiverSet receivers(10, {"--ncc", "255"});
  ASSERT_TRUE(receivers.ready());
  TestEngine engine;
  engine.setPorts(receivers.ports());
  Recorder recorder(engine);
  OnPoolThread([&] { engine.loginByIP("127.0.0.1", ""); });
  ASSERT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS) << receivers.reports();
  Device* device = recorder.lastLogin().device;
  engine.startMirroring(device);
  EXPECT_LE(engine.lastPreferred().width(), 0);
  // One report with a negative code, and the record stays at no sharing, so a failed start leaves
  // nothing that needs a stop.
  ASSERT_EQ(recorder.mirrorResults().size(), 1u);
  EXPECT_LT(recorder.mirrorResults()[0], 0);
  EXPECT_EQ(engine.getClientInfo()->sharingType(), ClientInfo::SHARE_NONE);
  delete device;
}

}  // namespace
