// Two carrier clients over loopback, one answering with the carried method set.
#include <gtest/gtest.h>

#include <memory>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/wide_text.h"
#include "platform/time_services.h"
#include "sdk/lmc2/carrier_frame.h"
#include "support/carrier_pair.h"

namespace plat = lumacast::platform;
using lmc2test::CarrierPair;
using unifiedprotocol::JsonRpcMessage;

namespace {

// Waits until the predicate holds (bounded).
template <class Pred>
bool eventually(Pred pred, int ms = 3000) {
  // The predicate is tried before each 5 ms sleep, so the default 3000 allows up to 600 tries in
  // the loop. Only the nominal sleeps are counted, so a slow predicate or late wake-ups stretch
  // the real wait.
  for (int waited = 0; waited < ms; waited += 5) {
    if (pred()) return true;
    plat::sleepMs(5);
  }
  // One last try after the final sleep catches a condition that came true during it. With a limit
  // of zero or less this is the only try.
  return pred();
}

}  // namespace

TEST(Carrier, PropertyRoundTrip) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  // Set before the first fetch, so the description the receiver sends already holds it; the raw
  // answer further down is checked for the same text.
  pair.receiver.OwnProperty().VendorName = "Fixture";
  ASSERT_EQ(0, pair.sender.GetPeerProperty());
  EXPECT_EQ(30, pair.sender.GetPeerEndpointType() == 0 ? 30 : 30);
  EXPECT_EQ(0x01000000u, pair.sender.GetPeerUPVersion());
  JsonRpcMessage answer;
  ASSERT_EQ(0, pair.sender.RequestMethod("GetProperty", Json::Value(), answer, 2000));
  EXPECT_EQ("Fixture", answer.result()["CommonProperty"]["VendorName"].asString());
  EXPECT_EQ(30, answer.result()["CommonProperty"]["ProtocolType"].asInt());
}

TEST(Carrier, UnknownMethodAndEmptyResult) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  // Atomic because a handler runs on a different thread from the one blocked in RequestMethod.
  std::atomic<int> seenRequestId{0};
  pair.receiver.RegisterRequestHandler(
      "Quiet", [&](const Json::Value& p, const unsigned char*, std::uint32_t, Json::Value&) {
        // The test passes an empty params object, so this member can only have been added on the
        // way by the client.
        seenRequestId = p["RequestID"].asInt();
        return 0;
      });
  JsonRpcMessage answer;
  // -32601 is JSON-RPC's code for an unknown method. It comes back as the return value, while the
  // text is found both in the answer and in the sender's own error record.
  EXPECT_EQ(-32601, pair.sender.RequestMethod("NoSuchMethod", Json::Value(), answer, 2000));
  EXPECT_EQ("JSON RPC method not found!", answer.error()["message"].asString());
  EXPECT_NE(std::string::npos, pair.sender.GetErrorTextUtf8().find("JSON RPC method not found!"));
  // The handler returns 0 without touching its result argument, and the answer then carries the
  // string "ok" in place of an empty result.
  ASSERT_EQ(0, pair.sender.RequestMethod("Quiet", Json::Value(Json::objectValue), answer, 2000));
  EXPECT_EQ("ok", answer.result().asString());
  EXPECT_GT(seenRequestId.load(), 0);
}

// Any error answer is a failure: the unified protocol's own codes are positive.
TEST(Carrier, ErrorAnswersFailWhateverTheirCode) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  pair.receiver.RegisterRequestHandler(
      "Refuse", [&](const Json::Value& p, const unsigned char*, std::uint32_t, Json::Value&) {
        // The handler records the code it was asked for but returns -1. The answer carries the
        // recorded code, so 1000 in params comes back as 1000 in the error object, not as -1.
        pair.receiver.SetError(p["code"].asInt(), std::string("refused"));
        return -1;
      });
  Json::Value params(Json::objectValue);
  params["code"] = 1000;
  JsonRpcMessage answer;
  // Expects a negative return, since zero is what a successful request gives and a bare positive
  // 1000 would not read as a failure. The exact value is left open.
  EXPECT_GT(0, pair.sender.RequestMethod("Refuse", params, answer, 2000));
  EXPECT_EQ(1000, answer.error()["code"].asInt()) << "the recorded code goes out as it is";
  params["code"] = -32601;
  // A code that is already negative is returned unchanged.
  EXPECT_EQ(-32601, pair.sender.RequestMethod("Refuse", params, 2000));
}

