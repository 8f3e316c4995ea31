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

#include <memory>
#include <string>

using namespace unifiedprotocoldataplane;
using namespace testsupport;
using unifiedprotocol::test::FakePlatform;
using unifiedprotocol::test::MemoryChannel;

namespace {

const std::string kCipherKey(32, '\x3c');
const std::string kMacKey = "0123456789abcdef";

std::string b64(const std::string& raw)
{
    return base64EncodeKey(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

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
    uint64_t sendCipher, receiveCipher, sendMac, receiveMac; // this peer's own counters

    std::string seal(uint16_t type, const std::string& payload)
    {
        std::string head = be32(static_cast<uint32_t>(payload.size() + 18)) + be16(type);
        std::string body = head + salsa(payload, sendCipher++);
        return body + vmacTag(body, sendMac++);
    }

    // Opens one sealed message from the front of the bytes; false on a bad tag.
    bool open(std::string& bytes, uint16_t& type, std::string& payload)
    {
        if (bytes.size() < 6)
            return false;
        const uint32_t length = (uint8_t(bytes[0]) << 24) | (uint8_t(bytes[1]) << 16) | (uint8_t(bytes[2]) << 8) |
                                uint8_t(bytes[3]);
        if (bytes.size() < 4 + length || length < 18)
            return false;
        const std::string message = bytes.substr(0, 4 + length);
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
        taken = 0;
        stream->setChannel(channel);
    }

    void deliver(const std::string& bytes)
    {
        channel->inject(bytes);
        channel->pump();
    }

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

    FakePlatform platform;
    RecordingStreamListener listener;
    std::unique_ptr<DataPacketStreamClientSide> stream;
    MemoryChannel* channel = nullptr; // owned by the stream
    std::unique_ptr<MemoryChannel> peerEnd;
    size_t taken = 0;
};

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
        listener = RecordingStreamListener();
    }
}

TEST_F(ClientStreamTest, CountersDriveNoncesInBothDirections)
{
    const uint64_t c1 = 0x1111111111111111, c2 = 0x2222222222222222, c3 = 0x3333333333333333,
                   c4 = 0xfffffffffffffffe;
    ReferencePeer peer = startEncryption(c1, c2, c3, c4);
    EXPECT_EQ(listener.encryptionActive, 1);

    // Sent: the first message uses Salsa20 nonce c1 and MAC nonce c3.
    const std::string data(3000, 'v');
    ASSERT_TRUE(stream->sendFrame(header(1, 1, 3000), reinterpret_cast<const uint8_t*>(data.data()), 3000));
    ASSERT_TRUE(stream->sendFrame(header(1, 2, 3000), reinterpret_cast<const uint8_t*>(data.data()), 3000));
    std::string wire = takeWritten();
    ASSERT_EQ(wire.size(), 2u * (3020 + 22));
    for (uint32_t number : {1u, 2u}) {
        uint16_t type = 0;
        std::string payload;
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
    deliver(burst);
    ASSERT_EQ(listener.message51.size(), 3u);
    EXPECT_EQ(listener.message51[2].values[0], 9u);
    EXPECT_FALSE(closed());
}

TEST_F(ClientStreamTest, FlippedBitInAnyTaggedByteIsRejected)
{
    ReferencePeer reference = startEncryption(10, 20, 30, 40);
    uint8_t raw[20];
    header(1, 1, 5).serialize(raw, sizeof raw);
    const std::string payload = std::string(reinterpret_cast<char*>(raw), 20) + "hello";
    const std::string good = ReferencePeer(reference).seal(DATA_PACKET_FRAME, payload);
    for (size_t byte = 0; byte < good.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            // The same stream on a fresh connection: the start resets every counter.
            attach();
            listener = RecordingStreamListener();
            platform.clearLog();
            startEncryption(10, 20, 30, 40);
            std::string bad = good;
            bad[byte] = static_cast<char>(bad[byte] ^ (1 << bit));
            const uint32_t length = (uint8_t(bad[0]) << 24) | (uint8_t(bad[1]) << 16) | (uint8_t(bad[2]) << 8) |
                                    uint8_t(bad[3]);
            // A longer length waits for more bytes: give it what it asks for.
            if (length <= DataPacketStream::kMaxMessageLength && length + 4 > bad.size())
                bad += std::string(length + 4 - bad.size(), '\0');
            deliver(bad);
            EXPECT_TRUE(listener.frames.empty()) << "byte " << byte << " bit " << bit;
            EXPECT_TRUE(closed()) << "byte " << byte << " bit " << bit;
            if (byte >= 4) {
                EXPECT_TRUE(platform.hasLog("[DataPacketStream::onReadyRead] VMAC failure. MT=" +
                                            std::to_string(byte == 4 || byte == 5 ? (50 ^ ((byte == 4 ? 256 : 1) << bit))
                                                                                  : 50) +
                                            ". Shutting down connection."))
                    << "byte " << byte << " bit " << bit;
            }
        }
    }
    SetUp();
    startEncryption(10, 20, 30, 40);
    deliver(good);
    ASSERT_EQ(listener.frames.size(), 1u);
    EXPECT_EQ(listener.frames[0].data, "hello");
}

