// The test receiver's moderation, pointer and resource roles driven by a
// sender session over TLS: the sender's client roles of the library against
// the receiver program (tests/peers/up_test_receiver) as its own process,
// whose JSON lines must report every request with checksums of the payloads.
#include "unifiedprotocol/engine/client_tls_context.h"
#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/networked_channel.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/moderation_module_client.h"
#include "unifiedprotocol/modules/pointer_module_client.h"
#include "unifiedprotocol/modules/resource_module_client.h"
#include "unifiedprotocol/support/compositor_test_kit.h"
#include "unifiedprotocol/support/fake_platform.h"
#include "unifiedprotocol/support/session_hosts.h"
#include "unifiedprotocol/support/test_pki.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <openssl/sha.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using namespace unifiedprotocol;
using namespace unifiedprotocol::test;
using uptest::testPki;

namespace {

// Gives lower-case hex, because the result is compared as text with the sha256 values in the
// receiver's lines.
std::string sha256Hex(const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// What the sender's moderation, pointer and resource client roles hear.
struct Moderator : ModerationModuleClient::ModerationModuleClientEventListener,
                   PointerModuleClient::PointerModuleClientEventListener,
                   ResourceModuleClient::ResourceModuleClientEventListener {
    // Moderation
    void startModerationReplyEvent(const StartModerationReply& r, void*) override
    {
        // Events are noted by name and their data kept beside them. A test waits for the count to
        // rise and then looks at the data.
        note("start");
        start = r;
    }
    void stopModerationReplyEvent(const ErrorParams& r, void*) override { reply("stop", r); }
    void addSourceToDisplayReplyEvent(const ErrorParams& r, void*) override { reply("add", r); }
    void removeSourceFromDisplayReplyEvent(const ErrorParams& r, void*) override { reply("remove", r); }
    void registerSourcesForThumbnailsReplyEvent(const ErrorParams& r, void*) override { reply("register", r); }
    void unregisterSourcesForThumbnailsReplyEvent(const ErrorParams& r, void*) override { reply("unregister", r); }
    void displayNotificationEvent(const DisplayNotificationParams& p, void*) override
    {
        note("displays");
        // Each notification replaces the one before, so displays shows the latest state while the
        // count tells how many came.
        displays = p;
    }
    void sourcesNotificationEvent(const std::vector<SourcesNotificationParams>& s) override
    {
        note("sources");
        sources = s;
    }
    void moderationStateNotificationEvent(const ModerationStateNotificationParams& p) override
    {
        // The two states get separate names so that tests can count switches on and off
        // independently.
        note(p.moderationState == ModerationModuleState::ENABLED ? "enabled" : "disabled");
    }
    void sendThumbnailRequestEvent(
        std::shared_ptr<ModerationModuleClient::IncomingSendThumbnail> r, uint32_t size, const uint8_t* image) override
    {
        note("thumbnail");
        // The image is copied because the test computes its checksum long after this callback has
        // returned.
        thumbnail.assign(reinterpret_cast<const char*>(image), size);
        thumbnailSource = r->params.moderationSourceID;
        // The reply completes the exchange; the moderator test waits until the receiver has logged
        // it as thumbnailReply.
        r->sendReply();
    }
    void wallpaperNotificationEvent(
        const WallpaperNotificationParams& p, const uint8_t* image, const uint32_t& size) override
    {
        note("wallpaper");
        wallpaperDisplay = p.displayID;
        wallpaper.assign(reinterpret_cast<const char*>(image), size);
    }
    // Pointer
    void pointerRemovedEvent(const PointerRemovedParams&) override { note("pointerRemoved"); }
    void startPointerReplyEvent(const StartPointerReplyParams& r, void*) override
    {
        note("pointerStarted");
        pointerID = r.pointerID;
    }
    void stopPointerReplyEvent(const ErrorParams& r, void*) override { reply("pointerStopped", r); }
    // Resource
    void resourcesNotificationEvent(const ResourceBufferingParameters& p) override
    {
        note("limits");
        limits = p;
    }
    void resourceRemovedNotificationEvent(const std::set<std::string>&) override { }
    void getSegment(std::string, uint8_t*, uint32_t, uint32_t, uint32_t&) override { }
    void resourceAddedEvent(const AddResourceReply& r, void*) override { reply("resourceAdded", r); }
    void removeAllResourcesReplyEvent(const ErrorParams& r, void*) override { reply("allRemoved", r); }
    void removeResourceReplyEvent(const ErrorParams& r, void*) override { reply("resourceRemoved", r); }
    void resourceRemovedEvent(const std::string&) override { }
    // All three
    void moduleRemovedEvent() override { }

    // The list is never cleared, so counts run over the whole test. A second "disabled" is
    // therefore awaited as count 2, not 1.
    void note(const std::string& event) { events.push_back(event); }
    void reply(const std::string& event, const ErrorParams& r)
    {
        note(event);
        // Keeps the ErrorParams part of the latest reply, whichever request it answers, so a test
        // must check it before the next reply arrives. received is false after a success and true
        // after a refusal.
        last = r;
    }
    size_t count(const std::string& event) const { return size_t(std::count(events.begin(), events.end(), event)); }

    std::vector<std::string> events;
    StartModerationReply start;
    ErrorParams last;
    DisplayNotificationParams displays;
    std::vector<SourcesNotificationParams> sources;
    std::string thumbnail, thumbnailSource, wallpaper, wallpaperDisplay, pointerID;
    ResourceBufferingParameters limits;
};

// Catches the client modules once the session has set them up and attaches the test's listeners to
// them. The moderation, pointer and resource modules share one Moderator, so their events land in
// a single list.
class SenderBase : public BaseEvents {
public:
    SenderBase(SenderEvents& compositorEvents, Moderator& moderator)
        : compositorEvents_(compositorEvents), moderator_(moderator)
    {
    }
    // Runs as a result of setupModules. The type tag beside each module decides which cast
    // applies, so the order of the list does not matter.
    void modulesConfiguredEvent(std::vector<std::pair<ModuleType, Module*>> modules, RoleType role) override
    {
        BaseEvents::modulesConfiguredEvent(modules, role);
        for (const auto& [type, module] : modules) {
            if (type == MODULE_COMPOSITOR) {
                compositor = dynamic_cast<CompositorModuleClient*>(module);
                compositor->setEventListener(&compositorEvents_);
            } else if (type == MODULE_MODERATION) {
                moderation = dynamic_cast<ModerationModuleClient*>(module);
                moderation->setEventListener(&moderator_);
            } else if (type == MODULE_POINTER) {
                pointer = dynamic_cast<PointerModuleClient*>(module);
                pointer->setEventListener(&moderator_);
            } else if (type == MODULE_RESOURCE) {
                resources = dynamic_cast<ResourceModuleClient*>(module);
                resources->setEventListener(&moderator_);
                // The same 1048576 bytes that the receiver announces as its segment limit; the
                // resource test relies on it to get three segments.
                resources->setSenderMaxSegmentSize(1048576);
            }
        }
    }
    // Null until modulesConfiguredEvent has run, and not deleted here. connectSender checks three
    // of them before a test begins.
    CompositorModuleClient* compositor = nullptr;
    ModerationModuleClient* moderation = nullptr;
    PointerModuleClient* pointer = nullptr;
    ResourceModuleClient* resources = nullptr;

private:
    SenderEvents& compositorEvents_;
    Moderator& moderator_;
};

// The sender's host with the client role of four optional modules. Its SenderBase listens to the
// base module and holds references to the fixture's event recorders, which must outlive it.
class Sender : public SenderHost {
public:
    Sender(
        Platform* platform, Protocol* protocol, NetworkedChannel* channel, SenderEvents& events, Moderator& moderator)
        : SenderHost(platform, protocol, channel), modules(events, moderator)
    {
        caps.optionalModules = {{MODULE_COMPOSITOR, {ROLE_CLIENT}}, {MODULE_MODERATION, {ROLE_CLIENT}},
            {MODULE_POINTER, {ROLE_CLIENT}}, {MODULE_RESOURCE, {ROLE_CLIENT}}};
    }
    void baseModuleCreatedEvent(BaseModule* module) override
    {
        RecordingListener::baseModuleCreatedEvent(module);
        // The listener goes in before the capability, so it is in place for whatever follows from
        // setting it.
        module->setEventListener(&modules);
        module->setCapability(caps);
    }
    SenderBase modules;
};

// Starts the receiver as a child process and connects a sender to it over TLS. A test sees the
// session from two sides: the sender's callbacks in moderator and compositorEvents, and the JSON
// lines the receiver writes to out.jsonl.
class TestReceiverFeatures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the connection is made, since the receiver's certificate comes from this test
        // authority. TearDown resets it, because it is not part of the fixture and would carry
        // over to other tests.
        setReceiverAuthorityFile(testPki().caPem);
        startReceiver();
        connectSender();
    }
    void TearDown() override
    {
        // The protocol goes first, as it was given pointers to both the sender and the packet
        // channel. The receiver goes last, so it is still there while the sender's side is taken
        // down.
        client.reset();
        sender.reset();
        packets.reset();
        receiver.reset();
        setReceiverAuthorityFile("");
    }

