// The compositor exchange as the test receiver logs it: set-up and share of
// the stream source, the switch to the slide show (replaceSource, the JPEG
// uploaded as resource "0" and shown), unshare; one resolution event for a
// resolution granted twice; 1.0 shares on the reply, 1.1 on the receiver's
// source-state notification; refused shares keep the share state at 0.
#include "upclient/support/receiver_pki.h"
#include "upclient/support/session_kit.h"

#include "support/readiness.h"

#include <gtest/gtest.h>

using namespace unifiedprotocol;
using namespace upclienttest;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> compositorLog(const TestReceiver& receiver)
{
    std::vector<std::string> out;
    for (const Json::Value& line : receiver.lines()) {
        const std::string event = line["event"].asString();
        if (event == "setupSource")
            out.push_back("setupSource " + line["sourceID"].asString() + " [" + line["sharedSourceID"].asString() +
                          "] " + std::to_string(line["width"].asInt()) + "x" + std::to_string(line["height"].asInt()) +
                          " " + line["encryption"].asString());
        else if (event == "shareSource")
            out.push_back("shareSource " + line["sourceID"].asString() + " " + line["layout"].asString());
        else if (event == "replaceSource")
            out.push_back("replaceSource " + line["sharedSourceID"].asString() + " " + line["sourceID"].asString());
        else if (event == "unshareSource")
            out.push_back("unshareSource " + line["sharedSourceID"].asString());
        else if (event == "showResource")
            out.push_back("showResource " + line["sourceID"].asString() + " " + line["resourceID"].asString());
    }
    return out;
}

} // namespace

TEST(Compositor, ShareReplaceShowAndUnshareAsTheReceiverSeesThem)
{
    const std::vector<std::string>& images = jpegImages();
    if (images.empty())
        GTEST_SKIP() << "ffmpeg or cjpeg missing";
    TestReceiver receiver({"--version", "1.0"});
    ASSERT_TRUE(receiver.started()) << receiver.error();
    auto client = startClient(receiver);
    ASSERT_TRUE(client->waitForState(CONNECTED)) << receiver.log();
    ASSERT_TRUE(receiver.waitFor("sources")) << receiver.log();
    const Json::Value sources = receiver.events("sources").front()["sources"];
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0]["id"].asString(), "1");
    EXPECT_EQ(sources[0]["name"].asString(), "Stream");
    EXPECT_EQ(sources[1]["id"].asString(), "2");
    EXPECT_EQ(sources[1]["name"].asString(), "Slideshow");
    ASSERT_TRUE(testsupport::waitUntil([&] { return client->isReadyForSource(true); }, 10s)) << receiver.log();

    client->startSharing(0, 1920, 1080, 0, 0, true);
    // 1.0: the share reply itself makes the source visible.
    ASSERT_TRUE(client->waitFor([&] { return client->shareLog == std::vector<int>{SOURCE_STATE_VISIBLE}; }))
        << receiver.log();
    ASSERT_TRUE(client->waitFor([&] { return client->resolutionLog.size() == 1; }));
    EXPECT_EQ(client->resolutions().front(), std::make_pair(1920, 1080));
    EXPECT_EQ(client->getDisplayWidth(), 1920);

    // A still image switches the offered source to the slide show: the
    // receiver can replace sources, so the slot keeps its place.
    client->sendVideo(jpegFrame(images[0]));
    ASSERT_TRUE(receiver.waitFor("resourceReceived")) << receiver.log();
    ASSERT_TRUE(receiver.waitFor("showResource")) << receiver.log();
    const Json::Value resource = receiver.events("resourceReceived").front();
    EXPECT_EQ(resource["resourceID"].asString(), "0");
    EXPECT_EQ(resource["mimeType"].asString(), "image/jpg");
    EXPECT_EQ(resource["sha256"].asString(), sha256Hex(images[0]));
    EXPECT_EQ(client->getSourceType(), 1);

    client->removeFromDisplay();
    ASSERT_TRUE(receiver.waitFor("unshareSource")) << receiver.log();
    ASSERT_TRUE(client->waitFor([&] { return client->shareLog.size() == 2; }));
    EXPECT_EQ(client->shareStates().back(), SOURCE_STATE_CONNECTED);

    // Sharing again is granted the same resolution: no second event.
    client->startSharing(0, 1920, 1080, 0, 0, false);
    ASSERT_TRUE(client->waitFor([&] { return client->shareLog.size() == 3; })) << receiver.log();
    EXPECT_EQ(client->resolutions().size(), 1u);

    EXPECT_EQ(compositorLog(receiver), (std::vector<std::string>{
                                           "setupSource 1 [] 1920x1080 SALSA20",
                                           "shareSource 1 full",
                                           "replaceSource slot-1 2",
                                           "showResource 2 0",
                                           "unshareSource slot-1",
                                           "setupSource 1 [] 1920x1080 SALSA20",
                                           "shareSource 1 auto",
                                       }));
    client->disconnect();
}

