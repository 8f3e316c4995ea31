// One media connection of a session against the data plane's receiving end
// on 127.0.0.1: the preamble bytes as they arrive on the socket, nothing
// before the encryption start, the send credit, and the audio header.
#include "upclient/av_stream_handler.h"
#include "upclient/c_base_platform.h"

#include "unifiedprotocol/dataplane/base64_key.h"
#include "unifiedprotocol/dataplane/data_packet_stream_server_side.h"
#include "unifiedprotocol/engine/networked_channel.h"
#include "unifiedprotocol/support/dataplane_test_kit.h"
#include "unifiedprotocol/support/tcp_test_channel.h"

#include "support/readiness.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

using namespace unifiedprotocol;
using namespace std::chrono_literals;
using unifiedprotocol::test::TcpTestChannel;
using unifiedprotocol::test::TcpTestListener;
using unifiedprotocoldataplane::DataPacketStreamServerSide;
using unifiedprotocoldataplane::Message51Record;

namespace {

// Reads exactly n bytes from fd within the limit (what the sender wrote first).
std::string readBytes(int fd, size_t n, int limitMs = 5000)
{
    // TCP may hand over the bytes in pieces, so reading goes on until n have come. The limit
    // applies to each poll and not to the whole read. On a timeout, an error or a closed
    // connection the caller gets the shorter text, which then fails its comparison.
    std::string out;
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, limitMs) <= 0)
            break;
        char buffer[512];
        // Asks for no more than is still missing, so bytes that follow the wanted ones stay in the
        // socket.
        const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
        if (got <= 0)
            break;
        out.append(buffer, static_cast<size_t>(got));
    }
    return out;
}

