// The data-plane packet stream against a peer written from the wire format:
// Salsa20 from libsodium, VMAC tags from a direct Crypto++ call, framing by
// hand. The stream runs on an in-memory channel and a virtual clock.
#include "unifiedprotocol/dataplane/base64_key.h"
#include "unifiedprotocol/dataplane/data_packet_stream_client_side.h"
#include "unifiedprotocol/dataplane/data_packet_stream_server_side.h"
#include "unifiedprotocol/support/dataplane_test_kit.h"
#include "unifiedprotocol/support/fake_platform.h"
#include "unifiedprotocol/support/memory_channel.h"

#include <cryptopp/aes.h>
#include <cryptopp/vmac.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace unifiedprotocoldataplane;
using namespace testsupport;
using unifiedprotocol::test::FakePlatform;
using unifiedprotocol::test::MemoryChannel;

namespace {

// 32 bytes is the Salsa20 key size and 16 bytes the AES-128 key size that VMAC takes here. The
// peer uses these raw bytes directly, while the stream receives the same bytes as base64 text
// through setKeys, so both ends must be fed from these two constants.
const std::string kCipherKey(32, '\x3c');
const std::string kMacKey = "0123456789abcdef";
// Both directions share one key per primitive: their counters lie far apart.
constexpr uint64_t kApart = uint64_t{1} << 40;

std::string b64(const std::string& raw)
{
    return base64EncodeKey(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

// Salsa20 XORs a keystream onto the bytes, so this one function both encrypts and decrypts. The
// message counter, written as eight big-endian bytes, is the whole nonce. An empty input yields an
// empty output, yet callers still advance their counter for it.
std::string salsa(const std::string& in, uint64_t counter)
{
    std::string out(in.size(), '\0');
    const std::string nonce = be64(counter);
    crypto_stream_salsa20_xor(reinterpret_cast<unsigned char*>(&out[0]),
                              reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                              reinterpret_cast<const unsigned char*>(nonce.data()),
                              reinterpret_cast<const unsigned char*>(kCipherKey.data()));
    return out;
}

// VMAC over AES takes a 16-byte nonce: the counter fills the first eight bytes and zeros the last
// eight. The tag is the full 128 bits, which is where the 16 in the length sums of seal and open
// comes from.
std::string vmacTag(const std::string& in, uint64_t counter)
{
    const std::string nonce = be64(counter) + std::string(8, '\0');
    CryptoPP::VMAC<CryptoPP::AES, 128> mac;
    mac.SetKeyWithIV(reinterpret_cast<const CryptoPP::byte*>(kMacKey.data()), kMacKey.size(),
                     reinterpret_cast<const CryptoPP::byte*>(nonce.data()), nonce.size());
    std::string tag(16, '\0');
    mac.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(&tag[0]),
                        reinterpret_cast<const CryptoPP::byte*>(in.data()), in.size());
    return tag;
}

// The receiver end, written from the wire description only.
struct ReferencePeer {
    // The order matters because startEncryption fills the struct by position. Each counter is the
    // nonce of the next message in its direction and goes up by one per message, wrapping from the
    // top of 64 bits to zero.
    uint64_t sendCipher, receiveCipher, sendMac, receiveMac; // this peer's own counters

    // The length field counts the type (2) and the tag (16) but not itself, so an empty payload
    // gives length 18 and 22 bytes on the wire. The type stays readable, the payload is encrypted
    // first, and the tag then covers length, type and ciphertext. An empty payload uses up a
    // cipher counter too.
    std::string seal(uint16_t type, const std::string& payload)
    {
        std::string head = be32(static_cast<uint32_t>(payload.size() + 18)) + be16(type);
        std::string body = head + salsa(payload, sendCipher++);
        return body + vmacTag(body, sendMac++);
    }

    // Opens one sealed message from the front of the bytes; false on a bad tag.
    bool open(std::string& bytes, uint16_t& type, std::string& payload)
    {
        // Short or incomplete input returns false before any counter moves, so the caller can try
        // again with more bytes.
        if (bytes.size() < 6)
            return false;
        const uint32_t length = (uint8_t(bytes[0]) << 24) | (uint8_t(bytes[1]) << 16) | (uint8_t(bytes[2]) << 8) |
                                uint8_t(bytes[3]);
        // Below 18 there is no room for type and tag, and the unsigned subtraction length - 18
        // further down would wrap to a huge size.
        if (bytes.size() < 4 + length || length < 18)
            return false;
        const std::string message = bytes.substr(0, 4 + length);
        // The tag starts at 4 + length - 16, which is length - 12. For an empty payload, length is
        // 18, the tag covers bytes 0 to 5 and begins at byte 6. The MAC counter moves even on a
        // bad tag, while the cipher counter moves only after a good one.
        if (vmacTag(message.substr(0, length - 12), receiveMac++) != message.substr(length - 12))
            return false;
        type = static_cast<uint16_t>((uint8_t(message[4]) << 8) | uint8_t(message[5]));
        payload = salsa(message.substr(6, length - 18), receiveCipher++);
        bytes.erase(0, 4 + length);
        return true;
    }
};

class ClientStreamTest : public ::testing::Test {
protected:
    // Tests also call this by hand to get a new stream between cases. That works because
    // sodium_init returns 1, not an error, when it has already run. The platform with its log and
    // clock, and the listener, are carried over, so loops clear what they check.
    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        stream = std::make_unique<DataPacketStreamClientSide>(&platform);
        stream->setEventListener(&listener);
        attach();
    }

    // A fresh connection for the stream; its far end stays with the test.
    void attach()
    {
        auto [near, far] = MemoryChannel::createPair();
        channel = near;
        peerEnd.reset(far);
        // The new channel keeps its own record of written bytes, so reading restarts at its
        // beginning.
        taken = 0;
        stream->setChannel(channel);
    }

    void deliver(const std::string& bytes)
    {
        channel->inject(bytes);
        channel->pump();
    }

    // written() keeps growing over the life of a channel. The offset in taken makes each call
    // return just the bytes written since the previous one.
    std::string takeWritten()
    {
        std::string out = channel->written().substr(taken);
        taken = channel->written().size();
        return out;
    }

    bool closed() const { return !channel->isOpen(); }

    // Sender counters c1..c4 as the encryption start names them.
    ReferencePeer startEncryption(uint64_t c1, uint64_t c2, uint64_t c3, uint64_t c4)
    {
        EXPECT_TRUE(stream->setKeys(b64(kCipherKey), b64(kMacKey)));
        deliver(plainMessage(DATA_PACKET_ENCRYPTION_START, encryptionStart(1, c1, c2, c3, c4)));
        EXPECT_TRUE(stream->isEncrypted());
        return ReferencePeer{c2, c1, c4, c3};
    }

    // Platform and listener are declared before the stream, which holds pointers to both. Members
    // are destroyed in reverse order, so they outlive it.
    FakePlatform platform;
    RecordingStreamListener listener;
    std::unique_ptr<DataPacketStreamClientSide> stream;
    MemoryChannel* channel = nullptr; // owned by the stream
    std::unique_ptr<MemoryChannel> peerEnd;
    size_t taken = 0;
};

// The size goes into the header as given and isn't checked against the data. Several tests pass a
// size that differs from the data they send, since the stream takes the real length as a separate
// argument.
FrameHeader header(uint16_t kind, uint32_t number, uint32_t size)
{
    FrameHeader h;
    h.version = 1;
    h.kind = kind;
    h.width = 1280;
    h.height = 720;
    h.timestamp = 0x01020304;
    h.frameNumber = number;
    h.payloadSize = size;
    return h;
}

} // namespace

