// One encoding of the screen shared by the clients that mirror it with the
// same stream settings: a private X screen showing a known picture, test
// receivers of their own (separate processes, each on a loopback address of
// its own), and what each received read back with ffprobe and ffmpeg. Each
// receiver's stream must decode on its own, start at a key frame, show the
// picture, and get the key frame any of them asks for.
#include <gtest/gtest.h>

#include <QTest>
#include <fstream>
#include <map>
#include <thread>

#include "engine/desktop_client.h"
#include "engine/desktop_client_container.h"
#include "engine/shared_screen_capture.h"
#include "engine/shared_video_encoder.h"
#include "support/e2e_kit.h"

using namespace enginetest;

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool WaitForSent(DesktopClient& client, std::uint64_t count, std::chrono::seconds limit = std::chrono::seconds(60)) {
  return testsupport::waitUntil([&] { return client.pipelineStats().sent >= count; }, limit);
}

// A receiver's stream as ffprobe sees it (what the decoder complained of,
// such as a missing reference, in probeErrors), with its last frame decoded.
struct Decoded {
  std::vector<ProbedFrame> frames;
  std::string probeErrors;
  QImage last;
  std::string error;
};

Decoded Decode(const std::vector<Received>& frames, const std::string& path, QSize size) {
  Decoded d;
  std::string stream;
  for (const Received& f : frames) stream += f.bytes;
  Write(path, stream);
  d.frames = ProbeH264(path, &d.probeErrors);
  d.error = d.probeErrors;
  if (!d.frames.empty())
    d.last = DecodeFrame(path, static_cast<int>(d.frames.size()) - 1, size.width(), size.height(), &d.error);
  return d;
}

class SharedEncoder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"ffprobe", "ffmpeg", "Xvfb", "openssl"})
      if (!testsupport::toolAvailable(tool)) GTEST_SKIP() << tool << " is not installed";
    screen = std::make_unique<Screen>(kScreenWidth, kScreenHeight);
    if (!screen->ready()) GTEST_SKIP() << "no X server: " << screen->whyNot();
  }

  // Receivers of a generation on addresses of their own, and a container
  // whose clients point at them.
  void MakeReceivers(int generation, int count) {
    for (int i = 0; i < count; ++i) {
      receivers.push_back(std::make_unique<Receiver>(generation, LoopbackAddress(2 + i)));
      ASSERT_TRUE(receivers.back()->ready()) << receivers.back()->error();
      ports[QString::fromStdString(receivers.back()->address())] = receivers.back()->ports();
    }
    container = std::make_unique<DesktopClientContainer>(nullptr, [this](const QString& key, bool full) {
      return new DesktopClient(nullptr, full, ClientOptions(ports.count(key) ? ports[key] : Lumacast2::ReceiverPorts()));
    });
    for (const auto& receiver : receivers) {
      devices.push_back(std::make_unique<Device>(QStringLiteral("r"), QString::fromStdString(receiver->address())));
      container->setUserName(receiver->user());
      container->login(devices.back().get(), receiver->code());
      ASSERT_TRUE(container->isConnected(devices.back()->getIp())) << receiver->reports();
    }
  }
  DesktopClient& Client(std::size_t i) { return *container->clientFor(devices[i]->getIp()); }

  void TearDown() override {
    if (container) {
      for (const auto& device : devices) container->logout(device.get());
      QTRY_COMPARE_WITH_TIMEOUT(container->clientKeys(), QStringList{QStringLiteral("DEFAULT")}, 20000);
      container.reset();
    }
    EXPECT_EQ(SharedVideoEncoder::activeEncoders(), 0) << "an encoding outlived its clients";
    EXPECT_EQ(SharedVideoEncoder::members(), 0);
  }

  TestSecrets secrets;
  testsupport::ScratchDir scratch{"engine-shared"};
  std::unique_ptr<Screen> screen;
  std::vector<std::unique_ptr<Receiver>> receivers;
  std::map<QString, Lumacast2::ReceiverPorts> ports;
  std::vector<std::unique_ptr<Device>> devices;
  std::unique_ptr<DesktopClientContainer> container;
};

