// The desktop client over stand-ins: what the full and the light client own
// and restore, the start-up flags, and the mirroring pipeline's rules
// (codec by layout, key frames, thumbnails, sizes a receiver or a capture
// gives that do not fit, remote input) without a receiver or a screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <thread>

#include "engine/desktop_client.h"
#include "engine/file_name_parser.h"
#include "engine/frame_queue.h"
#include "support/engine_fakes.h"

using enginetest::Deliver;
using enginetest::FakeKit;

namespace {

// Handed to kit.options with generation 30 and the number 16, this value makes everyFrameKey()
// true once the login is through.
constexpr std::uint32_t kKeyEveryFrameVendor = 0x200000E0;
// Handed to kit.options with generation 20 and the number 32, this value makes stopMirroring block
// for at least 1500 ms.
constexpr std::uint32_t kSlowStopVendor = 0x10000000;

// Logs in to the scripted receiver; the login prepares the pipeline.
void LogIn(DesktopClient& client, Device& device) {
  // The spy has to exist before the login, because the scripted receiver answers inside login():
  // the count is checked right after the call, with no event loop run in between.
  QSignalSpy results(&client, &ClientEngine::loginResult);
  client.login(&device, QString());
  ASSERT_EQ(results.count(), 1);
  ASSERT_EQ(results.at(0).at(1).value<LoginResultCode>(), LOGIN_SUCCESS);
}

// Delivers frames one at a time until `count` more were sent (a frame
// delivered while the raw queue is full is dropped, as at a real capture).
void SendFrames(FakeKit& kit, std::size_t count, int width = 640, int height = 360) {
  // The target counts from what was already sent, so a test can call this repeatedly: after three
  // frames, a call for two more waits for a total of five.
  const std::size_t target = kit.api->frames().size() + count;
  // The seed changes with every delivery and wraps after 255, which does no harm because it only
  // has to differ from the one before.
  std::uint8_t seed = static_cast<std::uint8_t>(target);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (kit.api->frames().size() < target && std::chrono::steady_clock::now() < end) {
    Deliver(*kit.screen, width, height, seed++);
    // Waiting for just one more frame paces the deliveries to the pipeline. If a delivery was
    // dropped, the wait runs out after 200 ms and the loop delivers again. The minimum matters
    // when the last frame arrives between the loop's check and this line: without it the wait
    // would be for a frame nobody delivers.
    kit.api->waitForFrames(std::min(target, kit.api->frames().size() + 1), std::chrono::milliseconds(200));
  }
  // At least, not exactly: a delivery that was slow rather than dropped can still come through
  // after its repeat. The check also turns the 30 second limit of the loop into a test failure.
  ASSERT_GE(kit.api->frames().size(), target);
}

// ---- start-up ----

struct TokenCase {
  const char* name;
  // The whole argument vector, program path first, so the file name in element 0 can carry an
  // address and element 1 can name a profile.
  QStringList arguments;
  bool removable;
  // Expected results from here on; the two fields above are the input given to the client's
  // options.
  bool tokenLaunch;
  bool addressInName;
  const char* profileCall;  // expected loadDeviceProfile call, or null
};

TEST(DesktopClientStartTest, TokenFlagsFromDriveFileNameAndProfileAlikeInFullAndLightClients) {
  // The address stands between "_." and ".exe" in the file name, so the second row gives
  // 192.168.0.10. That row is no token launch, yet isToken() is still true for it, because either
  // flag is enough. The third row shows that a profile extension in capitals is accepted.
  const TokenCase cases[] = {
      {"removable drive only", {"/media/stick/Lumacast"}, true, true, false, nullptr},
      {"address in the file name", {"/opt/Lumacast_.192.168.0.10.exe"}, false, false, true, nullptr},
      {"profile argument", {"/opt/Lumacast", "/home/u/room1.BAI"}, false, true, false,
       "loadDeviceProfile /home/u/room1.BAI"},
      {"nothing", {"/opt/Lumacast"}, false, false, false, nullptr},
  };
  for (const TokenCase& c : cases) {
    for (const bool full : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (full ? " (full)" : " (light)"));
      FakeKit kit;
      // The constructor alone settles all the flags below: no login is made and no events are
      // processed before they are read.
      auto client = std::make_unique<DesktopClient>(nullptr, full, kit.options(20, 0, 0, c.arguments, c.removable));
      EXPECT_EQ(client->tokenLaunch(), c.tokenLaunch);
      EXPECT_EQ(client->addressInFileName(), c.addressInName);
      EXPECT_EQ(client->isToken(), c.tokenLaunch || c.addressInName);
      EXPECT_EQ(client->receiverProfile()->receiverAddress(),
                c.addressInName ? QStringLiteral("192.168.0.10") : QString());
      // Null means the row makes no statement about the profile call, not that the call must be
      // absent.
      if (c.profileCall) {
        EXPECT_TRUE(kit.log->has(c.profileCall));
      }
      // Only a full client of a token launch takes the Wi-Fi manager.
      EXPECT_EQ(kit.log->has("createWlanManager"), full && c.tokenLaunch);
      EXPECT_EQ(client->getClientInfo()->sharingType(), ClientInfo::SHARE_NONE);
    }
  }
}