TEST_F(ClientStreamTest, PlainFrameGoldenBytes)
{
    ASSERT_TRUE(channel->isOpen());
    ASSERT_TRUE(stream->sendFrame(header(3, 7, 4), reinterpret_cast<const uint8_t*>("abcd"), 4));
    // Length 26 is the type (2), the frame header (20) and four data bytes. The header is four
    // 16-bit fields followed by three 32-bit ones, all big-endian, and a plain message carries no
    // tag.
    const std::string expected = be32(26) + be16(50) + be16(1) + be16(3) + be16(1280) + be16(720) +
                                 be32(0x01020304) + be32(7) + be32(4) + "abcd";
    EXPECT_EQ(takeWritten(), expected);
}

TEST_F(ClientStreamTest, EncryptionStartRefusals)
{
    struct Case {
        const char* what;
        std::string payload;
        bool keys;
    };
    // A valid start is 33 bytes: one flag byte and four 8-byte counters. The first two cases are
    // one byte short and one byte long. The third shows that a well-formed start with flag 0 can't
    // leave a keyed stream unencrypted.
    const Case cases[] = {
        {"32 bytes", encryptionStart(1, 1, 2, 3, 4).substr(0, 32), true},
        {"34 bytes", encryptionStart(1, 1, 2, 3, 4) + "x", true},
        {"flag 0", encryptionStart(0, 1, 2, 3, 4), true},
        {"no keys yet", encryptionStart(1, 1, 2, 3, 4), false},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.keys) {
            ASSERT_TRUE(stream->setKeys(b64(kCipherKey), b64(kMacKey)));
        }
        deliver(plainMessage(DATA_PACKET_ENCRYPTION_START, c.payload));
        EXPECT_FALSE(stream->isEncrypted()) << c.what;
        EXPECT_TRUE(closed()) << c.what;
        ASSERT_FALSE(listener.disconnects.empty()) << c.what;
        EXPECT_EQ(listener.disconnects.back(), "shutdown") << c.what;
        // An empty listener for the next case, so that an old disconnect can't satisfy its check.
        listener = RecordingStreamListener();
    }
}

TEST_F(ClientStreamTest, CountersDriveNoncesInBothDirections)
{
    // c4 lies two below the top of the 64-bit range, so the three messages received later use the
    // MAC nonces ...fe, ...ff and 0.
    const uint64_t c1 = 0x1111111111111111, c2 = 0x2222222222222222, c3 = 0x3333333333333333,
                   c4 = 0xfffffffffffffffe;
    ReferencePeer peer = startEncryption(c1, c2, c3, c4);
    EXPECT_EQ(listener.encryptionActive, 1);

    // Sent: the first message uses Salsa20 nonce c1 and MAC nonce c3.
    const std::string data(3000, 'v');
    ASSERT_TRUE(stream->sendFrame(header(1, 1, 3000), reinterpret_cast<const uint8_t*>(data.data()), 3000));
    ASSERT_TRUE(stream->sendFrame(header(1, 2, 3000), reinterpret_cast<const uint8_t*>(data.data()), 3000));
    std::string wire = takeWritten();
    // Each message is a 20-byte frame header and 3000 data bytes, plus 22 bytes of length, type
    // and tag: 3042 bytes, 6084 for both.
    ASSERT_EQ(wire.size(), 2u * (3020 + 22));
    for (uint32_t number : {1u, 2u}) {
        uint16_t type = 0;
        std::string payload;
        // Opening in order checks the stream's counters as well: the second frame passes only if
        // the stream moved both of its send counters by exactly one.
        ASSERT_TRUE(peer.open(wire, type, payload)) << number;
        EXPECT_EQ(type, DATA_PACKET_FRAME);
        FrameHeader h;
        ASSERT_TRUE(h.parse(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<uint32_t>(payload.size())));
        EXPECT_EQ(h.frameNumber, number);
        EXPECT_EQ(payload.substr(20), data);
    }

    // Received: verified with MAC nonce c4 (crossing the 64-bit wrap) and
    // decrypted with c2.
    Message51Record feedback;
    feedback.values[0] = 9;
    uint8_t raw[20];
    feedback.serialize(raw, sizeof raw);
    std::string burst;
    for (int i = 0; i < 3; ++i)
        burst += peer.seal(DATA_PACKET_MESSAGE51, std::string(reinterpret_cast<char*>(raw), 20));
    // All three arrive in one piece, so the stream has to find the message boundaries itself and
    // advance both receive counters between them.
    deliver(burst);
    ASSERT_EQ(listener.message51.size(), 3u);
    EXPECT_EQ(listener.message51[2].values[0], 9u);
    EXPECT_FALSE(closed());
}

