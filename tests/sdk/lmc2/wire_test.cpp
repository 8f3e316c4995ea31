// The sender's bytes on the wire against a receiver scripted byte by byte:
// every expected frame below is written out from the protocol's tables
// (prefixes, codes, big-endian header fields, the carrier header and the
// JSON members with their types), never produced by the client's own
// encoders, and every answer the scripted receiver sends is built the same
// way.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <sodium.h>

#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/time_services.h"
#include "sdk/lmc2/lumacast2_client_to_v2.h"
#include "sdk/lmc2/screen_stream_upc.h"
#include "sdk/lmc2/stream_cipher.h"
#include "support/raw_peer.h"
#include "support/receiver_process.h"

namespace plat = lumacast::platform;
using namespace Lumacast2;
using lmc2test::be32;
using lmc2test::Listener;
using lmc2test::RawPeer;
using lmc2test::readBe32;

namespace {

const std::string kCmd = "lmc2cmd1";
const std::string kLive = "lmc2live";
const std::string kVideo = "lmc2vido";
const std::string kAudio = "lmc2audo";
constexpr std::uint32_t kCarrierId = 0x77446624;

std::string zeros(std::size_t n) { return std::string(n, '\0'); }

std::string base64Decode(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t n = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(&out[0]), out.size(), text.c_str(),
                        text.size(), nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::string("<not base64>");
  out.resize(n);
  return out;
}

Json::Value parseStrict(const std::string& text, bool* ok) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value out;
  std::string errors;
  *ok = reader->parse(text.data(), text.data() + text.size(), &out, &errors);
  return out;
}

// The kind of a JSON member as the wire shows it.
enum class Kind { Int, Bool, String, Object };

bool isKind(const Json::Value& v, Kind k) {
  switch (k) {
    case Kind::Int: return v.isIntegral() && !v.isBool();
    case Kind::Bool: return v.isBool();
    case Kind::String: return v.isString();
    case Kind::Object: return v.isObject();
  }
  return false;
}

// Exactly these members, each of its kind.
void expectMembers(const Json::Value& object, const std::map<std::string, Kind>& members,
                   const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_TRUE(object.isObject());
  std::set<std::string> expected, present;
  for (const auto& m : members) expected.insert(m.first);
  for (const auto& name : object.getMemberNames()) present.insert(name);
  EXPECT_EQ(expected, present);
  for (const auto& m : members)
    if (object.isMember(m.first)) {
      EXPECT_TRUE(isKind(object[m.first], m.second)) << m.first << ": " << object[m.first];
    }
}

// One forwarded message that carried a unified-protocol message.
struct Carried {
  Json::Value message;
  std::string binary;
};

// A carrier frame written out from the table: ForwardMessage code 0xC0 with
// size and id big-endian, then 00 10, J and B big-endian and six zeros.
std::string carrierFrame(const std::string& json, const std::string& binary = "") {
  std::string body = std::string("\x00\x10", 2) + be32(static_cast<std::uint32_t>(json.size())) +
                     be32(static_cast<std::uint32_t>(binary.size())) + zeros(6) + json + binary;
  return kCmd + '\xC0' + be32(static_cast<std::uint32_t>(body.size())) + be32(kCarrierId) + body;
}

// The command connection as a receiver reads and writes it.
class CommandPeer {
 public:
  explicit CommandPeer(RawPeer peer) : peer_(std::move(peer)) {}
  RawPeer& raw() { return peer_; }
  int keepAlives() const { return keepAlives_; }