// The whole log is compared, so a call added, lost or moved in construction or destruction fails
// here. Both lists have to be kept in step with the client.
TEST(DesktopClientStartTest, FullClientOwnsAndRestoresWhatALightClientDoesNot) {
  const std::vector<std::string> fullCalls = {
      "takeProcessServices", "rememberStartState", "connectUpdateSignals", "prepareHotkeys",
      "startFullClientServices", "closeFile", "deleteHotkeys", "deleteDownloadManager", "restoreDisplay",
      "restoreMute", "releaseUsbOverIp", "releaseFullClientServices", "restoreWiFi", "stopPing"};
  // The light client lacks four calls of the full one: takeProcessServices, rememberStartState,
  // startFullClientServices and restoreMute. releaseFullClientServices is called for both kinds,
  // so it must cope with services that were never started.
  const std::vector<std::string> lightCalls = {
      "connectUpdateSignals", "prepareHotkeys", "closeFile", "deleteHotkeys", "deleteDownloadManager", "restoreDisplay",
      "releaseUsbOverIp", "releaseFullClientServices", "restoreWiFi", "stopPing"};
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full" : "light");
    FakeKit kit;
    { DesktopClient client(nullptr, full, kit.options(20)); }
    // The log is read only after the inner scope has destroyed the client, since half of the
    // expected calls come from its destruction; the kit outlives the client for the same reason.
    EXPECT_EQ(kit.log->calls(), full ? fullCalls : lightCalls);
  }
}

TEST(DesktopClientStartTest, FullClientProbesTheReceiverNamedAtStartAfterThreeSeconds) {
  // Separate kits keep separate logs; with a shared one the probe of the full client would be
  // taken for one of the light client.
  FakeKit fullKit, lightKit;
  const QStringList named = {"/opt/Lumacast_.10.0.0.7.exe"};
  QElapsedTimer clock;
  // Started before the clients are made, so the measured time can't be shorter than the delay of a
  // timer started in the constructor.
  clock.start();
  DesktopClient full(nullptr, true, fullKit.options(20, 0, 0, named));
  DesktopClient light(nullptr, false, lightKit.options(20, 0, 0, named));
  // The probe needs a running event loop, so events are processed by hand until it shows up or ten
  // seconds have passed.
  while (!fullKit.log->has("onGetIPAddress") && clock.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(fullKit.log->has("onGetIPAddress"));
  // The 100 ms below three seconds leave room for a timer that fires slightly early, as Qt's
  // coarse timers may.
  EXPECT_GE(clock.elapsed(), 2900);
  // The light client lived through the same event processing, so a probe of its own would have had
  // the same chance to fire.
  EXPECT_FALSE(lightKit.log->has("onGetIPAddress"));
}

TEST(DesktopClientStartTest, UserNameFromTheEnvironment) {
  FakeKit kit;
  DesktopClient client(nullptr, false, kit.options(20));
  // The environment belongs to the whole process, so both values are kept and written back at the
  // end for the tests that run later.
  const QByteArray user = qgetenv("USER"), other = qgetenv("USERNAME");
  qputenv("USER", "alice");
  EXPECT_EQ(client.getUserName(), QStringLiteral("alice"));
  // USER has to be gone before the fallback is reached: USERNAME counts only when USER gives no
  // name.
  qunsetenv("USER");
  qputenv("USERNAME", "bob");
  EXPECT_EQ(client.getUserName(), QStringLiteral("bob"));
  qputenv("USER", user);
  qputenv("USERNAME", other);
}

// ---- mirroring ----

TEST(DesktopPipelineTest, WithoutLoginMirroringAnswersNotConnected) {
  FakeKit kit;
  DesktopClient client(nullptr, false, kit.options(20));
  Device device(QStringLiteral("r"), QStringLiteral("127.0.0.1"));
  QSignalSpy results(&client, &ClientEngine::mirrorResult);
  client.startMirroring(&device);
  ASSERT_EQ(results.count(), 1);
  EXPECT_EQ(results.at(0).at(1).toInt(), MIRROR_NOT_CONNECTED);
  // The refusal comes before any request to the receiver, so no stream was opened that would need
  // closing.
  EXPECT_TRUE(kit.api->starts().empty());
}

// A frame of type 1 is a key frame and type 0 depends on earlier ones. The expected run 1, 0, 0,
// 1, 0 is three frames from the start, then the request, then two more.
TEST(DesktopPipelineTest, H264StartsWithAKeyFrameAndGivesOneAfterAFullFrameRequest) {
  FakeKit kit;
  DesktopClient client(nullptr, false, kit.options(20));
  Device device(QStringLiteral("r"), QStringLiteral("127.0.0.1"));
  LogIn(client, device);
  QSignalSpy results(&client, &ClientEngine::mirrorResult);
  client.startMirroring(&device);
  ASSERT_EQ(results.count(), 1);
  EXPECT_EQ(results.at(0).at(1).toInt(), MIRROR_STARTED);
  EXPECT_EQ(client.getClientInfo()->sharingType(), ClientInfo::SCREEN_MIRROR);
  ASSERT_EQ(kit.api->starts().size(), 1u);
  EXPECT_EQ(kit.api->starts()[0].codec, 7);
  EXPECT_EQ(kit.api->starts()[0].layout, ClientInfo::AUTO_LAYOUT);
  EXPECT_EQ(kit.api->starts()[0].width, 640);

  SendFrames(kit, 3);
  // SendFrames has returned, so the third frame is already out and the request can only act on a
  // later one. That makes the fourth frame the key frame.
  EXPECT_TRUE(client.onSenderRequestFullFrame(0));
  SendFrames(kit, 2);
  const std::vector<enginetest::SentFrame> frames = kit.api->frames();
  std::vector<int> types;
  for (const enginetest::SentFrame& f : frames) {
    EXPECT_EQ(f.codec, 7);
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 360);
    // Annex B: every frame starts with a start code.
    EXPECT_EQ(f.bytes.substr(0, 4), std::string("\0\0\0\1", 4));
    types.push_back(f.type);
  }
  EXPECT_EQ(types, (std::vector<int>{1, 0, 0, 1, 0}));
  client.stopMirroring(&device);
  EXPECT_EQ(client.getClientInfo()->sharingType(), ClientInfo::SHARE_NONE);
  EXPECT_EQ(client.getClientInfo()->streamState(), ClientInfo::STREAM_STOP);
  EXPECT_FALSE(client.mirroring());
  client.logout(&device);
}