// Makes a repeatable key without random input. The bytes start at the seed and rise by 7, wrapping
// at 256, so 'a' gives 97, 104, 111 and so on. Different seeds keep the cipher key and the MAC key
// from sharing their first byte.
std::string key(size_t length, char seed)
{
    std::string raw(length, '\0');
    for (size_t i = 0; i < length; ++i)
        raw[i] = static_cast<char>(seed + 7 * i);
    // The keys are passed around as base64 text, so the raw bytes are encoded before they are
    // returned.
    return unifiedprotocoldataplane::base64EncodeKey(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

// The caller gets a bare pointer. The tests hand it straight to connectWithChannel and do not
// delete it themselves.
NetworkedChannel* mediaChannel(Platform* platform, uint16_t port)
{
    auto* channel = new NetworkedChannel(platform, 1, false);
    channel->setPeerAddress("127.0.0.1", port);
    channel->setTimeout(5);
    return channel;
}

} // namespace

TEST(AVStreamHandler, PreambleBytesOnTheWire)
{
    struct Case {
        std::string sessionId;
        int kind;
        std::string expected;
    };
    // The fixed tail "/1/2/video" has 10 characters, and 245 + 10 = 255, which is the 0xff
    // expected in the length byte.
    const std::string sid245(245, 's');
    // The two leading bytes are built with an explicit length, because the first is zero and would
    // otherwise end the string. They are also kept apart from the text: written as one literal,
    // the hex escape would swallow the letters "abc". For "abc" the length is 3 + 10 = 13, or
    // 0x0d.
    const std::vector<Case> cases{
        {"abc", AVStreamHandler::kVideo, std::string("\x00\x0d", 2) + "abc/1/2/video"},
        {"abc", AVStreamHandler::kAudio, std::string("\x00\x0d", 2) + "abc/1/2/audio"},
        {"", AVStreamHandler::kVideo, std::string("\x00\x0a", 2) + "/1/2/video"},
        {"", AVStreamHandler::kAudio, std::string("\x00\x0a", 2) + "/1/2/audio"},
        // The longest id that fits the length byte: 255 bytes of text.
        {sid245, AVStreamHandler::kVideo, std::string("\x00\xff", 2) + sid245 + "/1/2/video"},
    };
    for (const Case& c : cases) {
        // The trace leaves out the two binary bytes and shows just the readable text.
        SCOPED_TRACE(c.expected.substr(2));
        // Platform, listener and handler are new for each case, so an accepted connection cannot
        // belong to the case before.
        CBasePlatform platform;
        TcpTestListener listener;
        AVStreamHandler handler(&platform, c.sessionId, c.kind);
        ASSERT_TRUE(handler.connectWithChannel(mediaChannel(&platform, listener.port())));
        const int fd = listener.accept(5000);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(readBytes(fd, c.expected.size()), c.expected);
        // The test has sent nothing back, so being connected does not depend on an answer to the
        // preamble.
        EXPECT_TRUE(handler.isConnected());
        ::close(fd);
    }
}

TEST(AVStreamHandler, SessionIdTooLongForThePreambleIsRefused)
{
    CBasePlatform platform;
    TcpTestListener listener;
    // 246 characters make a 256-byte text, which one length byte cannot say.
    AVStreamHandler handler(&platform, std::string(246, 'x'), AVStreamHandler::kVideo);
    EXPECT_FALSE(handler.connectWithChannel(mediaChannel(&platform, listener.port())));
    // An accept that does not wait and finds nobody shows that the refusal came before a
    // connection reached the listener.
    EXPECT_EQ(listener.accept(0), -1);
    EXPECT_FALSE(handler.isConnected());
    AVStreamHandler::FrameRecord frame;
    // The frame has a real byte in it, so the refusal cannot be put down to an empty frame.
    frame.data = reinterpret_cast<const uint8_t*>("x");
    frame.size = 1;
    EXPECT_FALSE(handler.sendFrame(frame));
}

// A sender connection and the receiving end, pumped by hand.
class MediaPair : public ::testing::Test {
protected:
    // Brings both ends to one known state: connected, keys set, preamble read, encryption not
    // started. The tests go on from there by calling startEncryption on the receiver.
    void SetUp() override
    {
        handler = std::make_unique<AVStreamHandler>(&senderPlatform, "s1", AVStreamHandler::kVideo);
        handler->setKeys(cipherKey, macKey);
        // One thread can connect first and accept afterwards, because the system completes a
        // connection to a listening socket before accept is called.
        ASSERT_TRUE(handler->connectWithChannel(mediaChannel(&senderPlatform, listener.port())));
        const int fd = listener.accept(5000);
        ASSERT_GE(fd, 0);
        // The listener and the keys are in place before the channel is handed over, so no byte is
        // handled without them.
        receiver.setEventListener(&recorded);
        ASSERT_TRUE(receiver.setKeys(cipherKey, macKey));
        channel = TcpTestChannel::accepted(fd);
        receiver.setChannel(channel, true);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                channel->pump(1);
                return receiver.preambleReceived();
            },
            5s));
    }

    // Lets the sender take in what the receiver has sent. The start of encryption and the feedback
    // messages show up on the handler through this call, so the tests repeat it inside their wait
    // loops.
    void pumpSender() { handler->channel()->poll(); }
    void pumpReceiver() { unifiedprotocol::test::pumpTcpUntilIdle({channel}, 20); }

    // The record points into bytes and owns nothing, so the string must outlive the send. A
    // temporary such as payload + "2" is good enough, because it lives until the end of the whole
    // sendFrame expression.
    AVStreamHandler::FrameRecord frame(const std::string& bytes)
    {
        AVStreamHandler::FrameRecord record;
        record.data = reinterpret_cast<const uint8_t*>(bytes.data());
        record.size = static_cast<uint32_t>(bytes.size());
        record.width = 1920;
        record.height = 1080;
        record.frameType = 1;
        // Needs more than 32 bits on purpose. The video header is expected to carry the low 32
        // bits, 0x42.
        record.timestamp = 0x1'0000'0042;
        return record;
    }

    std::string cipherKey = key(32, 'a');
    std::string macKey = key(16, 'm');
    // Members are destroyed from the last to the first. The receiver and the handler therefore go
    // before the platforms and the listener declared above them, whose addresses they were given.
    CBasePlatform senderPlatform;
    CBasePlatform receiverPlatform;
    TcpTestListener listener;
    std::unique_ptr<AVStreamHandler> handler;
    testsupport::RecordingStreamListener recorded;
    DataPacketStreamServerSide receiver{&receiverPlatform};
    // The same channel the receiver was given, kept here so that the tests can pump it. The
    // fixture does not delete it.
    TcpTestChannel* channel = nullptr;
};

