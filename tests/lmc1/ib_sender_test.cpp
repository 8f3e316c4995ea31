// The image-block connection against the test receiver: the opening
// acknowledgement, the packet layout, flow control and payload protection.
#include <arpa/inet.h>
#include <cryptopp/salsa.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "lmc1/cipher_keys.h"
#include "lmc1/my_ib_sender.h"
#include "lmc1/support/capturing_log.h"
#include "lmc1/support/fixtures.h"
#include "lmc1/support/receiver_process.h"

namespace {

using lmc1test::CapturingLog;
using lmc1test::ReceiverProcess;

// Runs image senders against a receiver process and checks what the receiver reports as well as
// what the sender returns. A test starts the receiver with its options, waits for ready(),
// connects over loopback to the port the receiver chose, sends patterned payloads and then reads
// one "image" event per packet. Sequence numbers and the count of unacknowledged packets belong to
// the connection, so the order of the sends within a test matters. The payload tests mostly call
// AppendPayload without a connection, and there a scoped guard supplies the keys that the sender
// looks up. Loopback gives the address in network byte order.
std::uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// Neighbouring bytes differ by 7 modulo 256, so shifted or dropped data shows up in a comparison.
// With seed 1 the bytes run 1, 8, 15 and so on; the cast wraps the sum, and the pattern repeats
// after 256 bytes.
std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// The receiver sends its opening acknowledgement in parts, so OpenConnect has to go on reading
// until it is whole instead of judging the first piece.
TEST(IBSenderTest, OpeningAcknowledgementInTwoPiecesIsAccepted) {
  ReceiverProcess receiver({"--image-port", "0", "--image-open", "split"});
  ASSERT_TRUE(receiver.ready());
  CapturingLog log;
  IBSender sender;
  sender.SetLog(&log);
  ASSERT_EQ(sender.OpenConnect(Loopback(), {receiver.port("image")}), 0) << sender.GetErrorTextUtf8();
  EXPECT_TRUE(log.contains("IB connection handshake OK!"));
}

// A TCP connection does exist here, but the acknowledgement carries the wrong code. OpenConnect
// must return the handshake error and must not leave the sender looking connected.
TEST(IBSenderTest, OpeningAcknowledgementWithAnotherCodeIsRefused) {
  ReceiverProcess receiver({"--image-port", "0", "--image-open", "wrong"});
  ASSERT_TRUE(receiver.ready());
  IBSender sender;
  EXPECT_EQ(sender.OpenConnect(Loopback(), {receiver.port("image")}), -6528006);
  EXPECT_FALSE(sender.IsConnected());
}

// X and Y are the positions expected on the wire, worked out from the display size dw x dh and the
// layout. Bottom right adds half of each: 10 + 1920 / 2 = 970 and 20 + 1080 / 2 = 560. A negative
// x centres the picture instead: (1920 - 1280) / 2 = 320 and (1080 - 720) / 2 = 180.
TEST(IBSenderTest, PacketLayoutChecksumAndPositions) {
  ReceiverProcess receiver({"--image-port", "0"});
  ASSERT_TRUE(receiver.ready());
  IBSender sender;
  ASSERT_EQ(sender.OpenConnect(Loopback(), {receiver.port("image")}), 0);
  const std::vector<std::uint8_t> payload = Pattern(1000);
  struct Case {
    const char* name;
    int x, y, w, h;
    std::uint16_t dw, dh;
    std::uint8_t layout;
    int X, Y;
  } cases[] = {
      {"whole screen at the origin", 0, 0, 640, 360, 1920, 1080, 128, 0, 0},
      {"bottom right quarter", 10, 20, 640, 360, 1920, 1080, 4, 970, 560},
      {"top right quarter", 0, 0, 640, 360, 1920, 1080, 2, 960, 0},
      {"bottom left quarter", 0, 0, 640, 360, 1920, 1080, 3, 0, 540},
      {"top left quarter adds nothing", 5, 6, 640, 360, 1920, 1080, 1, 5, 6},
      {"negative x centres", -1, 0, 1280, 720, 1920, 1080, 128, 320, 180},
  };
  std::uint32_t seq = 0;
  for (const Case& c : cases) {
    const int sent = sender.SendImageData(payload.data(), 1000, c.x, c.y, c.w, c.h, 7, c.dw, c.dh, c.layout, 10000);
    // The return value counts the whole packet, so 1000 payload bytes come back as 1088: 88 bytes
    // go in front of or around the payload whatever the case.
    EXPECT_EQ(sent, 1088) << c.name;
    const Json::Value image = receiver.waitForEvent("image");
    ASSERT_FALSE(image.isNull()) << c.name;
    // The increment sits inside the check, which evaluates it once, so the six cases must arrive
    // as packets 1 to 6 on the same connection.
    EXPECT_EQ(image["seq"].asInt64(), ++seq) << c.name;
    EXPECT_EQ(image["length"].asInt64(), 1088) << c.name;
    EXPECT_EQ(image["x"].asInt64(), c.X) << c.name;
    EXPECT_EQ(image["y"].asInt64(), c.Y) << c.name;
    // The far corner is inclusive, hence the minus one: for the bottom right case 970 + 640 - 1 =
    // 1609.
    EXPECT_EQ(image["x2"].asInt64(), c.X + c.w - 1) << c.name;
    EXPECT_EQ(image["y2"].asInt64(), c.Y + c.h - 1) << c.name;
    EXPECT_EQ(image["value"].asInt64(), 10000) << c.name;
    EXPECT_EQ(image["layout"].asInt64(), c.layout) << c.name;
    EXPECT_EQ(image["cd"].asInt64(), 7) << c.name;
    EXPECT_TRUE(image["checksumOk"].asBool()) << c.name;
    EXPECT_TRUE(image["sizesOk"].asBool()) << c.name;
    EXPECT_TRUE(image["tailOk"].asBool()) << c.name;
  }
  // The example of the packet format: 1000 bytes, 640 x 360 at the origin.
  for (const Json::Value& line : receiver.lines()) {
    // Only the first packet has the position and size of the example, so it is picked by its
    // sequence number from all the lines received so far.
    if (line["ev"] == "image" && line["seq"] == 1) {
      EXPECT_EQ(line["checksum"].asInt64(), 1998);
    }
  }
}

// The receiver acknowledges each packet 150 ms after it arrived; the sender
// must never have more than queue size (4) packets on their way.
TEST(IBSenderTest, NeverMoreThanFourPacketsUnacknowledged) {
  ReceiverProcess receiver({"--image-port", "0", "--image-ack-delay", "150"});
  ASSERT_TRUE(receiver.ready());
  IBSender sender;
  ASSERT_EQ(sender.OpenConnect(Loopback(), {receiver.port("image")}), 0);
  const std::vector<std::uint8_t> payload = Pattern(20000);
  // A call that waited out its bounded flow control (acknowledgements late by
  // more than 1.25 s on a loaded machine) may leave one more on the way.
  std::vector<bool> gaveUp;
  for (int i = 0; i < 12; ++i) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(sender.SendImageData(payload.data(), 20000, 0, 0, 64, 64, 4, 1920, 1080, 128, 0), 20088);
    // 1200 ms lies just below the 1.25 s limit, so a call that ran into the limit is recognised by
    // its duration alone.
    gaveUp.push_back(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(1200));
    if (!gaveUp.back()) {
      // The sender counts its packet first and then waits, so a call that did not give up returns
      // with at most 3 on their way. The next packet makes that 4, which is the bound checked
      // below.
      EXPECT_LE(sender.GetSendVideoQueueUsed(), 3) << i;
    }
  }
  int most = 0;
  for (int i = 0; i < 12; ++i) {
    const Json::Value image = receiver.waitForEvent("image");
    ASSERT_FALSE(image.isNull());
    // If call i - 1 gave up, it may have returned with 4 still unacknowledged, and packet i would
    // rightly be seen as the fifth. Such packets say nothing about the bound and are left out.
    if (i > 0 && gaveUp[i - 1]) continue;
    most = std::max(most, image["outstanding"].asInt());
  }
  EXPECT_LE(most, 4);
  EXPECT_GE(most, 3) << "the acknowledgements were slow enough to fill the queue";
  // The first argument is the number of packets that may remain, the second the time-out in
  // milliseconds. Up to 2 seconds are allowed for the last delayed acknowledgements to come in.
  EXPECT_TRUE(sender.WaitSendVideoQueue(0, 2000));
  EXPECT_EQ(sender.GetSendVideoQueueUsed(), 0);
  EXPECT_FALSE(sender.WaitSendVideoQueue(0, 0)) << "a time-out of 0 does not wait";
}