// Four receivers, one encoding. The fourth joins while the others already
// stream and starts at a key frame; a full frame that one receiver asks for
// reaches all four, as the very same key frame.
TEST_F(SharedEncoder, FourReceiversShareOneEncodingAndEachStreamDecodesOnItsOwn) {
  MakeReceivers(Lumacast2::PROTOCOL_TYPE_LMCV2, 4);
  for (std::size_t i = 0; i < 3; ++i) container->startMirroring(devices[i].get());
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(Client(i).mirroring());
    EXPECT_TRUE(Client(i).encoderShared());
    ASSERT_TRUE(WaitForSent(Client(i), 6)) << receivers[i]->reports();
  }
  EXPECT_EQ(SharedVideoEncoder::activeEncoders(), 1);
  container->startMirroring(devices[3].get());
  EXPECT_TRUE(Client(3).encoderShared());
  EXPECT_EQ(SharedVideoEncoder::activeEncoders(), 1) << "the late receiver joins the running encoding";
  EXPECT_EQ(SharedVideoEncoder::members(), 4);
  EXPECT_EQ(SharedScreenCapture::activeGrabs(), 1);
  ASSERT_TRUE(WaitForSent(Client(3), 6)) << receivers[3]->reports();

  // What each receiver had when receiver 0 asked: the key frame comes after.
  std::vector<std::size_t> requestedAt;
  for (const auto& receiver : receivers) requestedAt.push_back(receiver->frameCount());
  ASSERT_TRUE(receivers[0]->requestFullFrame()) << receivers[0]->reports();
  for (std::size_t i = 0; i < 4; ++i)
    ASSERT_TRUE(WaitForSent(Client(i), Client(i).pipelineStats().sent + 12)) << receivers[i]->reports();

  std::vector<std::uint64_t> sent;
  for (std::size_t i = 0; i < 4; ++i) {
    container->stopMirroring(devices[i].get());
    sent.push_back(Client(i).pipelineStats().sent);
    EXPECT_FALSE(Client(i).encoderShared());
  }
  EXPECT_EQ(SharedVideoEncoder::activeEncoders(), 0) << "the encoding ends with its last receiver";

  std::string requestedKey;  // receiver 0's key frame after its request
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("receiver " + std::to_string(i));
    ASSERT_TRUE(receivers[i]->waitForFrames(sent[i], std::chrono::seconds(30))) << receivers[i]->reports();
    const std::vector<Received> frames = receivers[i]->frames();
    ASSERT_EQ(frames.size(), sent[i]) << "every frame sent arrived, and nothing else";
    const QSize size = Client(i).streamSize();
    const Decoded d = Decode(frames, scratch.file("stream" + std::to_string(i) + ".h264"), size);
    ASSERT_EQ(d.frames.size(), frames.size()) << d.error;
    EXPECT_EQ(d.probeErrors, "") << "the stream decodes without a fault";
    EXPECT_TRUE(d.frames[0].key) << "the stream starts with a key frame";
    for (const ProbedFrame& f : d.frames) {
      EXPECT_EQ(f.width, size.width());
      EXPECT_EQ(f.height, size.height());
    }
    ASSERT_FALSE(d.last.isNull()) << d.error;
    const QImage reference = screen->picture().scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_GE(Psnr(d.last, reference), 30.0);

    // The full frame: a key frame soon after what the receiver had when
    // receiver 0 asked, and the same one for all.
    std::vector<std::string> keys;
    for (std::size_t k = requestedAt[i]; k < d.frames.size() && k < requestedAt[i] + 12; ++k)
      if (d.frames[k].key) keys.push_back(frames[k].bytes);
    ASSERT_FALSE(keys.empty()) << "no key frame after receiver 0 asked for one";
    if (i == 0)
      requestedKey = keys.front();
    else
      EXPECT_NE(std::find(keys.begin(), keys.end(), requestedKey), keys.end())
          << "receiver 0's key frame did not reach this receiver";
  }
}

// Other settings, another encoding: a full-screen receiver beside two
// automatic-layout ones. And a receiver whose stream pauses (the second
// generation's can) holds the others back once only; when it resumes it
// starts again at a key frame.
TEST_F(SharedEncoder, OtherSettingsEncodeApartAndAPausedReceiverHoldsNobodyBack) {
  MakeReceivers(Lumacast2::PROTOCOL_TYPE_LMCV2, 3);
  ASSERT_TRUE(Client(2).changeLayoutType(ClientInfo::FULL_SCREEN));
  for (std::size_t i = 0; i < 3; ++i) container->startMirroring(devices[i].get());
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(Client(i).mirroring());
    EXPECT_TRUE(Client(i).encoderShared());
  }
  EXPECT_EQ(SharedVideoEncoder::activeEncoders(), 2) << "the full-screen receiver has an encoding of its own";
  for (std::size_t i = 0; i < 3; ++i) ASSERT_TRUE(WaitForSent(Client(i), 6)) << receivers[i]->reports();

  // Receiver 1 pauses: its queue fills and it gets nothing; receiver 0,
  // which shares its encoding, goes on at the pace of receiver 2, whose
  // encoding the pause does not touch (a paused receiver that held its
  // encoding back would leave receiver 0 far behind).
  container->pauseMirroring(devices[1].get());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::uint64_t pausedAt = Client(1).pipelineStats().sent;
  const std::uint64_t shared0 = Client(0).pipelineStats().sent;
  const std::uint64_t apart0 = Client(2).pipelineStats().sent;
  ASSERT_TRUE(WaitForSent(Client(2), apart0 + 20)) << receivers[2]->reports();
  EXPECT_GE(Client(0).pipelineStats().sent - shared0, 10u) << "the paused receiver held the other back";
  EXPECT_EQ(Client(1).pipelineStats().sent, pausedAt);
  container->resumeMirroring(devices[1].get());
  ASSERT_TRUE(WaitForSent(Client(1), pausedAt + 10)) << receivers[1]->reports();

  std::vector<std::uint64_t> sent;
  for (std::size_t i = 0; i < 3; ++i) {
    container->stopMirroring(devices[i].get());
    sent.push_back(Client(i).pipelineStats().sent);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("receiver " + std::to_string(i));
    ASSERT_TRUE(receivers[i]->waitForFrames(sent[i], std::chrono::seconds(30))) << receivers[i]->reports();
    const std::vector<Received> frames = receivers[i]->frames();
    ASSERT_EQ(frames.size(), sent[i]);
    const Decoded d = Decode(frames, scratch.file("stream" + std::to_string(i) + ".h264"), Client(i).streamSize());
    ASSERT_EQ(d.frames.size(), frames.size()) << d.error;
    EXPECT_EQ(d.probeErrors, "") << "the stream decodes without a fault";
    EXPECT_TRUE(d.frames[0].key);
    ASSERT_FALSE(d.last.isNull()) << d.error;
  }
  // Receiver 1 went on at a key frame after its pause: what it got after the
  // frames queued when it paused decodes (checked above) and holds one.
  const Decoded paused = Decode(receivers[1]->frames(), scratch.file("paused.h264"), Client(1).streamSize());
  bool keyAfterPause = false;
  for (std::size_t k = pausedAt; k < paused.frames.size(); ++k) keyAfterPause = keyAfterPause || paused.frames[k].key;
  EXPECT_TRUE(keyAfterPause);
}

}  // namespace
