// The main road end to end: a headless X screen showing a known picture,
// the desktop client logged in to each generation's test receiver (separate
// processes), and what the receivers got read back with outside tools:
// ffprobe and ffmpeg for the H.264 stream, djpeg and identify for the JPEG
// layouts and shared images, sox for the sound, xdotool for remote input.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "capture/support/pulse_server.h"
#include "capture/support/pulse_state.h"
#include "engine/desktop_client.h"
#include "engine/desktop_client_container.h"
#include "engine/shared_screen_capture.h"
#include "support/e2e_kit.h"

using namespace enginetest;

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

bool ToolsPresent(std::string* missing) {
  for (const char* tool : {"ffprobe", "ffmpeg", "djpeg", "identify", "sox", "xdotool", "Xvfb", "openssl"})
    if (!testsupport::toolAvailable(tool)) {
      *missing = tool;
      return false;
    }
  return true;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Logs in to the receiver; the login prepares the client's pipeline.
::testing::AssertionResult LogIn(DesktopClient& client, Receiver& receiver, Device& device) {
  QSignalSpy results(&client, &ClientEngine::loginResult);
  client.setUserName(receiver.user());
  client.login(&device, receiver.code());
  if (results.count() != 1) return ::testing::AssertionFailure() << "no login result";
  const LoginResultCode code = results.at(0).at(1).value<LoginResultCode>();
  if (code != LOGIN_SUCCESS) return ::testing::AssertionFailure() << "login result " << code << receiver.reports();
  return ::testing::AssertionSuccess();
}

bool WaitForSent(DesktopClient& client, std::uint64_t count, std::chrono::seconds limit = std::chrono::seconds(60)) {
  return testsupport::waitUntil([&] { return client.pipelineStats().sent >= count; }, limit);
}

std::string Stats(DesktopClient& client) {
  const DesktopClient::PipelineStats s = client.pipelineStats();
  return "captured " + std::to_string(s.captured) + ", queued " + std::to_string(s.capturedQueued) + ", encoded " +
         std::to_string(s.encoded) + ", sent " + std::to_string(s.sent) + ", failed " + std::to_string(s.sendFailed) +
         ", dropped " + std::to_string(s.droppedNoFit) + "\n";
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!ToolsPresent(&missing)) GTEST_SKIP() << missing << " is not installed";
    screen = std::make_unique<Screen>(kScreenWidth, kScreenHeight);
    if (!screen->ready()) GTEST_SKIP() << "no X server: " << screen->whyNot();
  }
  TestSecrets secrets;
  testsupport::ScratchDir scratch{"engine-e2e"};
  std::unique_ptr<Screen> screen;
};

// ---- the screen ----

struct MirrorCase {
  int generation;
  int layout;
};

class MirrorEndToEnd : public EndToEnd, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(MirrorEndToEnd, TheReceiverGetsThePictureAsItsLayoutAsks) {
  const MirrorCase c = GetParam();
  Receiver receiver(c.generation);
  ASSERT_TRUE(receiver.ready()) << receiver.error();
  DesktopClient client(nullptr, false, ClientOptions(receiver.ports()));
  Device device(QStringLiteral("receiver"), QStringLiteral("127.0.0.1"));
  ASSERT_TRUE(LogIn(client, receiver, device));
  ASSERT_TRUE(client.changeLayoutType(c.layout));
  QSignalSpy mirror(&client, &ClientEngine::mirrorResult);
  client.startMirroring(&device);
  ASSERT_EQ(mirror.count(), 1);
  ASSERT_EQ(mirror.at(0).at(1).toInt(), MIRROR_STARTED) << receiver.reports();
  const QSize stream = client.streamSize();