TEST(IBSenderTest, FlowControlHoldsOnlyWhileTooManyAreUnacknowledged) {
  ReceiverProcess receiver({"--image-port", "0"});
  ASSERT_TRUE(receiver.ready());
  IBSender sender;
  ASSERT_EQ(sender.OpenConnect(Loopback(), {receiver.port("image")}), 0);
  // With acknowledgements held back, the unacknowledged count can only grow, which makes the
  // moment of blocking predictable.
  ASSERT_TRUE(receiver.command("image-ack hold"));
  const std::vector<std::uint8_t> payload = Pattern(100);
  // A call returns at once while at most 3 packets are unacknowledged...
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    sender.SendImageData(payload.data(), 100, 0, 0, 8, 8, 4, 640, 480, 128, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900)) << i;
  }
  // ...the fourth with nothing acknowledged is held, but only for the
  // bounded number of short waits.
  const auto start = std::chrono::steady_clock::now();
  sender.SendImageData(payload.data(), 100, 0, 0, 8, 8, 4, 640, 480, 128, 0);
  const auto held = std::chrono::steady_clock::now() - start;
  EXPECT_GE(held, std::chrono::milliseconds(1000));
  EXPECT_LT(held, std::chrono::milliseconds(3000));
  // The held call did send its packet: all four are counted, and giving up the wait takes none of
  // them back.
  EXPECT_EQ(sender.GetSendVideoQueueUsed(), 4);
  // One acknowledgement and the next call passes at once.
  ASSERT_TRUE(receiver.command("image-ack release"));
  // This call is not timed. It raises the count to as much as 5 and gives the released
  // acknowledgements time to bring it down, so that the timed call after it starts with room in
  // the queue.
  sender.SendImageData(payload.data(), 100, 0, 0, 8, 8, 4, 640, 480, 128, 0);
  const auto released = std::chrono::steady_clock::now();
  sender.SendImageData(payload.data(), 100, 0, 0, 8, 8, 4, 640, 480, 128, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - released, std::chrono::milliseconds(900));
}