TEST_F(ClientStreamTest, FlippedBitInAnyTaggedByteIsRejected)
{
    ReferencePeer reference = startEncryption(10, 10 + kApart, 30, 30 + kApart);
    uint8_t raw[20];
    header(1, 1, 5).serialize(raw, sizeof raw);
    const std::string payload = std::string(reinterpret_cast<char*>(raw), 20) + "hello";
    // Sealing through a temporary copy leaves the counters of reference where they were. The
    // result is the first message after a start with these counters, so it fits each fresh
    // connection in the loop. It is 47 bytes long: 25 of payload and 22 around it.
    const std::string good = ReferencePeer(reference).seal(DATA_PACKET_FRAME, payload);
    for (size_t byte = 0; byte < good.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            // The same stream on a fresh connection: the start resets every counter.
            attach();
            listener = RecordingStreamListener();
            platform.clearLog();
            startEncryption(10, 10 + kApart, 30, 30 + kApart);
            std::string bad = good;
            bad[byte] = static_cast<char>(bad[byte] ^ (1 << bit));
            // The good length is 43. Flipping bit 2 of the last length byte makes it 47, and the
            // stream would wait for four more bytes, so zeros are added. Flipping bit 5 makes it
            // 11, too short for an encrypted message. Lengths above the limit need no filling, as
            // they are refused on sight.
            const uint32_t length = (uint8_t(bad[0]) << 24) | (uint8_t(bad[1]) << 16) | (uint8_t(bad[2]) << 8) |
                                    uint8_t(bad[3]);
            // A longer length waits for more bytes: give it what it asks for.
            if (length <= DataPacketStream::kMaxMessageLength && length + 4 > bad.size())
                bad += std::string(length + 4 - bad.size(), '\0');
            deliver(bad);
            EXPECT_TRUE(listener.frames.empty()) << "byte " << byte << " bit " << bit;
            EXPECT_TRUE(closed()) << "byte " << byte << " bit " << bit;
            // A flip in the four length bytes can end in a different log line, such as the one for
            // a message that is too big, so the exact text is checked from the type field on.
            if (byte >= 4) {
                // The log names the type as it arrived, before it is proven. Bytes 4 and 5 hold 50
                // in big-endian order, so flipping bit 0 of byte 5 logs 51 and flipping bit 0 of
                // byte 4 logs 306. Flips further on leave it at 50.
                EXPECT_TRUE(platform.hasLog("[DataPacketStream::onReadyRead] VMAC failure. MT=" +
                                            std::to_string(byte == 4 || byte == 5 ? (50 ^ ((byte == 4 ? 256 : 1) << bit))
                                                                                  : 50) +
                                            ". Shutting down connection."))
                    << "byte " << byte << " bit " << bit;
            }
        }
    }
    // The control: the untouched message must be accepted under the same counters, otherwise the
    // rejections above could have some cause other than the flipped bit.
    SetUp();
    startEncryption(10, 10 + kApart, 30, 30 + kApart);
    deliver(good);
    ASSERT_EQ(listener.frames.size(), 1u);
    EXPECT_EQ(listener.frames[0].data, "hello");
}

TEST_F(ClientStreamTest, LengthLimitAtAndPastTheBoundary)
{
    // The limit of 0x100000 applies to the length field, which counts type and body but not its
    // own four bytes. An unknown type on a stream without keys is logged and skipped, and the
    // connection stays open.
    deliver(be32(0x100000) + be16(77) + std::string(0x100000 - 2, '\0'));
    EXPECT_FALSE(closed());
    EXPECT_TRUE(platform.hasLog("[DataPacketStream::processIncomingPacket] Unhandled message type 77."));

    // Six bytes are enough here: the length alone gets the connection closed, without waiting for
    // a body that would have to be buffered.
    deliver(be32(0x100001) + be16(77));
    EXPECT_TRUE(platform.hasLog("[DataPacketStream::onReadyRead] Message too big 1048577 for buffer."));
    EXPECT_TRUE(closed());
    EXPECT_EQ(listener.disconnects.back(), "shutdown");
}

TEST_F(ClientStreamTest, LengthsBelowTheTypeFieldEndTheConnection)
{
    for (uint32_t length : {0u, 1u}) {
        SetUp();
        // The two-byte type doesn't fit in a length of 0 or 1. The valid frame behind it shows
        // that the stream stops there and doesn't carry on with the next bytes.
        deliver(be32(length) + std::string(length, '\0') + plainMessage(50, std::string(20, '\0')));
        EXPECT_TRUE(closed()) << length;
        EXPECT_TRUE(listener.frames.empty()) << length;
    }
    SetUp();
    ReferencePeer peer = startEncryption(1, 1 + kApart, 3, 3 + kApart);
    (void)peer;
    // Type and tag need 18 bytes, so 17 is the largest length that is too small once encryption is
    // on. The same length would be acceptable on a plain stream.
    deliver(be32(17) + be16(50) + std::string(15, '\0'));
    EXPECT_TRUE(platform.hasLog(
        "[DataPacketStream::onReadyRead] Too few bytes for encrypted message. Shutting down connection."));
}

TEST_F(ClientStreamTest, WaitsForAFifthByteAndTakesBurstsWhole)
{
    const std::string frame = plainMessage(50, std::string(20, '\0') + "x");
    deliver(frame.substr(0, 4));
    EXPECT_EQ(channel->pending(), 4u) << "four bytes alone are not read";
    deliver(frame.substr(4, 1));
    EXPECT_EQ(channel->pending(), 0u) << "the length field is taken once a fifth byte is there, the body as it comes";
    EXPECT_TRUE(listener.frames.empty());
    // The rest of the first frame and two whole ones arrive together. One delivery must complete
    // the started message and go on until nothing is left.
    deliver(frame.substr(5) + frame + frame);
    EXPECT_EQ(listener.frames.size(), 3u);
    EXPECT_EQ(channel->pending(), 0u);
}