  ASSERT_TRUE(WaitForSent(client, 8)) << Stats(client) << receiver.reports();
  std::size_t requestedAt = 0;
  const bool fullFrame = c.layout == ClientInfo::AUTO_LAYOUT && c.generation != Lumacast2::PROTOCOL_TYPE_UP;
  if (fullFrame) {
    // What the receiver had when it asked: the key frame comes after that.
    ASSERT_TRUE(receiver.waitForFrames(4, std::chrono::seconds(30))) << receiver.reports();
    requestedAt = receiver.frameCount();
    ASSERT_TRUE(receiver.requestFullFrame()) << receiver.reports();
    ASSERT_TRUE(WaitForSent(client, client.pipelineStats().sent + 8)) << receiver.reports();
  }
  client.stopMirroring(&device);
  const std::uint64_t sent = client.pipelineStats().sent;
  ASSERT_TRUE(receiver.waitForFrames(sent, std::chrono::seconds(30))) << receiver.reports();
  client.logout(&device);
  const std::vector<Received> frames = receiver.frames();
  ASSERT_EQ(frames.size(), sent) << "every frame sent arrived, and nothing else";

  if (c.layout == ClientInfo::AUTO_LAYOUT) {
    std::string stream264;
    for (const Received& f : frames) stream264 += f.bytes;
    const std::string path = scratch.file("stream.h264");
    Write(path, stream264);
    std::string error;
    const std::vector<ProbedFrame> probed = ProbeH264(path, &error);
    ASSERT_EQ(probed.size(), frames.size()) << error;
    for (const ProbedFrame& f : probed) {
      EXPECT_EQ(f.width, stream.width());
      EXPECT_EQ(f.height, stream.height());
    }
    EXPECT_TRUE(probed[0].key) << "the stream starts with a key frame";
    if (fullFrame) {
      std::size_t key = 0;
      for (std::size_t i = 1; i < probed.size() && !key; ++i)
        if (probed[i].key) key = i;
      EXPECT_GE(key, requestedAt) << "no key frame before the request";
      EXPECT_LT(key, requestedAt + 12) << "the frame after the request is a key frame";
    }
    const QImage last = DecodeFrame(path, static_cast<int>(probed.size()) - 1, stream.width(), stream.height(), &error);
    ASSERT_FALSE(last.isNull()) << error;
    const QImage reference =
        screen->picture().scaled(stream, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_GE(Psnr(last, reference), 30.0);
  } else {
    // Every quarter frame is a JPEG of quality 80 at the stream's size.
    const std::size_t checks[] = {0, frames.size() / 2, frames.size() - 1};
    for (std::size_t i : checks) {
      const std::string path = scratch.file("frame" + std::to_string(i) + ".jpg");
      Write(path, frames[i].bytes);
      const JpegFacts facts = InspectJpeg(path);
      EXPECT_TRUE(facts.decodes) << "frame " << i;
      EXPECT_EQ(facts.quality, 80) << "frame " << i;
      EXPECT_EQ(facts.width, stream.width()) << "frame " << i;
      EXPECT_EQ(facts.height, stream.height()) << "frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Generations, MirrorEndToEnd,
                         ::testing::Values(MirrorCase{10, 128}, MirrorCase{20, 128}, MirrorCase{30, 128},
                                           MirrorCase{10, 2}, MirrorCase{20, 2}, MirrorCase{30, 2}),
                         [](const ::testing::TestParamInfo<MirrorCase>& info) {
                           return "Generation" + std::to_string(info.param.generation) +
                                  (info.param.layout == 128 ? "H264" : "Quarter");
                         });

// Pausing holds the picture on every generation: nothing more reaches the
// receiver while paused (the first generation and the unified protocol
// cannot tell their receivers, the sender holds all the same), and frames
// come again after the resume.
class PauseEndToEnd : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(PauseEndToEnd, NothingArrivesWhilePausedAndFramesComeAgainAfterTheResume) {
  Receiver receiver(GetParam());
  ASSERT_TRUE(receiver.ready()) << receiver.error();
  DesktopClient client(nullptr, false, ClientOptions(receiver.ports()));
  Device device(QStringLiteral("receiver"), QStringLiteral("127.0.0.1"));
  ASSERT_TRUE(LogIn(client, receiver, device));
  client.startMirroring(&device);
  ASSERT_TRUE(WaitForSent(client, 4)) << Stats(client) << receiver.reports();

  client.pauseMirroring(&device);
  EXPECT_EQ(client.getClientInfo()->streamState(), ClientInfo::STREAM_PAUSE);
  // A frame already being sent when the pause came may still go, and what
  // was sent arrives; from then on nothing is sent or arrives.
  QTest::qWait(500);
  const std::uint64_t sentAtPause = client.pipelineStats().sent;
  ASSERT_TRUE(receiver.waitForFrames(sentAtPause, std::chrono::seconds(30))) << receiver.reports();
  QTest::qWait(300);
  const std::size_t held = receiver.frameCount();
  QTest::qWait(2000);
  EXPECT_EQ(receiver.frameCount(), held) << "frames arrived while paused";
  EXPECT_EQ(client.pipelineStats().sent, sentAtPause) << Stats(client);

  client.resumeMirroring(&device);
  EXPECT_EQ(client.getClientInfo()->streamState(), ClientInfo::STREAM_START);
  EXPECT_TRUE(receiver.waitForFrames(held + 4, std::chrono::seconds(60))) << Stats(client) << receiver.reports();
  client.stopMirroring(&device);
  client.logout(&device);
}

INSTANTIATE_TEST_SUITE_P(Generations, PauseEndToEnd, ::testing::Values(10, 20, 30),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Generation" + std::to_string(info.param);
                         });

// ---- sound ----

class SoundEndToEnd : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(SoundEndToEnd, ATonePlayedOnThePcArrivesInChunksOfTheGenerationsFormat) {
  const int generation = GetParam();
  capture_test::PulseServer pulse;
  if (!pulse.running()) GTEST_SKIP() << pulse.whyNot();
  if (!testsupport::toolAvailable("paplay")) GTEST_SKIP() << "paplay is not installed";
  const std::string tone = scratch.file("tone.wav");
  ASSERT_EQ(testsupport::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "8", "sine",
                                  "1000", "vol", "0.5"})
                .exitCode,
            0);
  setenv("PULSE_SERVER", pulse.server().c_str(), 1);
  Receiver receiver(generation);
  ASSERT_TRUE(receiver.ready()) << receiver.error();
  {
    DesktopClient client(nullptr, false, ClientOptions(receiver.ports()));
    Device device(QStringLiteral("receiver"), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(LogIn(client, receiver, device));
    client.setAudioProjecton(true);
    testsupport::PeerOptions options;
    options.env = {{"PULSE_SERVER", pulse.server()}};
    testsupport::PeerProcess player({"paplay", "-d", "null", tone}, options);
    ASSERT_TRUE(player.started()) << player.error();
    client.startMirroring(&device);
    ASSERT_TRUE(client.audioSending());
    // A few seconds of tone: 12 chunks of 11008 bytes are 3 s at 22050 Hz
    // mono and 0.75 s at 44100 Hz stereo.
    ASSERT_TRUE(testsupport::waitUntil([&] { return receiver.sound().size() >= 12; }, std::chrono::seconds(40)))
        << receiver.reports();
    client.stopMirroring(&device);
    client.logout(&device);
  }
  unsetenv("PULSE_SERVER");
  const std::vector<Received> sound = receiver.sound();
  const bool unified = generation == Lumacast2::PROTOCOL_TYPE_UP;
  std::string pcm;
  for (const Received& block : sound) {
    EXPECT_EQ(block.bytes.size(), 11008u);
    if (unified) {
      EXPECT_EQ(block.sampleRate, 22050);
      EXPECT_EQ(block.channels, 1);
      EXPECT_EQ(block.info, 16);
    } else if (generation == Lumacast2::PROTOCOL_TYPE_LMCV2) {
      EXPECT_EQ(block.info, 16) << "bits per sample";
    }
    pcm += block.bytes;
  }
  const std::string path = scratch.file("sound.raw");
  Write(path, pcm);
  std::string error;
  const double peak = PeakFrequency(path, unified ? 22050 : 44100, unified ? 1 : 2, &error);
  EXPECT_NEAR(peak, 1000.0, 40.0) << error;
}

// As a new user starts it: the PC's speakers muted (the setting's
// default) through the engine's full client, a tone playing on the user's
// default sink. The receiver gets the tone, the speakers' sink none of it,
// and the engine's end puts the sound set-up back as it was.
TEST_P(SoundEndToEnd, WithThePcMutedTheReceiverGetsTheToneAndTheSpeakersNone) {
  const int generation = GetParam();
  if (!testsupport::toolAvailable("paplay") || !testsupport::toolAvailable("parec"))
    GTEST_SKIP() << "paplay/parec are not installed";
  capture_test::PulseServer pulse({"speakers"});
  if (!pulse.running()) GTEST_SKIP() << pulse.whyNot();
  const std::string tone = scratch.file("tone.wav");
  ASSERT_EQ(testsupport::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "120", "sine",
                                  "1000", "vol", "0.5"})
                .exitCode,
            0);
  // What is to be put back is written to the user's runtime folder.
  testsupport::ScratchDir runtime("runtime");
  const char* previousRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string keptRuntime = previousRuntime ? previousRuntime : "";
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  setenv("PULSE_SERVER", pulse.server().c_str(), 1);
  testsupport::PeerOptions options;
  options.env = {{"PULSE_SERVER", pulse.server()}};
  testsupport::PeerProcess player({"paplay", tone}, options);
  ASSERT_TRUE(player.started()) << player.error();
  const auto stateOf = [&] { return capture_test::ReadPulseState(pulse.server()); };
  ASSERT_TRUE(testsupport::waitUntil([&] { return stateOf().placement.size() == 1; }, std::chrono::seconds(30)));
  const capture_test::PulseState before = stateOf();

  Receiver receiver(generation);
  ASSERT_TRUE(receiver.ready()) << receiver.error();
  const Lumacast2::ReceiverPorts ports = receiver.ports();
  std::vector<double> speakers;
  {
    DesktopClientContainer container(nullptr, [&ports](const QString& key, bool full) {
      return new DesktopClient(nullptr, full,
                               ClientOptions(key == QStringLiteral("127.0.0.1") ? ports : Lumacast2::ReceiverPorts()));
    });
    container.mutePC(true);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
          const capture_test::PulseState now = stateOf();
          return now.defaultSink == "lumacast_speakers_muted" && !now.placement.empty() &&
                 now.placement.begin()->second == now.defaultSink;
        },
        std::chrono::seconds(30)))
        << capture_test::Describe(stateOf());
    Device device(QStringLiteral("receiver"), QStringLiteral("127.0.0.1"));
    container.setUserName(receiver.user());
    container.login(&device, receiver.code());
    ASSERT_TRUE(container.isConnected(device.getIp())) << receiver.reports();
    container.setAudioProjecton(true);
    container.startMirroring(&device);
    ASSERT_TRUE(testsupport::waitUntil([&] { return receiver.sound().size() >= 12; }, std::chrono::seconds(40)))
        << receiver.reports();
    speakers = capture_test::RecordSource(pulse.server(), "speakers.monitor", 1.0, scratch.file("speakers.raw"));
    container.stopMirroring(&device);
    container.logout(&device);
  }
  // The end put it back (what did not fit in its bound follows at once).
  EXPECT_TRUE(testsupport::waitUntil(
      [&] {
        const capture_test::PulseState now = stateOf();
        return now.defaultSink == before.defaultSink && now.sinks == before.sinks &&
               now.placement == before.placement && now.levels == before.levels;
      },
      std::chrono::seconds(30)))
      << "before:\n" << capture_test::Describe(before) << "after:\n" << capture_test::Describe(stateOf());
  unsetenv("PULSE_SERVER");
  if (previousRuntime)
    setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");

  ASSERT_FALSE(speakers.empty());
  EXPECT_EQ(capture_test::Rms(speakers), 0.0) << "the speakers' sink carried the tone";
  const bool unified = generation == Lumacast2::PROTOCOL_TYPE_UP;
  std::string pcm;
  for (const Received& block : receiver.sound()) pcm += block.bytes;
  const std::vector<double> first = capture_test::FirstChannel(pcm, unified ? 1 : 2);
  EXPECT_GT(capture_test::Rms(first), 1000.0) << "the receiver got sound, not silence";
  const std::string path = scratch.file("sound.raw");
  Write(path, pcm);
  std::string error;
  EXPECT_NEAR(PeakFrequency(path, unified ? 22050 : 44100, unified ? 1 : 2, &error), 1000.0, 40.0) << error;
}