  // The next carried message, checking the frame layout on the way;
  // keep-alives are counted and skipped.
  Carried next(int timeoutMs = 5000) {
    for (;;) {
      const std::string prefix = peer_.read(8, timeoutMs);
      if (prefix == kLive) {
        ++keepAlives_;
        continue;
      }
      Carried out;
      EXPECT_EQ(kCmd, prefix);
      if (prefix != kCmd) return out;
      const std::string code = peer_.read(1);
      EXPECT_EQ(std::string("\xC0"), code);
      const std::string head = peer_.read(8);
      EXPECT_EQ(8u, head.size());
      if (head.size() != 8) return out;
      const std::uint32_t size = readBe32(head, 0);
      EXPECT_EQ(kCarrierId, readBe32(head, 4));
      const std::string body = peer_.read(size);
      EXPECT_EQ(size, body.size());
      EXPECT_GE(size, 16u);
      if (body.size() < 16) return out;
      EXPECT_EQ('\x00', body[0]);
      EXPECT_EQ('\x10', body[1]);
      const std::uint32_t j = readBe32(body, 2), b = readBe32(body, 6);
      EXPECT_EQ(zeros(6), body.substr(10, 6));
      EXPECT_EQ(static_cast<std::uint64_t>(size), 16ull + j + b);
      if (16ull + j + b != size) return out;
      bool ok = false;
      out.message = parseStrict(body.substr(16, j), &ok);
      EXPECT_TRUE(ok) << body.substr(16, j);
      out.binary = body.substr(16 + j, b);
      EXPECT_EQ("2.0", out.message["jsonrpc"].asString());
      return out;
    }
  }

  // The next request: method and params checked by the caller.
  Carried request(const std::string& method) {
    Carried c = next();
    EXPECT_EQ(method, c.message["method"].asString()) << c.message;
    EXPECT_TRUE(c.message["id"].isIntegral()) << "a request carries an integer id";
    return c;
  }

  Carried notification(const std::string& method) {
    Carried c = next();
    EXPECT_EQ(method, c.message["method"].asString()) << c.message;
    EXPECT_FALSE(c.message.isMember("id")) << "a notification carries no id";
    return c;
  }

  void answer(const Carried& request, const std::string& resultJson) {
    const std::string json = "{\"id\":" + std::to_string(request.message["id"].asInt()) +
                             ",\"jsonrpc\":\"2.0\",\"result\":" + resultJson + "}";
    ASSERT_TRUE(peer_.write(carrierFrame(json)));
  }

  void send(const std::string& bytes) { ASSERT_TRUE(peer_.write(bytes)); }

 private:
  RawPeer peer_;
  int keepAlives_ = 0;
};

// The receiver's property record as a receiver writes it.
std::string receiverProperty(int supportedCiphers) {
  return R"({"CommonProperty":{"EndpointType":100,"ProtocolType":30,"ProtoVer":55834705920,)"
         R"("ProductID":1,"VendorID":2,"OSType":10,"VendorName":"V","ProductVer":1,"OSName":"O",)"
         R"("SdkVer":1,"IpAddress":167880896,"SupportedCiphers":)" +
         std::to_string(supportedCiphers) +
         R"(,"ActiveCipherProp":0,"WiFiSSID":"w","HostName":"h","ClientModeration":true,)"
         R"("RequestLoginCode":false,"LoginCodeLen":4,"LoginCodeAlph":false,"ProductRange":"r",)"
         R"("ModelName":"m","CustomName":"c"}})";
}

const std::map<std::string, Kind> kCommonMembers = {
    {"EndpointType", Kind::Int}, {"ProtocolType", Kind::Int},     {"ProtoVer", Kind::Int},
    {"ProductID", Kind::Int},    {"VendorID", Kind::Int},         {"OSType", Kind::Int},
    {"VendorName", Kind::String}, {"ProductVer", Kind::Int},      {"OSName", Kind::String},
    {"SdkVer", Kind::Int},       {"IpAddress", Kind::Int},        {"SupportedCiphers", Kind::Int},
    {"ActiveCipherProp", Kind::Int}};

const std::map<std::string, Kind> kScreenParamMembers = {
    {"bAudio", Kind::Bool}, {"bVideo", Kind::Bool}, {"VideoParam", Kind::Object},
    {"AudioParam", Kind::Object}};