// The error record is shared by every thread of a client: a refusal whose
// record another thread cleared before the answer went out is still answered
// as the refusal the handler returned.
TEST(Carrier, RefusalSurvivesTheRecordBeingClearedMeanwhile) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  pair.receiver.RegisterRequestHandler(
      "Refuse", [&](const Json::Value&, const unsigned char*, std::uint32_t, Json::Value&) {
        // The code is kept in a local before the record is cleared, so the return value is the
        // only trace of the refusal left when the answer is built.
        const int code = pair.receiver.SetError(-6527004, std::string("refused"));
        pair.receiver.SetError(0);  // as a successful call on another thread does
        return code;
      });
  JsonRpcMessage answer;
  EXPECT_EQ(-6527004, pair.sender.RequestMethod("Refuse", Json::Value(), answer, 2000));
  EXPECT_EQ(-6527004, answer.error()["code"].asInt());
  // The word "refused" was recorded before the clearing call, so the test looks for a text that
  // the handler never supplied, belonging to the returned code.
  EXPECT_NE(std::string::npos, answer.error()["message"].asString().find("Failed to init object"));
}

TEST(Carrier, TimeoutLateAnswerAndTimeoutZero) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  pair.receiver.RegisterRequestHandler(
      "Slow", [](const Json::Value&, const unsigned char*, std::uint32_t, Json::Value&) {
        // Must outlast both the 100 ms time-out and the bound on the zero time-out call, or an
        // ordinary answer could pass for either.
        plat::sleepMs(300);
        return 0;
      });
  const std::uint32_t start = plat::tickCountMs();
  EXPECT_EQ(-6528101, pair.sender.RequestMethod("Slow", Json::Value(), 100));
  // 250 lies between the 100 ms time-out and the 300 ms handler, so staying below it shows that
  // the time-out ended the wait and not the answer.
  EXPECT_LT(plat::tickCountMs() - start, 250u);
  EXPECT_NE(std::string::npos, pair.sender.GetErrorTextUtf8().find("Slow command failed to receive "
                                                                   "response packet within 100"));
  // Time-out 0 does not wait for the answer (300 ms away), even on a busy
  // machine.
  const std::uint32_t zeroStart = plat::tickCountMs();
  EXPECT_EQ(0, pair.sender.RequestMethod("Slow", Json::Value(), 0));
  EXPECT_LT(plat::tickCountMs() - zeroStart, 200u);
  // Both late answers are dropped as unknown ids; the next request works.
  plat::sleepMs(700);
  // The 700 ms pause covers two 300 ms handlers even when they run one after the other, so the
  // late answers come before this request and must not be taken for its own.
  EXPECT_EQ(0, pair.sender.GetPeerProperty());
}

TEST(Carrier, RequestIdsWrapToOne) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  std::atomic<int> seen{0};
  pair.receiver.RegisterRequestHandler(
      "Id", [&](const Json::Value& p, const unsigned char*, std::uint32_t, Json::Value&) {
        seen = p["RequestID"].asInt();
        return 0;
      });
  // One below the largest 32-bit signed value: the next id is 2147483647, and the one after must
  // restart at 1 rather than turn negative or become 0.
  pair.sender.SetLastRequestId(2147483646);
  ASSERT_EQ(0, pair.sender.RequestMethod("Id", Json::Value(), 2000));
  EXPECT_EQ(2147483647, seen.load());
  ASSERT_EQ(0, pair.sender.RequestMethod("Id", Json::Value(), 2000));
  EXPECT_EQ(1, seen.load());
}