INSTANTIATE_TEST_SUITE_P(Generations, SoundEndToEnd, ::testing::Values(10, 20, 30),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Generation" + std::to_string(info.param);
                         });

// ---- images ----

class ImageEndToEnd : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(ImageEndToEnd, ABigPictureArrivesAsOneJpegInTheThumbnailBox) {
  Receiver receiver(GetParam());
  ASSERT_TRUE(receiver.ready()) << receiver.error();
  const QString picture = QString::fromStdString(scratch.file("slide.png"));
  ASSERT_TRUE(KnownPicture(3000, 2000).save(picture, "PNG"));
  DesktopClient client(nullptr, false, ClientOptions(receiver.ports()));
  Device device(QStringLiteral("receiver"), QStringLiteral("127.0.0.1"));
  ASSERT_TRUE(LogIn(client, receiver, device));
  client.sendImagePath(&device, picture, QRect(), 0);
  EXPECT_EQ(client.getClientInfo()->sharingType(), ClientInfo::SHARE_IMAGE);
  ASSERT_TRUE(receiver.waitForFrames(1, std::chrono::seconds(30))) << receiver.reports();
  // Nothing more follows it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  client.stopSendImage(&device);
  client.logout(&device);
  const std::vector<Received> frames = receiver.frames();
  ASSERT_EQ(frames.size(), 1u);
  const std::string path = scratch.file("shared.jpg");
  Write(path, frames[0].bytes);
  const JpegFacts facts = InspectJpeg(path);
  EXPECT_TRUE(facts.decodes);
  EXPECT_EQ(facts.quality, 80);
  EXPECT_EQ(facts.width, 270);
  EXPECT_EQ(facts.height, 180);
}