const std::map<std::string, Kind> kVideoParamMembers = {
    {"usWidth", Kind::Int}, {"usHeight", Kind::Int}, {"VideoCodec", Kind::Int},
    {"ucFpsNum", Kind::Int}, {"ucFpsDen", Kind::Int}};
const std::map<std::string, Kind> kAudioParamMembers = {
    {"AudioCodec", Kind::Int}, {"nSampleRate", Kind::Int}, {"nChannels", Kind::Int},
    {"nBitsPerSample", Kind::Int}};

// Salsa20/20 with the key HMAC-SHA256(stream key, nonce) and the IV made of
// the payload size (little-endian) and the nonce's last four bytes; made
// with libsodium, apart from the client's own cipher.
std::string decryptFrame(const std::string& key, const std::string& nonce, const std::string& wire) {
  unsigned char derived[32];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(nonce.data()), 8);
  crypto_auth_hmacsha256_final(&state, derived);
  unsigned char iv[8];
  const auto size = static_cast<std::uint32_t>(wire.size());
  for (int i = 0; i < 4; ++i) iv[i] = static_cast<unsigned char>(size >> (8 * i));
  for (int i = 4; i < 8; ++i) iv[i] = static_cast<unsigned char>(nonce[i]);
  std::string plain(wire.size(), '\0');
  crypto_stream_salsa20_xor(reinterpret_cast<unsigned char*>(&plain[0]),
                            reinterpret_cast<const unsigned char*>(wire.data()), wire.size(), iv,
                            derived);
  return plain;
}

class Wire : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(sodium_init(), 0); }
  void TearDown() override { StreamCipher::ClearDefaultKey(); }

  // Connects the client and runs the receiver's half of the handshake.
  void connect(const std::string& reply = "{\"SupportUPC\":true}\n") {
    auto connected = std::async(std::launch::async, [&] {
      return client->Connect("127.0.0.1", listener.port(), 5);
    });
    RawPeer peer(listener.accept());
    ASSERT_TRUE(peer.valid());
    EXPECT_EQ(kLive, peer.read(8));
    peer.write(kLive + be32(0x0A0B0C0D) + be32(static_cast<std::uint32_t>(reply.size())) + reply);
    const std::string length = peer.read(4);
    ASSERT_EQ(4u, length.size());
    const std::string payload = peer.read(readBe32(length));
    EXPECT_EQ("{\"SupportUPC\":true}\n", payload) << "compact, no user data, one line feed";
    EXPECT_EQ(be32(20), length);
    ASSERT_EQ(0, connected.get()) << client->GetErrorTextUtf8();
    EXPECT_EQ(0x0A0B0C0Du, client->GetClientID());
    command = std::make_unique<CommandPeer>(std::move(peer));
  }

  // Log-in with the receiver's property reads that follow it.
  void login(int receiverCiphers) {
    auto loggedIn = std::async(std::launch::async, [&] { return client->Login("alice", "pw"); });
    Carried login = command->request("Login");
    expectMembers(login.message["params"], {{"UserName", Kind::String}, {"Password", Kind::String}},
                  "Login params");
    EXPECT_EQ("alice", login.message["params"]["UserName"].asString());
    command->answer(login, "\"ok\"");
    for (int i = 0; i < 2; ++i) {
      Carried get = command->request("GetProperty");
      const Json::Value& params = get.message["params"];
      EXPECT_TRUE(params.isNull() || (params.isObject() && params.empty())) << params;
      command->answer(get, receiverProperty(receiverCiphers));
    }
    ASSERT_EQ(0, loggedIn.get()) << client->GetErrorTextUtf8();
  }

  // Opens stream 7 with both channels; returns the receiver's ends.
  void openStream(SendScreenStreamUPC& stream) {
    auto opened = std::async(std::launch::async, [&] { return client->OpenStream(&stream, 7, true, true, 5); });
    video = RawPeer(listener.accept());
    ASSERT_TRUE(video.valid());
    EXPECT_EQ(kVideo + be32(0x0A0B0C0D) + be32(7), video.read(16));
    video.write(kLive);
    audio = RawPeer(listener.accept());
    ASSERT_TRUE(audio.valid());
    EXPECT_EQ(kAudio + be32(0x0A0B0C0D) + be32(7), audio.read(16));
    audio.write(kLive);
    Carried announce = command->request("StreamOpend");
    expectMembers(announce.message["params"],
                  {{"nStreamID", Kind::Int}, {"StreamGender", Kind::Int}, {"bAudio", Kind::Bool},
                   {"bVideo", Kind::Bool}},
                  "StreamOpend params");
    EXPECT_EQ(7, announce.message["params"]["nStreamID"].asInt());
    EXPECT_EQ(1, announce.message["params"]["StreamGender"].asInt());
    EXPECT_TRUE(announce.message["params"]["bAudio"].asBool());
    EXPECT_TRUE(announce.message["params"]["bVideo"].asBool());
    command->answer(announce, "\"ok\"");
    ASSERT_EQ(0, opened.get()) << client->GetErrorTextUtf8();
  }

  // Starts the stream; returns the StartSend parameters the receiver got.
  Json::Value start(SendScreenStreamUPC& stream, ScreenParamType& param) {
    param = DefaultScreenParam();
    param.VideoParam.usWidth = 1280;
    param.VideoParam.usHeight = 720;
    auto started = std::async(std::launch::async, [&] { return stream.Start(&param, 512); });
    Carried startSend = command->request("StartSend");
    const Json::Value params = startSend.message["params"];
    command->answer(startSend,
                    R"({"ScreenParam":{"bAudio":true,"bVideo":true,"VideoParam":{"usWidth":1920,)"
                    R"("usHeight":1080,"VideoCodec":7,"ucFpsNum":30,"ucFpsDen":1},"AudioParam":)"
                    R"({"AudioCodec":100,"nSampleRate":44100,"nChannels":2,"nBitsPerSample":16}}})");
    EXPECT_EQ(0, started.get()) << stream.GetErrorTextUtf8();
    return params;
  }

  Listener listener;
  std::unique_ptr<Lumacast2ClientToV2> client = std::make_unique<Lumacast2ClientToV2>();
  std::unique_ptr<CommandPeer> command;
  RawPeer video, audio;
};

}  // namespace

