// The media data plane over TCP on 127.0.0.1: the sender's end and the
// receiver's end of the library exchange the preamble and the encryption
// start, then video frames and audio blocks go across encrypted and tagged
// while alive messages keep both ends up; the receiver's statistics count
// them, the captured wire bytes decrypt with libsodium, and a sender that
// falls silent is dropped.
#include "unifiedprotocol/dataplane/base64_key.h"
#include "unifiedprotocol/dataplane/data_packet_stream_client_side.h"
#include "unifiedprotocol/dataplane/data_packet_stream_server_side.h"
#include "unifiedprotocol/support/dataplane_test_kit.h"
#include "unifiedprotocol/support/fake_platform.h"
#include "unifiedprotocol/support/tcp_test_channel.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <random>
#include <thread>

using namespace unifiedprotocoldataplane;
using namespace testsupport;
using unifiedprotocol::test::FakePlatform;
using unifiedprotocol::test::TcpTestChannel;
using unifiedprotocol::test::TcpTestListener;

namespace {

const std::string kCipherKey(32, '\x7e');
const std::string kMacKey = "fedcba9876543210";

std::string b64(const std::string& raw)
{
    return base64EncodeKey(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

// Keeps a copy of every byte the stream reads: the wire as received.
class CapturingChannel : public unifiedprotocol::Channel, public unifiedprotocol::ChannelEventListener {
public:
    explicit CapturingChannel(TcpTestChannel* inner) : inner_(inner) { inner_->setEventListener(this); }
    ~CapturingChannel() override { delete inner_; }
    void connect() override { inner_->connect(); }
    void close() override { inner_->close(); }
    bool isClient() override { return false; }
    int write(const void* data, int length) override { return inner_->write(data, length); }
    int bytesAvailable() override { return inner_->bytesAvailable(); }
    int read(void* buffer, int length) override
    {
        const int n = inner_->read(buffer, length);
        if (n > 0)
            captured.append(static_cast<const char*>(buffer), static_cast<size_t>(n));
        return n;
    }
    void readyReadEvent() override
    {
        if (listener_)
            listener_->readyReadEvent();
    }
    void connectedEvent() override
    {
        if (listener_)
            listener_->connectedEvent();
    }
    void disconnectedEvent(std::string reason) override
    {
        if (listener_)
            listener_->disconnectedEvent(reason);
    }
    bool pump(int timeoutMs) { return inner_->pump(timeoutMs); }

    std::string captured;

private:
    TcpTestChannel* inner_;
};

uint32_t be32At(const std::string& s, size_t at)
{
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

} // namespace

TEST(DataPlaneTcp, FramesAcrossLoopbackEncryptedAndKeptAlive)
{
    ASSERT_GE(sodium_init(), 0);
    FakePlatform platform;
    TcpTestListener listener;
    // Kept by the test, not the stream: the sender falls silent later while
    // its connection stays open. Declared first, so it outlives the stream.
    std::unique_ptr<TcpTestChannel> senderChannelOwner(TcpTestChannel::client(listener.port()));
    TcpTestChannel* senderChannel = senderChannelOwner.get();
    DataPacketStreamClientSide sender(&platform);
    DataPacketStreamServerSide receiver(&platform);
    RecordingStreamListener heard;
    RecordingStreamListener senderHeard;
    receiver.setEventListener(&heard);
    sender.setEventListener(&senderHeard);
    ASSERT_TRUE(sender.setKeys(b64(kCipherKey), b64(kMacKey)));
    ASSERT_TRUE(receiver.setKeys(b64(kCipherKey), b64(kMacKey)));

    sender.setChannel(senderChannel, false);
    const int fd = listener.accept(5000);
    ASSERT_GE(fd, 0);
    auto* receiverChannel = new CapturingChannel(TcpTestChannel::accepted(fd));
    receiver.setChannel(receiverChannel);

    const std::string preamble = std::string("\x00\x13", 2) + "session-7/1/2/video";
    senderChannel->write(preamble.data(), static_cast<int>(preamble.size()));
    for (int i = 0; i < 200 && !receiver.preambleReceived(); ++i)
        receiverChannel->pump(20);
    ASSERT_EQ(receiver.preamble(), "session-7/1/2/video");

    const uint64_t c1 = 0x0102030405060708, c2 = 0x8102030405060708, c3 = 0xfffffffffffffff0, c4 = 0x7000000000000077;
    ASSERT_TRUE(receiver.startEncryption(c1, c2, c3, c4));
    for (int i = 0; i < 200 && !sender.isEncrypted(); ++i)
        senderChannel->pump(20);
    ASSERT_TRUE(sender.isEncrypted());
    const size_t startOfEncrypted = receiverChannel->captured.size();

    // Frames from another thread, as the sender client's send threads do;
    // this thread reads meanwhile so no socket buffer fills up.
    std::mt19937 random(5);
    std::vector<std::string> frames;
    for (int i = 0; i < 12; ++i) {
        std::string data(50000 + i * 20000, '\0');
        for (auto& c : data)
            c = static_cast<char>(random());
        frames.push_back(data);
    }
    const std::string pcm(4410, '\x11');
    std::thread sending([&] {
        for (size_t i = 0; i < frames.size(); ++i) {
            FrameHeader header;
            header.version = 1;
            header.kind = 1;
            header.width = 1920;
            header.height = 1080;
            header.frameNumber = static_cast<uint32_t>(i + 1);
            header.payloadSize = static_cast<uint32_t>(frames[i].size());
            sender.sendFrame(header, reinterpret_cast<const uint8_t*>(frames[i].data()),
                             static_cast<uint32_t>(frames[i].size()));
            Message100Header audio;
            audio.payloadSize = static_cast<uint32_t>(pcm.size());
            audio.sampleRate = 22050;
            audio.channels = 1;
            audio.bitsPerSample = 16;
            audio.field21 = 127;
            sender.sendMessage100(audio, reinterpret_cast<const uint8_t*>(pcm.data()), static_cast<uint32_t>(pcm.size()));
        }
    });
    // Bounded by time, not by rounds: a partly arrived frame makes a round
    // return at once while the sending thread is still enciphering.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((heard.frames.size() < frames.size() || heard.message100.size() < frames.size()) &&
           heard.disconnects.empty() && std::chrono::steady_clock::now() < giveUp)
        receiverChannel->pump(20);
    sending.join();
    ASSERT_EQ(heard.frames.size(), frames.size());
    ASSERT_EQ(heard.message100.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(heard.frames[i].header.frameNumber, i + 1);
        EXPECT_TRUE(heard.frames[i].data == frames[i]) << "frame " << i;
        EXPECT_EQ(heard.message100[i].second, pcm);
    }

    // The captured wire, read independently: u32 length, u16 type,
    // ciphertext, tag. The payloads decrypt with libsodium's Salsa20 under
    // the nonces c1, c1 + 1, ... (big-endian).
    const std::string& wire = receiverChannel->captured;
    size_t at = startOfEncrypted;
    uint64_t counter = c1;
    size_t framesChecked = 0;
    while (at + 6 <= wire.size()) {
        const uint32_t length = be32At(wire, at);
        ASSERT_GE(length, 18u);
        const uint16_t type = static_cast<uint16_t>((uint8_t(wire[at + 4]) << 8) | uint8_t(wire[at + 5]));
        const std::string cipher = wire.substr(at + 6, length - 18);
        std::string plain(cipher.size(), '\0');
        const std::string nonce = be64(counter++);
        crypto_stream_salsa20_xor(reinterpret_cast<unsigned char*>(&plain[0]),
                                  reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size(),
                                  reinterpret_cast<const unsigned char*>(nonce.data()),
                                  reinterpret_cast<const unsigned char*>(kCipherKey.data()));
        if (type == DATA_PACKET_FRAME) {
            EXPECT_TRUE(plain.substr(20) == frames[framesChecked]) << "frame " << framesChecked;
            ++framesChecked;
        }
        at += 4 + length;
    }
    EXPECT_EQ(framesChecked, frames.size());

    // Alive messages every second keep both ends up; the receiver reports
    // its statistics after ten seconds.
    for (int step = 0; step < 22; ++step) {
        platform.advance(500);
        receiverChannel->pump(5);
        senderChannel->pump(5);
        receiverChannel->pump(5);
    }
    EXPECT_TRUE(heard.disconnects.empty());
    EXPECT_TRUE(senderHeard.disconnects.empty());
    ASSERT_FALSE(heard.statistics.empty());
    EXPECT_EQ(heard.statistics[0].second.framesReceived, frames.size());
    EXPECT_EQ(heard.statistics[0].second.message100Received, frames.size());
    EXPECT_GE(heard.statistics[0].second.encryptedMessagesReceived, 2 * frames.size() + 8);

    // A sender that falls silent with its connection still open is dropped.
    sender.releaseChannel();
    for (int step = 0; step < 20 && heard.disconnects.empty(); ++step) {
        platform.advance(500);
        receiverChannel->pump(5);
    }
    ASSERT_FALSE(heard.disconnects.empty());
    EXPECT_EQ(heard.disconnects.back(), "shutdown");
    EXPECT_TRUE(platform.hasLog("[DataPacketStream::checkIfConnectionIsAlive] Connection broken due to lack of alive"));
}