INSTANTIATE_TEST_SUITE_P(Generations, ImageEndToEnd, ::testing::Values(20, 30),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Generation" + std::to_string(info.param);
                         });

// ---- remote input ----

TEST_F(EndToEnd, TheReceiversPointerMovesTheXPointerOnlyWhileRemoteControlIsAllowed) {
  Receiver receiver(Lumacast2::PROTOCOL_TYPE_LMCV1);
  ASSERT_TRUE(receiver.ready()) << receiver.error();
  DesktopClient client(nullptr, false, ClientOptions(receiver.ports()));
  Device device(QStringLiteral("receiver"), QStringLiteral("127.0.0.1"));
  ASSERT_TRUE(LogIn(client, receiver, device));
  screen->movePointer(100, 100);
  // Told on the SDK's thread.
  // Constant-initialized, so that no plain write comes before the SDK
  // thread's increments: what orders them after this point (Qt's connection
  // lock, the receiver's answer over the network) is hidden from the thread
  // checker.
  static std::atomic<int> attacks{0};
  attacks.store(0);
  QObject::connect(
      &client, &ClientEngine::showRemoteControlAttackMessage, &client, [] { ++attacks; }, Qt::DirectConnection);

  // Not allowed: the pointer stays, and the user is told.
  ASSERT_TRUE(receiver.sendPointer(32768, 32768));
  ASSERT_TRUE(testsupport::waitUntil([&] { return attacks.load() >= 1; }, std::chrono::seconds(10)));
  int x = 0, y = 0;
  ASSERT_TRUE(screen->pointer(&x, &y));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);

  // Allowed: it moves to the middle of the screen.
  client.setRemoteControl(true, true, false);
  ASSERT_TRUE(receiver.sendPointer(32768, 32768));
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return screen->pointer(&x, &y) && std::abs(x - kScreenWidth / 2) <= 2 && std::abs(y - kScreenHeight / 2) <= 2; },
      std::chrono::seconds(10)))
      << x << "," << y;

  // Pointer input taken away: it stays where it is.
  client.setRemoteControl(true, false, true);
  ASSERT_TRUE(receiver.sendPointer(8192, 8192));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(screen->pointer(&x, &y));
  EXPECT_NEAR(x, kScreenWidth / 2, 2);
  client.logout(&device);
}

