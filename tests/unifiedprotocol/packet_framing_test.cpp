// Control-channel framing: golden bytes out, one packet per readiness report
// in, and a stream that breaks the framing is closed rather than misread.
#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/support/fake_platform.h"
#include "unifiedprotocol/support/memory_channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace unifiedprotocol::test {
namespace {

// Lays out the 16 header bytes: version in 2, text length in 4, binary length in 4, reserved in 6,
// numbers high byte first. header(3, 2) gives 00 01, 00 00 00 03, 00 00 00 02 and six zeros.
std::string header(uint32_t textLength, uint32_t binaryLength, uint16_t version = 1, uint8_t reserved = 0)
{
    std::string bytes;
    bytes += static_cast<char>(version >> 8);
    bytes += static_cast<char>(version & 0xFF);
    for (uint32_t value : {textLength, binaryLength})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
    bytes += std::string(6, static_cast<char>(reserved));
    return bytes;
}

std::string frame(const std::string& text, const std::string& binary = "")
{
    return header(static_cast<uint32_t>(text.size()), static_cast<uint32_t>(binary.size())) + text + binary;
}

struct Received {
    std::string text;
    std::string binary;
    bool keepAlive;
};

// Copies the bytes during the callback, so later checks do not depend on how long the packet's
// pointers stay valid.
class Recorder : public PacketChannelEventListener {
public:
    void packetReceived(const Packet& packet) override
    {
        Received r;
        // Demands null pointers as well as zero lengths, so a packet with an empty but non-null
        // text would not count as a keep-alive.
        r.keepAlive = packet.text == nullptr && packet.textLength == 0 && packet.binary == nullptr &&
                      packet.binaryLength == 0;
        // A null pointer must not be passed to assign, so "" takes its place.
        r.text.assign(packet.text ? packet.text : "", packet.textLength);
        r.binary.assign(packet.binary ? reinterpret_cast<const char*>(packet.binary) : "", packet.binaryLength);
        packets.push_back(r);
    }
    void connectedEvent() override { events.push_back("connected"); }
    void disconnectedEvent(std::string reason) override { events.push_back("disconnected:" + reason); }

    std::vector<Received> packets;
    std::vector<std::string> events;
};

class PacketFramingTest : public ::testing::Test {
protected:
    // The listener is set before connecting so that the connected event is recorded too. The raw
    // local pointer is kept to inject bytes below the framing layer and to look at what it wrote.
    void SetUp() override
    {
        auto ends = MemoryChannel::createPair();
        local = ends.first;
        peer = ends.second;
        peerOwner.reset(peer);
        channel = std::make_unique<DefaultPacketChannel>(&platform, local);
        channel->setEventListener(&recorder);
        peer->connect();
        channel->connect();
    }
    // Destroys the channel while its listener still exists. Left to the members' own destruction,
    // recorder would go first, being declared last.
    void TearDown() override { channel.reset(); }