    void startReceiver()
    {
        port = uptest::freeLoopbackPort();
        receiver = std::make_unique<uptest::ChildProcess>(
            std::vector<std::string> {LUMACAST_BINARY_DIR "/tests/peers/up_test_receiver", "--port",
                std::to_string(port), "--cert", testPki().serverCert, "--key", testPki().serverKey},
            dir.file("out.jsonl"), dir.file("err.txt"));
        // The connection attempt must not begin before the receiver accepts connections. No client
        // exists yet, so this wait just advances the clock and rereads the output file.
        ASSERT_TRUE(waitForLine("listening"));
    }

    void connectSender()
    {
        // The packet channel and the sender both get this pointer. The fixture keeps it as well,
        // to poll the network in runUntil, and does not delete it itself.
        channel = new NetworkedChannel(&platform, 0, true);
        channel->setPeerAddress("127.0.0.1", port);
        channel->setTimeout(5);
        channel->startRecordingReceivedData();
        channel->startRecordingSentData();
        packets = std::make_unique<DefaultPacketChannel>(&platform, channel);
        client = std::make_unique<Protocol>(&platform, true);
        sender = std::make_unique<Sender>(&platform, client.get(), channel, compositorEvents, moderator);
        client->setEventListener(sender.get());
        ConnectConfig config;
        config.vendor = "Velto";
        config.productName = "Lumacast";
        config.userName = "tester";
        config.supportedProtocols = {Version(1, 0), Version(1, 1)};
        client->configure(config);
        client->setPacketChannel(packets.get());
        // The steps depend on each other: first the session, then the receiver's capabilities, and
        // after that the request for the four modules.
        ASSERT_TRUE(runUntil([&] { return client->getStateName() == "CONNECTED"; }));
        ASSERT_TRUE(runUntil([&] { return !sender->modules.lastCaps.optionalModules.empty(); }));
        SetupModulesParams setup;
        setup.optionalModules = {MODULE_COMPOSITOR, MODULE_MODERATION, MODULE_POINTER, MODULE_RESOURCE};
        client->getBaseModule()->setupModules(setup, nullptr);
        // Waits for the first notifications of two modules, so each test starts with the modules
        // in place and the receiver's resource limits known.
        ASSERT_TRUE(runUntil(
            [&] { return compositorEvents.count("receiverNotification") == 1 && moderator.count("limits") == 1; }));
        ASSERT_TRUE(sender->modules.moderation && sender->modules.pointer && sender->modules.resources);
    }