TEST(DesktopPipelineTest, TheReceiverThatNeedsIntraFramesGetsOnlyKeyFrames) {
  FakeKit kit;
  DesktopClient client(nullptr, false, kit.options(30, kKeyEveryFrameVendor, 16));
  Device device(QStringLiteral("r"), QStringLiteral("127.0.0.1"));
  LogIn(client, device);
  // Known from the login on, before mirroring starts, so the very first encoder set-up can already
  // take it into account.
  EXPECT_TRUE(client.everyFrameKey());
  client.startMirroring(&device);
  SendFrames(kit, 4);
  // No full frame is requested here; an ordinary receiver would get 1, 0, 0, 0 for the same four
  // frames.
  for (const enginetest::SentFrame& f : kit.api->frames()) EXPECT_EQ(f.type, 1);
  client.logout(&device);
}

struct LayoutCase {
  int layout;
  int codec;
  // Whether sound goes out when mirroring starts in this layout with sound projection switched on.
  bool sound;
};

TEST(DesktopPipelineTest, CodecAndSoundFollowTheLayout) {
  // The two whole-screen layouts use codec 7 and the four quarters use codec 4. Sound follows
  // another rule: of the quarters, only the top left one starts with it.
  const LayoutCase cases[] = {
      {ClientInfo::AUTO_LAYOUT, 7, true}, {ClientInfo::FULL_SCREEN, 7, true}, {ClientInfo::TOP_LEFT, 4, true},
      {ClientInfo::TOP_RIGHT, 4, false},  {ClientInfo::BOTTOM_LEFT, 4, false}, {ClientInfo::BOTTOM_RIGHT, 4, false},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE("layout " + std::to_string(c.layout));
    FakeKit kit;
    DesktopClient client(nullptr, false, kit.options(20));
    Device device(QStringLiteral("r"), QStringLiteral("127.0.0.1"));
    LogIn(client, device);
    client.setAudioProjecton(true);
    // The layout is set before the start because the start request already carries the codec that
    // follows from it.
    ASSERT_TRUE(client.changeLayoutType(c.layout));
    client.startMirroring(&device);
    ASSERT_EQ(kit.api->starts().size(), 1u);
    EXPECT_EQ(kit.api->starts()[0].codec, c.codec);
    EXPECT_EQ(client.audioSending(), c.sound);
    SendFrames(kit, 2);
    for (const enginetest::SentFrame& f : kit.api->frames()) {
      EXPECT_EQ(f.codec, c.codec);
      // Codec 4 frames are JPEG pictures, which begin with the bytes FF D8. Each can be decoded
      // alone, yet they are sent with type 0, so the type tells key frames apart only for codec 7.
      if (c.codec == 4) {
        EXPECT_EQ(f.bytes.substr(0, 2), std::string("\xFF\xD8", 2));
        EXPECT_EQ(f.type, 0);
      }
    }
    // Sound off and on again while mirroring.
    client.setAudioProjecton(false);
    EXPECT_FALSE(client.audioSending());
    // Switching sound on during mirroring works in every layout, even in the three quarters that
    // started without it: the layout only decides about the start.
    client.setAudioProjecton(true);
    EXPECT_TRUE(client.audioSending());
    client.stopMirroring(&device);
    // The stop ends the sound although the user's wish for it is still switched on.
    EXPECT_FALSE(client.audioSending());
    client.logout(&device);
  }
}