// 200000 messages of six bytes make 1.2 million bytes, more than the largest single message.
// Handling each message by a nested call would go 200000 levels deep and exhaust the stack.
TEST_F(ClientStreamTest, HugeBurstIsTakenWithoutRecursion)
{
    std::string burst;
    const std::string alive = plainMessage(DATA_PACKET_ALIVE, "");
    for (int i = 0; i < 200000; ++i)
        burst += alive;
    deliver(burst);
    EXPECT_EQ(channel->pending(), 0u);
    EXPECT_FALSE(closed());
}

TEST_F(ClientStreamTest, AliveMessagesAndDeadPeerCheck)
{
    struct Case {
        uint32_t lastMessageAt; // ms after the encryption start
        bool dropped;
    };
    // Silence of exactly 4000 ms is still allowed, and one millisecond more is not. At the check
    // at 8000 ms, a last message at 4000 is 4000 ms old and passes, while one at 3999 is 4001 ms
    // old and ends the connection.
    for (const Case c : {Case{4000, false}, Case{3999, true}}) {
        SetUp();
        ReferencePeer peer = startEncryption(100, 100 + kApart, 300, 300 + kApart);
        takeWritten();
        platform.advance(1000);
        std::string wire = takeWritten();
        uint16_t type = 0;
        std::string payload;
        // An alive message is sealed like any other and uses both counters, although it has
        // nothing to encrypt.
        ASSERT_TRUE(peer.open(wire, type, payload));
        EXPECT_EQ(type, DATA_PACKET_ALIVE);
        EXPECT_TRUE(payload.empty());

        // The clock already stands at 1000 ms, so this brings it to lastMessageAt. The peer has
        // been silent for at most 4000 ms until then, so the limit isn't passed earlier.
        platform.advance(c.lastMessageAt - 1000);
        deliver(peer.seal(DATA_PACKET_ALIVE, ""));
        platform.advance(8000 - c.lastMessageAt); // the check at 8000 ms
        EXPECT_EQ(closed(), c.dropped) << c.lastMessageAt;
        if (c.dropped) {
            EXPECT_TRUE(platform.hasLog("[DataPacketStream::checkIfConnectionIsAlive] Connection broken due to lack of "
                                        "alive messages. Last message was received 4001 msecs ago."));
        }
    }
}

TEST_F(ClientStreamTest, StatisticsEveryTenSeconds)
{
    ReferencePeer peer = startEncryption(5, 5 + kApart, 7, 7 + kApart);
    // The explicit length 2 keeps the leading zero byte, which would otherwise end the string. The
    // result is a 20-byte header with version 1 and zeros elsewhere, then three data bytes.
    const std::string frame = std::string("\x00\x01", 2) + std::string(18, '\0') + "abc";
    std::string burst = peer.seal(DATA_PACKET_FRAME, frame);
    burst += peer.seal(DATA_PACKET_ALIVE, "");
    deliver(burst);
    for (int second = 0; second < 9; ++second) {
        platform.advance(1000);
        // Five seconds in, a third message breaks the silence, so the connection is still up when
        // the report is due.
        if (second == 4)
            deliver(peer.seal(DATA_PACKET_ALIVE, ""));
    }
    // Nine full seconds and 999 ms make 9999 ms, one short of the report.
    platform.advance(999);
    EXPECT_TRUE(listener.statistics.empty());
    platform.advance(1);
    ASSERT_EQ(listener.statistics.size(), 1u);
    const auto& [elapsed, s] = listener.statistics[0];
    EXPECT_EQ(elapsed, 10000u);
    EXPECT_EQ(s.encryptedMessagesReceived, 3u);
    EXPECT_EQ(s.framesReceived, 1u);
    // Bytes are counted as they travel, with length, type and tag: 45 for the frame and 22 for
    // each alive message, 89 in all.
    EXPECT_EQ(s.bytesReceived, (23u + 22) + 22 + 22);
    // The tenth alive message is due at 10000 ms, the same moment as the report, and has to be
    // counted in it.
    EXPECT_EQ(s.encryptedMessagesSent, 10u) << "one alive message a second";
    EXPECT_EQ(s.bytesSent, 10u * 22);
    deliver(peer.seal(DATA_PACKET_ALIVE, ""));
    platform.advance(3000);
    deliver(peer.seal(DATA_PACKET_ALIVE, ""));
    platform.advance(7000);
    ASSERT_EQ(listener.statistics.size(), 2u);
    EXPECT_EQ(listener.statistics[1].second.framesReceived, 0u) << "counters start again after each report";
}

TEST_F(ClientStreamTest, SendLimitsAtAndPastTheLargestFrame)
{
    ReferencePeer peer = startEncryption(1, 1 + kApart, 3, 3 + kApart);
    takeWritten();
    std::string data(DataPacketStream::kMaxFrameDataLength, 'f');
    // This is 0x100000 less 42 bytes: length field 4, type 2, frame header 20 and tag 16. The
    // largest sealed frame therefore fills exactly 0x100000 bytes including its length field, four
    // fewer than the receiving side would accept.
    EXPECT_EQ(DataPacketStream::kMaxFrameDataLength, 1048534u);
    ASSERT_TRUE(stream->sendFrame(header(1, 1, 0), reinterpret_cast<const uint8_t*>(data.data()),
                                  static_cast<uint32_t>(data.size())));
    std::string wire = takeWritten();
    EXPECT_EQ(wire.size(), 0x100000u);
    uint16_t type = 0;
    std::string payload;
    ASSERT_TRUE(peer.open(wire, type, payload));
    EXPECT_EQ(payload.substr(20), data);

    data.push_back('f');
    EXPECT_FALSE(stream->sendFrame(header(1, 2, 0), reinterpret_cast<const uint8_t*>(data.data()),
                                   static_cast<uint32_t>(data.size())));
    EXPECT_FALSE(stream->writeMessage(reinterpret_cast<const uint8_t*>(data.data()),
                                      DataPacketStream::kMaxPayloadLength + 1, DATA_PACKET_FRAME));
    EXPECT_TRUE(takeWritten().empty());
    // The refusals used no counter: the next frame still opens.
    ASSERT_TRUE(stream->sendFrame(header(1, 3, 0), reinterpret_cast<const uint8_t*>("z"), 1));
    wire = takeWritten();
    // The peer has opened one message so far, so this succeeds only if the stream is at its second
    // counter value. A refusal that had moved a counter would make the tag fail.
    ASSERT_TRUE(peer.open(wire, type, payload));
}