// The whole road of a secure stream, byte by byte.
TEST_F(Wire, SecureStreamFromHandshakeToDisconnect) {
  ASSERT_TRUE(StreamCipher::SetDefaultKey(lmc2test::fixtureKey()));
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_NO_FATAL_FAILURE(login(2));
  ASSERT_TRUE(client->IsSecure());
  auto streamOwner = std::make_unique<SendScreenStreamUPC>();
  auto& stream = *streamOwner;
  ASSERT_NO_FATAL_FAILURE(openStream(stream));

  ScreenParamType param;
  const Json::Value params = start(stream, param);
  expectMembers(params,
                {{"nStreamID", Kind::Int}, {"nLayoutAction", Kind::Int}, {"bSecure", Kind::Bool},
                 {"nonce", Kind::String}, {"ScreenParam", Kind::Object}},
                "StartSend params");
  expectMembers(params["ScreenParam"], kScreenParamMembers, "ScreenParam");
  expectMembers(params["ScreenParam"]["VideoParam"], kVideoParamMembers, "VideoParam");
  expectMembers(params["ScreenParam"]["AudioParam"], kAudioParamMembers, "AudioParam");
  EXPECT_EQ(7, params["nStreamID"].asInt());
  EXPECT_EQ(512, params["nLayoutAction"].asInt());
  EXPECT_TRUE(params["bSecure"].asBool());
  EXPECT_EQ(1280, params["ScreenParam"]["VideoParam"]["usWidth"].asInt());
  EXPECT_EQ(7, params["ScreenParam"]["VideoParam"]["VideoCodec"].asInt());
  EXPECT_EQ(44100, params["ScreenParam"]["AudioParam"]["nSampleRate"].asInt());
  const std::string nonceText = params["nonce"].asString();
  EXPECT_EQ(12u, nonceText.size()) << "Base64 of exactly 8 bytes";
  const std::string nonce = base64Decode(nonceText);
  ASSERT_EQ(8u, nonce.size());
  EXPECT_NE(zeros(8), nonce);
  EXPECT_EQ(1920, param.VideoParam.usWidth) << "the answer's ScreenParam is read back";

  // Video: code 8, the 64-byte header, the payload encrypted.
  const std::string plain = "0123456789abcdefXYZ";
  VideoFrame frame;
  frame.SetData(plain.data());
  frame.SetSize(static_cast<std::uint32_t>(plain.size()));
  frame.SetCodec(7);
  frame.SetWidth(1920);
  frame.SetHeight(1080);
  frame.SetType(1);
  frame.SetTimestamp(0x01020304);
  auto sent = std::async(std::launch::async, [&] { return stream.SendVideo(&frame, 0, 3000); });
  const std::string header = kVideo + '\x08' + be32(19) + be32(7) + be32(1920) + be32(1080) + be32(1) +
                             be32(1) + be32(0x01020304) + zeros(36);
  EXPECT_EQ(header, video.read(header.size()));
  const std::string wire = video.read(plain.size());
  EXPECT_NE(plain, wire);
  EXPECT_EQ(plain, decryptFrame(lmc2test::fixtureKey(), nonce, wire));
  // The acknowledgement ends the sender's wait (latency buffer 0).
  plat::sleepMs(50);
  EXPECT_EQ(std::future_status::timeout, sent.wait_for(std::chrono::milliseconds(0)));
  video.write(kVideo + '\x10' + be32(1) + be32(1234) + std::string("\x00\x05\x00\x06\x00\x07", 6) +
              zeros(18));
  EXPECT_EQ(static_cast<int>(header.size() + plain.size()), sent.get());
  EXPECT_EQ(0, stream.GetSendVideoQueueUsed());

  // Thumbnails go in the clear on code 18, numbered by their own counter.
  VideoFrame thumb;
  thumb.SetData(plain.data());
  thumb.SetSize(4);
  thumb.SetCodec(4);
  thumb.SetWidth(160);
  thumb.SetHeight(90);
  thumb.SetType(10);
  thumb.SetTimestamp(9);
  EXPECT_EQ(0, stream.SendThumbnail(&thumb)) << stream.GetErrorTextUtf8();
  EXPECT_EQ(kVideo + '\x12' + be32(4) + be32(4) + be32(160) + be32(90) + be32(10) + be32(1) +
                be32(9) + zeros(36) + "0123",
            video.read(8 + 1 + 64 + 4));

  // Audio: code 8 on the audio channel, the 32-byte header, in the clear.
  AudioFrame sound;
  const std::string pcm = "PCMPCMPC";
  sound.SetData(pcm.data());
  sound.SetSize(8);
  sound.SetCodec(100);
  sound.SetSampleInfo(2);
  sound.SetTimestamp(-1);
  EXPECT_GT(stream.SendAudio(&sound), 0);
  EXPECT_EQ(kAudio + '\x08' + be32(8) + be32(100) + be32(2) + be32(0xFFFFFFFF) + zeros(16) + pcm,
            audio.read(8 + 1 + 32 + 8));

  // The receiver asks for the sender's description.
  command->send(carrierFrame(R"({"id":41,"jsonrpc":"2.0","method":"GetProperty"})"));
  Carried answer = command->next();
  EXPECT_EQ(41, answer.message["id"].asInt());
  EXPECT_FALSE(answer.message.isMember("error")) << answer.message;
  ASSERT_TRUE(answer.message["result"].isObject()) << answer.message;
  auto members = kCommonMembers;
  members["AppType"] = Kind::Int;
  members["UserID"] = Kind::String;
  const Json::Value common = answer.message["result"]["CommonProperty"];
  expectMembers(common, members, "sender description");
  EXPECT_EQ(30, common["EndpointType"].asInt());
  EXPECT_EQ(30, common["ProtocolType"].asInt());
  EXPECT_EQ(2, common["SupportedCiphers"].asInt());
  EXPECT_EQ(0x01020100, common["ActiveCipherProp"].asInt()) << "1, 2 and 256 bits";
  EXPECT_EQ("alice", common["UserID"].asString());

  // A keep-alive from the receiver changes nothing; a stop request reaches
  // the stream and is answered "ok".
  command->send(kLive);
  command->send(carrierFrame(R"({"id":42,"jsonrpc":"2.0","method":"StopRecv","params":{"nStreamID":7}})"));
  answer = command->next();
  EXPECT_EQ(42, answer.message["id"].asInt());
  EXPECT_EQ("ok", answer.message["result"].asString()) << answer.message;
  EXPECT_EQ(ScreenStream::kStopped, stream.GetState());

  // Notifications: no id; the volume capped at 100.
  EXPECT_EQ(0, stream.VolumeNotification(250));
  Carried volume = command->notification("VolumeNotification");
  expectMembers(volume.message["params"], {{"nStreamID", Kind::Int}, {"nVolume", Kind::Int}},
                "VolumeNotification params");
  EXPECT_EQ(100, volume.message["params"]["nVolume"].asInt());

  client->Disconnect();
  Carried bye = command->notification("DisconnectNotification");
  EXPECT_FALSE(bye.message.isMember("params"));
  EXPECT_TRUE(command->raw().waitClosed(2000));
}