TEST(DesktopPipelineTest, CapturedFramesThatDoNotFitTheirBuffersAreDropped) {
  FakeKit kit;
  DesktopClient client(nullptr, false, kit.options(20));
  Device device(QStringLiteral("r"), QStringLiteral("127.0.0.1"));
  LogIn(client, device);
  client.startMirroring(&device);
  SendFrames(kit, 1);
  // The counters are compared as differences, because the frame sent above has already raised
  // them.
  const DesktopClient::PipelineStats before = client.pipelineStats();
  // Larger than the buffers reserved for 640x360; a byte count that is not
  // the picture's; a byte count that is negative.
  ASSERT_TRUE(Deliver(*kit.screen, 1280, 720, 1));
  // The picture needs 640 x 360 x 4 = 921600 bytes, and this delivery claims twice that, 1843200.
  // The size in pixels fits, so only the check of the byte count can catch it.
  ASSERT_TRUE(Deliver(*kit.screen, 640, 360, 2, 640 * 360 * 4 * 2));
  ASSERT_TRUE(Deliver(*kit.screen, 640, 360, 3, 100));
  // A 64 x 64 picture would fit easily, so only the negative count can cause the drop. Converted
  // to an unsigned size before the check, -5 would become a huge number.
  ASSERT_TRUE(Deliver(*kit.screen, 64, 64, 3, -5));
  const DesktopClient::PipelineStats after = client.pipelineStats();
  EXPECT_EQ(after.droppedNoFit - before.droppedNoFit, 4u);
  // A dropped frame must not take a place in the raw queue; it is turned away before it is queued.
  EXPECT_EQ(after.capturedQueued, before.capturedQueued);
  // The pipeline goes on with frames that fit.
  SendFrames(kit, 2);
  for (const enginetest::SentFrame& f : kit.api->frames()) EXPECT_EQ(f.width, 640);
  client.logout(&device);
}

TEST(DesktopPipelineTest, NewScreenParametersRestartCaptureAndStreamOnlyWhileMirroring) {
  FakeKit kit;
  DesktopClient client(nullptr, false, kit.options(20));
  Device device(QStringLiteral("r"), QStringLiteral("127.0.0.1"));
  LogIn(client, device);
  // The request is answered with true even when there is nothing to restart; the return value
  // doesn't tell whether a stream was started.
  EXPECT_TRUE(client.onSenderRequestChangeScreenParam(0, Lumacast2::ScreenParamType()));
  EXPECT_TRUE(kit.api->starts().empty());
  client.startMirroring(&device);
  SendFrames(kit, 2);
  // The scripted receiver names this size from now on, but the client takes it up only with the
  // next request for new parameters.
  kit.api->setPreferredSize(QSize(320, 180));
  EXPECT_TRUE(client.onSenderRequestChangeScreenParam(0, Lumacast2::ScreenParamType()));
  ASSERT_EQ(kit.api->starts().size(), 2u);
  EXPECT_EQ(kit.api->starts()[1].width, 320);
  EXPECT_EQ(kit.api->starts()[1].height, 180);
  // Remembers where the old stream ends, so that frames[already] is the first frame of the new
  // one.
  const std::size_t already = kit.api->frames().size();
  SendFrames(kit, 2, 320, 180);
  const std::vector<enginetest::SentFrame> frames = kit.api->frames();
  EXPECT_EQ(frames[already].width, 320);
  EXPECT_EQ(frames[already].type, 1) << "new parameters start with a key frame";
  // A size no screen has is not taken.
  kit.api->setPreferredSize(QSize(60000, 2));
  EXPECT_TRUE(client.onSenderRequestChangeScreenParam(0, Lumacast2::ScreenParamType()));
  // Still two starts: the size 60000 x 2 is refused without ending the mirroring that is under
  // way.
  EXPECT_EQ(kit.api->starts().size(), 2u);
  client.logout(&device);
}