TEST_F(ClientStreamTest, SendingWithoutAChannelIsRefused)
{
    stream->releaseChannel();
    EXPECT_FALSE(stream->sendFrame(header(1, 1, 1), reinterpret_cast<const uint8_t*>("a"), 1));
    EXPECT_TRUE(platform.hasLog("[DataPacketStream::writeMessage] No connection available."));
    // A read event can arrive after the channel has gone. It must log and return rather than touch
    // a channel.
    stream->readyReadEvent();
    EXPECT_TRUE(platform.hasLog("[DataPacketStream::onReadyRead] No connection available."));
}

// Type 1 is acted on by the client-side class. The base stream treats it like an unknown type, so
// it logs it and stays unencrypted.
TEST(DataPacketStreamBase, EncryptionStartIsUnhandledOnThePlainStream)
{
    FakePlatform platform;
    DataPacketStream stream(&platform, "plain");
    auto [near, far] = MemoryChannel::createPair();
    std::unique_ptr<MemoryChannel> peer(far);
    stream.setChannel(near);
    near->inject(plainMessage(DATA_PACKET_ENCRYPTION_START, encryptionStart(1, 1, 2, 3, 4)));
    near->pump();
    EXPECT_TRUE(platform.hasLog("[DataPacketStream::processIncomingPacket] Unhandled message type 1."));
    EXPECT_FALSE(stream.isEncrypted());
}

// The preamble is a two-byte length, 13, and then 13 characters. Its literal is split after \x0d
// because the letters a, b and c are hex digits and would be read as part of the escape.
TEST(DataPacketStreamPair, ServerSideAndClientSideTalk)
{
    FakePlatform platform;
    DataPacketStreamClientSide sender(&platform);
    DataPacketStreamServerSide receiver(&platform);
    RecordingStreamListener heard;
    receiver.setEventListener(&heard);
    auto [senderEnd, receiverEnd] = MemoryChannel::createPair();
    ASSERT_TRUE(sender.setKeys(b64(kCipherKey), b64(kMacKey)));
    ASSERT_TRUE(receiver.setKeys(b64(kCipherKey), b64(kMacKey)));
    receiver.setChannel(receiverEnd);
    sender.setChannel(senderEnd);
    // The sender client's preamble goes out before any data-plane message.
    senderEnd->write("\x00\x0d" "abc/1/2/video", 15);
    unifiedprotocol::test::pumpUntilIdle({senderEnd, receiverEnd});
    EXPECT_EQ(receiver.preamble(), "abc/1/2/video");
    // The receiver starts encryption once the preamble is in. Its start message carries the
    // counters, so the sender turns encrypted only after the next pump.
    ASSERT_TRUE(receiver.startEncryption());
    unifiedprotocol::test::pumpUntilIdle({senderEnd, receiverEnd});
    ASSERT_TRUE(sender.isEncrypted());
    Message100Header audio;
    audio.payloadSize = 4;
    audio.sampleRate = 22050;
    audio.channels = 1;
    audio.bitsPerSample = 16;
    audio.field21 = 127;
    ASSERT_TRUE(sender.sendMessage100(audio, reinterpret_cast<const uint8_t*>("pcm!"), 4));
    ASSERT_TRUE(sender.sendFrame(header(2, 1, 2), reinterpret_cast<const uint8_t*>("hi"), 2));
    unifiedprotocol::test::pumpUntilIdle({senderEnd, receiverEnd});
    ASSERT_EQ(heard.frames.size(), 1u);
    EXPECT_EQ(heard.frames[0].data, "hi");
    ASSERT_EQ(heard.message100.size(), 1u);
    EXPECT_EQ(heard.message100[0].second, "pcm!");
    EXPECT_EQ(heard.message100[0].first.field21, 127);
    // Fifteen virtual seconds in steps of 500 ms, moving bytes after each step. One single advance
    // would leave alive messages undelivered while the clock ran on, and both ends would look dead
    // to each other.
    for (int i = 0; i < 30; ++i) {
        platform.advance(500);
        unifiedprotocol::test::pumpUntilIdle({senderEnd, receiverEnd});
    }
    EXPECT_TRUE(senderEnd->isOpen() && receiverEnd->isOpen()) << "alive messages keep both ends up";
    EXPECT_TRUE(heard.disconnects.empty());
}

// ---------------------------------------------------------------------------
// Once a stream has keys, nothing travels in the clear but the encryption start.

TEST_F(ClientStreamTest, KeyedStreamSendsNoMediaInTheClear)
{
    ASSERT_TRUE(stream->setKeys(b64(kCipherKey), b64(kMacKey)));
    Message51Record feedback;
    Message60Record record60;
    Message61Record record61;
    Message100Header audio;
    EXPECT_FALSE(stream->sendFrame(header(3, 1, 4), reinterpret_cast<const uint8_t*>("abcd"), 4));
    EXPECT_FALSE(stream->sendMessage51(feedback));
    EXPECT_FALSE(stream->sendMessage60(record60));
    EXPECT_FALSE(stream->sendMessage61(record61));
    EXPECT_FALSE(stream->sendMessage100(audio, reinterpret_cast<const uint8_t*>("pcm!"), 4));
    EXPECT_FALSE(stream->sendRawMessage100(reinterpret_cast<const uint8_t*>("pcm!"), 4));
    EXPECT_FALSE(stream->writeMessage(nullptr, 0, DATA_PACKET_ALIVE));
    EXPECT_TRUE(takeWritten().empty()) << "not one byte before the encryption start";

    ReferencePeer peer = startEncryption(1, 1 + kApart, 3, 3 + kApart);
    ASSERT_TRUE(stream->sendFrame(header(3, 2, 4), reinterpret_cast<const uint8_t*>("abcd"), 4));
    std::string wire = takeWritten();
    uint16_t type = 0;
    std::string payload;
    // The peer expects the very first counters, 1 and 3, so this also shows that none of the
    // refused calls had used one up.
    ASSERT_TRUE(peer.open(wire, type, payload)) << "the first message sent is the first sealed one";
    EXPECT_EQ(payload.substr(20), "abcd");
}

