// The stream cipher of a secure sending stream: a receiver that restarts the
// stream while frames are being sent, and no frame in the clear once the
// cipher was agreed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/sockets.h"
#include "sdk/lmc2/base64.h"
#include "sdk/lmc2/screen_stream_upc.h"
#include "sdk/lmc2/stream_cipher.h"
#include "support/carrier_pair.h"
#include "support/raw_peer.h"

namespace plat = lumacast::platform;
using namespace Lumacast2;
using Clock = std::chrono::steady_clock;

namespace {

// Puts a sending stream and the receiver's raw end on a loopback connection and looks at what
// crosses it after a cipher was agreed. The cipher property is set first, then the connected video
// socket; a frame gets out only after a start that found a key. One test encrypts frames on one
// thread while another thread's requests restart the stream; the other withdraws the default key,
// expects a refusal and a silent wire, then restores the key and expects ciphertext.
ActiveCipherPropType Agreed() {
  ActiveCipherPropType prop;
  prop.bEnable = 1;
  prop.ucKeyType = 2;
  prop.usKeyLength = 256;
  return prop;
}

// A secure sending stream whose video channel is one end of a loopback
// connection; the other end is the receiver's.
struct SecureStream {
  // The connect completes in the listener's queue, so one thread can connect first and accept
  // afterwards. A failure only leaves ok false, so a test has to check it before using the stream.
  SecureStream() {
    stream.SetCipherProp(Agreed());
    const int s = plat::connectTcp("127.0.0.1", listener.port(), 2000);
    wire = lmc2test::RawPeer(listener.accept());
    ok = stream.VideoChannel().InitSocket(s, true) == 0 && wire.valid();
  }
  lmc2test::Listener listener;
  SendScreenStreamUPC stream;
  lmc2test::RawPeer wire;
  bool ok = false;
};

// The frame is given a pointer into bytes; both callers keep that string alive while they send the
// frame.
VideoFrame FrameOf(const std::string& bytes) {
  VideoFrame frame;
  frame.SetData(bytes.data());
  frame.SetSize(static_cast<std::uint32_t>(bytes.size()));
  frame.SetCodec(7);
  frame.SetWidth(320);
  frame.SetHeight(240);
  return frame;
}

class SecureVideo : public ::testing::Test {
 protected:
  // 32 characters are 32 * 8 = 256 bits, the key length in Agreed(). The key is static, so
  // TearDown must clear it or it would carry over into the next test.
  void SetUp() override { ASSERT_TRUE(StreamCipher::SetDefaultKey(std::string(32, 'k'))); }
  void TearDown() override { StreamCipher::ClearDefaultKey(); }
};

}  // namespace

// The receiver's "StartRecv" replaces the stream's cipher on the carrier's
// dispatcher thread while the application's thread encrypts frames with it.
TEST_F(SecureVideo, ReceiverRestartsTheStreamWhileFramesAreSent) {
  auto pair = std::make_unique<lmc2test::CarrierPair>();
  ASSERT_TRUE(pair->ok);
  auto secure = std::make_unique<SecureStream>();
  ASSERT_TRUE(secure->ok);
  ASSERT_EQ(0, pair->sender.OpenStream(&secure->stream, 5));
  std::atomic<bool> stop{false};
  // Without a reader the socket buffers would fill with 64 KiB frames and block the sender. The 20
  // ms wait lets the loop notice stop when nothing arrives.
  std::thread drain([&] {
    char buffer[65536];
    while (!stop)
      if (plat::waitSocket(secure->wire.socket(), plat::kWaitReadable, 20) > 0 &&
          plat::socketRecv(secure->wire.socket(), buffer, sizeof buffer, 0) <= 0)
        break;
  });
  std::atomic<int> sent{0};
  std::thread sender([&] {
    const std::string payload(64 * 1024, 'v');
    while (!stop) {
      VideoFrame frame = FrameOf(payload);
      // A send that fails during a restart is tolerated; the test asks for at least one success in
      // the end.
      if (secure->stream.SendVideo(&frame, 1000, 0) > 0) ++sent;
    }
  });
  int restarts = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(3) && restarts < 300) {
    Json::Value params(Json::objectValue);
    params["nStreamID"] = 5;
    params["bSecure"] = true;
    unsigned char nonce[8];
    // A new nonce for each restart gives the stream a new derived key, so the swap really changes
    // the cipher under the sender.
    FillRandomBytes(nonce, 8);
    params["nonce"] = Base64Encode(nonce, 8);
    unifiedprotocol::JsonRpcMessage answer;
    ASSERT_EQ(0, pair->receiver.RequestMethod("StartRecv", params, answer, 5000))
        << pair->receiver.GetErrorTextUtf8();
    EXPECT_TRUE(answer.result()["bSecure"].asBool());
    ++restarts;
  }
  stop = true;
  sender.join();
  drain.join();
  EXPECT_GT(sent.load(), 0);
}

// Agreed but not started yet, or started without a key: nothing leaves.
TEST_F(SecureVideo, AnAgreedCipherNeverLetsAFrameOutInTheClear) {
  auto secure = std::make_unique<SecureStream>();
  ASSERT_TRUE(secure->ok);
  SendScreenStreamUPC& stream = secure->stream;
  const std::string payload = "a frame the receiver must never see in the clear";
  VideoFrame frame = FrameOf(payload);
  EXPECT_EQ(-6527013, stream.SendVideo(&frame, 3, 0)) << "agreed, never started";
  EXPECT_EQ("", secure->wire.readUntilQuiet(200));

  StreamCipher::ClearDefaultKey();
  ScreenParamType param = DefaultScreenParam();
  EXPECT_EQ(-6527013, stream.Start(&param, 128));
  // If a failed start switched the cipher off, the next frame could leave as plain text.
  EXPECT_EQ(1, stream.GetCipherProp().bEnable) << "the agreement stands";
  EXPECT_EQ(-6527013, stream.SendVideo(&frame, 3, 0)) << "after a failed start";
  ScreenParamType fromReceiver = DefaultScreenParam();
  EXPECT_FALSE(stream.OnStart(&fromReceiver, 128));
  EXPECT_EQ(-6527013, stream.SendVideo(&frame, 3, 0)) << "after the receiver's failed start";
  EXPECT_EQ("", secure->wire.readUntilQuiet(200));

  // The same stream object is used again, so the earlier failures must not stick.
  ASSERT_TRUE(StreamCipher::SetDefaultKey(std::string(32, 'k')));
  ScreenParamType keyed = DefaultScreenParam();
  ASSERT_EQ(0, stream.Start(&keyed, 128)) << stream.GetErrorTextUtf8();
  EXPECT_EQ(1, keyed.VideoParam.bSecure);
  EXPECT_GT(stream.SendVideo(&frame, 3, 0), 0);
  // 73 bytes precede the 48 of the payload, 121 in all. The size is asserted first because
  // substr(73) would throw on a shorter string.
  const std::string onWire = secure->wire.read(8 + 1 + 64 + payload.size());
  ASSERT_EQ(8 + 1 + 64 + payload.size(), onWire.size());
  EXPECT_NE(payload, onWire.substr(8 + 1 + 64)) << "encrypted";
  EXPECT_EQ(std::string::npos, onWire.find("in the clear"));
}