// A screen that cannot be captured never counts as mirrored: the stream the
// start opened on the receiver is closed again and the start reports the
// capture's failure, at the user's start and at a receiver's request alike.
TEST(DesktopPipelineTest, AScreenThatCannotBeCapturedStopsTheStreamAndIsReported) {
  FakeKit kit;
  DesktopClient client(nullptr, false, kit.options(20));
  Device device(QStringLiteral("r"), QStringLiteral("127.0.0.1"));
  LogIn(client, device);
  QSignalSpy results(&client, &ClientEngine::mirrorResult);
  // Makes the next opening of the capture fail; it has to be set before the start that is meant to
  // fail.
  kit.screen->openResult = -1;
  client.startMirroring(&device);
  ASSERT_EQ(results.count(), 1);
  EXPECT_EQ(results.at(0).at(1).toInt(), kMirrorCaptureFailed);
  // One start and one stop show the order: the stream is opened on the receiver first and the
  // capture after it, so a failed capture has to take the stream back.
  EXPECT_EQ(kit.api->starts().size(), 1u);
  EXPECT_EQ(kit.api->stops(), 1) << "the stream the start opened is closed again";
  EXPECT_FALSE(client.mirroring());
  EXPECT_EQ(client.getClientInfo()->sharingType(), ClientInfo::SHARE_NONE);
  EXPECT_EQ(client.getClientInfo()->streamState(), ClientInfo::STREAM_STOP);
  // False means that no capture is open to take the frame. In the tests of dropped frames Deliver
  // returns true, because there the capture takes them and the pipeline throws them away.
  EXPECT_FALSE(Deliver(*kit.screen, 640, 360, 1));

  // The screen comes back: mirroring starts as usual.
  kit.screen->openResult = 0;
  client.startMirroring(&device);
  ASSERT_EQ(results.count(), 2);
  EXPECT_EQ(results.at(1).at(1).toInt(), MIRROR_STARTED);
  SendFrames(kit, 1);

  // The receiver asks for new parameters and the screen cannot be captured
  // at them: mirroring ends and says why.
  kit.screen->openResult = -1;
  kit.api->setPreferredSize(QSize(320, 180));
  // The failed start above already counted as a stop, so only the increase is checked.
  const int stops = kit.api->stops();
  EXPECT_TRUE(client.onSenderRequestChangeScreenParam(0, Lumacast2::ScreenParamType()));
  ASSERT_EQ(results.count(), 3);
  EXPECT_EQ(results.at(2).at(1).toInt(), kMirrorCaptureFailed);
  EXPECT_EQ(kit.api->stops(), stops + 1);
  EXPECT_FALSE(client.mirroring());
  EXPECT_EQ(client.getClientInfo()->sharingType(), ClientInfo::SHARE_NONE);
  const std::size_t sent = kit.api->frames().size();
  EXPECT_FALSE(Deliver(*kit.screen, 320, 180, 2));
  // Gives a frame still on its way through the pipeline's threads time to appear; without the wait
  // the check below could pass too early.
  QTest::qWait(200);
  EXPECT_EQ(kit.api->frames().size(), sent);
  // Mirroring has already ended by itself; a user's stop after that must be harmless.
  client.stopMirroring(&device);
  client.logout(&device);
}

