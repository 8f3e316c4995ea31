// The test receiver refuses what the protocol does not allow, so that the
// other tests prove the sender speaks it rather than that the receiver
// tolerates it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/sockets.h"
#include "platform/time_services.h"
#include "sdk/lmc2/base64.h"
#include "sdk/lmc2/lumacast2_client_to_v2.h"
#include "sdk/lmc2/screen_stream_upc.h"
#include "sdk/lmc2/sdk_json.h"
#include "support/raw_peer.h"
#include "support/receiver_process.h"

namespace plat = lumacast::platform;
using namespace Lumacast2;
using lmc2test::be32;
using lmc2test::RawPeer;
using lmc2test::readBe32;
using lmc2test::ReceiverProcess;

namespace {

// A sender written by hand: the keep-alive echo, the client id and the
// connect reply read, then the given payload.
// lastWords: when given, the time just before the sender's last bytes.
RawPeer handshake(const ReceiverProcess& receiver, const std::string& payload, std::uint32_t* lastWords = nullptr) {
  RawPeer peer(plat::connectTcp("127.0.0.1", receiver.port(), 2000));
  peer.write("lmc2live");
  EXPECT_EQ("lmc2live", peer.read(8));
  EXPECT_EQ(4u, peer.read(4).size());
  const std::string length = peer.read(4);
  EXPECT_EQ(4u, length.size());
  EXPECT_EQ("{\"SupportUPC\":true}\n", peer.read(length.size() == 4 ? readBe32(length) : 0));
  if (lastWords) *lastWords = plat::tickCountMs();
  peer.write(be32(static_cast<std::uint32_t>(payload.size())) + payload);
  return peer;
}

}  // namespace

TEST(TestReceiver, ConnectPayloadMustBeTheCompactForm) {
  const struct {
    const char* payload;
    bool accepted;
  } cases[] = {
      {"{\"SupportUPC\":true}\n", true},
      {"{\"SupportUPC\":true,\"UserData\":\"x\"}\n", true},
      {"{\"SupportUPC\": true}\n", false},
      {"{\"SupportUPC\":true}", false},
      {"{\"UserData\":\"x\",\"SupportUPC\":true}\n", false},
      {"{\"SupportUPC\":\"true\"}\n", false},
      {"{\"SupportUPC\":false}\n", false},
      {"{\"SupportUPC\":true,\"UserData\":1}\n", false},
      {"{\"SupportUPC\":true,\"Other\":1}\n", false},
      {"user data", false},
  };
  ReceiverProcess receiver;
  ASSERT_TRUE(receiver.ok());
  std::size_t accepted = 0, refused = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    RawPeer peer = handshake(receiver, c.payload);
    (c.accepted ? accepted : refused) += 1;
    EXPECT_EQ(accepted, receiver.waitFor("connect", accepted).size());
    EXPECT_EQ(refused, receiver.waitFor("connect-refused", refused).size());
    if (!c.accepted) { EXPECT_TRUE(peer.waitClosed(2000)); }
  }
}

TEST(TestReceiver, StreamAnnouncedBeforeItsChannelsIsRefused) {
  ReceiverProcess receiver;
  ASSERT_TRUE(receiver.ok());
  auto clientOwner = std::make_unique<Lumacast2ClientToV2>();
  auto& client = *clientOwner;
  ASSERT_EQ(0, client.Connect("127.0.0.1", receiver.port(), 5));
  Json::Value params(Json::objectValue);
  params["nStreamID"] = 5;
  params["StreamGender"] = 1;
  params["bAudio"] = true;
  params["bVideo"] = true;
  EXPECT_EQ(-6527004, client.RequestMethod("StreamOpend", params, 5000));
  EXPECT_EQ(1u, receiver.waitFor("stream-refused").size());
  // Announced as it was opened: accepted.
  auto streamOwner = std::make_unique<SendScreenStreamUPC>();
  EXPECT_EQ(0, client.OpenStream(streamOwner.get(), 5, false, true, 5)) << client.GetErrorTextUtf8();
}

