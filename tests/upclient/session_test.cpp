// Whole sessions of the sender client against the test receiver running as
// its own process: TLS control channel with a CA made for the test, log-in,
// module set-up, the compositor exchange and the two encrypted media
// connections, checked by what the receiver reports.
#include "upclient/support/recording_client.h"
#include "upclient/support/receiver_pki.h"
#include "upclient/support/test_media.h"
#include "upclient/support/test_receiver.h"

#include "upclient/c_base_platform.h"

#include "support/readiness.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <chrono>
#include <thread>

using namespace unifiedprotocol;
using namespace upclienttest;
using namespace std::chrono_literals;

namespace {

// Gives 64 lower-case digits, so the result can be compared as text with the hash the receiver
// reports for a frame.
std::string sha256Hex(const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        // The bytes are unsigned, so the shift always leaves an index from 0 to 15: 0xa7 adds "a",
        // then "7".
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Connects a fresh client to the receiver (null box unless a PIN is asked).
std::unique_ptr<RecordingClient> connectClient(TestReceiver& receiver, const char* user = "Tester")
{
    auto client = std::make_unique<RecordingClient>();
    client->configureClientProperty(user);
    // The call starts the session and the client is returned without waiting for it; a test waits
    // for CONNECTED before it relies on the connection.
    client->startWithPeerAddress("127.0.0.1", receiver.port(), 5);
    return client;
}

// The frame only points into the unit's bytes, so the unit has to outlive every use of the frame.
VideoFrameDescriptor h264(const AccessUnit& unit)
{
    VideoFrameDescriptor frame;
    frame.data = reinterpret_cast<const uint8_t*>(unit.bytes.data());
    frame.size = static_cast<uint32_t>(unit.bytes.size());
    frame.width = 1920;
    frame.height = 1080;
    frame.format = VideoFrameDescriptor::H264;
    frame.frameType = unit.key ? 0 : 1;
    return frame;
}

} // namespace

TEST(Session, NullBoxSessionSharesAndStreamsTheClip)
{
    TestReceiver receiver;
    ASSERT_TRUE(receiver.started()) << receiver.error();
    auto client = connectClient(receiver);
    ASSERT_TRUE(client->waitForState(CONNECTED)) << receiver.log();
    // The whole history is compared in order: PASSCODE_REQUESTED is expected even though this test
    // never supplies a PIN.
    EXPECT_EQ(client->states(), (std::vector<int>{CONNECTING, CHANNEL_OPENED, PASSCODE_REQUESTED, CONNECTED}));
    ASSERT_TRUE(receiver.waitFor("compositor"));
    // One report is awaited for each of the two media connections, so both are encrypted before
    // sharing starts.
    ASSERT_TRUE(receiver.waitFor("encrypted", nullptr, 2)) << receiver.log();

    client->startSharing(0, 1920, 1080, 0, 0, false);
    ASSERT_TRUE(client->waitFor([&] { return !client->shareLog.empty(); })) << receiver.log();
    ASSERT_TRUE(client->isSharing());

    const H264Clip& clip = h264Clip();
    // The skip comes this late so that connecting and sharing are still exercised on a machine
    // without the encoding tools.
    if (clip.units.empty())
        GTEST_SKIP() << "ffmpeg or x264 missing";
    size_t sent = 0;
    for (const AccessUnit& unit : clip.units) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return client->canSendVideo(); }, 10s)) << receiver.log();
        client->sendVideo(h264(unit));
        ++sent;
    }
    // Reports arrive from another process, so the test waits for as many as it sent before it
    // counts and compares them.
    ASSERT_TRUE(receiver.waitFor("frame", nullptr, sent)) << receiver.log();
    const auto frames = receiver.events("frame");
    ASSERT_EQ(frames.size(), clip.units.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]["sha256"].asString(), sha256Hex(clip.units[i].bytes)) << i;
        // Frame numbers start at 1 while the index starts at 0; a lost, repeated or reordered
        // frame would break the match.
        EXPECT_EQ(frames[i]["frameNumber"].asUInt(), i + 1);
    }
    client->disconnect();
    EXPECT_TRUE(receiver.waitFor("sessionEnded"));
}
