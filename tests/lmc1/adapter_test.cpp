// The first-generation adapter against the test receiver: connecting, both
// login forms with the login-field cipher, the converted records, forwarded
// messages and the receiver's remote input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "lmc1/cipher_keys.h"
#include "lmc1/my_cmd_client.h"
#include "lmc1/partner_brands.h"
#include "lmc1/property_conversion.h"
#include "lmc1/support/capturing_log.h"
#include "lmc1/support/fixtures.h"
#include "lmc1/support/receiver_process.h"
#include "lmc1/support/test_v1_peers.h"
#include "support/files.h"
#include "support/peer_process.h"
#include "support/scratch_dir.h"
#include "support/threads.h"

namespace {

using lmc1test::CallLog;
using lmc1test::CapturingLog;
using lmc1test::ReceiverProcess;
using lmc1test::TestClient;
using lmc1test::TestStream;

// These 32 hex digits are a 16-byte AES-128 key. The adapter, the receiver and the openssl command
// line are all given this one string; a different key on one side would break the comparisons.
const char kLoginKeyHex[] = "2b7e151628aed2a6abf7158809cf4f3c";

// Fixture for one receiver process and one client. A test calls StartReceiver first, because the
// ports are known only once the receiver runs, and then Connect.
class AdapterTest : public ::testing::Test {
 protected:
  // Starts the receiver with its ports chosen by the kernel, and points the
  // adapter at them.
  void StartReceiver(const std::vector<std::string>& args) {
    // A failed ASSERT in this helper returns from the helper only, so the test body goes on and
    // reports further failures after it.
    receiver = std::make_unique<ReceiverProcess>(lmc1test::WithLoopbackPorts(args));
    ASSERT_TRUE(receiver->ready());
    client.SetPorts(lmc1test::PortsOf(*receiver));
    client.SetLog(&log);
  }
  void Connect() { ASSERT_EQ(client.Connect("127.0.0.1", 0, 5), 0) << client.GetErrorTextUtf8(); }

