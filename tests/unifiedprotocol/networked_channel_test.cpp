// NetworkedChannel over real sockets: the control channel to openssl
// s_server, its byte records, the poll that reports readiness under the
// host's callback lock, and a peer that goes away.
#include "unifiedprotocol/engine/client_tls_context.h"
#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/networked_channel.h"
#include "unifiedprotocol/support/fake_platform.h"
#include "unifiedprotocol/support/test_pki.h"
#include "unifiedprotocol/support/tls_test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;
using namespace unifiedprotocol;
using uptest::testPki;

namespace {

// A host that counts its callback lock and knows whether it is held.
class LockingPlatform : public test::FakePlatform {
public:
    // Nothing is really locked here: the flag only marks the span between the two calls, so a
    // listener called in between can tell that the host's lock was taken around it.
    void lockCallbackMutex() override
    {
        ++locks;
        held = true;
    }
    void unlockCallbackMutex() override { held = false; }
    int locks = 0;
    bool held = false;
};

// Writes each callback down as a string in order of arrival. The "(locked)" tag is taken from the
// platform at the moment of the call, so comparing strings checks both the sequence and the
// locking.
struct ChannelEvents : ChannelEventListener {
    explicit ChannelEvents(LockingPlatform& p) : platform(p) {}
    void readyReadEvent() override
    {
        events.push_back(platform.held ? "ready(locked)" : "ready");
        if (channel && readOnReady) {
            // Asks for exactly what is waiting. The empty case is skipped so that no zero-length
            // read is issued.
            std::string buf(static_cast<std::size_t>(channel->bytesAvailable()), '\0');
            if (!buf.empty() && channel->read(&buf[0], static_cast<int>(buf.size())) > 0)
                received += buf;
        }
    }
    void connectedEvent() override { events.push_back("connected"); }
    void disconnectedEvent(std::string reason) override
    {
        events.push_back((platform.held ? "disconnected(locked):" : "disconnected:") + reason);
    }
    LockingPlatform& platform;
    // Stays null until connectTo sets it; until then a readiness event is recorded but nothing is
    // read.
    NetworkedChannel* channel = nullptr;
    bool readOnReady = true;
    std::string received;
    std::vector<std::string> events;
};

class NetworkedChannelTest : public ::testing::Test {
protected:
    // Has to run before a test builds a secure channel, whose constructor throws when the
    // authority file cannot be used. The setting lives outside the channel, so TearDown replaces
    // it after each test.
    void SetUp() override { setReceiverAuthorityFile(testPki().caPem); }
    void TearDown() override { setReceiverAuthorityFile(""); }

    // Connects the channel, recording what it receives, to the server.
    bool connectTo(uptest::TlsTestServer& server, NetworkedChannel& channel, ChannelEvents& events)
    {
        bool accepted = false;
        // Accepting needs its own thread because client and server must take part in the handshake
        // at the same time, and connect() runs on this one. The join below also makes it valid to
        // read accepted without a lock.
        std::thread acceptor([&] { accepted = server.accept(5000ms); });
        events.channel = &channel;
        channel.setEventListener(&events);
        channel.setPeerAddress("127.0.0.1", server.port());
        // Recording starts before the connection so that the first bytes from the server are
        // covered.
        channel.startRecordingReceivedData();
        ::testing::internal::CaptureStdout();
        channel.connect();
        ::testing::internal::GetCapturedStdout();
        acceptor.join();
        return accepted && channel.isConnected();
    }