    FakePlatform platform;
    MemoryChannel* local = nullptr;
    MemoryChannel* peer = nullptr;
    std::unique_ptr<MemoryChannel> peerOwner;
    std::unique_ptr<DefaultPacketChannel> channel;
    Recorder recorder;
};

TEST_F(PacketFramingTest, GoldenBytesOut)
{
    Packet keepAlive;
    EXPECT_EQ(channel->sendPacket(keepAlive), 16);
    const std::string expectedKeepAlive("\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    EXPECT_EQ(local->written(), expectedKeepAlive);

    // The zero byte shows that the binary part is sent by length and not cut like a C string.
    const uint8_t binary[] = {0xFE, 0x00};
    Packet packet;
    packet.text = "abc";
    packet.textLength = 3;
    packet.binary = binary;
    packet.binaryLength = 2;
    EXPECT_EQ(channel->sendPacket(packet), 21);
    // The literal is split before "abc" because a, b and c are hex digits and would be absorbed
    // into the preceding \x00 escape. The length is given since the bytes contain zeros: 16 + 3 +
    // 2 = 21.
    const std::string expected("\x00\x01\x00\x00\x00\x03\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00"
                               "abc\xFE\x00",
                               21);
    // written() accumulates, so the 16 bytes of the keep-alive are skipped.
    EXPECT_EQ(local->written().substr(16), expected);

    local->setWriteFails(true);
    EXPECT_LT(channel->sendPacket(packet), 0);
}

// With 15 of the 16 header bytes there, the channel must leave them all in the stream; consuming a
// part would need state to resume from.
TEST_F(PacketFramingTest, HeaderIsReadOnlyWhole)
{
    const std::string bytes = frame("{}");
    local->inject(bytes.substr(0, 15));
    local->pump();
    EXPECT_TRUE(recorder.packets.empty());
    EXPECT_EQ(local->pending(), 15u);
    local->inject(bytes.substr(15));
    pumpUntilIdle({local});
    ASSERT_EQ(recorder.packets.size(), 1u);
    EXPECT_EQ(recorder.packets[0].text, "{}");
}

TEST_F(PacketFramingTest, KeepAliveDeliversAnEmptyPacketAndSetsNoTimer)
{
    local->inject(header(0, 0) + frame("x"));
    local->setAvailableLimit(-1);
    channel->readyReadEvent();
    ASSERT_EQ(recorder.packets.size(), 1u);
    EXPECT_TRUE(recorder.packets[0].keepAlive);
    EXPECT_TRUE(platform.hasLog("KEEPALIVE MESSAGE RECEIVED"));
    EXPECT_TRUE(platform.timers().empty());
    // The packet behind waits for the next readiness report.
    platform.advance(10);
    EXPECT_EQ(recorder.packets.size(), 1u);
    channel->readyReadEvent();
    ASSERT_EQ(recorder.packets.size(), 2u);
    EXPECT_EQ(recorder.packets[1].text, "x");
}

// One call delivers one packet. If more bytes wait, a one-shot 1 ms timer brings the channel back,
// so three frames take one call and two timer ticks, and the last leaves no timer.
TEST_F(PacketFramingTest, BurstIsWorkedOffOnePacketPerCallThroughTheTimer)
{
    local->inject(frame("first", "B1") + frame("second") + frame("third"));
    channel->readyReadEvent();
    ASSERT_EQ(recorder.packets.size(), 1u);
    EXPECT_EQ(recorder.packets[0].text, "first");
    EXPECT_EQ(recorder.packets[0].binary, "B1");
    ASSERT_EQ(platform.timers().size(), 1u);
    EXPECT_EQ(platform.timers()[0].intervalMs, 1);
    EXPECT_TRUE(platform.timers()[0].oneShot);
    platform.advance(1);
    ASSERT_EQ(recorder.packets.size(), 2u);
    EXPECT_EQ(recorder.packets[1].text, "second");
    platform.advance(1);
    ASSERT_EQ(recorder.packets.size(), 3u);
    EXPECT_EQ(recorder.packets[2].text, "third");
    EXPECT_TRUE(platform.timers().empty());
}

// The frame is 32 bytes. The first piece holds the header and 4 text bytes, the second brings the
// text to 9, and the last 7 bytes complete the text and the whole binary part.
TEST_F(PacketFramingTest, BodyInPiecesIsDeliveredOnce)
{
    const std::string bytes = frame("0123456789", "abcdef");
    local->inject(bytes.substr(0, 20));
    channel->readyReadEvent();
    local->inject(bytes.substr(20, 5));
    channel->readyReadEvent();
    EXPECT_TRUE(recorder.packets.empty());
    local->inject(bytes.substr(25));
    channel->readyReadEvent();
    ASSERT_EQ(recorder.packets.size(), 1u);
    EXPECT_EQ(recorder.packets[0].text, "0123456789");
    EXPECT_EQ(recorder.packets[0].binary, "abcdef");
}

TEST_F(PacketFramingTest, VersionAndReservedBytesAreNotLookedAt)
{
    local->inject(header(2, 0, 7, 0xAA) + "{}");
    channel->readyReadEvent();
    ASSERT_EQ(recorder.packets.size(), 1u);
    EXPECT_EQ(recorder.packets[0].text, "{}");
}

// The limit applies to text and binary together and is inclusive: kMaxBodySize - 1 plus 1 is still
// accepted.
TEST_F(PacketFramingTest, LargestBodyIsAccepted)
{
    const std::string text(DefaultPacketChannel::kMaxBodySize - 1, 'x');
    local->inject(frame(text, "b"));
    pumpUntilIdle({local});
    ASSERT_EQ(recorder.packets.size(), 1u);
    EXPECT_EQ(recorder.packets[0].text.size(), text.size());
    EXPECT_TRUE(local->isOpen());
}

// A header the receiver will not follow (oversize, or text and binary lengths
// whose 32-bit sum wraps) leaves its body in the stream; reading on would take
// body bytes for headers, so the channel is closed and the loss reported.
TEST_F(PacketFramingTest, RefusedHeaderClosesTheChannel)
{
    // The second pair is the wrapping case: 0xFFFFFFF0 + 0x20 leaves 0x10 in 32 bits, a body of 16
    // bytes that a check on the wrapped sum would accept.
    const std::pair<uint32_t, uint32_t> lengths[] = {
        {DefaultPacketChannel::kMaxBodySize + 1, 0}, {0xFFFFFFF0u, 0x20}, {0, 0xFFFFFFFFu}};
    for (const auto& [text, binary] : lengths) {
        // A refused header ends the channel, so each case builds a new pair and afterwards clears
        // the recorder; otherwise events from one case could satisfy the checks of the next.
        SetUp();
        local->inject(header(text, binary) + frame("{\"next\":1}"));
        pumpUntilIdle({local});
        EXPECT_TRUE(recorder.packets.empty());
        EXPECT_FALSE(local->isOpen());
        ASSERT_FALSE(recorder.events.empty());
        EXPECT_EQ(recorder.events.back(), "disconnected:closed");
        // Nothing more is read from a stream that was given up.
        channel->readyReadEvent();
        EXPECT_TRUE(recorder.packets.empty());
        TearDown();
        recorder = Recorder();
    }
}

TEST_F(PacketFramingTest, FailedReadClosesTheChannel)
{
    local->inject(frame("hello"));
    local->setReadFails(true);
    channel->readyReadEvent();
    EXPECT_TRUE(recorder.packets.empty());
    EXPECT_FALSE(local->isOpen());
    EXPECT_EQ(recorder.events.back(), "disconnected:closed");
}

// The frame is already waiting when the connection is made and no readiness report follows, so the
// connected event itself has to trigger the read. The listener hears "connected" as its only
// event.
TEST_F(PacketFramingTest, ConnectedEventReadsBytesThatCameWithTheConnection)
{
    auto ends = MemoryChannel::createPair();
    std::unique_ptr<MemoryChannel> other(ends.second);
    DefaultPacketChannel fresh(&platform, ends.first);
    Recorder second;
    fresh.setEventListener(&second);
    ends.first->inject(frame("early"));
    fresh.connect();
    ASSERT_EQ(second.events.size(), 1u);
    EXPECT_EQ(second.events[0], "connected");
    ASSERT_EQ(second.packets.size(), 1u);
    EXPECT_EQ(second.packets[0].text, "early");
}

// The second frame leaves a timer pending. Destroying the channel must cancel it, or it would fire
// into an object that no longer exists.
TEST_F(PacketFramingTest, DestroyedChannelLeavesNoTimerBehind)
{
    local->inject(frame("a") + frame("b"));
    channel->readyReadEvent();
    EXPECT_EQ(platform.timers().size(), 1u);
    channel.reset();
    EXPECT_TRUE(platform.timers().empty());
}

} // namespace
} // namespace unifiedprotocol::test