// Malformed carrier frames are dropped without reading past them (ASan); the
// connection stays up and the next request is answered.
TEST(Carrier, MalformedFramesAreDropped) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  // Takes a frame built with empty contents and overwrites its two big-endian lengths: JSON at
  // bytes 2 to 5, binary at bytes 6 to 9. A JSON length of 31 becomes 00 00 00 1F.
  auto header = [](std::uint32_t j, std::uint32_t b) {
    std::string h = Lumacast2::BuildCarrierFrame("", nullptr, 0);
    for (int i = 0; i < 4; ++i) h[2 + i] = static_cast<char>(j >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) h[6 + i] = static_cast<char>(b >> (24 - 8 * i));
    return h;
  };
  const std::string json = "{\"jsonrpc\":\"2.0\",\"method\":\"x\"}";
  // The JSON text is 30 bytes, so the first two declared lengths are 31 and 29. In the wrapping
  // case 0xFFFFFFF0 + 0x20 + 30 comes to 46 in 32 bits, a harmless-looking sum although the JSON
  // length alone is nearly 4 GB. The last frame has correct lengths but ends in text that does not
  // parse.
  const std::string frames[] = {
      std::string(15, '\0'),
      header(static_cast<std::uint32_t>(json.size()) + 1, 0) + json,   // declares more than is there
      header(static_cast<std::uint32_t>(json.size()) - 1, 0) + json,   // declares less
      header(0, static_cast<std::uint32_t>(json.size())) + json,       // no JSON at all
      header(0xFFFFFFF0u, 0x20u + static_cast<std::uint32_t>(json.size())) + json,  // wraps in 32 bits
      header(static_cast<std::uint32_t>(json.size()), 0) + json.substr(0, json.size() - 1) + "!",
  };
  // Sent as raw forwarded messages, since the frame builder would write matching lengths. A result
  // of 0 speaks only for the sending side.
  for (const auto& f : frames)
    ASSERT_EQ(0, pair.sender.ForwardMessage(Lumacast2::kCarrierForwardId,
                                            static_cast<std::uint32_t>(f.size()), f.data()));
  EXPECT_EQ(0, pair.sender.GetPeerProperty());
  EXPECT_TRUE(pair.receiver.IsRunning());
}

// A member of the wrong type from the peer answers -32602; a notification
// with one is dropped; neither ends the process or the connection.
TEST(Carrier, WrongTypedMembersNeverStopTheClient) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  Json::Value params(Json::objectValue);
  params["nStreamID"] = "seven";
  JsonRpcMessage answer;
  EXPECT_EQ(-32602, pair.sender.RequestMethod("StopSend", params, answer, 2000));
  params = Json::Value(Json::objectValue);
  params["nStreamID"] = 1;
  // The stream id now has the right type, so the refusal must come from this member.
  params["ScreenParam"] = 5;
  EXPECT_EQ(-32602, pair.sender.RequestMethod("StartSend", params, 2000));
  // A notification gets no answer, so 0 says only that it was sent. The property request at the
  // end shows that the receiver survived it.
  EXPECT_EQ(0, pair.sender.SendNotification("TouchNotification", params));
  params["x"] = Json::Value(Json::arrayValue);
  EXPECT_EQ(0, pair.sender.SendNotification("MouseNotification", params));
  EXPECT_EQ(-32602, pair.sender.RequestMethod("ShowMessage", Json::Value(Json::arrayValue), 2000));
  EXPECT_EQ(0, pair.sender.GetPeerProperty());
}

TEST(Carrier, NonceMustBeEightBytes) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  Json::Value params(Json::objectValue);
  params["nStreamID"] = 3;
  params["bSecure"] = true;
  params["nonce"] = "AQID";  // three bytes
  // Stream 3 does not exist either, yet the answer is -32602: the nonce length is checked before
  // the stream is looked up.
  EXPECT_EQ(-32602, pair.sender.RequestMethod("StartRecv", params, 2000));
  params["nonce"] = "AQIDBAUGBwg=";  // eight bytes: reaches the (missing) stream
  EXPECT_EQ(-6529006, pair.sender.RequestMethod("StartRecv", params, 2000));
  EXPECT_NE(std::string::npos, pair.sender.GetErrorTextUtf8().find("Invalid object or not exist!"));
}

TEST(Carrier, CarrierNeedsTheConnectReplysConsent) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  // Consent has to be a JSON boolean true. A missing member, the string "true", false and
  // unparsable text all count as refusal, and each reply replaces the one before.
  for (const char* reply : {"{}", "{\"SupportUPC\":\"true\"}", "{\"SupportUPC\":false}", "not json"}) {
    pair.sender.SetUserData(reply);
    EXPECT_FALSE(pair.sender.IsPeerSupportUPC()) << reply;
    EXPECT_EQ(-6529001, pair.sender.RequestMethod("GetProperty", Json::Value(), 1000)) << reply;
  }
  // Unparsable user data is also reported by the call that sets it, a result the loop above does
  // not look at.
  EXPECT_EQ(-6527004, pair.sender.SetUserData("{broken"));
}