const char kLoginKeyHex[] = "000102030405060708090a0b0c0d0e0f";
const char kFullKeyHex[] = "8899aabbccddeeff00112233445566778899aabbccddeeff0011223344556677";
const char kIvHex[] = "0706050403020100";

TEST(ImageBlockPayloadTest, PartialModeEnciphersTheFirst48BytesOnly) {
  lmc1test::CipherKeysGuard guard(kLoginKeyHex);
  Lumacast2::MyIBSender sender(nullptr);
  sender.SetPayloadMode(1);
  // 47 and 48 lie on either side of the limit, and 100 leaves 52 bytes that must come through
  // unchanged. At 48 the comparison of the tail covers zero bytes and passes trivially.
  for (std::size_t n : {47u, 48u, 100u}) {
    const std::vector<std::uint8_t> data = Pattern(n, 3);
    std::string packet;
    ASSERT_TRUE(sender.AppendPayload(packet, data.data(), static_cast<std::uint32_t>(n)));
    ASSERT_EQ(packet.size(), n);
    if (n < 48) {
      EXPECT_EQ(std::memcmp(packet.data(), data.data(), n), 0) << "a short payload stays plain";
      continue;
    }
    EXPECT_NE(std::memcmp(packet.data(), data.data(), 48), 0) << n;
    EXPECT_EQ(std::memcmp(packet.data() + 48, data.data() + 48, n - 48), 0) << n;
  }
}

TEST(ImageBlockPayloadTest, FullModeEqualsLibsodiumAndCryptoppSalsa20) {
  // sodium_init returns 1 when the library was already initialised, so any result that is not
  // negative is good.
  ASSERT_GE(sodium_init(), 0);
  lmc1test::CipherKeysGuard guard(kLoginKeyHex, kFullKeyHex, kIvHex);
  const Lmc1CipherKeys keys = GetLmc1CipherKeys();
  Lumacast2::MyIBSender sender(nullptr);
  sender.SetPayloadMode(2);
  // Salsa20 makes its key stream in blocks of 64 bytes. The sizes cover one byte, both sides of a
  // block boundary and a run over many blocks.
  for (std::size_t n : {1u, 63u, 64u, 65u, 5000u}) {
    const std::vector<std::uint8_t> data = Pattern(n, 9);
    // The packet already holds 4 bytes, which shows that AppendPayload adds after existing content
    // and that the key stream starts with the payload, not with the packet.
    std::string packet = "head";
    ASSERT_TRUE(sender.AppendPayload(packet, data.data(), static_cast<std::uint32_t>(n)));
    ASSERT_EQ(packet.size(), 4 + n);
    std::vector<std::uint8_t> sodium(n), cryptopp(n);
    crypto_stream_salsa20_xor(sodium.data(), data.data(), n, keys.fullModeIv->data(), keys.fullModeKey->data());
    CryptoPP::Salsa20::Encryption salsa;
    salsa.SetKeyWithIV(keys.fullModeKey->data(), 32, keys.fullModeIv->data(), 8);
    salsa.ProcessData(cryptopp.data(), data.data(), n);
    EXPECT_EQ(std::memcmp(packet.data() + 4, sodium.data(), n), 0) << n;
    EXPECT_EQ(sodium, cryptopp) << n;
    // Every packet starts the key stream afresh.
    std::string again;
    ASSERT_TRUE(sender.AppendPayload(again, data.data(), static_cast<std::uint32_t>(n)));
    EXPECT_EQ(again, packet.substr(4)) << n;
  }
}