// A receiver that does not offer the cipher gets clear video and bSecure
// false, with the nonce still Base64 of 8 bytes.
TEST_F(Wire, ClearStreamWhenTheReceiverOffersNoCipher) {
  ASSERT_TRUE(StreamCipher::SetDefaultKey(lmc2test::fixtureKey()));
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_NO_FATAL_FAILURE(login(1));
  EXPECT_FALSE(client->IsSecure());
  auto streamOwner = std::make_unique<SendScreenStreamUPC>();
  auto& stream = *streamOwner;
  ASSERT_NO_FATAL_FAILURE(openStream(stream));
  ScreenParamType param;
  const Json::Value params = start(stream, param);
  EXPECT_FALSE(params["bSecure"].asBool());
  EXPECT_EQ(8u, base64Decode(params["nonce"].asString()).size());
  const std::string plain(1000, 'p');
  VideoFrame frame;
  frame.SetData(plain.data());
  frame.SetSize(1000);
  frame.SetCodec(7);
  EXPECT_GT(stream.SendVideo(&frame, 5, 0), 0);
  const std::string expected = kVideo + '\x08' + be32(1000) + be32(7) + zeros(4 * 3) + be32(1) +
                               zeros(4) + zeros(36) + plain;
  EXPECT_EQ(expected, video.read(expected.size()));
}