// ---- the receiver's own start ----

// A first-generation receiver puts the sender on its screen by itself: its
// start request comes on the command client's thread, which settles the
// stream's size and runs the receiver's start work, while the container
// starts mirroring on the main thread. The receiver gets the acknowledgement
// with the layout and then pictures; its stop takes the sender off again.
TEST_F(EndToEnd, AFirstGenerationReceiverStartsAndStopsTheSenderItself) {
  Receiver receiver(Lumacast2::PROTOCOL_TYPE_LMCV1, LoopbackAddress(8));
  ASSERT_TRUE(receiver.ready()) << receiver.error();
  const Lumacast2::ReceiverPorts ports = receiver.ports();
  DesktopClientContainer container(nullptr, [ports](const QString&, bool full) {
    return new DesktopClient(nullptr, full, ClientOptions(ports));
  });
  const QString ip = QString::fromStdString(receiver.address());
  Device device(QStringLiteral("r"), ip);
  container.setUserName(receiver.user());
  container.login(&device, receiver.code());
  ASSERT_TRUE(container.isConnected(ip)) << receiver.reports();
  DesktopClient* client = container.clientFor(ip);
  ASSERT_NE(client, nullptr);

  QSignalSpy started(&container, &ClientEngine::receiveSenderStartEvent);
  ASSERT_TRUE(receiver.startFromReceiver(ClientInfo::AUTO_LAYOUT));
  // The main thread keeps its event loop running meanwhile, as the program's does.
  std::atomic<int> acknowledged{-2};
  std::thread waiter([&] { acknowledged = receiver.startAcknowledged(std::chrono::seconds(30)); });
  QTRY_VERIFY_WITH_TIMEOUT(acknowledged.load() != -2, 35000);
  waiter.join();
  EXPECT_EQ(acknowledged.load(), ClientInfo::AUTO_LAYOUT) << "the sender acknowledged the start with its layout\n"
                                                          << receiver.reports();
  EXPECT_EQ(started.count(), 1);
  QTRY_VERIFY_WITH_TIMEOUT(client->pipelineStats().sent >= 5, 30000);
  EXPECT_TRUE(receiver.waitForFrames(3, std::chrono::seconds(30))) << Stats(*client) << receiver.reports();
  EXPECT_EQ(client->getClientInfo()->sharingType(), ClientInfo::SCREEN_MIRROR);
  QTRY_COMPARE_WITH_TIMEOUT(container.getClientInfo()->sharingType(), ClientInfo::SCREEN_MIRROR, 5000);

  QSignalSpy stopped(&container, &ClientEngine::receiveSenderStopEvent);
  ASSERT_TRUE(receiver.stopFromReceiver());
  QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 30000);
  QTRY_COMPARE_WITH_TIMEOUT(client->getClientInfo()->sharingType(), ClientInfo::SHARE_NONE, 30000);
  EXPECT_FALSE(client->mirroring());
  container.logout(&device);
  QTRY_COMPARE_WITH_TIMEOUT(container.clientKeys(), QStringList{QStringLiteral("DEFAULT")}, 20000);
}