    std::vector<Json::Value> lines()
    {
        std::vector<Json::Value> out;
        // The file is read afresh at each call because the receiver keeps appending to it. A last
        // line that is only half written does not parse; it is left out now and picked up by a
        // later call.
        std::istringstream in(uptest::readFile(dir.file("out.jsonl")));
        std::string text;
        Json::CharReaderBuilder builder;
        while (std::getline(in, text)) {
            Json::Value line;
            std::string errors;
            std::istringstream one(text);
            if (Json::parseFromStream(builder, one, &line, &errors))
                out.push_back(line);
        }
        return out;
    }
    // The last line of this event, or null.
    Json::Value line(const std::string& event)
    {
        // Later matches overwrite earlier ones, and found stays null when there are none. Tests
        // use the null to show that something did not happen.
        Json::Value found;
        for (const Json::Value& l : lines())
            if (l["event"] == event)
                found = l;
        return found;
    }
    bool waitForLine(const std::string& event)
    {
        // The sender keeps running during the wait, so the receiver can get whatever it needs
        // before it writes the line. A line written earlier satisfies the wait at once.
        return runUntil([&] { return !line(event).isNull(); });
    }
    // Drives the sender (network polls, one virtual millisecond a round).
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
    {
        // The deadline uses real time while the protocol runs on the platform's virtual clock. A
        // round adds 1 ms of virtual time and sleeps at least 200 microseconds, so virtual time
        // runs at most five times as fast: 20 real seconds stay within 100 virtual ones.
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < giveUp) {
            if (done())
                return true;
            // While the receiver starts there is neither client nor channel, and once the protocol
            // has no packet channel the raw channel pointer must not be used.
            if (client && client->getPacketChannel())
                channel->poll();
            platform.advance(1);
            std::this_thread::sleep_for(200us);
        }
        // One more look, for a condition that came true in the last round.
        return done();
    }

    FakePlatform platform;
    uptest::TempDir dir;
    int port = 0;
    std::unique_ptr<uptest::ChildProcess> receiver;
    // Declared before sender, which holds references to both recorders.
    SenderEvents compositorEvents;
    Moderator moderator;
    NetworkedChannel* channel = nullptr;
    std::unique_ptr<DefaultPacketChannel> packets;
    std::unique_ptr<Protocol> client;
    std::unique_ptr<Sender> sender;
};

} // namespace

