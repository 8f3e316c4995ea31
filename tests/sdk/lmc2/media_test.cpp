// Media end to end: a real H.264 clip and sox PCM through the sending
// stream to the test receiver, in the clear and encrypted, with flow control.
#include <cryptopp/salsa.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/time_services.h"
#include "sdk/lmc2/lumacast2_client_to_v2.h"
#include "sdk/lmc2/screen_stream_upc.h"
#include "sdk/lmc2/stream_cipher.h"
#include "support/media_fixtures.h"
#include "support/receiver_process.h"

namespace plat = lumacast::platform;
using namespace Lumacast2;
using lmc2test::ReceiverProcess;

namespace {

// Drives a real client and stream against a test receiver and compares what that receiver reports
// and dumps with what was sent. A Session connects, logs in and opens the stream while it is
// constructed; a test then checks ok, calls start(), sends frames and waits for reports before it
// reads dump files. The Media tests use generated clip, sound and picture, the flow-control tests
// filler bytes. The default stream key is shared static state, so it is set before a Session is
// built and cleared after the test.
struct Session {
  explicit Session(std::vector<std::string> options) : receiver(std::move(options)) {
    if (!receiver.ok()) return;
    // The chain stops at the first step that fails and leaves ok false, so check ok before using
    // client or stream.
    ok = client.Connect("127.0.0.1", receiver.port(), 5) == 0 && client.Login("alice", "secret") == 0 &&
         client.OpenStream(&stream, 1, true, true, 5) == 0;
  }
  int start() {
    // Start also writes into param: the secure test reads bSecure and the nonce back from it.
    param = DefaultScreenParam();
    param.VideoParam.usWidth = 320;
    param.VideoParam.usHeight = 240;
    return stream.Start(&param, 128);
  }
  // Members are destroyed in reverse order: stream, then client, then receiver, so the peer is
  // still there while the other two shut down.
  ReceiverProcess receiver;
  Lumacast2ClientToV2 client;
  SendScreenStreamUPC stream;
  ScreenParamType param;
  bool ok = false;
};

// The frame is given a raw pointer into bytes, so the caller keeps that string alive and unchanged
// while using the frame.
VideoFrame frameOf(const std::string& bytes, int type = 0) {
  VideoFrame f;
  f.SetData(bytes.data());
  f.SetSize(static_cast<std::uint32_t>(bytes.size()));
  f.SetCodec(7);
  f.SetWidth(320);
  f.SetHeight(240);
  f.SetType(type);
  return f;
}

std::string hex(const unsigned char* p, std::size_t n) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += d[p[i] >> 4];
    out += d[p[i] & 15];
  }
  return out;
}

// Takes two digits per byte in either case: "0aff" gives 0x0a 0xff. An odd last digit is dropped,
// and a pair that holds no number makes std::stoi throw.
std::string unhex(const std::string& h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

void expectDecodes(const std::string& path, int frames) {
  const auto decode = testsupport::runTool({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
  EXPECT_EQ(0, decode.exitCode);
  EXPECT_EQ("", decode.err);
  // -count_frames makes ffprobe decode and count the frames itself; csv=p=0 leaves the bare
  // number, so 60 frames print as "60\n".
  const auto probe = testsupport::runTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams",
                                           "v:0", "-show_entries", "stream=nb_read_frames", "-of",
                                           "csv=p=0", path});
  EXPECT_EQ(std::to_string(frames) + "\n", probe.out);
}

class Media : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!lmc2test::makeH264Clip(dir.path(), 60, &clip, &why)) GTEST_SKIP() << why;
    if (!lmc2test::makePcm(dir.path(), 0.5, &pcm, &why)) GTEST_SKIP() << why;
    if (!lmc2test::makeJpeg(dir.path(), &jpeg, &why)) GTEST_SKIP() << why;
  }
  // Runs after a failed ASSERT or a skip too. A key left behind would break the clear test, which
  // expects to find none.
  void TearDown() override { StreamCipher::ClearDefaultKey(); }

  // Sends the clip (latency buffer 3) and the PCM in 10 ms frames.
  void sendAll(Session& s) {
    for (const auto& unit : clip.units) {
      VideoFrame f = frameOf(unit);
      ASSERT_GT(s.stream.SendVideo(&f, 3, 1000), 0) << s.stream.GetErrorTextUtf8();
      // The caller's payload is never changed, encrypted or not.
      ASSERT_EQ(0, std::memcmp(f.PeekData(), unit.data(), unit.size()));
    }
    // substr shortens the last chunk when the size is no multiple of 1764, and the sample count
    // follows: 1764 / 4 = 441, while a rest of 472 bytes gives 118.
    for (std::size_t at = 0; at < pcm.size(); at += 1764) {
      const std::string chunk = pcm.substr(at, 1764);
      AudioFrame a;
      a.SetData(chunk.data());
      a.SetSize(static_cast<std::uint32_t>(chunk.size()));
      a.SetCodec(100);
      a.SetSampleInfo(static_cast<std::int32_t>(chunk.size() / 4));
      ASSERT_GT(s.stream.SendAudio(&a), 0);
    }
  }

  testsupport::ScratchDir dir{"lmc2media"};
  lmc2test::H264Clip clip;
  std::string pcm, jpeg;
};

}  // namespace