// The receiver's start comes on the command client's thread while the main
// thread is busy logging out of that receiver (the controller logs out on
// the main thread): the log-out ends the command connection, which waits for
// that thread, so the start must never wait for the main thread in turn.
TEST_F(EndToEnd, AFirstGenerationReceiversStartNeverHoldsALogOutOnTheMainThread) {
  Receiver receiver(Lumacast2::PROTOCOL_TYPE_LMCV1, LoopbackAddress(9));
  ASSERT_TRUE(receiver.ready()) << receiver.error();
  const Lumacast2::ReceiverPorts ports = receiver.ports();
  DesktopClientContainer container(nullptr, [ports](const QString&, bool full) {
    return new DesktopClient(nullptr, full, ClientOptions(ports));
  });
  const QString ip = QString::fromStdString(receiver.address());
  Device device(QStringLiteral("r"), ip);
  container.setUserName(receiver.user());
  container.login(&device, receiver.code());
  ASSERT_TRUE(container.isConnected(ip)) << receiver.reports();
  DesktopClient* client = container.clientFor(ip);
  ASSERT_NE(client, nullptr);

  // The engine takes the receiver's layout (the whole screen) just before it
  // passes the start on.
  ASSERT_EQ(client->getClientInfo()->layoutType(), ClientInfo::AUTO_LAYOUT);
  ASSERT_TRUE(receiver.startFromReceiver(ClientInfo::AUTO_LAYOUT));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return client->getClientInfo()->layoutType() == ClientInfo::FULL_SCREEN; }, std::chrono::seconds(20)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // A hang here is the failure: a watchdog names it instead of the time-out.
  std::mutex lock;
  std::condition_variable doneChanged;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> guard(lock);
    if (!doneChanged.wait_for(guard, std::chrono::seconds(60), [&] { return done; })) {
      std::fprintf(stderr, "FAILED: the log-out on the main thread waits for the receiver's start, which waits for "
                           "the main thread\n");
      std::_Exit(1);
    }
  });
  QElapsedTimer clock;
  clock.start();
  container.logout(&device);
  const qint64 spent = clock.elapsed();
  {
    std::lock_guard<std::mutex> guard(lock);
    done = true;
  }
  doneChanged.notify_all();
  watchdog.join();
  EXPECT_LT(spent, 15000) << "the log-out took " << spent << " ms";
  QTRY_COMPARE_WITH_TIMEOUT(container.clientKeys(), QStringList{QStringLiteral("DEFAULT")}, 20000);
}