// Follows one moderation from start to stop: the state before it, a shared source, its thumbnail,
// its placement on the display, and the end. The steps build on each other, as slot-1 from the
// share is used in the later requests.
TEST_F(TestReceiverFeatures, ModeratorAgainstTheReceiver)
{
    ModerationModuleClient* moderation = sender->modules.moderation;
    CompositorModuleClient* compositor = sender->modules.compositor;
    // The wallpaper and the "disabled" state come without a request from the test, as part of
    // setting up the modules.
    ASSERT_TRUE(runUntil([&] { return moderator.count("wallpaper") == 1; }));
    EXPECT_EQ(moderator.count("disabled"), 1u);
    EXPECT_EQ(moderator.count("enabled"), 0u);
    EXPECT_EQ(moderator.wallpaperDisplay, "display-1");
    // The receiver reports the wallpaper after sending it.
    ASSERT_TRUE(waitForLine("wallpaperSent"));
    // Comparing checksums proves that the image arrived unchanged, without the receiver having to
    // write the image itself into its output.
    EXPECT_EQ(sha256Hex(moderator.wallpaper), line("wallpaperSent")["sha256"].asString());
    ASSERT_EQ(moderator.displays.displays.size(), 1u);
    EXPECT_EQ(moderator.displays.displays[0].width, 1920);

    moderation->startModeration(nullptr);
    // The reply and the state notification are separate messages, so both are awaited before
    // either is relied on.
    ASSERT_TRUE(runUntil([&] { return moderator.count("start") == 1 && moderator.count("enabled") == 1; }));
    EXPECT_EQ(moderator.start.moderationID, "moderation-1");

    // A source shared through the compositor is offered to the moderator.
    compositor->setSources(twoSources());
    // The share goes through the compositor module, yet its effect is checked on the moderation
    // side: the source must appear there as slot-1 with the action SHARE.
    compositor->shareSource({"screen", LAYOUT_AUTO}, nullptr);
    ASSERT_TRUE(runUntil([&] { return moderator.count("sources") == 1; }));
    ASSERT_EQ(moderator.sources.size(), 1u);
    EXPECT_EQ(moderator.sources[0].moderationSourceID, "slot-1");
    EXPECT_EQ(moderator.sources[0].action, ModerationAction::SHARE);

    RegisterSourcesForThumbnailsParams registration;
    registration.sources.resize(1);
    registration.sources[0].moderationSourceID = "slot-1";
    moderation->registerSourcesForThumbnails(registration, nullptr);
    // Two processes are involved: the thumbnail reaches the sender, whose reply then travels back.
    // Waiting for the receiver's line makes sure that the reply has arrived before its error flag
    // is read.
    ASSERT_TRUE(runUntil([&] { return moderator.count("thumbnail") == 1 && !line("thumbnailReply").isNull(); }));
    EXPECT_EQ(moderator.thumbnailSource, "slot-1");
    EXPECT_EQ(sha256Hex(moderator.thumbnail), line("thumbnailSent")["sha256"].asString());
    EXPECT_FALSE(line("thumbnailReply")["error"].asBool());

    AddSourceToDisplayParams add;
    add.moderationSourceID = "slot-1";
    add.displayID = "display-1";
    add.fullscreen = true;
    moderation->addSourceToDisplay(add, nullptr);
    // One displays notification came earlier, with the empty display. The second one carries the
    // placement.
    ASSERT_TRUE(runUntil([&] { return moderator.count("add") == 1 && moderator.count("displays") == 2; }));
    EXPECT_FALSE(moderator.last.received);
    EXPECT_EQ(line("addSourceToDisplay")["fullscreen"].asBool(), true);
    ASSERT_EQ(moderator.displays.displays[0].sources.size(), 1u);
    // A fullscreen source is expected with width 1.0 although the display is 1920 wide, so the
    // source's size is not given in pixels.
    EXPECT_DOUBLE_EQ(moderator.displays.displays[0].sources[0].width, 1.0);

    moderation->stopModeration("moderation-1", nullptr);
    // The first "disabled" dates from the module setup, so the one caused by stopping is the
    // second.
    ASSERT_TRUE(runUntil([&] { return moderator.count("stop") == 1 && moderator.count("disabled") == 2; }));
    EXPECT_FALSE(moderator.last.received);
    // The module must forget the id as well, not just report the stop.
    EXPECT_EQ(moderation->moderationID(), "");
}