TEST_F(Media, ClipAndSoundArriveByteIdentical) {
  auto sOwner = std::make_unique<Session>(std::vector<std::string>{"--user", "alice", "--password", "secret"});
  auto& s = *sOwner;
  ASSERT_TRUE(s.ok) << s.client.GetErrorTextUtf8();
  EXPECT_FALSE(s.client.IsSecure()) << "no stream key configured: no secure streams";
  ASSERT_EQ(0, s.start()) << s.stream.GetErrorTextUtf8();
  EXPECT_EQ(ScreenStream::kStarted, s.stream.GetState());
  const auto start = s.receiver.waitFor("start");
  ASSERT_EQ(1u, start.size());
  EXPECT_FALSE(start[0]["secure"].asBool());
  sendAll(s);
  const auto video = s.receiver.waitFor("video", clip.units.size());
  // Rounds up to the number of chunks sendAll makes: 4000 bytes give 5763 / 1764 = 3. The dumps
  // are read after these waits, when the frames have been reported.
  const auto audio = s.receiver.waitFor("audio", (pcm.size() + 1763) / 1764);
  ASSERT_EQ(clip.units.size(), video.size());
  for (std::size_t i = 0; i < video.size(); ++i) EXPECT_EQ(static_cast<int>(i + 1), video[i]["seq"].asInt());
  EXPECT_EQ(clip.bytes, testsupport::readFile(s.receiver.dumpFile("stream1.video")));
  EXPECT_EQ(pcm, testsupport::readFile(s.receiver.dumpFile("stream1.audio")));
  expectDecodes(s.receiver.dumpFile("stream1.video"), 60);
  EXPECT_EQ(0, s.stream.Stop(2000));
  s.receiver.waitFor("stop");
  EXPECT_EQ(ScreenStream::kStopped, s.stream.GetState());
}