// ---- one to many ----

// One engine mirrors to one receiver of each generation at once, each on an
// address of its own; the clients share one grab of the screen.
TEST_F(EndToEnd, OneEngineMirrorsToAReceiverOfEachGeneration) {
  const int generations[] = {Lumacast2::PROTOCOL_TYPE_UP, Lumacast2::PROTOCOL_TYPE_LMCV2,
                             Lumacast2::PROTOCOL_TYPE_LMCV1};
  std::vector<std::unique_ptr<Receiver>> receivers;
  std::map<QString, Lumacast2::ReceiverPorts> ports;
  for (int i = 0; i < 3; ++i) {
    receivers.push_back(std::make_unique<Receiver>(generations[i], LoopbackAddress(2 + i)));
    ASSERT_TRUE(receivers.back()->ready()) << receivers.back()->error();
    ports[QString::fromStdString(receivers.back()->address())] = receivers.back()->ports();
  }
  DesktopClientContainer container(nullptr, [&ports](const QString& key, bool full) {
    return new DesktopClient(nullptr, full, ClientOptions(ports.count(key) ? ports[key] : Lumacast2::ReceiverPorts()));
  });
  std::vector<std::unique_ptr<Device>> devices;
  for (const auto& receiver : receivers) {
    devices.push_back(std::make_unique<Device>(QStringLiteral("r"), QString::fromStdString(receiver->address())));
    container.setUserName(receiver->user());
    container.login(devices.back().get(), receiver->code());
    DesktopClient* client = container.clientFor(devices.back()->getIp());
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(container.isConnected(devices.back()->getIp())) << receiver->reports();
  }
  for (const auto& device : devices) container.startMirroring(device.get());
  EXPECT_EQ(SharedScreenCapture::activeGrabs(), 1) << "the three clients share one grab of the screen";
  for (std::size_t i = 0; i < devices.size(); ++i)
    ASSERT_TRUE(WaitForSent(*container.clientFor(devices[i]->getIp()), 10)) << receivers[i]->reports();
  std::vector<std::uint64_t> sent;
  for (const auto& device : devices) {
    container.stopMirroring(device.get());
    sent.push_back(container.clientFor(device->getIp())->pipelineStats().sent);
  }
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    SCOPED_TRACE("generation " + std::to_string(receivers[i]->generation()));
    ASSERT_TRUE(receivers[i]->waitForFrames(sent[i], std::chrono::seconds(30)));
    std::string stream264;
    for (const Received& f : receivers[i]->frames()) stream264 += f.bytes;
    const std::string path = scratch.file("stream" + std::to_string(i) + ".h264");
    Write(path, stream264);
    std::string error;
    const std::vector<ProbedFrame> probed = ProbeH264(path, &error);
    EXPECT_EQ(probed.size(), sent[i]) << error;
    ASSERT_FALSE(probed.empty());
    EXPECT_TRUE(probed[0].key);
  }
  for (const auto& device : devices) container.logout(device.get());
  QTRY_COMPARE_WITH_TIMEOUT(container.clientKeys(), QStringList{QStringLiteral("DEFAULT")}, 20000);
}

}  // namespace