// Covers a pointer from start to stop, and then a resource that is too large for one segment. Both
// are checked with checksums that the receiver computes over what it received.
TEST_F(TestReceiverFeatures, PointerAndResourcesAgainstTheReceiver)
{
    PointerModuleClient* pointer = sender->modules.pointer;
    ResourceModuleClient* resources = sender->modules.resources;

    pointer->startPointer({POINTER_TARGET_DISPLAY, "display-1"}, nullptr);
    ASSERT_TRUE(runUntil([&] { return moderator.count("pointerStarted") == 1; }));
    EXPECT_EQ(moderator.pointerID, "pointer-1");
    EXPECT_EQ(line("startPointer")["targetType"].asString(), "display");

    // A 32 by 32 cursor: 4 bytes per pixel make 4096 bytes of colour, and a mask with one bit per
    // pixel takes 32 * 32 / 8 = 128 bytes.
    const std::string color(32 * 32 * 4, '\x7f'), mask(128, '\x55');
    PointerInfo info;
    info.pointerID = "pointer-1";
    info.containsCursorDescription = true;
    info.handle = 1;
    // Differs from the x of 120 sent next, so the check below shows that the later coordinates
    // arrived and not these.
    info.x = 100;
    info.y = 200;
    info.sizeColorComponent = uint32_t(color.size());
    info.sizeANDComponent = info.sizeXORComponent = uint32_t(mask.size());
    // The info points into color and mask, which stay alive until the end of the test.
    info.colorComponent = reinterpret_cast<const uint8_t*>(color.data());
    info.andComponent = info.xorComponent = reinterpret_cast<const uint8_t*>(mask.data());
    pointer->setPointer(info);
    pointer->setPointerCoordinates({"pointer-1", 120, 200, true});
    // The coordinates were sent after the description, so once their line is there the description
    // should have been handled too.
    ASSERT_TRUE(waitForLine("pointerCoordinates"));
    // The receiver's checksum covers colour, AND mask and XOR mask in that order. Both masks use
    // the same bytes here, so it runs over 4096 + 128 + 128 = 4352 bytes.
    EXPECT_EQ(line("pointerDescription")["sha256"].asString(), sha256Hex(color + mask + mask));
    EXPECT_EQ(line("pointerCoordinates")["x"].asInt(), 120);
    EXPECT_EQ(line("pointerCoordinates")["y"].asInt(), 200);
    pointer->stopPointer("pointer-1", nullptr);
    ASSERT_TRUE(runUntil([&] { return moderator.count("pointerStopped") == 1; }));
    EXPECT_FALSE(moderator.last.received);

    // An image of three segments within the limits the receiver announced.
    EXPECT_EQ(moderator.limits.maxSizeTotal, 9999999u);
    EXPECT_EQ(moderator.limits.maxSizeSegment, 1048576u);
    // Below the total limit of 9999999 but above the segment limit: 1048576 + 1048576 + 402848
    // bytes.
    std::string image(2500000, '\0');
    // The bytes vary with their position, so a shifted or shortened image would give a different
    // checksum.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = char((i * 2654435761u) >> 13);
    // addResource gets a heap copy that this test does not free. The original stays in image for
    // the comparison afterwards.
    auto* buffer = new uint8_t[image.size()];
    std::memcpy(buffer, image.data(), image.size());
    resources->addResource({"0", "slide", "image/jpg"}, buffer, uint32_t(image.size()), nullptr);
    // Three segments have to be passed across before the reply comes, so this wait gets 30 seconds
    // instead of the usual 20.
    ASSERT_TRUE(runUntil([&] { return moderator.count("resourceAdded") == 1; }, 30s));
    EXPECT_FALSE(moderator.last.received);
    // The reply and the line in the output file reach the test by different routes, so having one
    // does not guarantee the other.
    ASSERT_TRUE(waitForLine("resourceReceived"));
    EXPECT_EQ(line("resourceReceived")["size"].asUInt(), image.size());
    EXPECT_EQ(line("resourceReceived")["sha256"].asString(), sha256Hex(image));

    // "0" is the id under which the image was added above.
    resources->removeResource("0", nullptr);
    ASSERT_TRUE(runUntil([&] { return moderator.count("resourceRemoved") == 1; }));
    EXPECT_FALSE(moderator.last.received);
    EXPECT_EQ(line("removeResource")["resourceID"].asString(), "0");
}