TEST_F(ClientStreamTest, KeyedStreamTakesNothingButTheEncryptionStartInTheClear)
{
    Message51Record credit;
    credit.values[0] = 1000;
    uint8_t raw51[20];
    credit.serialize(raw51, sizeof raw51);
    // Type 77 is in the list because a stream without keys merely logs an unknown type and goes
    // on. With keys set, even that ends the connection.
    const struct {
        uint16_t type;
        std::string payload;
    } cases[] = {
        {DATA_PACKET_FRAME, std::string(20, '\0') + "frame"},
        {DATA_PACKET_MESSAGE51, std::string(reinterpret_cast<char*>(raw51), 20)},
        {DATA_PACKET_MESSAGE60, std::string(2, '\x01')},
        {DATA_PACKET_MESSAGE61, std::string(8, '\x01')},
        {DATA_PACKET_MESSAGE100, std::string(22, '\0') + "pcm"},
        {DATA_PACKET_ALIVE, ""},
        {77, "x"},
    };
    for (const auto& c : cases) {
        SetUp();
        ASSERT_TRUE(stream->setKeys(b64(kCipherKey), b64(kMacKey)));
        // A valid start follows in the same burst. It must not rescue the connection, so the
        // stream has to stop at the first plain message instead of reading on.
        deliver(plainMessage(c.type, c.payload) +
                plainMessage(DATA_PACKET_ENCRYPTION_START, encryptionStart(1, 1, 1 + kApart, 3, 3 + kApart)));
        EXPECT_TRUE(closed()) << c.type;
        EXPECT_FALSE(stream->isEncrypted()) << c.type;
        EXPECT_TRUE(listener.frames.empty() && listener.message51.empty() && listener.message100.empty()) << c.type;
        EXPECT_TRUE(platform.hasLog("[DataPacketStream::onReadyRead] Plain message type " + std::to_string(c.type) +
                                    " before the encryption start. Shutting down connection."))
            << c.type;
        listener = RecordingStreamListener();
        platform.clearLog();
    }
}

TEST_F(ClientStreamTest, AttachCheckDropsAConnectionThatNeverStartsEncryption)
{
    // Keys given, no encryption start: gone at the attach check.
    ASSERT_TRUE(stream->setKeys(b64(kCipherKey), b64(kMacKey)));
    // Attaching again after setKeys gives a connection that has had keys from its first moment.
    // The three bytes delivered next are less than a length field, so traffic alone must not count
    // as a start.
    attach();
    deliver(plainMessage(DATA_PACKET_ENCRYPTION_START, "").substr(0, 3)); // bytes, but no start
    platform.advance(DataPacketStream::kAttachCheckMs - 1);
    EXPECT_FALSE(closed());
    platform.advance(1);
    EXPECT_TRUE(closed());
    EXPECT_TRUE(platform.hasLog("[DataPacketStream::checkIfConnectionIsAlive] Encryption did not start within 2000 "
                                "msecs. Shutting down connection."));
    ASSERT_FALSE(listener.disconnects.empty());
    EXPECT_EQ(listener.disconnects.back(), "shutdown");

    // An encryption start in time keeps the connection.
    SetUp();
    // The start comes at 1500 ms, and the clock then runs past the check at 2000 ms to 3500 ms.
    // The alive message in between keeps the peer from falling silent.
    platform.advance(1500);
    ReferencePeer peer = startEncryption(1, 1 + kApart, 3, 3 + kApart);
    platform.advance(1000);
    deliver(peer.seal(DATA_PACKET_ALIVE, ""));
    platform.advance(1000);
    EXPECT_FALSE(closed());
}

TEST(DataPacketStreamBase, StreamWithoutKeysKeepsItsPlainConnection)
{
    FakePlatform platform;
    DataPacketStream stream(&platform, "plain");
    auto [near, far] = MemoryChannel::createPair();
    std::unique_ptr<MemoryChannel> peer(far);
    stream.setChannel(near);
    // Far beyond both the 2000 ms attach check and the 4000 ms silence limit, without a single
    // message from the peer.
    platform.advance(10000);
    EXPECT_TRUE(near->isOpen()) << "no encryption is expected of a stream that never had keys";
    EXPECT_TRUE(stream.writeMessage(reinterpret_cast<const uint8_t*>("x"), 1, DATA_PACKET_FRAME));
}

// ---------------------------------------------------------------------------
// Both directions share one key per primitive: their counters must never meet.