// The receiver decrypts with its own stream cipher; independently the wire
// bytes are decrypted with Crypto++ Salsa20 under HMAC-SHA256(key, nonce)
// made by the openssl tool. Thumbnails and sound stay in the clear.
TEST_F(Media, SecureVideoUsesTheAgreedCipher) {
  // Has to come before the Session, whose constructor already does the connect and login that
  // settle whether the client is secure.
  ASSERT_TRUE(StreamCipher::SetDefaultKey(lmc2test::fixtureKey()));
  auto sOwner = std::make_unique<Session>(std::vector<std::string>{"--stream-key", lmc2test::kFixtureKeyHex});
  auto& s = *sOwner;
  ASSERT_TRUE(s.ok) << s.client.GetErrorTextUtf8();
  ASSERT_TRUE(s.client.IsSecure());
  const ActiveCipherPropType agreed = s.client.OwnSenderInfo().ActiveCipherProp;
  EXPECT_EQ(1, agreed.bEnable);
  EXPECT_EQ(2, agreed.ucKeyType);
  EXPECT_EQ(256, agreed.usKeyLength);
  ASSERT_EQ(0, s.start()) << s.stream.GetErrorTextUtf8();
  EXPECT_EQ(1, s.param.VideoParam.bSecure);
  const auto start = s.receiver.waitFor("start");
  ASSERT_EQ(1u, start.size());
  EXPECT_TRUE(start[0]["secure"].asBool());
  EXPECT_EQ(hex(s.param.VideoParam.nonce.data(), 8), start[0]["nonce"].asString());
  EXPECT_NE("0000000000000000", start[0]["nonce"].asString()) << "a zero nonce is replaced by a random one";
  sendAll(s);
  VideoFrame thumb = frameOf(jpeg, 10);
  thumb.SetCodec(4);
  ASSERT_EQ(0, s.stream.SendThumbnail(&thumb));
  const auto video = s.receiver.waitFor("video", clip.units.size());
  ASSERT_EQ(clip.units.size(), video.size());
  s.receiver.waitFor("audio", (pcm.size() + 1763) / 1764);
  const auto thumbs = s.receiver.waitFor("thumbnail");
  ASSERT_EQ(1u, thumbs.size());
  // sha256sum prints the digest as 64 hex digits before the file name, so the cut leaves the
  // digest of the original picture.
  EXPECT_EQ(testsupport::runTool({"sha256sum", dir.file("thumb.jpg")}).out.substr(0, 64),
            thumbs[0]["sha256"].asString());
  EXPECT_EQ(10, thumbs[0]["type"].asInt());
  EXPECT_EQ(clip.bytes, testsupport::readFile(s.receiver.dumpFile("stream1.video")));
  EXPECT_EQ(pcm, testsupport::readFile(s.receiver.dumpFile("stream1.audio")));

  const std::string wire = testsupport::readFile(s.receiver.dumpFile("stream1.wire"));
  // The cipher adds no bytes, which is why the frame sizes reported by the receiver also divide up
  // the wire dump.
  ASSERT_EQ(clip.bytes.size(), wire.size());
  EXPECT_NE(clip.bytes, wire);
  const std::string nonce = unhex(start[0]["nonce"].asString());
  testsupport::writeFile(dir.file("nonce.bin"), nonce);
  const auto mac = testsupport::runTool({"openssl", "mac", "-digest", "SHA256", "-macopt",
                                         std::string("hexkey:") + lmc2test::kFixtureKeyHex, "-in",
                                         dir.file("nonce.bin"), "HMAC"});
  const std::string derived = unhex(mac.out.substr(0, 64));
  ASSERT_EQ(32u, derived.size());
  std::string plain;
  std::size_t at = 0;
  for (const auto& v : video) {
    const std::uint32_t size = v["size"].asUInt();
    std::string iv = nonce;
    // The frame size replaces the first four nonce bytes, lowest byte first, and bytes 4 to 7
    // stay. A frame of 1000 bytes (0x3E8) starts its IV with E8 03 00 00.
    for (int i = 0; i < 4; ++i) iv[i] = static_cast<char>(size >> (8 * i));
    // A new object for each frame restarts the key stream at its beginning; one object kept across
    // frames would garble the second. Salsa20 XORs data with the key stream, so the Encryption
    // class also decrypts.
    CryptoPP::Salsa20::Encryption salsa;
    salsa.SetKeyWithIV(reinterpret_cast<const CryptoPP::byte*>(derived.data()), 32,
                       reinterpret_cast<const CryptoPP::byte*>(iv.data()), 8);
    std::string out(size, '\0');
    salsa.ProcessData(reinterpret_cast<CryptoPP::byte*>(&out[0]),
                      reinterpret_cast<const CryptoPP::byte*>(wire.data() + at), size);
    plain += out;
    at += size;
  }
  EXPECT_EQ(clip.bytes, plain);
  expectDecodes(s.receiver.dumpFile("stream1.video"), 60);
}

TEST_F(Media, ReceiverWithoutTheCipherGetsClearVideo) {
  ASSERT_TRUE(StreamCipher::SetDefaultKey(lmc2test::fixtureKey()));
  // The sender holds a key, but with this option no cipher is agreed. Start must then succeed in
  // the clear, with bSecure 0, instead of failing.
  auto sOwner = std::make_unique<Session>(std::vector<std::string>{"--ciphers", "1"});
  auto& s = *sOwner;
  ASSERT_TRUE(s.ok);
  EXPECT_FALSE(s.client.IsSecure());
  EXPECT_TRUE(s.client.OwnSenderInfo().ActiveCipherProp == ActiveCipherPropType());
  ASSERT_EQ(0, s.start());
  EXPECT_EQ(0, s.param.VideoParam.bSecure);
}