// The keep-alive is the bare 8 bytes, with no code, and the first goes after
// the alive thread's first round (about a second), not after the 3 s period;
// the bound leaves room for a process held up on a busy machine.
TEST_F(Wire, KeepAliveIsTheBarePrefix) {
  ASSERT_NO_FATAL_FAILURE(connect());
  const std::uint32_t t = plat::tickCountMs();
  EXPECT_EQ(kLive, command->raw().read(8, 3500));
  EXPECT_LT(plat::tickCountMs() - t, 2900u);
  EXPECT_EQ("", command->raw().readUntilQuiet(300)) << "nothing follows the prefix";
}

// A frame the receiver sends on a sending stream's channels (before anything
// asked for one) is read and kept like any other: the acknowledgement and the
// audio behind it still arrive.
TEST_F(Wire, FramesFromTheReceiverNeverStallTheChannels) {
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_NO_FATAL_FAILURE(login(1));
  auto streamOwner = std::make_unique<SendScreenStreamUPC>();
  auto& stream = *streamOwner;
  ASSERT_NO_FATAL_FAILURE(openStream(stream));
  ScreenParamType param;
  start(stream, param);
  video.write(kVideo + '\x08' + be32(6) + be32(7) + zeros(12) + be32(9) + zeros(40) + "frame!");
  audio.write(kAudio + '\x08' + be32(4) + be32(100) + zeros(24) + "pcm!");
  const std::string plain(100, 'p');
  VideoFrame frame;
  frame.SetData(plain.data());
  frame.SetSize(100);
  auto sent = std::async(std::launch::async, [&] { return stream.SendVideo(&frame, 0, 3000); });
  EXPECT_EQ(8u + 1 + 64 + 100, video.read(8 + 1 + 64 + 100).size());
  const std::uint32_t t = plat::tickCountMs();
  video.write(kVideo + '\x10' + be32(1) + zeros(28));
  EXPECT_GT(sent.get(), 0);
  EXPECT_LT(plat::tickCountMs() - t, 1000u) << "the acknowledgement was read";
  EXPECT_EQ(0, stream.GetSendVideoQueueUsed());
  EXPECT_EQ(1, stream.VideoChannel().QueuedVideoFrames());
  // The audio connection's own thread reads its frame.
  for (int i = 0; i < 500 && !stream.AudioChannel().HasFrame(); ++i) plat::sleepMs(10);
  EXPECT_TRUE(stream.AudioChannel().HasFrame());
  // Releasing a received frame acknowledges it: code 16, its sequence
  // number, the arrival tick, three 16-bit times and 18 zero bytes.
  VideoFrame got;
  ASSERT_EQ(0, stream.VideoChannel().RecvVideo(&got, 0));
  EXPECT_EQ("frame!", std::string(static_cast<const char*>(got.GetData()), got.GetSize()));
  got.Release();
  const std::string ack = video.read(8 + 1 + 32);
  ASSERT_EQ(41u, ack.size());
  EXPECT_EQ(kVideo + '\x10' + be32(9), ack.substr(0, 13));
  EXPECT_EQ(zeros(18), ack.substr(9 + 14));
}