TEST_F(ClientStreamTest, EncryptionStartWithMeetingCountersIsRefused)
{
    const uint64_t window = EncryptionCounters::kWindow;
    const uint64_t top = ~uint64_t{0};
    const struct {
        const char* what;
        uint64_t c1, c2, c3, c4;
        bool accepted;
    } cases[] = {
        {"far apart", 10, 10 + kApart, 30, 30 + kApart, true},
        {"half the space apart", 0, uint64_t{1} << 63, top, (uint64_t{1} << 63) - 1, true},
        {"exactly one window apart", 5, 5 + window, 7, 7 - window, true},
        {"equal cipher counters", 10, 10, 30, 30 + kApart, false},
        {"equal MAC counters", 10, 10 + kApart, 30, 30, false},
        {"receive cipher just ahead", 10, 11, 30, 30 + kApart, false},
        {"receive MAC just behind", 10, 10 + kApart, 30, 29, false},
        {"one short of a window", 5, 5 + window - 1, 7, 7 + kApart, false},
        {"meeting across the wrap", top - 2, 3, 30, 30 + kApart, false},
    };
    for (const auto& c : cases) {
        SetUp();
        ASSERT_TRUE(stream->setKeys(b64(kCipherKey), b64(kMacKey)));
        deliver(plainMessage(DATA_PACKET_ENCRYPTION_START, encryptionStart(1, c.c1, c.c2, c.c3, c.c4)));
        EXPECT_EQ(stream->isEncrypted(), c.accepted) << c.what;
        EXPECT_EQ(closed(), !c.accepted) << c.what;
        if (c.accepted) {
            const EncryptionCounters& taken = stream->encryptionCounters();
            // This fixes which counter of the start serves which purpose on the client side.
            // Swapping two of them would make both ends fail to understand each other.
            EXPECT_EQ(taken.sendCipher, c.c1) << c.what;
            EXPECT_EQ(taken.receiveCipher, c.c2) << c.what;
            EXPECT_EQ(taken.sendMac, c.c3) << c.what;
            EXPECT_EQ(taken.receiveMac, c.c4) << c.what;
        } else {
            EXPECT_TRUE(platform.hasLog("[DataPacketStreamClientSide::onEncryptionStart] Counters of both directions "
                                        "meet. Shutting down connection."))
                << c.what;
        }
        platform.clearLog();
    }
}

// The start names the counters already in use. Taking it would run the same nonces again under the
// same keys, so the stream closes even though the tag is right.
TEST_F(ClientStreamTest, SecondEncryptionStartIsRefused)
{
    ReferencePeer peer = startEncryption(1, 1 + kApart, 3, 3 + kApart);
    takeWritten();
    // Sealed properly, but it would roll every counter back.
    deliver(peer.seal(DATA_PACKET_ENCRYPTION_START, encryptionStart(1, 1, 1 + kApart, 3, 3 + kApart)));
    EXPECT_TRUE(closed());
    EXPECT_TRUE(platform.hasLog("[DataPacketStreamClientSide::onEncryptionStart] Encryption is already active. "
                                "Shutting down connection."));
    EXPECT_FALSE(stream->sendFrame(header(1, 1, 1), reinterpret_cast<const uint8_t*>("a"), 1));
    EXPECT_TRUE(takeWritten().empty());
}

TEST_F(ClientStreamTest, CounterCheckOfTheCallerCanRefuseAStart)
{
    // The sender client refuses a start whose windows meet those of its other
    // media connection under the same keys.
    EncryptionCounters video{100, 100 + kApart, 300, 300 + kApart};
    std::vector<EncryptionCounters> offered;
    // The check sees the four counters from the client's point of view and decides by its return
    // value. It refers to local variables, so no start may be delivered to this stream after the
    // test body ends.
    stream->setCounterCheck([&](const EncryptionCounters& counters) {
        offered.push_back(counters);
        return counters.apartFrom(video);
    });
    ASSERT_TRUE(stream->setKeys(b64(kCipherKey), b64(kMacKey)));
    // Its own two directions are far enough apart, so the refusal comes from the caller's check.
    // The send cipher counter starts five values into the video connection's receive cipher
    // window.
    deliver(plainMessage(DATA_PACKET_ENCRYPTION_START, encryptionStart(1, 100 + kApart + 5, 100 + 2 * kApart, 7,
                                                                       7 + 2 * kApart)));
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_FALSE(stream->isEncrypted()) << "its send window meets the video connection's receive window";
    EXPECT_TRUE(closed());
    EXPECT_TRUE(platform.hasLog("[DataPacketStreamClientSide::onEncryptionStart] Counters refused. Shutting down "
                                "connection."));

    // Keys and counter check stay with the stream across connections, so neither is set again.
    // Each of the new counters lies at least kApart from the video one.
    attach();
    deliver(plainMessage(DATA_PACKET_ENCRYPTION_START,
                         encryptionStart(1, 100 + 2 * kApart, 100 + 3 * kApart, 300 + 2 * kApart, 300 + 3 * kApart)));
    EXPECT_TRUE(stream->isEncrypted());
    EXPECT_TRUE(stream->encryptionCounters().apartFrom(video));
}

TEST(EncryptionCountersTest, WindowsOfTwoConnections)
{
    const uint64_t w = EncryptionCounters::kWindow;
    // Video occupies 0 to w - 1 for sending and 4w to 5w - 1 for receiving, with the same numbers
    // for cipher and MAC. Each audio window must stay clear of both video windows of its own kind.
    const EncryptionCounters video{0, 4 * w, 0, 4 * w};
    struct Case {
        EncryptionCounters audio;
        bool apart;
    };
    const Case cases[] = {
        {{w, 2 * w, 8 * w, 9 * w}, true},
        {{w, 2 * w, w - 1, 9 * w}, false},      // send MAC window reaches into the video one
        {{5 * w - 1, 2 * w, w, 9 * w}, false},  // send cipher meets the video receive cipher window
        {{~uint64_t{0} - w + 1, 2 * w, w, 9 * w}, true}, // ends exactly where video begins, across the wrap
        {{~uint64_t{0} - w + 2, 2 * w, w, 9 * w}, false},
        {{w, 2 * w, 3 * w, 4 * w}, false}, // receive MAC equals the video receive MAC
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.audio.apartFrom(video), c.apart) << c.audio.sendCipher << " " << c.audio.sendMac;
        // The question is symmetric, so it must not matter which connection is asked.
        EXPECT_EQ(video.apartFrom(c.audio), c.apart);
    }
    // The send cipher and send MAC counters are both 0 here and that is fine: they belong to
    // different keys, so cipher and MAC windows aren't compared with each other.
    EXPECT_TRUE(video.apart());
    EXPECT_FALSE((EncryptionCounters{0, w - 1, 0, 4 * w}).apart());
}