TEST(FlowControl, LatencyZeroWaitsForEachAcknowledgement) {
  auto sOwner = std::make_unique<Session>(std::vector<std::string>{});
  auto& s = *sOwner;
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(0, s.start());
  const std::string payload(20000, 'v');
  for (int i = 0; i < 5; ++i) {
    VideoFrame f = frameOf(payload);
    // With a latency of 0 the call returns once the frame is acknowledged, so the queue is empty
    // again after each send.
    ASSERT_GT(s.stream.SendVideo(&f, 0, 3000), 0);
    EXPECT_EQ(0, s.stream.GetSendVideoQueueUsed()) << "frame " << i;
  }
  // The queue is empty at this point, yet a second argument of 0 gives false; with 200 the empty
  // queue meets even a limit of 0.
  EXPECT_FALSE(s.stream.WaitSendVideoQueue(4, 0));
  EXPECT_TRUE(s.stream.WaitSendVideoQueue(0, 200));
}

TEST(FlowControl, UnreleasedFramesMakeTheSenderWaitToItsLimit) {
  auto sOwner = std::make_unique<Session>(std::vector<std::string>{"--hold", "100"});
  auto& s = *sOwner;
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(0, s.start());
  const std::string payload(1000, 'h');
  for (int i = 0; i < 2; ++i) {
    VideoFrame f = frameOf(payload);
    const std::uint32_t t = plat::tickCountMs();
    ASSERT_GT(s.stream.SendVideo(&f, 2, 300), 0);
    EXPECT_LT(plat::tickCountMs() - t, 100u);
  }
  VideoFrame f = frameOf(payload);
  const std::uint32_t t = plat::tickCountMs();
  // The receiver holds its frames, so the queue grows 1, 2, 3. The first two sends stay within the
  // latency of 2 and return quickly; the third exceeds it and waits the full 300 ms. Running out
  // of time is no error: the frame is sent, the result is positive and the frame stays counted.
  ASSERT_GT(s.stream.SendVideo(&f, 2, 300), 0);
  // Unsigned subtraction stays right when the tick counter wraps: 5 - 0xFFFFFFFB is 10.
  const std::uint32_t took = plat::tickCountMs() - t;
  EXPECT_GE(took, 300u);
  EXPECT_LT(took, 600u);
  EXPECT_EQ(3, s.stream.GetSendVideoQueueUsed());
}

TEST(FlowControl, OversizeIsRefusedBeforeSendingAndUsesASequenceNumber) {
  auto sOwner = std::make_unique<Session>(std::vector<std::string>{});
  auto& s = *sOwner;
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(0, s.start());
  std::string big(0x400001, 'b');
  VideoFrame tooBig = frameOf(big);
  EXPECT_EQ(-6527014, s.stream.SendVideo(&tooBig, 3, 1000));
  // One byte less is exactly 0x400000, the largest size accepted.
  big.pop_back();
  VideoFrame max = frameOf(big);
  EXPECT_GT(s.stream.SendVideo(&max, 3, 3000), 0x400000);
  const auto video = s.receiver.waitFor("video");
  ASSERT_EQ(1u, video.size());
  // The refused frame took number 1 without reaching the receiver, so the single frame reported
  // carries 2.
  EXPECT_EQ(2, video[0]["seq"].asInt());
  EXPECT_EQ(0x400000, video[0]["size"].asInt());
}

// Twelve 1 MiB frames unthrottled fill the receiver's 4 MiB ring several
// times over; it waits for space as frames are released and loses none.
TEST(FlowControl, FullRingRecovers) {
  auto sOwner = std::make_unique<Session>(std::vector<std::string>{});
  auto& s = *sOwner;
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(0, s.start());
  std::vector<std::string> frames;
  for (int i = 0; i < 12; ++i) {
    frames.emplace_back(1 << 20, static_cast<char>('a' + i));
    // The mark moves with the frame number ("!aaa", "b!bb", "cc!c"), so shifted bytes show up as
    // well as swapped frames.
    frames.back()[i] = '!';
    VideoFrame f = frameOf(frames.back());
    // A latency of 100 is above the twelve frames sent, so the sender's own queue limit does not
    // slow it down.
    ASSERT_GT(s.stream.SendVideo(&f, 100, 0), 0);
  }
  const auto video = s.receiver.waitFor("video", 12, std::chrono::seconds(30));
  ASSERT_EQ(12u, video.size());
  const std::string dumped = testsupport::readFile(s.receiver.dumpFile("stream1.video"));
  std::string expected;
  for (const auto& f : frames) expected += f;
  // A plain bool keeps a mismatch from printing two 12 MiB strings.
  EXPECT_TRUE(dumped == expected);
}
