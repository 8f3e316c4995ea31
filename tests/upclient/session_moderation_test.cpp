// Moderation and the base unit's files against the test receiver (1.1):
// thumbnail requests answered with and without a moderation, real JPEG
// thumbnails that arrive byte-exact and decode, display placement with its
// answer, and a file of exactly 9,999,999 bytes received intact while one
// of 10,000,000 is refused at its first segment.
#include "upclient/support/receiver_pki.h"
#include "upclient/support/session_kit.h"

#include "support/files.h"
#include "support/peer_process.h"
#include "support/readiness.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

using namespace unifiedprotocol;
using namespace upclienttest;
using namespace std::chrono_literals;

TEST(Moderation, ThumbnailsArriveByteExactAndRequestsAreAlwaysAnswered)
{
    const std::vector<std::string>& images = jpegImages();
    if (images.empty() || !testsupport::toolAvailable("djpeg"))
        GTEST_SKIP() << "ffmpeg, cjpeg or djpeg missing";
    testsupport::ScratchDir dir("upclient-moderation");
    const std::string thumbnail = dir.file("thumbnail.jpg");
    ASSERT_TRUE(testsupport::writeFile(thumbnail, images[1]));
    TestReceiver receiver({"--version", "1.1", "--thumbnail", thumbnail});
    ASSERT_TRUE(receiver.started()) << receiver.error();
    auto client = startClient(receiver);
    ASSERT_TRUE(client->waitForState(CONNECTED)) << receiver.log();
    ASSERT_TRUE(testsupport::waitUntil([&] { return client->isReadyForSource(false); }, 10s)) << receiver.log();
    EXPECT_EQ(client->checkModerationMode(), 0);

    // Sharing makes the source known to moderation; the sender registers it
    // for thumbnails in its format, and the receiver's first thumbnail is
    // answered although no moderation runs (and not passed on).
    client->startSharing(0, 1920, 1080, 0, 0, false);
    ASSERT_TRUE(receiver.waitFor("registerSourcesForThumbnails")) << receiver.log();
    ASSERT_TRUE(receiver.waitFor("thumbnailReply")) << receiver.log();
    EXPECT_FALSE(receiver.events("thumbnailReply").front()["error"].asBool());
    EXPECT_EQ(texts(receiver.events("registerSourcesForThumbnails").front()["sources"]),
              std::vector<std::string>{"slot-1"});
    ASSERT_TRUE(client->waitFor([&] { return client->sourceLists.size() == 1; }));
    EXPECT_TRUE(client->thumbnailList().empty());

    const UnifiedProtocolHandler::ModerationState started = client->setModerationMode(true);
    EXPECT_EQ(started.moderationId, "moderation-1");
    EXPECT_TRUE(started.enabled);
    ASSERT_TRUE(client->waitFor([&] { return !client->remoteControl.empty() && !client->moderationReady.empty(); }));
    EXPECT_EQ(client->checkModerationMode(), 1);

    // Registering the source again brings a thumbnail while moderating (the
    // receiver's fresh source list after the start may bring one too).
    ModerationThumbnailSourceParams format;
    format.moderationSourceID = "slot-1";
    format.horResolution = 320;
    format.verResolution = 180;
    client->setThumbnailFormat(format);
    ASSERT_TRUE(client->waitFor([&] { return !client->thumbnails.empty(); })) << receiver.log();
    const RecordingClient::Thumbnail first = client->thumbnailList().front();
    EXPECT_EQ(first.params.moderationSourceID, "slot-1");
    ASSERT_TRUE(first.bytes == images[1]);
    const std::string received = dir.file("received.jpg");
    ASSERT_TRUE(testsupport::writeFile(received, first.bytes));
    const testsupport::RunResult decoded = testsupport::runTool({"djpeg", "-outfile", dir.file("out.ppm"), received});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(decoded.err, "");

    // A shared source placed on a display: the receiver's answer (0) and its
    // display list (event 709).
    AddSourceToDisplayParams place;
    place.moderationSourceID = "slot-1";
    place.displayID = "display-1";
    place.fullscreen = true;
    EXPECT_EQ(client->addSourceToDisplay(place), 0);
    ASSERT_TRUE(client->waitFor([&] {
        return client->displayLists.size() >= 2 &&
               client->displaySequences.back() == static_cast<int32_t>(client->displaySequences.size());
    })) << receiver.log();

    const UnifiedProtocolHandler::ModerationState stopped = client->setModerationMode(false);
    EXPECT_TRUE(stopped.moderationId.empty());
    EXPECT_FALSE(stopped.enabled);
    ASSERT_TRUE(receiver.waitFor("stopModeration"));
    client->disconnect();
}

TEST(BaseUnitFiles, FileOfTheBufferSizeArrivesAndOneByteMoreIsRefused)
{
    {
        TestReceiver receiver({"--version", "1.1", "--base-unit", "--offer-file", "9999999"});
        ASSERT_TRUE(receiver.started()) << receiver.error();
        auto client = startClient(receiver);
        ASSERT_TRUE(client->waitForState(CONNECTED)) << receiver.log();
        ASSERT_TRUE(client->waitFor([&] { return client->files.size() == 1; })) << receiver.log();
        const Lumacast2::FileMetaData file = [&] {
            std::lock_guard<std::mutex> lock(client->mutex);
            return client->files.front();
        }();
        // Ten segments through TLS take a while in instrumented builds.
        client->setReplyWait(std::chrono::seconds(60));
        EXPECT_EQ(file.id, 1);
        EXPECT_EQ(file.name, "Test file");
        EXPECT_EQ(file.description, "9999999 bytes");
        int32_t count = 0;
        const Lumacast2::FileMetaData* list = client->GetAttachedFileList(&count);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(list[0].name, "Test file");
        uint32_t size = 0;
        const uint8_t* bytes = client->GetAttachedFile(file.id, &size);
        ASSERT_NE(bytes, nullptr) << receiver.log();
        ASSERT_EQ(size, 9999999u);
        ASSERT_TRUE(receiver.waitFor("fileSent")) << receiver.log();
        EXPECT_EQ(sha256Hex(std::string(reinterpret_cast<const char*>(bytes), size)),
                  receiver.events("fileOffered").front()["sha256"].asString());
        client->disconnect();
    }
    {
        TestReceiver receiver({"--version", "1.1", "--base-unit", "--offer-file", "10000000"});
        ASSERT_TRUE(receiver.started()) << receiver.error();
        auto client = startClient(receiver);
        ASSERT_TRUE(client->waitForState(CONNECTED)) << receiver.log();
        ASSERT_TRUE(client->waitFor([&] { return client->files.size() == 1; })) << receiver.log();
        client->StartSendingFile(1);
        ASSERT_TRUE(receiver.waitFor("fileRefused")) << receiver.log();
        const Json::Value refused = receiver.events("fileRefused").front();
        EXPECT_EQ(refused["code"].asInt(), 4001);
        EXPECT_EQ(refused["segment"].asUInt(), 1u);
        client->disconnect();
    }
}