namespace {

// Primitives that use up half a counter window with every message, so a
// connection reaches the end of its window after two messages.
class LeapingCipher : public SalsaEncryption {
public:
    bool importKey(const std::string&) override { return true; }
    bool exportKey(std::string&) const override { return false; }
    void setCounter(uint64_t counter) override { counter_ = counter; }
    uint64_t getCounter() const override { return counter_; }
    // The bytes pass through unchanged, and memmove allows input and output to overlap. Only the
    // counter matters: it leaps by half a window, where a real cipher would move by one per
    // message.
    bool process(const uint8_t* input, uint32_t length, uint8_t* output) override
    {
        std::memmove(output, input, length);
        counter_ += EncryptionCounters::kWindow / 2;
        return true;
    }

private:
    uint64_t counter_ = 0;
};

class LeapingMac : public VMACAuthentication {
public:
    bool importKey(const std::string&) override { return true; }
    bool exportKey(std::string&) const override { return false; }
    void setCounter(uint64_t counter) override { counter_ = counter; }
    uint64_t getCounter() const override { return counter_; }
    // A constant tag will do, as nothing in the test verifies it. The counter leaps in step with
    // the cipher, so both windows run out at the same message.
    bool calculate(const uint8_t*, uint32_t, uint8_t* tag) override
    {
        std::memset(tag, 0, kTagSize);
        counter_ += EncryptionCounters::kWindow / 2;
        return true;
    }

private:
    uint64_t counter_ = 0;
};

// Handed to the stream's constructor to replace the real primitives. It is declared before the
// stream in the test, so it is still there when the stream is destroyed.
class LeapingFactory : public CryptoFactory {
public:
    VMACAuthentication* createAuthentication() override { return new LeapingMac; }
    SalsaEncryption* createEncryption() override { return new LeapingCipher; }
};

} // namespace

TEST(DataPacketStreamWindow, ConnectionEndsWhenItsCounterWindowIsUsedUp)
{
    FakePlatform platform;
    LeapingFactory factory;
    DataPacketStreamClientSide stream(&platform, &factory);
    auto [near, far] = MemoryChannel::createPair();
    std::unique_ptr<MemoryChannel> peer(far);
    // The leaping primitives accept any text as a key, so no base64 is needed.
    ASSERT_TRUE(stream.setKeys("any", "any"));
    stream.setChannel(near);
    near->inject(plainMessage(DATA_PACKET_ENCRYPTION_START, encryptionStart(1, 0, uint64_t{1} << 63, 0,
                                                                            uint64_t{1} << 63)));
    near->pump();
    ASSERT_TRUE(stream.isEncrypted());
    EXPECT_TRUE(stream.writeMessage(reinterpret_cast<const uint8_t*>("a"), 1, DATA_PACKET_FRAME));
    EXPECT_TRUE(stream.writeMessage(reinterpret_cast<const uint8_t*>("b"), 1, DATA_PACKET_FRAME));
    const size_t written = near->written().size();
    // Starting from 0, the first message moves the counters to half a window and the second to its
    // end. A third would use values outside the window, so it is refused before a byte is written,
    // and the connection closes, as no further message could be sent on it.
    EXPECT_FALSE(stream.writeMessage(reinterpret_cast<const uint8_t*>("c"), 1, DATA_PACKET_FRAME));
    EXPECT_EQ(near->written().size(), written);
    EXPECT_FALSE(near->isOpen());
    EXPECT_TRUE(platform.hasLog("[DataPacketStream::writeMessage] Counter window used up. Shutting down connection."));
}

// A stream holds buffers for what its connection carries: an audio-only or
// idle connection never holds a megabyte, a video one grows to its frames.
TEST_F(ClientStreamTest, BuffersFollowWhatTheConnectionCarries)
{
    EXPECT_LE(stream->bufferBytes(), 16u * 1024) << "a fresh stream";
    ReferencePeer peer = startEncryption(1, 1 + kApart, 3, 3 + kApart);
    Message100Header block;
    const std::string sound(3840, 's');
    // Fifty blocks at 20 ms make one second of sound. The buffers must not grow with the number of
    // messages, only with their size.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(stream->sendMessage100(block, reinterpret_cast<const uint8_t*>(sound.data()), 3840));
        deliver(peer.seal(DATA_PACKET_ALIVE, ""));
        platform.advance(20);
    }
    EXPECT_LE(stream->bufferBytes(), 32u * 1024) << "audio and alive messages only";

    // Large frames both ways: still whole and correct, the buffers grown to them.
    const std::string picture(700000, 'p');
    ASSERT_TRUE(stream->sendFrame(header(1, 1, 700000), reinterpret_cast<const uint8_t*>(picture.data()), 700000));
    uint8_t raw[20];
    // The header claims three bytes while the frame carries the maximum. The listener must still
    // get all of them, so the data length follows from the message length and not from this field.
    header(1, 9, 3).serialize(raw, sizeof raw);
    const std::string big = std::string(reinterpret_cast<char*>(raw), 20) + std::string(DataPacketStream::kMaxFrameDataLength, 'b');
    const std::string sealed = peer.seal(DATA_PACKET_FRAME, big);
    channel->setAvailableLimit(65536); // arrives in pieces
    for (size_t at = 0; at < sealed.size(); at += 100000)
        deliver(sealed.substr(at, 100000));
    // With at most 65536 bytes available at a time, a delivery of 100000 can leave some behind.
    // Pumping until nothing moves brings in the rest.
    while (channel->pump()) {
    }
    ASSERT_EQ(listener.frames.size(), 1u);
    // Compared inside EXPECT_TRUE, so that a failure doesn't print a megabyte of text.
    EXPECT_TRUE(listener.frames[0].data == big.substr(20));
    EXPECT_FALSE(closed());
    std::string wire = takeWritten();
    uint16_t type = 0;
    std::string payload;
    // The sound blocks and any alive messages sent before the picture are still in front of it.
    // They have to be opened in order, since the peer's counters advance by one per message and
    // skipping one would break the next tag.
    do {
        ASSERT_TRUE(peer.open(wire, type, payload));
    } while (type != DATA_PACKET_FRAME);
    EXPECT_TRUE(payload.substr(20) == picture);
    // Room for one largest message in each direction plus 64 KiB for the rest: the buffers may
    // grow to the frames but not beyond.
    EXPECT_LE(stream->bufferBytes(), 2u * 0x100000 + 64 * 1024);
}