  // The order of these members matters. They are destroyed in reverse, so client goes first, while
  // the call log, the receiver and the log it was pointed at still exist.
  CapturingLog log;
  CallLog calls;
  std::unique_ptr<ReceiverProcess> receiver;
  TestClient client{&calls};
};

// Bytes 48 to 63 of the login record (address, code, os, app, pointer, sb)
// enciphered by the openssl command line under the same key.
std::string OpensslLoginField(const std::string& clear) {
  // The enciphered bytes go through files because they are binary and may contain zeros. The
  // scratch folder lasts until the result has been read back.
  testsupport::ScratchDir dir("lmc1-openssl");
  testsupport::writeFile(dir.file("clear"), clear);
  // With -nopad the input must be a multiple of 16 bytes, and 16 bytes in give 16 bytes out.
  // Padding would add a second block and change the hash that the caller compares.
  const testsupport::RunResult r =
      testsupport::runTool({"openssl", "enc", "-aes-128-ecb", "-nopad", "-K", kLoginKeyHex, "-in", dir.file("clear"),
                            "-out", dir.file("enc")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return testsupport::readFile(dir.file("enc"));
}

TEST_F(AdapterTest, LoginExFieldsAreEncipheredAsOpensslDoes) {
  if (!testsupport::toolAvailable("openssl")) GTEST_SKIP() << "openssl not installed";
  // The guard stands before Connect and Login and lives to the end of the test, so the key is
  // configured for the whole exchange.
  lmc1test::CipherKeysGuard keys(kLoginKeyHex);
  StartReceiver({"--version", "300", "--encryption", "partial", "--login-key", kLoginKeyHex, "--login-code", "4321"});
  Connect();
  // The two ids have four different bytes each, so the byte order shows: 0x01020304 is stored
  // little-endian as 04 03 02 01, and 0x0A0B0C0D as 0d 0c 0b 0a.
  Lumacast2::SenderProperty sender;
  sender.ProductID = 0x01020304;
  sender.VendorID = 0x0A0B0C0D;
  sender.OSType = 10;
  client.SetSenderProperty(&sender);
  ASSERT_EQ(client.Login("alice", "4321"), 0) << client.GetErrorTextUtf8();
  const Json::Value login = receiver->waitForRequest("LoginEx");
  ASSERT_FALSE(login.isNull());
  EXPECT_EQ(login["user"].asString(), "alice");
  EXPECT_TRUE(login["codeOk"].asBool());
  EXPECT_TRUE(login["addressOk"].asBool());
  // In these tests encMode 1 is an unprotected login, 2 partial protection and 3 full protection.
  EXPECT_EQ(login["encMode"].asInt64(), 2);
  EXPECT_EQ(login["os"].asInt64(), 10);
  EXPECT_EQ(login["app"].asInt64(), 10);
  EXPECT_EQ(login["poin"].asInt64(), 30);
  EXPECT_EQ(login["sb"].asInt64(), 0);
  EXPECT_EQ(login["magic"].asInt64(), 0x0100);
  EXPECT_EQ(login["ver"].asInt64(), 20151201);
  EXPECT_EQ(login["pid"].asString(), "040302010d0c0b0a") << "ProductID then VendorID as stored";
  EXPECT_TRUE(login["tailZero"].asBool());
  const std::string clear = std::string("\x7f\x00\x00\x01", 4) + std::string("4321\0\0\0\0", 8) +
                            std::string("\x0a\x0a\x1e\x00", 4);
  ASSERT_EQ(clear.size(), 16u);
  // The receiver reports a hash of the field as it arrived, so this compares the bytes on the wire
  // with those of an independent implementation, not just the deciphered values.
  EXPECT_EQ(login["field48Sha256"].asString(), lmc1test::Sha256Hex(OpensslLoginField(clear)));
  EXPECT_EQ(client.GetPayloadMode(), Lumacast2::Lumacast2ClientToV1::kPayloadPartial);
  // The sender key is asked for after a login (version above 283).
  EXPECT_FALSE(receiver->waitForRequest("GetKey").isNull());
  // The code is 4321 in this test, so no log line may contain that text.
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("4321"), std::string::npos) << line;
}

// These are 32 and 8 bytes. They go to the adapter's settings only: the receiver is not given
// them, since the cases below check the login and the chosen mode and send no image.
const char kFullKeyHex[] = "8899aabbccddeeff00112233445566778899aabbccddeeff0011223344556677";
const char kIvHex[] = "0706050403020100";

// The login asks for the strongest protection the receiver offers whose
// keys are configured; the image blocks follow it.
TEST(AdapterProtectionTest, OnlyAProtectionWhoseKeysAreConfiguredIsAskedFor) {
  // With "full" the receiver offers both protections, so the same offer gives mode 2 with the
  // login key alone and mode 3 once all keys are there. The third case has no code and still gets
  // partial protection.
  struct Case {
    const char* what;
    const char* encryption;
    bool fullKeys;
    const char* code;
    int encMode;
    int payloadMode;
  } cases[] = {
      {"login key only, both offered", "full", false, "4321", 2, Lumacast2::Lumacast2ClientToV1::kPayloadPartial},
      {"all keys, both offered", "full", true, "4321", 3, Lumacast2::Lumacast2ClientToV1::kPayloadFull},
      {"all keys, partial offered", "partial", true, "", 2, Lumacast2::Lumacast2ClientToV1::kPayloadPartial},
      {"all keys, only full offered", "full-only", true, "4321", 3, Lumacast2::Lumacast2ClientToV1::kPayloadFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The guard belongs to one round of the loop and is declared before the client, so each case
    // has its own keys and they outlast the client that uses them.
    lmc1test::CipherKeysGuard keys(kLoginKeyHex, c.fullKeys ? kFullKeyHex : "", c.fullKeys ? kIvHex : "");
    ReceiverProcess receiver(lmc1test::WithLoopbackPorts({"--version", "300", "--encryption", c.encryption,
                                                          "--login-key", kLoginKeyHex, "--login-code", c.code}));
    ASSERT_TRUE(receiver.ready());
    CallLog calls;
    TestClient client(&calls);
    client.SetPorts(lmc1test::PortsOf(receiver));
    ASSERT_EQ(client.Connect("127.0.0.1", 0, 5), 0) << client.GetErrorTextUtf8();
    ASSERT_EQ(client.Login("carol", c.code), 0) << client.GetErrorTextUtf8();
    const Json::Value login = receiver.waitForRequest("LoginEx");
    EXPECT_EQ(login["encMode"].asInt64(), c.encMode);
    EXPECT_TRUE(login["encOk"].asBool());
    EXPECT_TRUE(login["codeOk"].asBool());
    EXPECT_EQ(client.GetPayloadMode(), c.payloadMode);
  }
}

// A login code never goes out in the clear to a receiver that protects it:
// without the keys its protection needs, the login fails and names them.
TEST(AdapterProtectionTest, ACodeTheReceiverProtectsIsNeverSentInTheClear) {
  // The third case shows that the login key does not help when only full protection is offered:
  // the error then names the two full-mode settings. In the last case there is no code to protect,
  // so the login may go out unprotected.
  struct Case {
    const char* what;
    const char* encryption;
    const char* loginKey;
    const char* code;
    const char* missing;  // null: the login goes out unprotected
  } cases[] = {
      {"no keys, partial offered", "partial", "", "4321", "LMC1_LOGIN_KEY"},
      {"no keys, both offered", "full", "", "4321", "LMC1_LOGIN_KEY"},
      {"login key only, only full offered", "full-only", kLoginKeyHex, "4321",
       "LMC1_FULL_MODE_KEY, LMC1_FULL_MODE_IV"},
      {"no keys and no code", "full", "", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lmc1test::CipherKeysGuard keys(c.loginKey);
    ReceiverProcess receiver(lmc1test::WithLoopbackPorts(
        {"--version", "300", "--encryption", c.encryption, "--login-key", kLoginKeyHex, "--login-code", c.code}));
    ASSERT_TRUE(receiver.ready());
    CapturingLog log;
    CallLog calls;
    TestClient client(&calls);
    client.SetLog(&log);
    client.SetPorts(lmc1test::PortsOf(receiver));
    ASSERT_EQ(client.Connect("127.0.0.1", 0, 5), 0) << client.GetErrorTextUtf8();
    // An unprotected login succeeds, but the log must say so and name the setting that would have
    // protected it.
    if (!c.missing) {
      ASSERT_EQ(client.Login("bob", c.code), 0) << client.GetErrorTextUtf8();
      EXPECT_EQ(receiver.waitForRequest("LoginEx")["encMode"].asInt64(), 1);
      EXPECT_TRUE(log.contains("Login unprotected")) << "said in the log";
      EXPECT_TRUE(log.contains("LMC1_LOGIN_KEY"));
      continue;
    }
    EXPECT_EQ(client.Login("bob", c.code), -6527004);
    const std::string text = client.GetErrorTextUtf8();
    EXPECT_NE(text.find(std::string("the setting ") + c.missing + " is missing"), std::string::npos) << text;
    EXPECT_TRUE(log.contains(c.missing));
    // That nothing was sent can only be shown by waiting for a while; 300 ms keeps each refused
    // case short.
    EXPECT_TRUE(receiver.waitForRequest("LoginEx", std::chrono::milliseconds(300)).isNull()) << "nothing was sent";
    // A refused login also ends the connection, both as the adapter reports it and in the command
    // client below it.
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.GetCmdClient()->IsConnected());
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("4321"), std::string::npos) << line;
  }
}

// The capability query after the device record times out: Connect fails
// and keeps neither the command connection nor any of its threads.
TEST_F(AdapterTest, FailedCapabilityQueryLeavesNoConnectionBehind) {
  StartReceiver({"--version", "300"});
  // The delay is set before Connect, because the query that has to time out is sent inside
  // Connect.
  ASSERT_TRUE(receiver->command("delay 80 20000"));
  // The count is taken after the receiver has started and before Connect. It is compared without
  // waiting, so Connect must have ended its threads by the time it returns.
  const std::size_t threads = testsupport::threadCount();
  EXPECT_EQ(client.Connect("127.0.0.1", 0, 5), -6528101);
  EXPECT_NE(client.GetErrorTextUtf8().find("GetDeviceCap"), std::string::npos) << client.GetErrorTextUtf8();
  EXPECT_FALSE(client.IsConnected());
  EXPECT_FALSE(client.GetCmdClient()->IsConnected());
  EXPECT_EQ(testsupport::threadCount(), threads) << "the command connection's threads are gone";
  // The close is also checked from the other end: the receiver has to report its command channel
  // as closed.
  EXPECT_FALSE(receiver->waitFor([](const Json::Value& l) { return l["ev"] == "closed" && l["channel"] == "command"; })
                   .isNull());
  EXPECT_EQ(client.closes, 0) << "a close by the sender is not a loss";
}

TEST_F(AdapterTest, RejectedLoginClosesAndNamesTheUserOnly) {
  StartReceiver({"--version", "300", "--login-code", "4321"});
  Connect();
  // The receiver expects 4321, so 9999 is refused. The error text may carry the user name but not
  // the code that was tried.
  EXPECT_EQ(client.Login("dave", "9999"), -6528301);
  const std::string text = client.GetErrorTextUtf8();
  EXPECT_NE(text.find("User name = dave"), std::string::npos) << text;
  EXPECT_EQ(text.find("9999"), std::string::npos) << text;
  EXPECT_FALSE(client.IsConnected());
  EXPECT_FALSE(client.GetCmdClient()->IsConnected());
  EXPECT_EQ(client.closes, 0) << "a close by the sender is not a loss";
}

TEST_F(AdapterTest, SomeoneAlreadyLoggedInIsReported) {
  // The receiver is told which login result to send, so no second sender is needed. The message is
  // built with the name of the user who tries to log in.
  StartReceiver({"--version", "300", "--login-result", "255"});
  Connect();
  EXPECT_EQ(client.Login("erin", ""), -6528317);
  EXPECT_NE(client.GetErrorTextUtf8().find("There is already a erin logged in."), std::string::npos);
}

TEST_F(AdapterTest, OldReceiversGetTheShortLogin) {
  StartReceiver({"--version", "290", "--login-code", "4321"});
  Connect();
  ASSERT_EQ(client.Login("frank", "4321"), 0);
  // Version 290 gets the request "Login", where version 300 gets "LoginEx" in the tests above. The
  // image blocks then stay plain.
  const Json::Value login = receiver->waitForRequest("Login");
  ASSERT_FALSE(login.isNull());
  EXPECT_TRUE(login["codeOk"].asBool());
  EXPECT_TRUE(login["addressOk"].asBool());
  EXPECT_EQ(client.GetPayloadMode(), Lumacast2::Lumacast2ClientToV1::kPayloadPlain);
}

TEST_F(AdapterTest, PlaceholderLoginForReceiversThatAskForACode) {
  StartReceiver({"--version", "300", "--custom-name", "DRWT-100", "--login-code", "4321"});
  Connect();
  // This is read before client.Login is called, so the LoginEx found here is the one that Connect
  // sent by itself.
  const Json::Value placeholder = receiver->waitForRequest("LoginEx");
  EXPECT_EQ(placeholder["user"].asString(), "_FAKE_");
  EXPECT_FALSE(placeholder["codeOk"].asBool());
  EXPECT_TRUE(log.contains("FAKE LONGIN!"));
  EXPECT_TRUE(client.IsConnected()) << "its refusal does not close the connection";
  ASSERT_EQ(client.Login("gina", "4321"), 0);
  // The count is still one after the real login, so the placeholder is not sent a second time.
  EXPECT_EQ(log.count("FAKE LONGIN!"), 1u);
}

TEST_F(AdapterTest, PropertyCapabilityAndStatus) {
  // The two sizes differ so that the capability check can tell which one was used: 1920x1080 from
  // the frame buffer, not 1280x720. The status digits 1E00 are the bytes 1E 00, low byte first,
  // which make 0x001E.
  StartReceiver({"--version", "300", "--name", "Room 7", "--custom-name", "TestModel", "--cap-size", "1280", "720",
                 "--cap-frame-buffer", "1920", "1080", "--codecs", "7,4", "--fbf", "0x20", "--status", "1E00",
                 "--sender-count", "3", "--ncc", "255"});
  Connect();
  Lumacast2::BaseStationProperty property;
  ASSERT_EQ(client.GetBaseStationProperty(&property), 0);
  EXPECT_EQ(property.WiFiSSID, "Room 7");
  EXPECT_EQ(property.CustomName, "TestModel");
  EXPECT_EQ(property.ProtocolType, 10);
  EXPECT_EQ(property.ProtoVer, (Lumacast2::VersionQuad{1, 44, 0, 0}));
  EXPECT_EQ(property.ProductVer, (Lumacast2::VersionQuad{1, 2, 3, 4}));
  EXPECT_EQ(property.IpAddress, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
  // The conversion test at the end of the file gets this same pair of ids for product code 2 and
  // vendor code 1.
  EXPECT_EQ(property.VendorID, 0x20000000u);
  EXPECT_EQ(property.ProductID, 16u);
  EXPECT_EQ(property.VendorName, "Velto");
  EXPECT_EQ(property.ProductRange, "Palvistor");
  EXPECT_EQ(property.RequestLoginCode, 0);
  EXPECT_EQ(property.LoginCodeLen, 4);
  EXPECT_EQ(property.usPort, 3268);

  Lumacast2::BaseStationCapability capability;
  ASSERT_EQ(client.GetBaseStationCapability(&capability), 0);
  EXPECT_EQ(capability.usWidth, 1920);
  EXPECT_EQ(capability.usHeight, 1080);
  EXPECT_EQ(capability.Features, (std::array<std::uint8_t, 5>{1, 0, 1, 0, 1}));

  Lumacast2::BaseStationStatus status;
  ASSERT_EQ(client.GetBaseStationStatus(&status), 0);
  EXPECT_EQ(status.SenderCount, 3);
  EXPECT_EQ(status.StatusCount, 4) << "bits 1 to 4 of 0x001E";
  EXPECT_EQ(status.ConferenceMode, 1);
}

TEST_F(AdapterTest, StatusBytesAreUnsigned) {
  // The bytes 00 80 make 0x8000, which has one bit set. Read as a signed char, the high byte would
  // widen to 0xFFFF8000 in a 32-bit int, and bits 15 to 31 would count as 17.
  StartReceiver({"--version", "300", "--status", "0080"});
  Connect();
  Lumacast2::BaseStationStatus status;
  ASSERT_EQ(client.GetBaseStationStatus(&status), 0);
  EXPECT_EQ(status.StatusCount, 1) << "0x8000 has one bit above bit 0";
}

TEST_F(AdapterTest, LargeScreenWinsAndModelTwentyIsCappedForItsName) {
  // The expected 1920x1080 is neither of the sizes given here. Taking the smaller size would give
  // 1280x720, and leaving out the cap for this name would give 3840x2160.
  StartReceiver({"--version", "300", "--custom-name", "DRWT-9", "--cap-size", "1280", "720", "--cap-frame-buffer",
                 "3840", "2160"});
  Connect();
  Lumacast2::BaseStationCapability capability;
  ASSERT_EQ(client.GetBaseStationCapability(&capability), 0);
  EXPECT_EQ(capability.usWidth, 1920);
  EXPECT_EQ(capability.usHeight, 1080);
}

TEST_F(AdapterTest, ForwardedMessagesBothWays) {
  StartReceiver({"--version", "300"});
  Connect();
  std::string reply;
  const std::string text = "hello";
  // The overload with a reply string waits for the receiver's answer; the test receiver puts
  // "echo:" before what it was sent.
  ASSERT_EQ(client.ForwardMessage(7, 5, reinterpret_cast<const std::uint8_t*>(text.data()), reply), 0);
  EXPECT_EQ(reply, "echo:hello");
  // A retransmission switch is a one-way message with its fixed id.
  TestStream stream(&calls);
  ASSERT_EQ(client.OpenStream(&stream, 1, true, true), 0);
  stream.SetRetransmit(true);
  // The "hello" above was a ForwardMessage too, so the filter also asks for dontReply, which picks
  // out the one-way message.
  const Json::Value forward = receiver->waitFor(
      [](const Json::Value& l) { return l["name"] == "ForwardMessage" && l["dontReply"].asBool(); });
  ASSERT_FALSE(forward.isNull());
  EXPECT_EQ(forward["id"].asInt64(), 0x01000001);
  EXPECT_EQ(forward["data"].asString(), "42535f454e41424c45");  // "BS_ENABLE"

  // From the receiver: the adapter's reply goes back under 0xC1.
  client.SetForwardReply("pong");
  // After the type C0 come the id 9 and the length 4, both big-endian, a zero byte, 23 more zero
  // bytes and then "ping" in hex. The header without the type is therefore 32 bytes long.
  ASSERT_TRUE(receiver->command("event C0" "00000009" "00000004" "00" + std::string(46, '0') + "70696e67"));
  EXPECT_TRUE(calls.waitFor("OnForwardMessage 9 ping"));
  const Json::Value back = receiver->waitForEvent("forwardReply");
  EXPECT_EQ(back["length"].asInt64(), 4);
  EXPECT_EQ(back["data"].asString(), "706f6e67");
  EXPECT_TRUE(back["headerZero"].asBool());
}

TEST_F(AdapterTest, ForwardMessageNeedsVersionAbove286) {
  // 286 is the highest version that is still refused. Both overloads must return the same error
  // and send nothing.
  StartReceiver({"--version", "286"});
  Connect();
  const std::uint8_t data[1] = {1};
  EXPECT_EQ(client.ForwardMessage(1, 1, data), -6527005);
  std::string reply;
  EXPECT_EQ(client.ForwardMessage(1, 1, data, reply), -6527005);
  EXPECT_TRUE(receiver->waitForRequest("ForwardMessage", std::chrono::milliseconds(300)).isNull());
}

TEST_F(AdapterTest, OpenStreamTakesOnlyASendStreamOfThisGeneration) {
  StartReceiver({"--version", "300"});
  Connect();
  TestStream stream(&calls);
  stream.SetGenderType(Lumacast2::GENDER_TYPE_RECV);
  // A receive stream and a null stream give different errors. The same stream object is then
  // opened as a send stream, so a refusal must leave it usable.
  EXPECT_EQ(client.OpenStream(&stream, 1, true, true), -6527011);
  EXPECT_EQ(client.OpenStream(nullptr, 1, true, true), -6527004);
  stream.SetGenderType(Lumacast2::GENDER_TYPE_SEND);
  EXPECT_EQ(client.OpenStream(&stream, 5, true, true), 0);
  std::vector<std::int32_t> ids;
  client.GetStreamIDs(ids);
  EXPECT_EQ(ids, std::vector<std::int32_t>{5});
  stream.CloseStream();
  // The vector still holds 5 from the call before, so GetStreamIDs has to replace the contents,
  // not append to them.
  client.GetStreamIDs(ids);
  EXPECT_TRUE(ids.empty());
}

// Little-endian input event inside the 19-byte keyboard command, as hex.
std::string KeyboardEvent(std::uint16_t type, std::uint16_t code, std::uint32_t value) {
  // The text takes 38 digits and the final zero, which fits in 64.
  char hex[64];
  std::snprintf(hex, sizeof hex, "0000000000000000%02x%02x%02x%02x%02x%02x%02x%02x000000", type & 255, type >> 8,
                code & 255, code >> 8, value & 255, (value >> 8) & 255, (value >> 16) & 255, value >> 24);
  return hex;
}

TEST_F(AdapterTest, RemoteInputFromTheReceiverReachesTheStream) {
  StartReceiver({"--version", "300"});
  Connect();
  TestStream stream(&calls);
  ASSERT_EQ(client.OpenStream(&stream, 1, true, true), 0);
  ASSERT_TRUE(receiver->command("event F1" + KeyboardEvent(1, 30, 1)));
  // The two axes arrive as separate events, code 0 with 1000 and code 1 with 2000, and reach the
  // stream as the single call "abs 1000 2000".
  ASSERT_TRUE(receiver->command("event F1" + KeyboardEvent(3, 0, 1000)));
  ASSERT_TRUE(receiver->command("event F1" + KeyboardEvent(3, 1, 2000)));
  // The byte FE is a signed movement and arrives as -2; 05 arrives as 5.
  ASSERT_TRUE(receiver->command("event F2" "03FE0501000000"));
  // Unlike the keyboard event, the touch position is big-endian: 0280 is 640 and 0168 is 360.
  ASSERT_TRUE(receiver->command("event F3" "0402800168" "0200"));
  // The touch is sent last and is waited for, so the earlier input should be in the call log
  // before it is read.
  EXPECT_TRUE(calls.waitFor("touch 4 640 360 1"));
  std::vector<std::string> input;
  // Only the input calls are kept, by the start of their text. The comparison then checks their
  // order and that there are no extra ones.
  for (const std::string& c : calls.calls())
    if (c.rfind("key", 0) == 0 || c.rfind("abs", 0) == 0 || c.rfind("mouse", 0) == 0 || c.rfind("touch", 0) == 0)
      input.push_back(c);
  EXPECT_EQ(input, (std::vector<std::string>{"key 30 0", "abs 1000 2000", "mouse -2 5 110 1", "touch 4 640 360 1"}));
  // Remote input is never acknowledged.
  EXPECT_TRUE(receiver->waitForEvent("ack", std::chrono::milliseconds(200)).isNull());
}

TEST(PropertyConversionTest, VendorAndProductFromTheCodesAndBrandRules) {
  // Each row sets the two codes and the two names and gives the ids and names expected from them.
  // Both rows with vendor 3 lose the first five letters of the receiver name: "ABCDERoom" becomes
  // "Room", and "ABC", being shorter, becomes empty. The prefix row has the codes of the first row
  // but gets the prefix brand, and it keeps its whole name.
  struct Case {
    const char* name;
    std::uint8_t product, vendor;
    const char* receiverName;
    const char* customName;
    std::uint32_t vendorId, productId;
    const char* vendorName;
    const char* ssid;
  } cases[] = {
      {"family table", 2, 1, "Room", "x", 0x20000000, 16, "Velto", "Room"},
      {"partner vendor code", 5, 2, "Room", "x", 0x20000040, 512, "Partner Two", "Room"},
      {"vendor 13 stays ours", 1, 13, "Room", "x", 0x10000000, 32, "Velto", "Room"},
      {"family 3 drops five letters", 3, 3, "ABCDERoom", "x", 0x20000040, 768, "Partner Three", "Room"},
      {"short name cut to nothing", 4, 3, "ABC", "x", 0x20000040, 1024, "Partner Three", ""},
      {"partner prefix", 2, 1, "PRTNRRoom", "x", 0x20000050, 0x9610, "Prefix Brand", "PRTNRRoom"},
      {"model name table", 1, 1, "Room", "Trux1K5s-2", 0x20000000, 0x15001, "Velto", "Room"},
      {"no model match keeps the codes", 0, 0, "Room", "Other", 0, 0, "Velto", "Room"},
      {"negative codes sign-extend", 0xC8, 0xC8, "Room", "Other", 0xFFFFFFC8, 0xFFFFFFC8, "Velto", "Room"},
      {"unknown family", 5, 200, "Room", "x", 200, 5, "Velto", "Room"},
  };
  Lmc1PartnerBrands brands;
  // Only codes 2 and 3 have a partner name here; the rows with vendor 1 or 13 must come out as
  // "Velto".
  brands.vendorNames = {{2, "Partner Two"}, {3, "Partner Three"}};
  brands.namePrefix = "PRTNR";
  brands.prefixVendorName = "Prefix Brand";
  for (const Case& c : cases) {
    Lmc1DeviceRecord record;
    // The strlen leaves out the final zero, so where a name ends depends on the bytes the record
    // starts with. The custom name has 20 bytes, from 98 up to the product code at 118.
    std::memcpy(&record.bytes[16], c.receiverName, std::strlen(c.receiverName));
    std::memcpy(&record.bytes[98], c.customName, std::strlen(c.customName));
    record.bytes[118] = c.product;
    record.bytes[119] = c.vendor;
    Lumacast2::BaseStationProperty property;
    Lumacast2::ConvertDeviceRecord(record, brands, &property);
    EXPECT_EQ(property.VendorID, c.vendorId) << c.name;
    EXPECT_EQ(property.ProductID, c.productId) << c.name;
    EXPECT_EQ(property.VendorName, c.vendorName) << c.name;
    EXPECT_EQ(property.WiFiSSID, c.ssid) << c.name;
  }
}

}  // namespace