// A receiver's wish for a frame bigger than this screen's capture can give
// (beyond the screen's own size and beyond 4K scaled up from a smaller one)
// reserves no buffers for it: the start fails as a capture that cannot be
// opened does, and new parameters of that size are not taken. A first-
// generation receiver's own full size above a small screen is still given.
TEST(DesktopPipelineTest, SizesAboveWhatTheCaptureGivesAreRefusedBeforeAnyBuffer) {
  FakeKit kit;
  DesktopClient client(nullptr, false, kit.options(20));
  Device device(QStringLiteral("r"), QStringLiteral("127.0.0.1"));
  LogIn(client, device);
  QSignalSpy results(&client, &ClientEngine::mirrorResult);
  // The count is shared by all queues of the process, so only its growth during this test says
  // anything.
  const std::int64_t before = FrameQueue::memoryHeld();
  kit.api->setPreferredSize(QSize(8192, 8192));
  client.startMirroring(&device);
  ASSERT_EQ(results.count(), 1);
  EXPECT_EQ(results.at(0).at(1).toInt(), kMirrorCaptureFailed);
  EXPECT_EQ(kit.api->stops(), 1);
  EXPECT_FALSE(client.mirroring());
  // The bound is 64 MiB, 67108864 bytes. A single 8192 x 8192 picture at four bytes a pixel takes
  // 268435456, so even one buffer of that size would break it.
  EXPECT_LT(FrameQueue::memoryHeld() - before, std::int64_t{64} << 20) << "no ring for 8192 x 8192";

  kit.api->setPreferredSize(QSize(1920, 1080));
  client.startMirroring(&device);
  ASSERT_EQ(results.count(), 2);
  EXPECT_EQ(results.at(1).at(1).toInt(), MIRROR_STARTED);
  SendFrames(kit, 1, 1920, 1080);
  kit.api->setPreferredSize(QSize(7680, 4320));
  // Counted after the good start, so that a restart caused by the refused size would show.
  const std::size_t starts = kit.api->starts().size();
  EXPECT_TRUE(client.onSenderRequestChangeScreenParam(0, Lumacast2::ScreenParamType()));
  EXPECT_EQ(kit.api->starts().size(), starts) << "not taken";
  EXPECT_TRUE(client.mirroring());
  // The refused request leaves the running stream as it was: frames of the old size still fit its
  // buffers and go out.
  SendFrames(kit, 1, 1920, 1080);
  client.stopMirroring(&device);
  client.logout(&device);
}

TEST(DesktopPipelineTest, StopOfTheSlowReceiverModelTakesLonger) {
  FakeKit kit;
  DesktopClient client(nullptr, false, kit.options(20, kSlowStopVendor, 32));
  Device device(QStringLiteral("r"), QStringLiteral("127.0.0.1"));
  LogIn(client, device);
  client.startMirroring(&device);
  // Started just before the stop, so login and start don't count towards the 1500 ms. The wait
  // happens inside stopMirroring, which blocks its caller for that long.
  QElapsedTimer clock;
  clock.start();
  client.stopMirroring(&device);
  EXPECT_GE(clock.elapsed(), 1500);
  client.logout(&device);
}

// ---- thumbnails ----

Lumacast2::VideoParamType ThumbnailParam(int width, int height, int num, int den) {
  // All fields start at zero, so those a test doesn't name have a known value.
  Lumacast2::VideoParamType p{};
  // Sizes travel in 16 bits and the two parts of the frame rate in 8, so 65535 is the largest side
  // a receiver can name.
  p.usWidth = static_cast<std::uint16_t>(width);
  p.usHeight = static_cast<std::uint16_t>(height);
  p.ucFpsNum = static_cast<std::uint8_t>(num);
  p.ucFpsDen = static_cast<std::uint8_t>(den);
  return p;
}

TEST(DesktopThumbnailTest, IntervalFromTheFrameRate) {
  // The rate is num / den frames a second, so 1/10 gives one picture every 10000 ms. A zero
  // numerator counts as one, which avoids a division by zero: 0/5 gives 5000. For 3/2 the interval
  // is 0, not 666 ms, as when 2 / 3 is cut to whole seconds.
  struct Case {
    int num, den;
    qint64 interval;
  } cases[] = {{1, 10, 10000}, {0, 5, 5000}, {3, 2, 0}, {1, 1, 1000}};
  for (const Case& c : cases) {
    FakeKit kit;
    DesktopClient client(nullptr, false, kit.options(20));
    EXPECT_EQ(client.onSenderRequestThumbnail(0, ThumbnailParam(160, 90, c.num, c.den)), 0);
    EXPECT_EQ(client.thumbnailIntervalMs(), c.interval) << c.num << "/" << c.den;
    EXPECT_TRUE(client.thumbnailsRequested());
  }
}

TEST(DesktopThumbnailTest, ReceiverGivenSizesAreClampedOrRefused) {
  FakeKit kit;
  DesktopClient client(nullptr, false, kit.options(20));
  // A zero side switches nothing on and leaves the default size of 320 x 180, though the answer to
  // the receiver is still 0.
  EXPECT_EQ(client.onSenderRequestThumbnail(0, ThumbnailParam(0, 90, 1, 1)), 0);
  EXPECT_FALSE(client.thumbnailsRequested());
  EXPECT_EQ(client.thumbnailSize(), QSize(320, 180));
  // Too large a box is not refused but cut to the maximum, and thumbnails are switched on.
  EXPECT_EQ(client.onSenderRequestThumbnail(0, ThumbnailParam(65535, 65535, 1, 1)), 0);
  EXPECT_TRUE(client.thumbnailsRequested());
  EXPECT_EQ(client.thumbnailSize(), QSize(DesktopClient::kMaxThumbnailWidth, DesktopClient::kMaxThumbnailHeight));
}