TEST_F(MediaPair, NothingGoesBeforeTheEncryptionStartAndNeverAtCreditZero)
{
    const std::string payload = "access unit bytes";
    // Connected but not yet encrypted: refused, no credit used.
    EXPECT_FALSE(handler->isReadyToSend());
    EXPECT_FALSE(handler->sendFrame(frame(payload)));
    EXPECT_EQ(handler->sendCredit(), 2u);

    // The receiver starts the encryption. The sender learns of it when it is polled, hence the
    // loop that follows.
    ASSERT_TRUE(receiver.startEncryption());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            pumpSender();
            return handler->isEncrypted();
        },
        5s));
    // Credit table: two sends without feedback, then not ready.
    EXPECT_TRUE(handler->isReadyToSend());
    EXPECT_TRUE(handler->sendFrame(frame(payload)));
    EXPECT_TRUE(handler->isReadyToSend());
    EXPECT_TRUE(handler->sendFrame(frame(payload + "2")));
    EXPECT_FALSE(handler->isReadyToSend());
    // The refused send must leave the credit at 0. An unsigned count taken below that would wrap
    // to a huge window.
    EXPECT_FALSE(handler->sendFrame(frame(payload + "3")));
    EXPECT_EQ(handler->sendCredit(), 0u);

    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            channel->pump(1);
            return recorded.frames.size() == 2;
        },
        5s));
    // The wait above ends at the second frame. Pumping on until the line is idle gives a wrongly
    // sent third frame the chance to show up before the size is checked again.
    pumpReceiver();
    ASSERT_EQ(recorded.frames.size(), 2u);
    EXPECT_EQ(recorded.frames[0].data, payload);
    EXPECT_EQ(recorded.frames[1].data, payload + "2");
    EXPECT_EQ(recorded.frames[0].header.version, 1);
    EXPECT_EQ(recorded.frames[0].header.kind, 1);
    EXPECT_EQ(recorded.frames[0].header.width, 1920);
    EXPECT_EQ(recorded.frames[0].header.timestamp, 0x42u);
    EXPECT_EQ(recorded.frames[0].header.frameNumber, 1u);
    EXPECT_EQ(recorded.frames[1].header.frameNumber, 2u);

    // One feedback message reopens the window by one.
    ASSERT_TRUE(receiver.sendMessage51(Message51Record()));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            pumpSender();
            return handler->isReadyToSend();
        },
        5s));
    // The credit goes from 0 to 1 and not back to the starting 2, so one more frame uses it up.
    EXPECT_EQ(handler->sendCredit(), 1u);
    EXPECT_TRUE(handler->sendFrame(frame(payload + "3")));
    EXPECT_FALSE(handler->isReadyToSend());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            channel->pump(1);
            return recorded.frames.size() == 3;
        },
        5s));
    // Refused sends take no number. One frame was refused before encryption and one at credit
    // zero, yet the delivered frames are numbered 1, 2 and 3.
    EXPECT_EQ(recorded.frames[2].header.frameNumber, 3u);
}

TEST_F(MediaPair, AudioHeaderCarriesTheRealFormat)
{
    ASSERT_TRUE(receiver.startEncryption());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            pumpSender();
            return handler->isEncrypted();
        },
        5s));
    // 1152 bytes are 192 whole sample frames of 2 channels with 3 bytes each, which agrees with
    // the format given below.
    const std::string samples(1152, '\x11');
    AVStreamHandler::SampleRecord sample;
    sample.data = reinterpret_cast<const uint8_t*>(samples.data());
    sample.size = static_cast<uint32_t>(samples.size());
    sample.sampleRate = 96000; // beyond 16 bits
    sample.channels = 2;
    sample.bitsPerSample = 24;
    // The eight bytes all differ, so a cut or reordered value would not compare equal. Unlike the
    // video timestamp, this one must arrive whole.
    sample.timestamp = 0x0102030405060708ull;
    std::string logged;
    senderPlatform.setLogSink([&](int32_t level, const std::string& text) {
        if (level == LOG_WARNING)
            logged += text + "\n";
    });
    // Has to be read before the send, which may set the flag itself. The flag belongs to the
    // process, so an earlier test or a repeated run may have set it already.
    const bool warnedBefore = AVStreamHandler::sampleWarningPrinted();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(handler->sendSample(sample));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The sink holds a reference to the local string, while the platform belongs to the fixture
    // and lives longer. It is removed before the string goes.
    senderPlatform.setLogSink(nullptr);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            channel->pump(1);
            return recorded.message100.size() == 1;
        },
        5s));
    const auto& header = recorded.message100[0].first;
    EXPECT_EQ(recorded.message100[0].second, samples);
    EXPECT_EQ(header.payloadSize, samples.size());
    // Cut to 16 bits, the rate would arrive as 96000 - 65536 = 30464.
    EXPECT_EQ(header.sampleRate, 96000u);
    EXPECT_EQ(header.channels, 2);
    EXPECT_EQ(header.bitsPerSample, 24);
    EXPECT_EQ(header.timestamp, 0x0102030405060708ull);
    EXPECT_EQ(header.field20, 0);
    EXPECT_EQ(header.field21, 127);
    // The one-time warning of this process names the format it saw, in the
    // session's log (nothing goes to standard output).
    if (!warnedBefore) {
        EXPECT_NE(logged.find("sample rate   : 96000 != 22050\n"), std::string::npos) << logged;
    }
    EXPECT_TRUE(AVStreamHandler::sampleWarningPrinted());
}