TEST(Compositor, Version11SharesOnTheStateNotification)
{
    TestReceiver receiver({"--version", "1.1"});
    ASSERT_TRUE(receiver.started()) << receiver.error();
    auto client = startClient(receiver);
    ASSERT_TRUE(client->waitForState(CONNECTED)) << receiver.log();
    ASSERT_TRUE(testsupport::waitUntil([&] { return client->isReadyForSource(false); }, 10s)) << receiver.log();
    client->startSharing(0, 1280, 720, 0, 0, false);
    ASSERT_TRUE(client->waitFor([&] { return !client->shareLog.empty(); })) << receiver.log();
    ASSERT_TRUE(receiver.waitFor("sourceState")) << receiver.log();
    // Not "visible" from the share reply: "sharing" from the notification.
    EXPECT_EQ(client->shareStates(), std::vector<int>{SOURCE_STATE_SHARING});
    EXPECT_TRUE(client->isSharing());
    EXPECT_FALSE(client->isVisible());
    EXPECT_EQ(client->resolutions(), (std::vector<std::pair<int, int>>{{1280, 720}}));
    client->removeFromDisplay();
    ASSERT_TRUE(client->waitFor([&] { return client->shareLog.size() == 2; })) << receiver.log();
    EXPECT_EQ(client->shareStates().back(), SOURCE_STATE_CONNECTED);
    client->disconnect();
}

TEST(Compositor, UnshareEndsTheShareWhicheverComesFirstStateOrAnswer)
{
    // Receivers tell the new state before or after their answer to "stop
    // sharing": either way the share ends once, and the next share is told
    // by its own notification again (a state heard late is no new state).
    for (const bool stateAfterAnswer : {false, true}) {
        SCOPED_TRACE(stateAfterAnswer ? "answer first" : "state first");
        std::vector<std::string> args = {"--version", "1.1"};
        if (stateAfterAnswer)
            args.push_back("--state-after-unshare");
        TestReceiver receiver(args);
        ASSERT_TRUE(receiver.started()) << receiver.error();
        auto client = startClient(receiver);
        ASSERT_TRUE(client->waitForState(CONNECTED)) << receiver.log();
        ASSERT_TRUE(testsupport::waitUntil([&] { return client->isReadyForSource(false); }, 10s)) << receiver.log();
        client->startSharing(0, 1280, 720, 0, 0, false);
        ASSERT_TRUE(client->waitFor([&] { return client->shareLog.size() == 1; })) << receiver.log();
        client->removeFromDisplay();
        ASSERT_TRUE(client->waitFor([&] { return client->shareLog.size() == 2; })) << receiver.log();
        EXPECT_FALSE(client->isSharing());
        // Both the answer and the state have been handled once the next
        // share's state arrives: they come on one connection, in order.
        client->startSharing(0, 1280, 720, 0, 0, false);
        ASSERT_TRUE(client->waitFor([&] { return client->shareLog.size() == 3; })) << receiver.log();
        EXPECT_EQ(client->shareStates(),
                  (std::vector<int>{SOURCE_STATE_SHARING, SOURCE_STATE_CONNECTED, SOURCE_STATE_SHARING}));
        EXPECT_TRUE(client->isSharing());
        EXPECT_TRUE(testsupport::waitUntil([&] { return receiver.events("sourceState").size() == 3; }, 10s))
            << receiver.log();
        EXPECT_TRUE(receiver.events("sourceStateFailed").empty()) << receiver.log();
        client->disconnect();
    }
}

TEST(Compositor, RefusedShareKeepsTheSourceOffTheScreen)
{
    struct Case {
        const char* version;
        int code;
    };
    for (const Case& c : {Case{"1.0", 3002}, Case{"1.0", 3004}, Case{"1.1", 3002}, Case{"1.1", 3004}}) {
        SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.code));
        TestReceiver receiver({"--version", c.version, "--share-error", std::to_string(c.code)});
        ASSERT_TRUE(receiver.started()) << receiver.error();
        auto client = startClient(receiver);
        ASSERT_TRUE(client->waitForState(CONNECTED)) << receiver.log();
        ASSERT_TRUE(testsupport::waitUntil([&] { return client->isReadyForSource(false); }, 10s));
        client->startSharing(0, 1920, 1080, 0, 0, false);
        ASSERT_TRUE(receiver.waitFor("shareRefused")) << receiver.log();
        // The share state stays 0, reported again with the code that says why.
        ASSERT_TRUE(client->waitFor([&] { return !client->shareLog.empty(); })) << receiver.log();
        EXPECT_EQ(client->shareStates(), std::vector<int>{SOURCE_STATE_CONNECTED});
        EXPECT_FALSE(client->isSharing());
        EXPECT_EQ(client->isScreenFull(), c.code == 3002);
        EXPECT_EQ(client->isUpdateInProgress(), c.code == 3004);
        client->disconnect();
    }
}