TEST(TestReceiver, EncryptedStartWithoutTheCipherIsRefused) {
  ReceiverProcess receiver({"--ciphers", "1"});
  ASSERT_TRUE(receiver.ok());
  auto clientOwner = std::make_unique<Lumacast2ClientToV2>();
  auto& client = *clientOwner;
  ASSERT_EQ(0, client.Connect("127.0.0.1", receiver.port(), 5));
  auto streamOwner = std::make_unique<SendScreenStreamUPC>();
  ASSERT_EQ(0, client.OpenStream(streamOwner.get(), 1, true, true, 5));
  Json::Value params(Json::objectValue);
  params["nStreamID"] = 1;
  params["nLayoutAction"] = 128;
  params["bSecure"] = true;
  const unsigned char nonce[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  params["nonce"] = Base64Encode(nonce, 8);
  Json::Value screen(Json::objectValue);
  ScreenParamToJson(DefaultScreenParam(), screen);
  params["ScreenParam"] = screen;
  EXPECT_GT(0, client.RequestMethod("StartSend", params, 5000));
  EXPECT_EQ(1u, receiver.waitFor("start-refused").size());
  EXPECT_TRUE(receiver.reports("start").empty());
}

TEST(TestReceiver, VideoBeforeTheStartIsReported) {
  ReceiverProcess receiver;
  ASSERT_TRUE(receiver.ok());
  receiver.allowViolations();
  auto clientOwner = std::make_unique<Lumacast2ClientToV2>();
  auto& client = *clientOwner;
  ASSERT_EQ(0, client.Connect("127.0.0.1", receiver.port(), 5));
  auto streamOwner = std::make_unique<SendScreenStreamUPC>();
  auto& stream = *streamOwner;
  ASSERT_EQ(0, client.OpenStream(&stream, 1, false, true, 5));
  const std::string payload(64, 'v');
  VideoFrame frame;
  frame.SetData(payload.data());
  frame.SetSize(64);
  frame.SetCodec(7);
  EXPECT_GT(stream.SendVideo(&frame, 5, 0), 0);
  const auto violations = receiver.waitFor("violation");
  ASSERT_EQ(1u, violations.size());
  EXPECT_NE(std::string::npos, violations[0]["what"].asString().find("before its start"));
}

// A sender that says nothing more after its handshake is dropped at the
// receiver's time-out. Timed on the sender's side of the wire: from just
// before its last bytes (the receiver cannot have heard it later) to the
// close it sees.
TEST(TestReceiver, SilentSenderIsDropped) {
  ReceiverProcess receiver({"--peer-timeout", "2"});
  ASSERT_TRUE(receiver.ok());
  std::uint32_t lastWords = 0;
  RawPeer peer = handshake(receiver, "{\"SupportUPC\":true}\n", &lastWords);
  // The receiver's own keep-alives come and are swallowed.
  EXPECT_TRUE(peer.waitClosed(10000));
  const std::uint32_t dropped = plat::tickCountMs() - lastWords;
  const auto disconnects = receiver.waitFor("disconnect");
  ASSERT_EQ(1u, disconnects.size());
  EXPECT_EQ(-6528102, disconnects[0]["code"].asInt());
  EXPECT_GE(dropped, 1900u);
  EXPECT_LE(dropped, 6000u) << "the time-out plus a check round, on a busy machine";
}

// Carrier frames a sender must never write are reported, each once.
TEST(TestReceiver, MalformedCarrierFramesAreReported) {
  ReceiverProcess receiver;
  ASSERT_TRUE(receiver.ok());
  receiver.allowViolations();
  RawPeer peer = handshake(receiver, "{\"SupportUPC\":true}\n");
  receiver.waitFor("connect");
  const std::string json = "{\"jsonrpc\":\"2.0\",\"method\":\"Nothing\"}";
  auto frame = [](const std::string& body) {
    return std::string("lmc2cmd1\xC0", 9) + be32(static_cast<std::uint32_t>(body.size())) +
           be32(0x77446624) + body;
  };
  auto header = [](char second, std::uint32_t j, std::uint32_t b, char tail) {
    return std::string(1, '\0') + second + be32(j) + be32(b) + std::string(6, tail);
  };
  const std::string bodies[] = {
      header('\x11', static_cast<std::uint32_t>(json.size()), 0, '\0') + json,
      header('\x10', static_cast<std::uint32_t>(json.size()), 0, '\x01') + json,
      header('\x10', static_cast<std::uint32_t>(json.size()) + 1, 0, '\0') + json,
      header('\x10', 0, static_cast<std::uint32_t>(json.size()), '\0') + json,
      header('\x10', 4, 0, '\0') + "null",
  };
  std::size_t expected = 0;
  for (const auto& body : bodies) {
    peer.write(frame(body));
    ++expected;
    EXPECT_EQ(expected, receiver.waitFor("violation", expected).size());
  }
  // A well-formed one is not (checked once the request behind it is
  // answered: frames are taken in order).
  const std::string request = "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"GetProperty\"}\n";
  peer.write(frame(header('\x10', static_cast<std::uint32_t>(request.size()), 0, '\0') + request));
  EXPECT_EQ(1u, receiver.waitFor("get-property").size());
  EXPECT_EQ(expected, receiver.reports("violation").size());
}
