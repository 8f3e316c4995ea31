// Wire texts of the moderation module: the moderator's requests and the
// receiver's notifications, byte for byte, and the records they carry.
#include "unifiedprotocol/support/moderation_test_kit.h"

#include <functional>

namespace unifiedprotocol::test {
namespace {

using namespace moderationkit;

// ---------------------------------------------------------------------------
// Records and conversions

TEST(ModerationTypesTest, StateIsEnabledAtZeroAndDisabledByDefault)
{
    // The numbers matter because a zeroed value would mean ENABLED; the default of DISABLED
    // therefore has to be set explicitly, as the last check of this test confirms.
    EXPECT_EQ(static_cast<int>(ModerationModuleState::ENABLED), 0);
    EXPECT_EQ(static_cast<int>(ModerationModuleState::DISABLED), 1);
    EXPECT_EQ(stringToModerationState("ENABLED"), ModerationModuleState::ENABLED);
    // Only the exact upper-case text enables moderation. Any other text, even the digit of the
    // enumerator, falls back to DISABLED instead of raising an error.
    for (const char* text : {"", "enabled", "DISABLED", "0"})
        EXPECT_EQ(stringToModerationState(text), ModerationModuleState::DISABLED) << text;
    EXPECT_EQ(moderationStateToString(ModerationModuleState::ENABLED), "ENABLED");
    // A value outside the enumeration yields an empty text, not an exception.
    EXPECT_EQ(moderationStateToString(static_cast<ModerationModuleState>(5)), "");
    EXPECT_EQ(ModerationStateNotificationParams().moderationState, ModerationModuleState::DISABLED);
}

TEST(ModerationTypesTest, ActionTexts)
{
    EXPECT_EQ(stringToModerationAction("SHARE"), ModerationAction::SHARE);
    EXPECT_EQ(stringToModerationAction("UNSHARE"), ModerationAction::UNSHARE);
    EXPECT_EQ(stringToModerationAction("DISCONNECT"), ModerationAction::DISCONNECT);
    // The text "INVALID" and unknown texts give the same result, so a caller cannot tell them
    // apart.
    for (const char* text : {"INVALID", "share", ""})
        EXPECT_EQ(stringToModerationAction(text), ModerationAction::INVALID) << text;
    EXPECT_EQ(moderationActionToString(ModerationAction::UNSHARE), "UNSHARE");
    EXPECT_EQ(moderationActionToString(static_cast<ModerationAction>(7)), "");
}

TEST(ModerationTypesTest, RecordDefaults)
{
    // Defaults are part of the wire format: a field the caller leaves alone is still written, as
    // the golden texts below show with 500, 320 and 180.
    EXPECT_EQ(DisplaySourceParams().animationTime, 500);
    EXPECT_EQ(DisplaySourceParams().animationType, "");
    const ModerationThumbnailSourceParams thumb;
    EXPECT_EQ(thumb.horResolution, 320);
    EXPECT_EQ(thumb.verResolution, 180);
    EXPECT_EQ(thumb.timeInterval, 500);
    EXPECT_EQ(thumb.mimeType, MIME_IMAGE_JPG);
    EXPECT_EQ(WallpaperNotificationParams().horResolution, 1280u);
    EXPECT_EQ(WallpaperNotificationParams().verResolution, 720u);
    // The width of a thumbnail being sent defaults to 500, while the one requested at registration
    // defaults to 320; the two records do not share their defaults.
    EXPECT_EQ(ModerationSendThumbnailParams().horResolution, 500u);
    EXPECT_EQ(ModerationSendThumbnailParams().mimeType, MIME_IMAGE_JPG);
    const AddSourceToDisplayParams add;
    EXPECT_EQ(add.positionX, 0);
    EXPECT_FALSE(add.fullscreen);
    EXPECT_EQ(add.code, ERR_INVALID);
}

TEST(ModerationFactoryTest, OnlyVersionOneOneHasModeration)
{
    // With version 1.0 negotiated the creation yields no module in either role, so callers must
    // expect a null pointer from a session of that version.
    ModuleSession old(Version(1, 0));
    old.createModules(MODULE_MODERATION);
    EXPECT_EQ(old.clientModule<Client>(MODULE_MODERATION), nullptr);
    EXPECT_EQ(old.serverModule<Server>(MODULE_MODERATION), nullptr);
}

// ---------------------------------------------------------------------------
// Wire texts

struct GoldenCase {
    const char* name;
    std::function<void(Client&)> send;
    const char* text;
};

TEST(ModerationGoldenTest, ModeratorRequests)
{
    // Object keys appear in alphabetical order, whatever order the fields were set in, because
    // JsonCpp keeps them sorted. Each row has its own session, so the id is 2 throughout. An empty
    // source list is written as null, not as an empty array.
    const GoldenCase cases[] = {
        {"start", [](Client& c) { c.startModeration(nullptr); },
            R"({"id":2,"jsonrpc":"2.0","method":"moderation.startModeration"})"},
        {"add",
            [](Client& c) {
                AddSourceToDisplayParams p;
                p.moderationSourceID = "src-1";
                p.displayID = "disp-1";
                // Negative to show that positions are signed on the wire.
                p.positionX = -5;
                p.positionY = 40;
                p.fullscreen = true;
                c.addSourceToDisplay(p, nullptr);
            },
            R"({"id":2,"jsonrpc":"2.0","method":"moderation.addSourceToDisplay","params":{"displayID":"disp-1",)"
            R"("fullscreen":true,"moderationSourceID":"src-1","positionX":-5,"positionY":40}})"},
        {"remove",
            [](Client& c) {
                RemoveSourceFromDisplayParams p;
                p.moderationSourceID = "src-1";
                p.displayID = "disp-1";
                c.removeSourceFromDisplay(p, nullptr);
            },
            R"({"id":2,"jsonrpc":"2.0","method":"moderation.removeSourceFromDisplay","params":{"displayID":"disp-1",)"
            R"("moderationSourceID":"src-1"}})"},
        {"register",
            [](Client& c) {
                RegisterSourcesForThumbnailsParams p;
                // Only the id is set; resolution, interval and image type in the expected text
                // come from the record's defaults.
                p.sources.resize(1);
                p.sources[0].moderationSourceID = "src-1";
                c.registerSourcesForThumbnails(p, nullptr);
            },
            R"({"id":2,"jsonrpc":"2.0","method":"moderation.registerSourcesForThumbnails","params":{"sources":[)"
            R"({"horResolution":320,"mimeType":"image/jpg","moderationSourceID":"src-1","timeInterval":500,)"
            R"("verResolution":180}]}})"},
        {"register nothing", [](Client& c) { c.registerSourcesForThumbnails({}, nullptr); },
            R"({"id":2,"jsonrpc":"2.0","method":"moderation.registerSourcesForThumbnails","params":{"sources":null}})"},
        {"unregister",
            [](Client& c) {
                UnregisterSourcesForThumbnailsParams p;
                // Two entries show that the list keeps its order and that an entry carries nothing
                // but its id.
                p.sources.resize(2);
                p.sources[0].moderationSourceID = "a";
                p.sources[1].moderationSourceID = "b";
                c.unregisterSourcesForThumbnails(p, nullptr);
            },
            R"({"id":2,"jsonrpc":"2.0","method":"moderation.unregisterSourcesForThumbnails","params":{"sources":[)"
            R"({"moderationSourceID":"a"},{"moderationSourceID":"b"}]}})"},
    };
    for (const auto& c : cases) {
        // Declared before the session and so destroyed after it: the module holds a pointer to
        // this listener for as long as the session lives.
        ClientEvents events;
        ModuleSession session;
        session.createModules(MODULE_MODERATION);
        auto* client = session.clientModule<Client>(MODULE_MODERATION);
        client->setEventListener(&events);
        c.send(*client);
        // Each JSON text ends with a newline on the wire, which the table leaves out.
        EXPECT_EQ(session.lastClientText(), std::string(c.text) + "\n") << c.name;
    }
}

TEST_F(ModerationModuleTest, StopCarriesTheGrantedId)
{
    // The start takes id 2, so the stop below goes out with id 3. It also sets the id that
    // stopModeration compares its argument with.
    startModeration("mod-7");
    session.mark();
    client->stopModeration("mod-7", nullptr);
    EXPECT_EQ(session.lastClientText(),
        R"({"id":3,"jsonrpc":"2.0","method":"moderation.stopModeration","params":{"moderationID":"mod-7"}})"
        "\n");
}

// The binary part is a C string and compares only up to its first zero byte, so images in this
// table must not contain one.
struct ServerGoldenCase {
    const char* name;
    std::function<void(Server&)> send;
    const char* text;
    const char* binary;
};

TEST(ModerationGoldenTest, ReceiverNotifications)
{
    // A notification has no id, since nobody answers it; sendThumbnail is a request and has one.
    // With no displays, params is left out altogether, unlike the null list of an empty
    // registration.
    const ServerGoldenCase cases[] = {
        {"state",
            [](Server& s) {
                ModerationStateNotificationParams p;
                p.moderationState = ModerationModuleState::ENABLED;
                s.moderationStateNotification(p);
            },
            R"({"jsonrpc":"2.0","method":"moderation.moderationStateNotification","params":{"moderationState":"ENABLED"}})",
            ""},
        {"sources",
            [](Server& s) {
                // Both entries are listed with their action: an entry marked DISCONNECT is still
                // sent to the moderator.
                s.sourcesNotifications(
                    {{"src-1", "Laptop", ModerationAction::SHARE}, {"src-2", "Tablet", ModerationAction::DISCONNECT}});
            },
            R"({"jsonrpc":"2.0","method":"moderation.sourcesNotification","params":{"sources":[{"action":"SHARE",)"
            R"("moderationSourceID":"src-1","name":"Laptop"},{"action":"DISCONNECT","moderationSourceID":"src-2",)"
            R"("name":"Tablet"}]}})",
            ""},
        {"displays",
            [](Server& s) {
                DisplayNotificationParams p;
                p.displays.resize(2);
                p.displays[0].displayID = "d1";
                p.displays[0].name = "Left";
                p.displays[0].width = 1920;
                p.displays[0].height = 1080;
                // Displays are measured in whole numbers, the sources on them in fractions, so 1.0
                // keeps its decimal point in the text while 1080 has none. The second display sets
                // only its id: its other fields go out as defaults and its empty source list as
                // null.
                p.displays[0].sources.resize(1);
                p.displays[0].sources[0].moderationSourceID = "src-1";
                p.displays[0].sources[0].width = 0.5;
                p.displays[0].sources[0].height = 1.0;
                p.displays[0].sources[0].animationType = "fade";
                p.displays[1].displayID = "d2";
                s.displayNotifications(p, nullptr);
            },
            R"({"jsonrpc":"2.0","method":"moderation.displayNotification","params":{"displays":[{"displayID":"d1",)"
            R"("height":1080,"name":"Left","positionX":0,"positionY":0,"sources":[{"animationTime":500,)"
            R"("animationType":"fade","height":1.0,"moderationSourceID":"src-1","positionX":0.0,"positionY":0.0,)"
            R"("width":0.5}],"width":1920},{"displayID":"d2","height":0,"name":"","positionX":0,"positionY":0,)"
            R"("sources":null,"width":0}]}})",
            ""},
        {"no displays", [](Server& s) { s.displayNotifications({}, nullptr); },
            R"({"jsonrpc":"2.0","method":"moderation.displayNotification"})", ""},
        {"wallpaper",
            [](Server& s) {
                WallpaperNotificationParams p;
                p.displayID = "d1";
                p.mimeType = MIME_IMAGE_PNG;
                // Counts the bytes of the image without the zero that ends the literal. The image
                // travels in the packet's binary part and does not appear in the JSON text.
                const uint32_t size = 4;
                s.sendWallpaper(p, reinterpret_cast<const uint8_t*>("\x89PNG"), size);
            },
            R"({"jsonrpc":"2.0","method":"moderation.wallpaperNotification","params":{"displayID":"d1",)"
            R"("horResolution":1280,"mimeType":"image/png","verResolution":720}})",
            "\x89PNG"},
        {"thumbnail",
            [](Server& s) {
                // The source has to be announced as shared first, otherwise sendThumbnail refuses
                // it. This puts a second packet in front of the one being checked.
                s.sourcesNotifications({{"src-1", "Laptop", ModerationAction::SHARE}});
                ModerationSendThumbnailParams p;
                p.moderationSourceID = "src-1";
                p.horResolution = 640;
                p.verResolution = 360;
                // Here the size comes before the data, while sendWallpaper takes the data first.
                s.sendThumbnail(p, 3, reinterpret_cast<const uint8_t*>("\xff\xd8\xff"), nullptr);
            },
            R"({"id":1,"jsonrpc":"2.0","method":"moderation.sendThumbnail","params":{"horResolution":640,)"
            R"("mimeType":"image/jpg","moderationSourceID":"src-1","verResolution":360}})",
            "\xff\xd8\xff"},
    };
    for (const auto& c : cases) {
        ServerEvents events;
        ModuleSession session;
        session.createModules(MODULE_MODERATION);
        auto* server = session.serverModule<Server>(MODULE_MODERATION);
        server->setEventListener(&events);
        c.send(*server);
        const auto packets = session.serverSent();
        // Ends the test before back() is called on an empty list, which would be undefined.
        ASSERT_FALSE(packets.empty()) << c.name;
        // The last packet is the one under test; the thumbnail row sends a sources notification
        // before it.
        EXPECT_EQ(packets.back().text, std::string(c.text) + "\n") << c.name;
        EXPECT_EQ(packets.back().binary, c.binary) << c.name;
    }
}

} // namespace
} // namespace unifiedprotocol::test