// The payload after the handshake: the compact object with the user data as
// a JSON string when a reply length came, the user data itself after the
// 1000 ms without one.
TEST(WireHandshake, PayloadTable) {
  const struct {
    const char* name;
    bool replyLength;
    const char* data;
    int length;
    std::string payload;
  } cases[] = {
      {"reply, data", true, "a\"b", 3, "{\"SupportUPC\":true,\"UserData\":\"a\\\"b\"}\n"},
      {"reply, empty data", true, "", 0, "{\"SupportUPC\":true,\"UserData\":\"\"}\n"},
      {"reply, empty reply", true, nullptr, 0, "{\"SupportUPC\":true}\n"},
      {"no reply, data", false, "abc", 3, "abc"},
      {"no reply, no data", false, nullptr, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Listener listener;
    auto client = std::make_unique<Lumacast2ClientUPC>();
    const std::uint32_t t = plat::tickCountMs();
    auto connected = std::async(std::launch::async, [&] {
      return client->Connect("127.0.0.1", listener.port(), c.data, c.length, 5);
    });
    RawPeer peer(listener.accept());
    ASSERT_TRUE(peer.valid());
    EXPECT_EQ(kLive, peer.read(8));
    std::string answer = kLive + be32(77);
    if (c.replyLength) answer += be32(0);
    peer.write(answer);
    const std::string length = peer.read(4, 3000);
    ASSERT_EQ(4u, length.size());
    if (!c.replyLength) { EXPECT_GE(plat::tickCountMs() - t, 1000u); }
    EXPECT_EQ(be32(static_cast<std::uint32_t>(c.payload.size())), length);
    EXPECT_EQ(c.payload, peer.read(c.payload.size()));
    EXPECT_EQ(0, connected.get()) << client->GetErrorTextUtf8();
    EXPECT_FALSE(client->IsPeerSupportUPC()) << "an empty or missing reply leaves the carrier off";
  }
}
