// The second-generation client against the test receiver, a separate process.
#include "sdk/lmc2/lumacast2_client_to_v2.h"

#include <gtest/gtest.h>

#include <memory>

#include <mutex>
#include <thread>

#include "foundation/wide_text.h"
#include "platform/time_services.h"
#include "sdk/lmc2/recv_screen_stream.h"
#include "sdk/lmc2/screen_stream_upc.h"
#include "support/receiver_process.h"

namespace plat = lumacast::platform;
using namespace Lumacast2;
using lmc2test::ReceiverProcess;

namespace {

// Bytes are read as unsigned char, since a negative char would index outside the digit table.
// "abc" gives 616263, the form the receiver reports payloads in.
std::string hexOf(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Keeps each stream request in order of arrival and refuses those with gender 200. The lock guards
// the list between the client's handler and the test body.
class StreamAsker : public Lumacast2ClientToV2 {
 public:
  // Stops the threads while the list and its lock still exist, as a late request would otherwise
  // reach destroyed members.
  ~StreamAsker() override { StopCarrierThreads(); }
  bool OnRequestNewStream(std::int32_t id, std::int32_t gender, bool audio, bool video) override {
    std::lock_guard<std::mutex> g(lock);
    asked.push_back({id, gender, audio, video});
    // The return value becomes the receiver's result: true is answered with 0, false with
    // -6527004.
    return gender != 200;
  }
  std::mutex lock;
  struct Ask {
    int id, gender;
    bool audio, video;
  };
  std::vector<Ask> asked;
};

}  // namespace

// One receiver setup with the data passed to Connect and the outcome wanted. The pointers are
// borrowed, so the strings behind them must outlive the table.
struct HandshakeCase {
  const char* name;
  std::vector<std::string> options;
  const char* data;
  int expected;
  const char* payloadHex;  // what the receiver got ("" not checked)
  // Whether the client should find that the receiver supports the carrier; in this table that goes
  // with a reply length being sent.
  bool carrier;
};

TEST(Lmc2Handshake, Table) {
  // What the client sends on its own when the caller gives no data, newline included.
  const std::string compact = hexOf("{\"SupportUPC\":true}\n");
  const HandshakeCase cases[] = {
      {"reply length, no data", {}, nullptr, 0, compact.c_str(), true},
      {"reply length, data", {}, "abc", 0, "", true},
      {"no reply length", {"--no-reply-length"}, "abc", 0, "616263", false},
      {"wrong echo", {"--echo", "lmc2xxxx"}, nullptr, -6527004, "", false},
      {"oversize reply length", {"--reply-length", "4294967295"}, nullptr, -6527004, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiverProcess receiver(c.options);
    ASSERT_TRUE(receiver.ok());
    auto clientOwner = std::make_unique<Lumacast2ClientUPC>();
    auto& client = *clientOwner;
    const std::uint32_t start = plat::tickCountMs();
    // The size is fixed at 3 to fit "abc"; a row with other data needs its own length.
    const int r = client.Connect("127.0.0.1", receiver.port(), c.data, c.data ? 3 : 0, 5);
    const std::uint32_t took = plat::tickCountMs() - start;
    EXPECT_EQ(c.expected, r) << client.GetErrorTextUtf8();
    // A refused handshake must leave no channel and return within 2 s. There is no accepted
    // connection to compare, so the remaining checks are skipped.
    if (r != 0) {
      EXPECT_FALSE(client.IsChannelConnected());
      EXPECT_LT(took, 2000u);
      continue;
    }
    const auto connects = receiver.waitFor("connect");
    ASSERT_EQ(1u, connects.size());
    if (*c.payloadHex) {
      EXPECT_EQ(c.payloadHex, connects[0]["payloadHex"].asString());
    }
    EXPECT_EQ(c.carrier, client.IsPeerSupportUPC());
    // User data counts only when some was passed and the carrier is on: the first row has none,
    // the second has both, and the third sends "abc" without a carrier.
    EXPECT_EQ(c.data != nullptr && c.carrier, connects[0]["userData"].asBool());
    if (!c.carrier) {
      EXPECT_GE(took, 1000u) << "the optional reply length is waited for 1 s";
    }
    EXPECT_EQ(connects[0]["client"].asUInt(), client.GetClientID());
  }
  // Wrong echo detail.
  ReceiverProcess receiver({"--echo", "lmc2xxxx"});
  auto clientOwner = std::make_unique<Lumacast2ClientUPC>();
  auto& client = *clientOwner;
  // The table has already checked the result of this case, so only the error text matters here.
  client.Connect("127.0.0.1", receiver.port(), nullptr, 0, 5);
  EXPECT_NE(std::string::npos, client.GetErrorTextUtf8().find("alivemsg"));
}

TEST(Lmc2Client, StreamHandshakesAndStreamOpend) {
  ReceiverProcess receiver;
  ASSERT_TRUE(receiver.ok());
  auto clientOwner = std::make_unique<Lumacast2ClientToV2>();
  auto& client = *clientOwner;
  ASSERT_EQ(0, client.Connect("127.0.0.1", receiver.port(), 5));
  auto videoOnlyOwner = std::make_unique<SendScreenStreamUPC>();
  auto& videoOnly = *videoOnlyOwner;
  // Audio is off and video on, so exactly one channel may appear at the receiver, and it must name
  // the client id and stream 3.
  ASSERT_EQ(0, client.OpenStream(&videoOnly, 3, false, true, 5)) << client.GetErrorTextUtf8();
  const auto channels = receiver.waitFor("stream-channel");
  ASSERT_EQ(1u, channels.size());
  EXPECT_EQ("video", channels[0]["kind"].asString());
  EXPECT_EQ(client.GetClientID(), channels[0]["client"].asUInt());
  EXPECT_EQ(3, channels[0]["stream"].asInt());
  const auto opened = receiver.waitFor("stream-opened");
  ASSERT_EQ(1u, opened.size());
  EXPECT_EQ(1, opened[0]["gender"].asInt());
  EXPECT_FALSE(opened[0]["bAudio"].asBool());
  EXPECT_TRUE(opened[0]["bVideo"].asBool());
  EXPECT_TRUE(videoOnly.IsVideoConnected());
  EXPECT_FALSE(videoOnly.IsAudioConnected());
  // Opening only connects the channel; the stream stays stopped until something starts it.
  EXPECT_EQ(ScreenStream::kStopped, videoOnly.GetState());
  std::vector<std::int32_t> ids;
  client.GetStreamIDs(ids);
  EXPECT_EQ(std::vector<std::int32_t>{3}, ids);
  // Disconnecting tells the receiver first; a second disconnect sends nothing.
  client.Disconnect();
  // Waiting for the first notification fixes the count at one before the second disconnect is
  // tried.
  const auto notes = receiver.waitFor("notification");
  ASSERT_EQ(1u, notes.size());
  EXPECT_EQ("DisconnectNotification", notes[0]["method"].asString());
  client.Disconnect();
  // A message that must not come cannot be waited for, so the receiver gets 50 ms in which a
  // second notification would show up.
  plat::sleepMs(50);
  EXPECT_EQ(1u, receiver.reports("notification").size());
}

// The handler sees the gender translated: the receiver's 1 arrives as 2, its 2 as 1, and the
// unknown 7 as 200, which StreamAsker refuses.
TEST(Lmc2Client, RequestStreamGenderMapping) {
  ReceiverProcess receiver;
  ASSERT_TRUE(receiver.ok());
  auto clientOwner = std::make_unique<StreamAsker>();
  auto& client = *clientOwner;
  ASSERT_EQ(0, client.Connect("127.0.0.1", receiver.port(), 5));
  // The receiver must have reported the connection before it is told to send requests over it.
  receiver.waitFor("connect");
  receiver.command("request-stream 9 1");
  receiver.command("request-stream 10 2");
  receiver.command("request-stream 11 7");
  // A result is reported after the handler has answered, so three results mean that the list below
  // is complete.
  const auto results = receiver.waitFor("request-stream", 3);
  ASSERT_EQ(3u, results.size());
  EXPECT_EQ(0, results[0]["result"].asInt());
  EXPECT_EQ(0, results[1]["result"].asInt());
  EXPECT_EQ(-6527004, results[2]["result"].asInt());
  std::lock_guard<std::mutex> g(client.lock);
  ASSERT_EQ(3u, client.asked.size());
  EXPECT_EQ(2, client.asked[0].gender);
  EXPECT_EQ(1, client.asked[1].gender);
  EXPECT_EQ(200, client.asked[2].gender);
  EXPECT_EQ(9, client.asked[0].id);
}