// The guard sets the login key but not the key for mode 2. AppendPayload has to fail and leave the
// packet empty, so that no plain bytes are left for a caller to send.
TEST(ImageBlockPayloadTest, FullModeWithoutItsKeySendsNothing) {
  lmc1test::CipherKeysGuard guard(kLoginKeyHex);
  Lumacast2::MyIBSender sender(nullptr);
  sender.SetPayloadMode(2);
  const std::vector<std::uint8_t> data = Pattern(64);
  std::string packet;
  EXPECT_FALSE(sender.AppendPayload(packet, data.data(), 64));
  EXPECT_EQ(sender.GetErrorCode(), -6527004);
  EXPECT_TRUE(packet.empty());
}

// A packet whose payload cannot be protected never leaves: it is not counted
// as on its way, and the next packet that leaves takes its number.
TEST(ImageBlockPayloadTest, APacketThatCannotBeProtectedIsNotCounted) {
  lmc1test::CipherKeysGuard guard(kLoginKeyHex);
  ReceiverProcess receiver({"--image-port", "0"});
  ASSERT_TRUE(receiver.ready());
  Lumacast2::MyIBSender sender(nullptr);
  ASSERT_EQ(sender.OpenConnect(Loopback(), {receiver.port("image")}), 0);
  // Holding the acknowledgements keeps the check honest: a packet counted by mistake would stay in
  // the count instead of being acknowledged away before it is read.
  ASSERT_TRUE(receiver.command("image-ack hold"));
  sender.SetPayloadMode(2);
  const std::vector<std::uint8_t> payload = Pattern(500);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sender.SendImageData(payload.data(), 500, 0, 0, 8, 8, 4, 640, 480, 128, 0), -6527004);
    EXPECT_EQ(sender.GetSendVideoQueueUsed(), 0) << "nothing is on its way";
  }
  // Mode 0 needs no key, so the same connection can send again: 500 + 88 = 588 bytes.
  sender.SetPayloadMode(0);
  EXPECT_EQ(sender.SendImageData(payload.data(), 500, 0, 0, 8, 8, 4, 640, 480, 128, 0), 588);
  EXPECT_EQ(sender.GetSendVideoQueueUsed(), 1);
  const Json::Value image = receiver.waitForEvent("image");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image["seq"].asInt64(), 1) << "no gap in the sequence";
  // Passing means waiting out the full 300 ms, because success is that no "closed" event arrives.
  EXPECT_TRUE(receiver.waitFor([](const Json::Value& l) { return l["ev"] == "closed"; },
                               std::chrono::milliseconds(300))
                  .isNull())
      << "the receiver took the packet as the next one";
}

// An empty setting is valid and leaves the key unset. "0011" is hex but too short, and the "zz"
// string has the right 32 digits' length but is not hex. The same object must still accept good
// values after those refusals.
TEST(CipherKeysTest, SettingsAreHexOfTheExactLength) {
  Lmc1CipherKeys keys;
  EXPECT_TRUE(keys.ParseHex("", "", ""));
  EXPECT_FALSE(keys.loginKey);
  EXPECT_FALSE(keys.ParseHex("0011", "", ""));
  EXPECT_FALSE(keys.ParseHex("zz0102030405060708090a0b0c0d0e0f", "", ""));
  EXPECT_TRUE(keys.ParseHex(kLoginKeyHex, kFullKeyHex, kIvHex));
  EXPECT_EQ((*keys.loginKey)[15], 0x0F);
  EXPECT_EQ((*keys.fullModeIv)[0], 0x07);
  // The process-wide keys are separate from the local object parsed above, and this also needs the
  // guards of earlier tests to have left no key behind.
  EXPECT_FALSE(GetLmc1CipherKeys().loginKey) << "no key is built in";
}

}  // namespace