TEST_F(ClientStreamTest, LengthLimitAtAndPastTheBoundary)
{
    deliver(be32(0x100000) + be16(77) + std::string(0x100000 - 2, '\0'));
    EXPECT_FALSE(closed());
    EXPECT_TRUE(platform.hasLog("[DataPacketStream::processIncomingPacket] Unhandled message type 77."));

    deliver(be32(0x100001) + be16(77));
    EXPECT_TRUE(platform.hasLog("[DataPacketStream::onReadyRead] Message too big 1048577 for buffer."));
    EXPECT_TRUE(closed());
    EXPECT_EQ(listener.disconnects.back(), "shutdown");
}

TEST_F(ClientStreamTest, LengthsBelowTheTypeFieldEndTheConnection)
{
    for (uint32_t length : {0u, 1u}) {
        SetUp();
        deliver(be32(length) + std::string(length, '\0') + plainMessage(50, std::string(20, '\0')));
        EXPECT_TRUE(closed()) << length;
        EXPECT_TRUE(listener.frames.empty()) << length;
    }
    SetUp();
    ReferencePeer peer = startEncryption(1, 2, 3, 4);
    (void)peer;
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
    deliver(frame.substr(5) + frame + frame);
    EXPECT_EQ(listener.frames.size(), 3u);
    EXPECT_EQ(channel->pending(), 0u);
}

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
    for (const Case c : {Case{4000, false}, Case{3999, true}}) {
        SetUp();
        ReferencePeer peer = startEncryption(100, 200, 300, 400);
        takeWritten();
        platform.advance(1000);
        std::string wire = takeWritten();
        uint16_t type = 0;
        std::string payload;
        ASSERT_TRUE(peer.open(wire, type, payload));
        EXPECT_EQ(type, DATA_PACKET_ALIVE);
        EXPECT_TRUE(payload.empty());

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
    ReferencePeer peer = startEncryption(5, 6, 7, 8);
    const std::string frame = std::string("\x00\x01", 2) + std::string(18, '\0') + "abc";
    std::string burst = peer.seal(DATA_PACKET_FRAME, frame);
    burst += peer.seal(DATA_PACKET_ALIVE, "");
    deliver(burst);
    for (int second = 0; second < 9; ++second) {
        platform.advance(1000);
        if (second == 4)
            deliver(peer.seal(DATA_PACKET_ALIVE, ""));
    }
    platform.advance(999);
    EXPECT_TRUE(listener.statistics.empty());
    platform.advance(1);
    ASSERT_EQ(listener.statistics.size(), 1u);
    const auto& [elapsed, s] = listener.statistics[0];
    EXPECT_EQ(elapsed, 10000u);
    EXPECT_EQ(s.encryptedMessagesReceived, 3u);
    EXPECT_EQ(s.framesReceived, 1u);
    EXPECT_EQ(s.bytesReceived, (23u + 22) + 22 + 22);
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
    ReferencePeer peer = startEncryption(1, 2, 3, 4);
    takeWritten();
    std::string data(DataPacketStream::kMaxFrameDataLength, 'f');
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
    ASSERT_TRUE(peer.open(wire, type, payload));
}

TEST_F(ClientStreamTest, SendingWithoutAChannelIsRefused)
{
    stream->releaseChannel();
    EXPECT_FALSE(stream->sendFrame(header(1, 1, 1), reinterpret_cast<const uint8_t*>("a"), 1));
    EXPECT_TRUE(platform.hasLog("[DataPacketStream::writeMessage] No connection available."));
    stream->readyReadEvent();
    EXPECT_TRUE(platform.hasLog("[DataPacketStream::onReadyRead] No connection available."));
}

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
    for (int i = 0; i < 30; ++i) {
        platform.advance(500);
        unifiedprotocol::test::pumpUntilIdle({senderEnd, receiverEnd});
    }
    EXPECT_TRUE(senderEnd->isOpen() && receiverEnd->isOpen()) << "alive messages keep both ends up";
    EXPECT_TRUE(heard.disconnects.empty());
}