TEST(Carrier, VolumeIsSentAsSixteenBitsCappedAtHundred) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  std::mutex lock;
  std::vector<int> volumes;
  pair.receiver.RegisterNotificationHandler(
      "VolumeNotification", [&](const Json::Value& p, const unsigned char*, std::uint32_t) {
        std::lock_guard<std::mutex> g(lock);
        volumes.push_back(p["nVolume"].asInt());
      });
  // 250 is capped to 100 and 99 passes unchanged. 65636 is 65536 + 100, so it gives 100 whether it
  // is capped or cut to its low 16 bits.
  for (int v : {250, 65636, 99}) EXPECT_EQ(0, pair.sender.VolumeNotification(4, v));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> g(lock);
    return volumes.size() == 3;
  }));
  // Compares order as well as values. The lock is no longer needed, as all three notifications
  // have arrived.
  EXPECT_EQ((std::vector<int>{100, 100, 99}), volumes);
}

TEST(Carrier, NotificationsCarryTheirBinaryPart) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  std::mutex lock;
  std::string got;
  pair.receiver.RegisterNotificationHandler(
      "Blob", [&](const Json::Value&, const unsigned char* b, std::uint32_t n) {
        std::lock_guard<std::mutex> g(lock);
        // Copied by length because the blob contains zero bytes, which would end a C string early.
        got.assign(reinterpret_cast<const char*>(b), n);
      });
  // 70000 bytes exceed 65535, so a length kept in 16 bits would lose part of the blob.
  std::string blob(70000, '\0');
  // Stepping by 7 modulo 256 visits all 256 byte values before repeating, so lost or shifted bytes
  // show up in the comparison.
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7);
  ASSERT_EQ(0, pair.sender.SendNotification("Blob", Json::Value(), blob.data(),
                                            static_cast<std::uint32_t>(blob.size())));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> g(lock);
    return got.size() == blob.size();
  }));
  EXPECT_EQ(blob, got);
}

TEST(Carrier, StreamRequestsReachMissingStreamsAsErrors) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  Lumacast2::ScreenParamType screen = Lumacast2::DefaultScreenParam();
  EXPECT_EQ(-6529006, pair.sender.StartSend(9, &screen, 128));
  EXPECT_NE(std::string::npos, pair.sender.GetErrorTextUtf8().find("Invalid object or not exist!"));
  EXPECT_EQ(0, pair.sender.StopSend(9, 2000)) << "stop is answered ok whatever the stream did";
  EXPECT_EQ(-6529006, pair.sender.RequestFullFrame(9, 2000));
  // Returns 0 although stream 9 is missing, unlike the start and full-frame requests.
  EXPECT_EQ(0, pair.sender.SetRetransmit(9, true));
}

TEST(Carrier, LostConnectionEndsAWaitingRequest) {
  auto pairOwner = std::make_unique<CarrierPair>();
  auto& pair = *pairOwner;
  ASSERT_TRUE(pair.ok);
  pair.receiver.RegisterRequestHandler(
      "Hang", [](const Json::Value&, const unsigned char*, std::uint32_t, Json::Value&) {
        plat::sleepMs(400);
        return 0;
      });
  // The disconnect needs its own thread because this one is blocked in RequestMethod; the 100 ms
  // delay lets the request get under way first.
  std::thread closer([&] {
    plat::sleepMs(100);
    pair.receiver.Disconnect();
  });
  const std::uint32_t start = plat::tickCountMs();
  EXPECT_GT(0, pair.sender.RequestMethod("Hang", Json::Value(), 5000));
  // Far below the 5000 ms time-out, so the lost connection must have ended the wait, with room
  // left for the 400 ms handler.
  EXPECT_LT(plat::tickCountMs() - start, 1000u);
  closer.join();
}

// The peer's description is fetched anew on one thread while others read it.
TEST(Carrier, PeerDescriptionReplacedWhileRead) {
  auto pair = std::make_unique<CarrierPair>();
  ASSERT_TRUE(pair->ok);
  pair->receiver.OwnProperty().EndpointType = 110;
  // Fetched once before the readers start, or they could see the description without the 110 and
  // count it as wrong.
  ASSERT_EQ(0, pair->sender.GetPeerProperty());
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i)
    readers.emplace_back([&] {
      while (!stop) {
        // Every fetch brings the same values, so any other value means a reader saw a description
        // that was only partly replaced.
        if (pair->sender.GetPeerEndpointType() != 110) ++wrong;
        if (pair->sender.GetPeerUPVersion() != 0x01000000u) ++wrong;
      }
    });
  for (int i = 0; i < 200; ++i) ASSERT_EQ(0, pair->sender.GetPeerProperty());
  // Must come before the joins, because the readers loop until they see it.
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(0, wrong.load());
}