TEST(DesktopThumbnailTest, SentAtTheIntervalWithoutMirroringButNeverToTheFirstGeneration) {
  for (const int generation : {20, 30, 10}) {
    SCOPED_TRACE("generation " + std::to_string(generation));
    FakeKit kit;
    DesktopClient client(nullptr, false, kit.options(generation));
    Device device(QStringLiteral("r"), QStringLiteral("127.0.0.1"));
    LogIn(client, device);
    // The largest box a receiver may name: one a 32-bit product would wrap.
    client.onSenderRequestThumbnail(0, ThumbnailParam(65535, 65535, 1, 10));
    // The four frames span about 400 ms, far less than the 10 second interval, so only the first
    // of them may become a thumbnail.
    for (int i = 0; i < 4; ++i) {
      Deliver(*kit.screen, 640, 360, static_cast<std::uint8_t>(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (generation == 10) {
      // Absence can only be shown by waiting: the half second has to pass without a thumbnail.
      EXPECT_FALSE(kit.api->waitForThumbnails(1, std::chrono::milliseconds(500)));
    } else {
      ASSERT_TRUE(kit.api->waitForThumbnails(1));
      // Leaves time for a wrong second thumbnail to arrive before the count is taken.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const std::vector<enginetest::SentFrame> sent = kit.api->thumbnails();
      EXPECT_EQ(sent.size(), 1u) << "one per 10 s";
      EXPECT_EQ(sent[0].codec, 4);
      // The box of 65535 x 65535 was cut to the maximum, and the 640 x 360 capture has the same
      // proportions as 1920 x 1080, so it is scaled up three times and fills it.
      EXPECT_EQ(sent[0].width, 1920);
      EXPECT_EQ(sent[0].height, 1080);
      EXPECT_EQ(sent[0].bytes.substr(0, 2), std::string("\xFF\xD8", 2));
    }
    EXPECT_TRUE(kit.api->frames().empty()) << "thumbnails alone send no stream frames";
    client.onSenderStopThumbnail(0);
    EXPECT_FALSE(client.thumbnailsRequested());
    client.logout(&device);
  }
}

// ---- images ----

TEST(DesktopImageTest, APictureGoesAsOneJpegFittedIntoTheThumbnailBox) {
  QTemporaryDir dir;
  QImage picture(3000, 2000, QImage::Format_RGB32);
  picture.fill(QColor(30, 120, 200));
  // The extension in capitals shows that the choice between picture and document ignores case.
  const QString path = dir.filePath(QStringLiteral("slide.PNG"));
  ASSERT_TRUE(picture.save(path, "PNG"));
  FakeKit kit;
  DesktopClient client(nullptr, false, kit.options(30));
  Device device(QStringLiteral("r"), QStringLiteral("127.0.0.1"));
  LogIn(client, device);
  client.sendImagePath(&device, path, QRect(), 0);
  EXPECT_EQ(client.getClientInfo()->sharingType(), ClientInfo::SHARE_IMAGE);
  ASSERT_EQ(kit.api->starts().size(), 1u);
  // The stream is announced with the picture's own size, while the frame sent in it is much
  // smaller.
  EXPECT_EQ(kit.api->starts()[0].width, 3000);
  EXPECT_EQ(kit.api->starts()[0].layout, ClientInfo::AUTO_LAYOUT);
  EXPECT_EQ(kit.api->starts()[0].codec, 4);
  ASSERT_EQ(kit.api->frames().size(), 1u);
  // The box is 320 x 180. The scale is the smaller of 320 / 3000 = 0.107 and 180 / 2000 = 0.09, so
  // the picture becomes 270 x 180 and keeps its proportions.
  EXPECT_EQ(kit.api->frames()[0].width, 270);
  EXPECT_EQ(kit.api->frames()[0].height, 180);
  EXPECT_EQ(kit.api->frames()[0].codec, 4);
  // A second-generation receiver gets it as its thumbnail first.
  ASSERT_EQ(kit.api->thumbnails().size(), 1u);
  EXPECT_EQ(kit.api->thumbnails()[0].bytes, kit.api->frames()[0].bytes);
  // A second picture does not start the stream again.
  client.sendImagePath(&device, path, QRect(), 0);
  EXPECT_EQ(kit.api->starts().size(), 1u);
  EXPECT_EQ(kit.api->frames().size(), 2u);
  // Anything but jpg and png is a document.
  client.sendImagePath(&device, dir.filePath(QStringLiteral("slide.jpeg")), QRect(), 0);
  // No file of this name was written, so the decision rests on the name alone, before anything is
  // read.
  EXPECT_TRUE(kit.log->has("openFile " + dir.filePath(QStringLiteral("slide.jpeg")).toStdString()));
  client.logout(&device);
}

TEST(DesktopImageTest, WithoutLoginOrWithARefusedStreamNothingIsSent) {
  QTemporaryDir dir;
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.fill(Qt::white);
  const QString path = dir.filePath(QStringLiteral("a.jpg"));
  ASSERT_TRUE(picture.save(path, "JPG"));
  FakeKit kit;
  DesktopClient client(nullptr, false, kit.options(20));
  Device device(QStringLiteral("r"), QStringLiteral("127.0.0.1"));
  QSignalSpy mirror(&client, &ClientEngine::mirrorResult);
  // Without a login the refusal comes through mirrorResult, not through sendImageResult, so a
  // caller has to listen to both.
  client.sendImagePath(&device, path, QRect(), 0);
  ASSERT_EQ(mirror.count(), 1);
  EXPECT_EQ(mirror.at(0).at(1).toInt(), MIRROR_NOT_CONNECTED);
  LogIn(client, device);
  // Set after the login, so that only the start of the stream is refused. The code reaches
  // sendImageResult unchanged, and no frame may follow a refused start.
  kit.api->setStartResult(-6529002);
  QSignalSpy image(&client, &ClientEngine::sendImageResult);
  client.sendImagePath(&device, path, QRect(), 0);
  ASSERT_EQ(image.count(), 1);
  EXPECT_EQ(image.at(0).at(1).toInt(), -6529002);
  EXPECT_TRUE(kit.api->frames().empty());
  client.logout(&device);
}

// ---- remote input ----

TEST(DesktopRemoteInputTest, InjectedOnlyWhileAllowedAndOfTheAllowedKind) {
  FakeKit kit;
  DesktopClient client(nullptr, false, kit.options(10));
  // Emitted for input that arrives while remote control is off altogether, once for each event, as
  // the count of two after the first two calls shows.
  QSignalSpy attack(&client, &ClientEngine::showRemoteControlAttackMessage);
  client.onSenderABSMouseNotification(0, 100, 200);
  client.onSenderKeyboardNotification(0, Lumacast2::KeybordNotificationParams(30, 0, 1));
  EXPECT_EQ(attack.count(), 2);
  EXPECT_FALSE(kit.log->has("move 100 200"));

  // The second flag allows mouse and touch, the third the keyboard. With control on, input of the
  // kind not allowed is dropped silently, so the count of messages stays at two.
  client.setRemoteControl(true, true, false);
  client.onSenderABSMouseNotification(0, 100, 200);
  client.onSenderMouseNotification(0, Lumacast2::MouseNotificationParams(-2, 5, 1, 0, 1, 1));
  client.onSenderTouchNotification(0, Lumacast2::TouchNotificationParams(4, 640, 360, 1));
  client.onSenderKeyboardNotification(0, Lumacast2::KeybordNotificationParams(30, 0, 1));
  client.onSenderKeyboardStringNotification(0, std::string("A\0", 2));
  EXPECT_EQ(attack.count(), 2);
  EXPECT_TRUE(kit.log->has("move 100 200"));
  // The value 65537 is 65536 + 1, a bit set in each half of a 32-bit word, so it is a combination
  // and not one of the arguments passed on as it came.
  EXPECT_TRUE(kit.log->has("mouse -2 5 65537 1"));
  EXPECT_TRUE(kit.log->has("touch 4 640 360 1"));
  // Checked before the keyboard is allowed below: the log only grows, and the same key is let
  // through later.
  EXPECT_FALSE(kit.log->has("key 30 0"));

  client.setRemoteControl(true, false, true);
  client.onSenderKeyboardNotification(0, Lumacast2::KeybordNotificationParams(30, 0, 1));
  // The length is given because the text contains a zero byte that would otherwise end it. The
  // expected entry has 7 characters: five of "text ", the A and the zero.
  client.onSenderKeyboardStringNotification(0, std::string("A\0", 2));
  // A text of this length is not injected, although the keyboard is allowed at this point.
  client.onSenderKeyboardStringNotification(0, std::string(10000, 'x'));
  // Other coordinates than before, because the log still holds the earlier move to 100 200.
  client.onSenderABSMouseNotification(0, 7, 7);
  EXPECT_TRUE(kit.log->has("key 30 0"));
  EXPECT_TRUE(kit.log->has(std::string("text A\0", 7)));
  EXPECT_FALSE(kit.log->has("text " + std::string(10000, 'x')));
  EXPECT_FALSE(kit.log->has("move 7 7"));
}

}  // namespace
