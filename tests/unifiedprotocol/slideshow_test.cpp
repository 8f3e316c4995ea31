// Images for the slide show travel as resources and are then shown through
// the compositor: a real JPEG made by cjpeg, uploaded under the id "0" as the
// sender does, decoded again by djpeg on the receiving side.
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/modules/resource_module_client.h"
#include "unifiedprotocol/modules/resource_module_server.h"
#include "unifiedprotocol/support/child_process.h"
#include "unifiedprotocol/support/compositor_test_kit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace unifiedprotocol::test {
namespace {

// Uploads two generated JPEG slides over a connected in-memory session and checks that they arrive
// byte for byte and can be shown. The fixture puts a resource module on each end and attaches one
// recording listener to each. An image runs from jpeg() through upload() into the client module;
// the reply lands in Uploads and the complete bytes land in Screen. The compositor sender is then
// asked to show the id, and the receiver's events prove that the request came across. Listeners
// have to be attached before the buffering limits are announced, because the test relies on that
// notification.
struct Uploads : ResourceModuleClient::ResourceModuleClientEventListener {
    void resourcesNotificationEvent(const ResourceBufferingParameters&) override { ready = true; }
    void resourceRemovedNotificationEvent(const std::set<std::string>&) override { }
    void getSegment(std::string, uint8_t*, uint32_t, uint32_t, uint32_t&) override { }
    void resourceAddedEvent(const AddResourceReply& reply, void*) override { added.push_back(reply); }
    void removeAllResourcesReplyEvent(const ErrorParams&, void*) override { }
    void removeResourceReplyEvent(const ErrorParams&, void*) override { }
    void resourceRemovedEvent(const std::string&) override { }
    void moduleRemovedEvent() override { }

    bool ready = false;
    std::vector<AddResourceReply> added;
};

struct Screen : ResourceModuleServer::ResourceModuleServerEventListener {
    void resourceRemovedNotificationEvent(const std::set<std::string>&) override { }
    void addResourceRequestEvent(Resource*, uint32_t, bool&, bool&, ErrorCodes&, std::string&) override { }
    void segmentReceivedEvent(Resource*, uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t) override { }
    void resourceReceivedEvent(Resource* resource, const uint8_t* buffer, uint32_t totalSize) override
    {
        // JPEG data may contain zero bytes, so the string is built from pointer and length. The
        // copy lets the test compare the bytes long after the callback has returned.
        images.push_back({resource->resourceID, std::string(reinterpret_cast<const char*>(buffer), totalSize)});
    }
    void removeAllResourcesRequestEvent(std::shared_ptr<ResourceModuleServer::RemoveAllResourcesRequest>) override { }
    void removeResourceRequestEvent(std::shared_ptr<ResourceModuleServer::RemoveResourceRequest>) override { }
    void resourceAdditionFailedEvent(const ResourceRemovedParams&) override { }
    void moduleRemovedEvent() override { }

    // Pairs of resource id and image bytes in order of arrival. A second upload under the same id
    // adds an entry and leaves the first one in place.
    std::vector<std::pair<std::string, std::string>> images;
};

// A 24-bit PPM picture with a pattern that depends on the seed.
std::string ppm(int width, int height, int seed)
{
    // A maximum of 255 means one byte per sample and three per pixel, so 1920 by 1080 needs
    // 6220800 bytes after this header.
    std::string image = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red ramps from left to right and is shifted by 40 per seed, wrapping at 256. With
            // width 1920 and seed 1, x = 960 gives 127 + 40 = 167, and x = 1919 gives 254 + 40 =
            // 294, stored as 38.
            image.push_back(char((x * 255 / width + seed * 40) & 0xff));
            image.push_back(char((y * 255 / height) & 0xff));
            // The XOR texture adds fine detail that JPEG compresses poorly, which helps the file
            // exceed the size the test asks for.
            image.push_back(char(((x ^ y) * seed) & 0xff));
        }
    return image;
}

class SlideshowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before any module is made, and gtest then leaves out the
        // test body, so the null module pointers are not used.
        if (!uptest::runCommand("command -v cjpeg >/dev/null && command -v djpeg >/dev/null"))
            GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are not installed";
        s.receiver->setReceiverCapability(fullCapability());
        s.pump();
        s.sender->setSources(twoSources());
        s.pump();
        s.pair.client->createOptionalModule(MODULE_RESOURCE, ROLE_CLIENT);
        s.pair.server->createOptionalModule(MODULE_RESOURCE, ROLE_SERVER);
        // The cast gives null when the module is absent or of another type; the assertion below
        // stops SetUp before either pointer is used.
        uploader = dynamic_cast<ResourceModuleClient*>(s.pair.client->getOptionalModule(MODULE_RESOURCE, ROLE_CLIENT));
        store = dynamic_cast<ResourceModuleServer*>(s.pair.server->getOptionalModule(MODULE_RESOURCE, ROLE_SERVER));
        ASSERT_TRUE(uploader && store);
        uploader->setEventListener(&uploads);
        store->setEventListener(&screen);
        ResourceBufferingParameters limits;
        limits.maxSizeTotal = 9999999;
        // Small segments, so that every image travels in several.
        limits.maxSizeSegment = 65536;
        store->setBufferingCapability(limits);
        s.pump();
        uploader->setSenderMaxSegmentSize(65536);
    }
    std::string jpeg(int width, int height, int seed)
    {
        const std::string name = "slide" + std::to_string(seed);
        uptest::writeFile(dir.file(name + ".ppm"), ppm(width, height, seed));
        // This is an EXPECT because ASSERT macros need a function returning void. After a failed
        // cjpeg the function still goes on and returns whatever the output file holds.
        EXPECT_TRUE(uptest::runCommand(
            "cjpeg -quality 90 '" + dir.file(name + ".ppm") + "' > '" + dir.file(name + ".jpg") + "'"));
        return uptest::readFile(dir.file(name + ".jpg"));
    }
    void upload(const std::string& image)
    {
        auto* buffer = new uint8_t[image.size()];
        std::memcpy(buffer, image.data(), image.size());
        uploader->addResource({"0", "", "image/jpg"}, buffer, uint32_t(image.size()), nullptr);
        // Keeps the session running so that the segments and the reply are handled before upload()
        // returns; the test checks both listeners right afterwards.
        s.pair.run(3000, 500);
    }

    uptest::TempDir dir;
    Uploads uploads;
    Screen screen;
    // Members are destroyed in reverse order, so the session ends while both listeners declared
    // above it still exist to receive its last callbacks.
    CompositorSession s {Version(1, 1)};
    ResourceModuleClient* uploader = nullptr;
    ResourceModuleServer* store = nullptr;
};

TEST_F(SlideshowTest, JpegsAreUploadedAndShown)
{
    ASSERT_TRUE(uploads.ready);
    // Nothing to show before the image is there.
    EXPECT_THROW(s.sender->showResource({"slides", "0", TRANSITION_AUTO}, nullptr), InvalidParameterError);

    const std::string first = jpeg(1920, 1080, 1);
    // More than 131072 bytes cannot fit in two segments of 65536, so this image needs at least
    // three.
    ASSERT_GT(first.size(), 2 * 65536u);
    upload(first);
    ASSERT_EQ(uploads.added.size(), 1u);
    EXPECT_FALSE(uploads.added[0].received);
    EXPECT_EQ(uploads.added[0].resourceID, "0");
    ASSERT_EQ(screen.images.size(), 1u);
    EXPECT_EQ(screen.images[0].second, first);
    // Decodes the bytes the receiver got, not the sender's own file, so djpeg's exit code speaks
    // for the delivered image.
    uptest::writeFile(dir.file("shown.jpg"), screen.images[0].second);
    EXPECT_TRUE(uptest::runCommand("djpeg '" + dir.file("shown.jpg") + "' > '" + dir.file("shown.ppm") + "'"));

    // The same call that threw before the upload is now accepted, since the id is known.
    s.sender->showResource({"slides", "0", TRANSITION_AUTO}, nullptr);
    s.pump();
    ASSERT_TRUE(s.receiverEvents.showResource);
    EXPECT_EQ(s.receiverEvents.showResource->params.resourceID, "0");
    EXPECT_EQ(s.receiverEvents.showResource->params.sourceID, "slides");

    // The next slide reuses the id and replaces what the screen holds.
    const std::string second = jpeg(800, 600, 2);
    upload(second);
    ASSERT_EQ(screen.images.size(), 2u);
    EXPECT_EQ(screen.images[1].second, second);
    EXPECT_EQ(uploads.added.size(), 2u);
}

} // namespace
} // namespace unifiedprotocol::test