    LockingPlatform platform;
};

// Builds a text-only frame by hand, independent of the code under test: version 1 in bytes 0-1,
// the text length high byte first in bytes 2-5, zeros up to byte 16. A text of 70001 bytes,
// 0x00011171, gives 00 01 11 71.
std::string framed(const std::string& text)
{
    std::string header(16, '\0');
    header[1] = 1;
    header[2] = static_cast<char>(text.size() >> 24);
    header[3] = static_cast<char>(text.size() >> 16);
    header[4] = static_cast<char>(text.size() >> 8);
    header[5] = static_cast<char>(text.size());
    return header + text;
}

// Compares three views of one stream: the frames built by framed(), the channel's own record of
// what it sent, and what the server got after decryption.
TEST_F(NetworkedChannelTest, BytesTheServerReceivesEqualTheSentRecord)
{
    uptest::TlsServer server(testPki().serverCert, testPki().serverKey, "");
    auto* channel = new NetworkedChannel(&platform, 0, true);
    channel->setPeerAddress("127.0.0.1", server.port());
    channel->setTimeout(5);
    channel->startRecordingReceivedData();
    channel->startRecordingSentData();
    DefaultPacketChannel packets(&platform, channel);
    ::testing::internal::CaptureStdout();
    packets.connect();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(channel->isConnected());
    EXPECT_EQ(channel->socket().negotiatedCipher(), "ECDHE-ECDSA-AES256-GCM-SHA384");

    // The long text exceeds the 16 KB that one TLS record can carry, so it must be split and still
    // arrive whole. The empty one is sent with a null pointer and becomes a bare 16-byte header.
    for (const std::string& text : std::vector<std::string>{"{\"jsonrpc\":\"2.0\"}\n", std::string(70000, 'x') + "\n", ""}) {
        Packet packet;
        packet.text = text.empty() ? nullptr : text.data();
        packet.textLength = static_cast<uint32_t>(text.size());
        ASSERT_GT(packets.sendPacket(packet), 0);
    }
    std::string expected = framed("{\"jsonrpc\":\"2.0\"}\n") + framed(std::string(70000, 'x') + "\n") + framed("");
    EXPECT_TRUE(channel->getSentData() == expected);
    channel->stopRecordingSentData();
    Packet late;
    late.text = "late";
    late.textLength = 4;
    // Sent after recording stopped: its 16 + 4 = 20 bytes must reach the server but not the
    // record.
    packets.sendPacket(late);
    packets.close();
    // The server's output is read only after it has exited, when no more can be added to it.
    ASSERT_TRUE(server.waitForExit(5000ms));
    std::string received = server.received();
    EXPECT_EQ(received.size(), expected.size() + 20);
    EXPECT_TRUE(received == expected + framed("late"));
    // Stopping keeps the record as it was.
    EXPECT_TRUE(channel->getSentData() == expected);
}

TEST_F(NetworkedChannelTest, PollReportsUnderTheCallbackLockAndRecordsWhatWasRead)
{
    uptest::TlsTestServer server(testPki().serverCert, testPki().serverKey);
    NetworkedChannel channel(&platform, 0, true);
    ChannelEvents events(platform);
    ASSERT_TRUE(connectTo(server, channel, events));

    channel.poll();  // nothing waiting: nothing reported
    EXPECT_EQ(events.events, (std::vector<std::string>{"connected"}));
    server.send("greeting");
    // Polls until the 8 bytes of "greeting" have arrived. The count limits the wait, so a lost
    // message fails the checks below instead of hanging the test.
    for (int i = 0; i < 2000 && events.received.size() < 8; ++i) {
        channel.poll();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(events.received, "greeting");
    // Index 0 is the "connected" event, so the first readiness report is at index 1.
    EXPECT_EQ(events.events.at(1), "ready(locked)");
    EXPECT_EQ(channel.getReceivedData(), "greeting");

    // The peer closing its side is reported by the next polls, once.
    server.closeTcp();
    for (int i = 0; i < 2000 && channel.isConnected(); ++i) {
        channel.poll();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(channel.isConnected());
    // One more poll after the loss must stay silent; the count below would turn 2 if it reported
    // again. That count matches the bare prefix, so it includes reports made without the lock.
    channel.poll();
    // rfind with position 0 is a starts-with test, which leaves the wording of the reason open.
    EXPECT_EQ(events.events.back().rfind("disconnected(locked):", 0), 0u) << events.events.back();
    EXPECT_EQ(std::count_if(events.events.begin(), events.events.end(),
                            [](const std::string& e) { return e.rfind("disconnected", 0) == 0; }),
              1);
}

// The record is limited by two rules, whichever applies first: it ends after the second frame, and
// it never grows past kMaxReceivedRecord. Neither limits what the listener receives.
TEST_F(NetworkedChannelTest, ReceivedRecordKeepsTheFirstTwoFramesWithinABound)
{
    struct Case {
        const char* what;
        std::string stream;
        std::string record;
    };
    // The frames take 16 + 16 = 32 and 16 + 3001 = 3017 bytes, so the first case must record 3049
    // bytes and drop the two frames behind them.
    const std::string first = framed("{\"negotiate\":1}\n"), second = framed(std::string(3000, 'p') + "\n");
    const std::string huge = framed(std::string(200000, 'h'));
    const Case cases[] = {
        {"two frames, then more", first + second + framed(std::string(100000, 'm')) + framed("late"), first + second},
        {"a first frame beyond the bound", huge + second,
         huge.substr(0, NetworkedChannel::kMaxReceivedRecord)},
    };
    // Each case needs a new channel, because the record accumulates over the life of one.
    for (const Case& c : cases) {
        uptest::TlsTestServer server(testPki().serverCert, testPki().serverKey);
        NetworkedChannel channel(&platform, 0, true);
        ChannelEvents events(platform);
        ASSERT_TRUE(connectTo(server, channel, events)) << c.what;
        server.send(c.stream);
        for (int i = 0; i < 5000 && events.received.size() < c.stream.size(); ++i) {
            channel.poll();
            std::this_thread::sleep_for(1ms);
        }
        // The whole stream has to be delivered before the record is compared; otherwise a short
        // record could just mean that bytes were still on their way.
        ASSERT_EQ(events.received.size(), c.stream.size()) << c.what;
        EXPECT_TRUE(channel.getReceivedData() == c.record)
            << c.what << ": " << channel.getReceivedData().size() << " bytes recorded";
    }
}

TEST_F(NetworkedChannelTest, ConnectFailureReachesTheListenerAndAFailedReadRecordsNothing)
{
    NetworkedChannel channel(&platform, 2, false);
    ChannelEvents events(platform);
    channel.setEventListener(&events);
    channel.startRecordingReceivedData();
    channel.setPeerAddress("127.0.0.1", uptest::freeLoopbackPort());
    channel.connect();
    // The event carries no "(locked)" tag: a failure inside connect() is reported without the
    // callback lock, unlike a loss noticed by poll().
    EXPECT_EQ(events.events, (std::vector<std::string>{"disconnected:Connection refused"}));
    EXPECT_TRUE(platform.hasLog("[NetworkedChannel::onDisconnected]: 2 Connection refused"));
    char buf[4];
    EXPECT_EQ(channel.read(buf, 4), -1);
    EXPECT_EQ(channel.getReceivedData(), "");
    // Closing a channel that never connected reports nothing more.
    channel.close();
    EXPECT_EQ(events.events.size(), 1u);
}

// Rejected values must leave the earlier ones in place: a timeout of 0 keeps the default of 10,
// and a 67-character host with port -1 changes neither host nor port.
TEST_F(NetworkedChannelTest, SettingsThatChangeNothing)
{
    NetworkedChannel channel(&platform, 1, false);
    EXPECT_TRUE(platform.hasLog("NetworkedChannel::NetworkedChannel (as client)"));
    EXPECT_TRUE(channel.isClient());
    EXPECT_EQ(channel.getTimeout(), 10);
    channel.setTimeout(0);
    channel.setPeerAddress("", 0);
    EXPECT_EQ(channel.getTimeout(), 10);
    EXPECT_EQ(channel.getHost(), "");
    EXPECT_EQ(channel.getPort(), 0);
    channel.setPeerAddress("192.0.2.1", 6545);
    channel.setPeerAddress(std::string(67, '1'), -1);
    EXPECT_EQ(channel.getHost(), "192.0.2.1");
    EXPECT_EQ(channel.getPort(), 6545);
    EXPECT_EQ(channel.getRemoteAddress(), "");
}

// A plain TEST, so the fixture does not install the test authority first. The failure comes from
// the constructor, before any connection is tried.
TEST(NetworkedChannelAuthority, SecureChannelWithoutAnAuthorityRefusesToExist)
{
    setReceiverAuthorityFile("/nonexistent/receivers-ca.pem");
    test::FakePlatform platform;
    EXPECT_THROW(NetworkedChannel(&platform, 0, true), std::exception);
    setReceiverAuthorityFile("");
}

}  // namespace