// Checks that requests outside the session's rules are refused with the right code and reason, and
// that the same kinds of request succeed once they are valid. The receiver's refusal lines are
// compared as complete lists, so an extra or missing refusal fails the test.
TEST_F(TestReceiverFeatures, RefusesPlacementsAndPointersOutsideTheSession)
{
    ModerationModuleClient* moderation = sender->modules.moderation;
    CompositorModuleClient* compositor = sender->modules.compositor;
    PointerModuleClient* pointer = sender->modules.pointer;
    compositor->setSources(twoSources());
    compositor->shareSource({"screen", LAYOUT_AUTO}, nullptr);
    // The granted slot-1 is the valid source for the rest of the test; slot-9 stands for one that
    // was never shared.
    ASSERT_TRUE(runUntil([&] { return compositorEvents.count("shareSourceReplyV1_1") == 1; }));
    ASSERT_EQ(compositorEvents.lastShareV1_1.sharedSourceID, "slot-1");

    // Written raw where the sender's own module would refuse to send.
    auto raw = [&](const std::string& method, Json::Value params, Module* module) {
        // Builds the request by hand and names the module it is sent for. The outcome is then
        // judged by what the receiver writes.
        JsonRpcMessage message;
        message.setType(JSONRPC_REQUEST);
        message.setMethod(method);
        message.setParams(params);
        client->sendRequestMessage(message, module, nullptr);
    };
    // Turns each matching line into code and reason, such as "1004 no display display-2"; a line
    // without a code counts as 1004. The file is never emptied, so the result holds all refusals
    // of this event since the start, in order.
    auto refusals = [&](const std::string& event) {
        std::vector<std::string> out;
        for (const Json::Value& l : lines())
            if (l["event"] == event)
                out.push_back(std::to_string(l.get("code", 1004).asInt()) + " " + l["reason"].asString());
        return out;
    };
    auto place = [&](const std::string& source, const std::string& display) {
        // Returns true as soon as the reply to this request is in, even if it is a refusal; the
        // verdict is then in moderator.last. Counting from before makes the helper usable several
        // times in one test.
        const size_t before = moderator.count("add");
        AddSourceToDisplayParams params;
        params.moderationSourceID = source;
        params.displayID = display;
        moderation->addSourceToDisplay(params, nullptr);
        return runUntil([&] { return moderator.count("add") == before + 1; });
    };

    // Only the moderator places sources.
    ASSERT_TRUE(place("slot-1", "display-1"));
    // Source and display are both valid here, so what is missing is the moderation. The same
    // placement succeeds further down, once the moderation has started.
    EXPECT_TRUE(moderator.last.received);
    EXPECT_EQ(moderator.last.code, ERR_INVALID_STATE_OPERATION);
    moderation->startModeration(nullptr);
    ASSERT_TRUE(runUntil([&] { return moderator.count("start") == 1; }));
    Json::Value none(Json::objectValue);
    raw(ModerationNames::Method::startModeration, none, moderation);
    // The first refusal was the early placement, the second is this repeated start. Waiting for it
    // here fixes its place in the list before the next requests go out.
    ASSERT_TRUE(runUntil([&] { return refusals("moderationRefused").size() == 2; }));
    // Only shared sources, only on the receiver's display.
    ASSERT_TRUE(place("slot-9", "display-1"));
    EXPECT_EQ(moderator.last.code, ERR_INVALID_PARAMETER_RECEIVED);
    ASSERT_TRUE(place("slot-1", "display-2"));
    EXPECT_EQ(moderator.last.code, ERR_INVALID_PARAMETER_RECEIVED);
    ASSERT_TRUE(place("slot-1", "display-1"));
    // No error this time: slot-1 is shared, display-1 exists and the moderation is running.
    EXPECT_FALSE(moderator.last.received);
    // Four refusals in the order of the requests, two for the wrong state (1005) and two for wrong
    // parameters (1004). The successful start and placement add none.
    EXPECT_EQ(refusals("moderationRefused"),
              (std::vector<std::string>{"1005 no moderation started", "1005 moderation moderation-1 already started",
                                        "1004 source slot-9 not shared", "1004 no display display-2"}));

    // Pointers on a granted slot or the one display, stopped only when granted.
    Json::Value onSlot(Json::objectValue);
    // A well-formed target that names a slot the receiver has not granted.
    onSlot["targetType"] = "sharedSourceID";
    onSlot["targetID"] = "slot-9";
    raw(PointerNames::Method::startPointer, onSlot, pointer);
    Json::Value onDisplay(Json::objectValue);
    onDisplay["targetType"] = "display";
    onDisplay["targetID"] = "display-2";
    raw(PointerNames::Method::startPointer, onDisplay, pointer);
    Json::Value stop(Json::objectValue);
    // No pointer has been granted at this point, so the receiver cannot know this id.
    stop["pointerID"] = "pointer-77";
    raw(PointerNames::Method::stopPointer, stop, pointer);
    // The three requests go out without waiting in between. They share one connection, which keeps
    // their order, so the refusals can be compared as a fixed sequence.
    ASSERT_TRUE(runUntil([&] { return refusals("pointerRefused").size() == 3; }));
    EXPECT_EQ(refusals("pointerRefused"), (std::vector<std::string>{"1004 no shared source slot-9",
                                                                    "1004 no display display-2",
                                                                    "1004 no pointer pointer-77"}));
    // Has to be checked before the valid start below, which does write a startPointer line.
    EXPECT_TRUE(line("startPointer").isNull()) << "nothing refused was granted";
    pointer->startPointer({POINTER_TARGET_SHARED_SOURCE, "slot-1"}, nullptr);
    ASSERT_TRUE(runUntil([&] { return !moderator.pointerID.empty(); }));
    // The first id is still free, so the refused starts have not used up a number.
    EXPECT_EQ(moderator.pointerID, "pointer-1");
    EXPECT_EQ(line("startPointer")["targetID"].asString(), "slot-1");
    // Still the three from before: the granted pointer added no refusal.
    EXPECT_EQ(refusals("pointerRefused").size(), 3u);
}
