// A receiver that goes silent in the middle of a session (its connections
// stay open, nothing more is read or written): the sender drops the media
// connections within the data plane's alive window and the control channel
// within the keep-alive window, and goes on living. Real windows of several
// seconds, so this runs as a test program of its own.
#include "upclient/support/receiver_pki.h"
#include "upclient/support/session_kit.h"

#include "support/readiness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace unifiedprotocol;
using namespace upclienttest;
using namespace std::chrono_literals;

TEST(SilentPeer, MediaAndControlAreDroppedWithinTheirWindows)
{
    TestReceiver receiver({"--version", "1.0", "--silent-after", "shareSource"});
    ASSERT_TRUE(receiver.started()) << receiver.error();
    auto client = startClient(receiver);
    ASSERT_TRUE(client->waitForState(CONNECTED)) << receiver.log();
    ASSERT_TRUE(receiver.waitFor("encrypted", nullptr, 2)) << receiver.log();
    ASSERT_TRUE(testsupport::waitUntil([&] { return client->mediaConnections() == 2; }, 10s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return client->isReadyForSource(false); }, 10s));
    client->startSharing(0, 1920, 1080, 0, 0, false);
    ASSERT_TRUE(receiver.waitFor("shareSource")) << receiver.log();

    // Frames keep coming from the application meanwhile; with no feedback
    // the credit runs out and nothing piles up.
    const H264Clip& clip = h264Clip();
    std::atomic<bool> done{false};
    std::thread sender([&] {
        size_t i = 0;
        while (!done && !clip.units.empty()) {
            if (client->canSendVideo())
                client->sendVideo(h264Frame(clip.units[i++ % clip.units.size()]));
            std::this_thread::sleep_for(33ms); // the frame rate of the clip
        }
    });

    // Generous waits: the windows are timed below, on the receiver's clock.
    const bool mediaDropped = testsupport::waitUntil([&] { return client->mediaConnections() == 0; }, 30s);
    const bool controlDropped = client->waitForState(DISCONNECTED, 40s);
    done = true;
    sender.join();
    ASSERT_TRUE(mediaDropped);
    ASSERT_TRUE(controlDropped);
    // From the moment the receiver fell silent (before anything it wrote
    // after) to each close it saw: a test process held up on a busy machine
    // does not skew them.
    auto closed = [&](const char* channel) {
        return [channel](const Json::Value& line) { return line["channel"] == channel; };
    };
    // The client has let go of both media connections (above); the silent
    // receiver notices a close only on a connection it still reads, so the
    // windows are checked on every media close it saw, at least one.
    ASSERT_TRUE(receiver.waitFor("closedWhileSilent", closed("media"))) << receiver.log();
    ASSERT_TRUE(receiver.waitFor("closedWhileSilent", closed("control"))) << receiver.log();
    const Json::Int64 silence = receiver.events("silence").at(0)["ms"].asInt64();
    Json::Int64 mediaGone = 0;
    for (const Json::Value& line : receiver.events("closedWhileSilent", closed("media")))
        mediaGone = std::max(mediaGone, line["ms"].asInt64() - silence);
    const Json::Int64 controlGone = receiver.events("closedWhileSilent", closed("control")).at(0)["ms"].asInt64() - silence;
    // Alive checks every 4 s drop a connection silent for more than 4 s;
    // keep-alive counts two checks of more than 5 s of silence.
    EXPECT_LE(mediaGone, 9500);
    EXPECT_GE(controlGone, 5000);
    EXPECT_LE(controlGone, 16000);
    EXPECT_FALSE(client->isSharing());
    // Still alive and usable: a disconnect now does nothing harmful.
    client->disconnect();
    EXPECT_EQ(client->getConnectionState(), DISCONNECTED);
}
