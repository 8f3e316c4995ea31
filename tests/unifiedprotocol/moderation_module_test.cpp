// The moderation module in both roles: wire texts, the moderator's start and
// stop, placement and thumbnails against the receiver role over two Protocols.
#include "unifiedprotocol/engine/connected.h"
#include "unifiedprotocol/engine/idle.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/moderation_module_client.h"
#include "unifiedprotocol/modules/moderation_module_server.h"
#include "unifiedprotocol/support/module_session.h"

#include <gtest/gtest.h>

#include <functional>

namespace unifiedprotocol::test {
namespace {

using Client = ModerationModuleClient;
using Server = ModerationModuleServer;

struct ClientEvents : Client::ModerationModuleClientEventListener {
    void startModerationReplyEvent(const StartModerationReply& r, void*) override
    {
        events.push_back("start");
        start = r;
    }
    void stopModerationReplyEvent(const ErrorParams& r, void*) override { reply("stop", r); }
    void addSourceToDisplayReplyEvent(const ErrorParams& r, void*) override { reply("add", r); }
    void removeSourceFromDisplayReplyEvent(const ErrorParams& r, void*) override { reply("remove", r); }
    void registerSourcesForThumbnailsReplyEvent(const ErrorParams& r, void*) override { reply("register", r); }
    void unregisterSourcesForThumbnailsReplyEvent(const ErrorParams& r, void*) override { reply("unregister", r); }
    void displayNotificationEvent(const DisplayNotificationParams& p, void*) override
    {
        events.push_back("displays");
        displays = p;
    }
    void sourcesNotificationEvent(const std::vector<SourcesNotificationParams>& s) override
    {
        events.push_back("sources");
        sources = s;
    }
    void moderationStateNotificationEvent(const ModerationStateNotificationParams& p) override
    {
        events.push_back("state");
        state = p;
    }
    void sendThumbnailRequestEvent(
        std::shared_ptr<Client::IncomingSendThumbnail> r, uint32_t size, const uint8_t* image) override
    {
        events.push_back("thumbnail");
        thumbnail = r;
        image_.assign(reinterpret_cast<const char*>(image), size);
    }
    void wallpaperNotificationEvent(
        const WallpaperNotificationParams& p, const uint8_t* image, const uint32_t& size) override
    {
        events.push_back("wallpaper");
        wallpaper = p;
        image_.assign(reinterpret_cast<const char*>(image), size);
    }
    void moduleRemovedEvent() override { events.push_back("removed"); }
    void reply(const char* name, const ErrorParams& r)
    {
        events.push_back(name);
        last = r;
    }

    std::vector<std::string> events;
    StartModerationReply start;
    ErrorParams last;
    DisplayNotificationParams displays;
    std::vector<SourcesNotificationParams> sources;
    ModerationStateNotificationParams state;
    WallpaperNotificationParams wallpaper;
    std::shared_ptr<Client::IncomingSendThumbnail> thumbnail;
    std::string image_;
};

struct ServerEvents : Server::ModerationModuleServerEventListener {
    void startModerationRequestEvent(std::shared_ptr<Server::IncomingStartModeration> r) override
    {
        events.push_back("start");
        start = r;
    }
    void stopModerationRequestEvent(std::shared_ptr<Server::IncomingStopModeration> r) override
    {
        events.push_back("stop");
        stop = r;
    }
    void addSourceToDisplayRequestEvent(std::shared_ptr<Server::IncomingAddSourceToDisplay> r) override
    {
        events.push_back("add");
        add = r;
    }
    void removeSourceFromDisplayRequestEvent(std::shared_ptr<Server::IncomingRemoveSourceFromDisplay> r) override
    {
        events.push_back("remove");
        remove = r;
    }
    void registerSourcesForThumbnailsRequestEvent(
        std::shared_ptr<Server::IncomingRegisterSourcesForThumbnails> r) override
    {
        events.push_back("register");
        registration = r;
    }
    void unregisterSourcesForThumbnailsRequestEvent(
        std::shared_ptr<Server::IncomingUnregisterSourcesForThumbnails> r) override
    {
        events.push_back("unregister");
        unregistration = r;
    }
    void moduleRemovedEvent() override { events.push_back("removed"); }
    void sendThumbnailReplyEvent(const ErrorParams& r, void*) override
    {
        events.push_back("thumbnailReply");
        thumbnailReply = r;
    }

    std::vector<std::string> events;
    std::shared_ptr<Server::IncomingStartModeration> start;
    std::shared_ptr<Server::IncomingStopModeration> stop;
    std::shared_ptr<Server::IncomingAddSourceToDisplay> add;
    std::shared_ptr<Server::IncomingRemoveSourceFromDisplay> remove;
    std::shared_ptr<Server::IncomingRegisterSourcesForThumbnails> registration;
    std::shared_ptr<Server::IncomingUnregisterSourcesForThumbnails> unregistration;
    ErrorParams thumbnailReply;
};

class ModerationModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.createModules(MODULE_MODERATION);
        client = session.clientModule<Client>(MODULE_MODERATION);
        server = session.serverModule<Server>(MODULE_MODERATION);
        ASSERT_NE(client, nullptr);
        ASSERT_NE(server, nullptr);
        client->setEventListener(&clientEvents);
        server->setEventListener(&serverEvents);
    }

    // Sends a raw message from one end as the peer's module would.
    void clientSendsRequest(const std::string& method, const Json::Value& params)
    {
        JsonRpcMessage message;
        message.setType(JSONRPC_REQUEST);
        message.setMethod(method);
        message.setParams(params);
        session.mark();
        session.pair.client->sendRequestMessage(message, nullptr, nullptr);
        session.pump();
    }
    void serverSends(JsonRpcMessageType type, const std::string& method, const Json::Value& params,
        const std::string& binary = std::string())
    {
        JsonRpcMessage message;
        message.setType(type);
        message.setMethod(method);
        message.setParams(params);
        const auto* bytes = reinterpret_cast<const uint8_t*>(binary.data());
        session.mark();
        if (type == JSONRPC_REQUEST)
            session.pair.server->sendRequestMessage(message, nullptr, nullptr, bytes, uint32_t(binary.size()));
        else
            session.pair.server->sendResponseMessage(message, bytes, uint32_t(binary.size()));
        session.pump();
    }
    // Starts a moderation with the given id granted by the receiver.
    void startModeration(const std::string& id)
    {
        client->startModeration(nullptr);
        session.pump();
        ASSERT_TRUE(serverEvents.start);
        server->startModerationReply(serverEvents.start.get(), id);
        session.pump();
    }

    // The listeners outlive the modules, which tell them of their removal.
    ClientEvents clientEvents;
    ServerEvents serverEvents;
    ModuleSession session;
    Client* client = nullptr;
    Server* server = nullptr;
};

// ---------------------------------------------------------------------------
// Records and conversions

TEST(ModerationTypesTest, StateIsEnabledAtZeroAndDisabledByDefault)
{
    EXPECT_EQ(static_cast<int>(ModerationModuleState::ENABLED), 0);
    EXPECT_EQ(static_cast<int>(ModerationModuleState::DISABLED), 1);
    EXPECT_EQ(stringToModerationState("ENABLED"), ModerationModuleState::ENABLED);
    for (const char* text : {"", "enabled", "DISABLED", "0"})
        EXPECT_EQ(stringToModerationState(text), ModerationModuleState::DISABLED) << text;
    EXPECT_EQ(moderationStateToString(ModerationModuleState::ENABLED), "ENABLED");
    EXPECT_EQ(moderationStateToString(static_cast<ModerationModuleState>(5)), "");
    EXPECT_EQ(ModerationStateNotificationParams().moderationState, ModerationModuleState::DISABLED);
}

TEST(ModerationTypesTest, ActionTexts)
{
    EXPECT_EQ(stringToModerationAction("SHARE"), ModerationAction::SHARE);
    EXPECT_EQ(stringToModerationAction("UNSHARE"), ModerationAction::UNSHARE);
    EXPECT_EQ(stringToModerationAction("DISCONNECT"), ModerationAction::DISCONNECT);
    for (const char* text : {"INVALID", "share", ""})
        EXPECT_EQ(stringToModerationAction(text), ModerationAction::INVALID) << text;
    EXPECT_EQ(moderationActionToString(ModerationAction::UNSHARE), "UNSHARE");
    EXPECT_EQ(moderationActionToString(static_cast<ModerationAction>(7)), "");
}

TEST(ModerationTypesTest, RecordDefaults)
{
    EXPECT_EQ(DisplaySourceParams().animationTime, 500);
    EXPECT_EQ(DisplaySourceParams().animationType, "");
    const ModerationThumbnailSourceParams thumb;
    EXPECT_EQ(thumb.horResolution, 320);
    EXPECT_EQ(thumb.verResolution, 180);
    EXPECT_EQ(thumb.timeInterval, 500);
    EXPECT_EQ(thumb.mimeType, MIME_IMAGE_JPG);
    EXPECT_EQ(WallpaperNotificationParams().horResolution, 1280u);
    EXPECT_EQ(WallpaperNotificationParams().verResolution, 720u);
    EXPECT_EQ(ModerationSendThumbnailParams().horResolution, 500u);
    EXPECT_EQ(ModerationSendThumbnailParams().mimeType, MIME_IMAGE_JPG);
    const AddSourceToDisplayParams add;
    EXPECT_EQ(add.positionX, 0);
    EXPECT_FALSE(add.fullscreen);
    EXPECT_EQ(add.code, ERR_INVALID);
}

TEST(ModerationFactoryTest, OnlyVersionOneOneHasModeration)
{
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
    const GoldenCase cases[] = {
        {"start", [](Client& c) { c.startModeration(nullptr); },
            R"({"id":2,"jsonrpc":"2.0","method":"moderation.startModeration"})"},
        {"add",
            [](Client& c) {
                AddSourceToDisplayParams p;
                p.moderationSourceID = "src-1";
                p.displayID = "disp-1";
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
                p.sources.resize(2);
                p.sources[0].moderationSourceID = "a";
                p.sources[1].moderationSourceID = "b";
                c.unregisterSourcesForThumbnails(p, nullptr);
            },
            R"({"id":2,"jsonrpc":"2.0","method":"moderation.unregisterSourcesForThumbnails","params":{"sources":[)"
            R"({"moderationSourceID":"a"},{"moderationSourceID":"b"}]}})"},
    };
    for (const auto& c : cases) {
        ClientEvents events;
        ModuleSession session;
        session.createModules(MODULE_MODERATION);
        auto* client = session.clientModule<Client>(MODULE_MODERATION);
        client->setEventListener(&events);
        c.send(*client);
        EXPECT_EQ(session.lastClientText(), std::string(c.text) + "\n") << c.name;
    }
}

TEST_F(ModerationModuleTest, StopCarriesTheGrantedId)
{
    startModeration("mod-7");
    session.mark();
    client->stopModeration("mod-7", nullptr);
    EXPECT_EQ(session.lastClientText(),
        R"({"id":3,"jsonrpc":"2.0","method":"moderation.stopModeration","params":{"moderationID":"mod-7"}})"
        "\n");
}

struct ServerGoldenCase {
    const char* name;
    std::function<void(Server&)> send;
    const char* text;
    const char* binary;
};

TEST(ModerationGoldenTest, ReceiverNotifications)
{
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
                const uint32_t size = 4;
                s.sendWallpaper(p, reinterpret_cast<const uint8_t*>("\x89PNG"), size);
            },
            R"({"jsonrpc":"2.0","method":"moderation.wallpaperNotification","params":{"displayID":"d1",)"
            R"("horResolution":1280,"mimeType":"image/png","verResolution":720}})",
            "\x89PNG"},
        {"thumbnail",
            [](Server& s) {
                s.sourcesNotifications({{"src-1", "Laptop", ModerationAction::SHARE}});
                ModerationSendThumbnailParams p;
                p.moderationSourceID = "src-1";
                p.horResolution = 640;
                p.verResolution = 360;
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
        ASSERT_FALSE(packets.empty()) << c.name;
        EXPECT_EQ(packets.back().text, std::string(c.text) + "\n") << c.name;
        EXPECT_EQ(packets.back().binary, c.binary) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Moderator against receiver

TEST_F(ModerationModuleTest, StartAndStopModeration)
{
    startModeration("mod-1");
    EXPECT_EQ(clientEvents.events, std::vector<std::string> {"start"});
    EXPECT_FALSE(clientEvents.start.received);
    EXPECT_EQ(clientEvents.start.moderationID, "mod-1");
    EXPECT_EQ(client->moderationID(), "mod-1");
    EXPECT_FALSE(client->isStartPending());

    EXPECT_THROW(client->stopModeration("mod-2", nullptr), InvalidParameterError);
    EXPECT_THROW(client->stopModeration("", nullptr), ParameterNotConfiguredError);
    client->stopModeration("mod-1", nullptr);
    session.pump();
    ASSERT_TRUE(serverEvents.stop);
    EXPECT_EQ(serverEvents.stop->moderationID, "mod-1");
    server->stopModerationReply(serverEvents.stop.get());
    session.pump();
    EXPECT_EQ(clientEvents.events.back(), "stop");
    EXPECT_FALSE(clientEvents.last.received);
    EXPECT_EQ(client->moderationID(), "");
}

TEST_F(ModerationModuleTest, StopBeforeAnyStartIsRefused)
{
    try {
        client->stopModeration("mod-1", nullptr);
        FAIL() << "no error";
    } catch (const InvalidParameterError& e) {
        EXPECT_EQ(e.getParameterName(), "moderationID");
        EXPECT_EQ(e.getValue(), "mod-1");
    }
    EXPECT_TRUE(session.clientSent().empty());
}

TEST_F(ModerationModuleTest, StopReplyOtherThanOkFailsAndStillClearsTheId)
{
    startModeration("mod-1");
    client->stopModeration("mod-1", nullptr);
    session.pump();
    JsonRpcMessage reply;
    reply.setType(JSONRPC_RESULT);
    reply.setId(serverEvents.stop->id);
    reply.setResult("ok");
    session.pair.server->sendResponseMessage(reply);
    session.pump();
    EXPECT_TRUE(clientEvents.last.received);
    EXPECT_EQ(clientEvents.last.message, "NotOK");
    EXPECT_EQ(clientEvents.last.code, ERR_INVALID);
    EXPECT_EQ(client->moderationID(), "");
}

TEST_F(ModerationModuleTest, PlacesSourcesAndRegistersThumbnails)
{
    AddSourceToDisplayParams add;
    add.moderationSourceID = "src-1";
    add.displayID = "d1";
    add.positionX = 3;
    add.positionY = 4;
    add.fullscreen = true;
    client->addSourceToDisplay(add, nullptr);
    RemoveSourceFromDisplayParams remove;
    remove.moderationSourceID = "src-2";
    remove.displayID = "d2";
    client->removeSourceFromDisplay(remove, nullptr);
    RegisterSourcesForThumbnailsParams reg;
    reg.sources.resize(1);
    reg.sources[0].moderationSourceID = "src-1";
    reg.sources[0].mimeType = MIME_IMAGE_PNG;
    reg.sources[0].timeInterval = 250;
    client->registerSourcesForThumbnails(reg, nullptr);
    UnregisterSourcesForThumbnailsParams unreg;
    unreg.sources.resize(1);
    unreg.sources[0].moderationSourceID = "src-1";
    client->unregisterSourcesForThumbnails(unreg, nullptr);
    session.pump();

    EXPECT_EQ(serverEvents.events, (std::vector<std::string> {"add", "remove", "register", "unregister"}));
    EXPECT_EQ(serverEvents.add->params.moderationSourceID, "src-1");
    EXPECT_EQ(serverEvents.add->params.positionY, 4);
    EXPECT_TRUE(serverEvents.add->params.fullscreen);
    EXPECT_EQ(serverEvents.remove->params.displayID, "d2");
    ASSERT_EQ(serverEvents.registration->params.sources.size(), 1u);
    EXPECT_EQ(serverEvents.registration->params.sources[0].mimeType, MIME_IMAGE_PNG);
    EXPECT_EQ(serverEvents.registration->params.sources[0].timeInterval, 250);
    EXPECT_EQ(serverEvents.unregistration->params.sources[0].moderationSourceID, "src-1");

    server->addSourceToDisplayReply(serverEvents.add.get());
    server->removeSourceFromDisplayReply(serverEvents.remove.get());
    server->registerSourcesForThumbnailsReply(serverEvents.registration.get());
    server->unregisterSourcesForThumbnailsReply(serverEvents.unregistration.get());
    session.pump();
    EXPECT_EQ(clientEvents.events, (std::vector<std::string> {"add", "remove", "register", "unregister"}));
    EXPECT_FALSE(clientEvents.last.received);
}

TEST_F(ModerationModuleTest, ReceiverNotificationsReachTheModerator)
{
    server->moderationStateNotification({ModerationModuleState::ENABLED});
    server->sourcesNotifications({{"src-1", "Laptop", ModerationAction::SHARE}});
    DisplayNotificationParams displays;
    displays.displays.resize(1);
    displays.displays[0].displayID = "d1";
    displays.displays[0].sources.resize(1);
    displays.displays[0].sources[0].moderationSourceID = "src-1";
    displays.displays[0].sources[0].positionX = 0.25;
    server->displayNotifications(displays, nullptr);
    const std::string png("\x89PNG\r\n\x1a\n\0\0", 10);
    WallpaperNotificationParams wallpaper;
    wallpaper.displayID = "d1";
    const uint32_t size = uint32_t(png.size());
    server->sendWallpaper(wallpaper, reinterpret_cast<const uint8_t*>(png.data()), size);
    session.pump();

    EXPECT_EQ(clientEvents.events, (std::vector<std::string> {"state", "sources", "displays", "wallpaper"}));
    EXPECT_EQ(clientEvents.state.moderationState, ModerationModuleState::ENABLED);
    ASSERT_EQ(clientEvents.sources.size(), 1u);
    EXPECT_EQ(clientEvents.sources[0].action, ModerationAction::SHARE);
    EXPECT_EQ(clientEvents.sources[0].name, "Laptop");
    ASSERT_EQ(clientEvents.displays.displays.size(), 1u);
    EXPECT_DOUBLE_EQ(clientEvents.displays.displays[0].sources[0].positionX, 0.25);
    EXPECT_EQ(clientEvents.wallpaper.displayID, "d1");
    EXPECT_EQ(clientEvents.image_, png);
}

TEST_F(ModerationModuleTest, ThumbnailsOfSharedSourcesAreAnsweredOnce)
{
    server->sourcesNotifications({{"src-1", "Laptop", ModerationAction::SHARE}});
    std::string jpeg(3000, '\0');
    for (size_t i = 0; i < jpeg.size(); ++i)
        jpeg[i] = char(i * 7);
    ModerationSendThumbnailParams params;
    params.moderationSourceID = "src-1";
    server->sendThumbnail(params, uint32_t(jpeg.size()), reinterpret_cast<const uint8_t*>(jpeg.data()), nullptr);
    session.pump();
    ASSERT_TRUE(clientEvents.thumbnail);
    EXPECT_EQ(clientEvents.thumbnail->params.moderationSourceID, "src-1");
    EXPECT_EQ(clientEvents.image_, jpeg);

    clientEvents.thumbnail->sendReply();
    EXPECT_THROW(clientEvents.thumbnail->sendReply(), InvalidOperationError);
    session.pump();
    EXPECT_EQ(serverEvents.events, std::vector<std::string> {"thumbnailReply"});
    EXPECT_FALSE(serverEvents.thumbnailReply.received);
}

TEST_F(ModerationModuleTest, ThumbnailsFollowTheSharedSources)
{
    ModerationSendThumbnailParams params;
    params.moderationSourceID = "src-1";
    const uint8_t image[1] = {1};
    EXPECT_THROW(server->sendThumbnail(params, 1, image, nullptr), InvalidParameterError);
    server->sourcesNotifications({{"src-1", "", ModerationAction::SHARE}});
    server->sourcesNotifications({{"src-1", "", ModerationAction::DISCONNECT}});
    EXPECT_NO_THROW(server->sendThumbnail(params, 1, image, nullptr));
    server->sourcesNotifications({{"src-1", "", ModerationAction::UNSHARE}});
    try {
        server->sendThumbnail(params, 1, image, nullptr);
        FAIL() << "no error";
    } catch (const InvalidParameterError& e) {
        EXPECT_EQ(e.getParameterName(), "moderationSourceID");
    }
}

TEST_F(ModerationModuleTest, ImageSizesAreBounded)
{
    server->sourcesNotifications({{"src-1", "", ModerationAction::SHARE}});
    ModerationSendThumbnailParams params;
    params.moderationSourceID = "src-1";
    std::vector<uint8_t> big(Server::kMaxImageSize + 1);
    session.mark();
    EXPECT_THROW(server->sendThumbnail(params, 0, big.data(), nullptr), InvalidParameterError);
    EXPECT_THROW(server->sendThumbnail(params, 1, nullptr, nullptr), InvalidParameterError);
    EXPECT_THROW(server->sendThumbnail(params, Server::kMaxImageSize + 1, big.data(), nullptr), InvalidParameterError);
    // The packet framing takes at most 2 MiB of text and image: a larger image
    // within the module's own 5 MiB bound is refused rather than lost.
    EXPECT_THROW(server->sendThumbnail(params, 2097152, big.data(), nullptr), InvalidParameterError);
    WallpaperNotificationParams wallpaper;
    uint32_t size = 2097152;
    EXPECT_THROW(server->sendWallpaper(wallpaper, big.data(), size), InvalidParameterError);
    EXPECT_TRUE(session.serverSent().empty());
    size = 2000000;
    EXPECT_NO_THROW(server->sendWallpaper(wallpaper, big.data(), size));
    session.pump();
    EXPECT_EQ(clientEvents.events.back(), "wallpaper");
    EXPECT_EQ(clientEvents.image_.size(), 2000000u);
}

TEST_F(ModerationModuleTest, SourcesNotificationsRefuseBadEntries)
{
    EXPECT_THROW(server->sourcesNotifications({}), ParameterNotConfiguredError);
    EXPECT_THROW(server->sourcesNotifications({{"", "", ModerationAction::SHARE}}), ParameterNotConfiguredError);
    // The first entry is applied before the second is refused; nothing is sent.
    EXPECT_THROW(
        server->sourcesNotifications({{"a", "", ModerationAction::SHARE}, {"b", "", ModerationAction::INVALID}}),
        ParameterNotConfiguredError);
    EXPECT_EQ(server->sharedSources(), std::set<std::string> {"a"});
    EXPECT_TRUE(session.serverSent().empty());
}

TEST_F(ModerationModuleTest, ReplyOperationsAnswerEveryTimeTheyAreCalled)
{
    client->startModeration(nullptr);
    session.pump();
    session.mark();
    server->startModerationReply(serverEvents.start.get(), "m");
    server->startModerationReply(serverEvents.start.get(), "m");
    server->startModerationReply(nullptr, "m");
    const auto packets = session.serverSent();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].text, packets[1].text);
    EXPECT_EQ(packets[0].text,
        R"({"id":2,"jsonrpc":"2.0","result":{"moderationID":"m"}})"
        "\n");
}

// ---------------------------------------------------------------------------
// The pending start

TEST_F(ModerationModuleTest, SecondStartWhilePendingIsRefused)
{
    client->startModeration(nullptr);
    session.mark();
    EXPECT_THROW(client->startModeration(nullptr), InvalidOperationError);
    EXPECT_TRUE(session.clientSent().empty());
    EXPECT_TRUE(client->isStartPending());
}

struct StartReplyCase {
    const char* name;
    Json::Value result;
    Json::Value error;
    bool received;
    ErrorCodes code;
    const char* message;
};

TEST_F(ModerationModuleTest, AnyStartReplyEndsThePendingStart)
{
    Json::Value noId(Json::objectValue);
    noId["other"] = "x";
    Json::Value numericId(Json::objectValue);
    numericId["moderationID"] = 5;
    Json::Value rpcError(Json::objectValue);
    rpcError["code"] = -32603;
    rpcError["message"] = "busy";
    Json::Value appError(Json::objectValue);
    appError["code"] = 1005;
    const StartReplyCase cases[] = {
        {"error reply", Json::Value(), rpcError, true, ERR_INVALID, "busy"},
        {"application error", Json::Value(), appError, true, ERR_INVALID_STATE_OPERATION, ""},
        {"result OK text", Json::Value("OK"), Json::Value(), true, ERR_INVALID, "NotOK"},
        {"result without id", noId, Json::Value(), true, ERR_INVALID, "NotOK"},
        {"numeric id", numericId, Json::Value(), true, ERR_INVALID, "NotOK"},
    };
    for (const auto& c : cases) {
        clientEvents.events.clear();
        serverEvents.start.reset();
        client->startModeration(nullptr);
        session.pump();
        ASSERT_TRUE(serverEvents.start) << c.name;
        JsonRpcMessage reply;
        reply.setType(c.error.isNull() ? JSONRPC_RESULT : JSONRPC_ERROR);
        reply.setId(serverEvents.start->id);
        reply.setResult(c.result);
        reply.setError(c.error);
        session.pair.server->sendResponseMessage(reply);
        session.pump();
        EXPECT_FALSE(client->isStartPending()) << c.name;
        ASSERT_EQ(clientEvents.events, std::vector<std::string> {"start"}) << c.name;
        EXPECT_EQ(clientEvents.start.received, c.received) << c.name;
        EXPECT_EQ(clientEvents.start.code, c.code) << c.name;
        EXPECT_EQ(clientEvents.start.message, c.message) << c.name;
        EXPECT_EQ(client->moderationID(), "") << c.name;
    }
    // And a later start goes out as usual.
    startModeration("mod-9");
    EXPECT_EQ(client->moderationID(), "mod-9");
}

TEST_F(ModerationModuleTest, StartThatCannotBeSentIsNotLeftPending)
{
    session.pair.client->setState(new Idle(session.pair.client.get()));
    EXPECT_ANY_THROW(client->startModeration(nullptr));
    EXPECT_FALSE(client->isStartPending());
    session.pair.client->setState(new Connected(session.pair.client.get()));
    startModeration("mod-2");
    EXPECT_EQ(clientEvents.start.moderationID, "mod-2");
}

TEST_F(ModerationModuleTest, StartWithoutListenerIsRefusedBeforeSending)
{
    client->setEventListener(nullptr);
    EXPECT_THROW(client->startModeration(nullptr), ListenerNotConfiguredError);
    EXPECT_FALSE(client->isStartPending());
    EXPECT_TRUE(session.clientSent().empty());
}

TEST_F(ModerationModuleTest, AddSourceNamesTheFirstMissingId)
{
    try {
        client->addSourceToDisplay(AddSourceToDisplayParams(), nullptr);
        FAIL() << "no error";
    } catch (const ParameterNotConfiguredError& e) {
        EXPECT_EQ(e.getParameterName(), "moderationSourceID");
    }
    RegisterSourcesForThumbnailsParams reg;
    reg.sources.resize(2);
    reg.sources[0].moderationSourceID = "a";
    EXPECT_THROW(client->registerSourcesForThumbnails(reg, nullptr), ParameterNotConfiguredError);
    EXPECT_TRUE(session.clientSent().empty());
}

// ---------------------------------------------------------------------------
// What the receiver role makes of the moderator's requests

TEST_F(ModerationModuleTest, ReceiverValidatesRequests)
{
    namespace M = ModerationNames::Member;
    Json::Value numeric(Json::objectValue);
    numeric[M::moderationID] = 12;
    clientSendsRequest(ModerationNames::Method::stopModeration, numeric);
    EXPECT_EQ(session.lastServerText(),
        R"({"error":{"code":1004,"message":"Invalid parameter received"},"id":2,"jsonrpc":"2.0"})"
        "\n");

    Json::Value add(Json::objectValue);
    add[M::moderationSourceID] = "s";
    add[M::displayID] = "d";
    add[M::positionY] = 1.5;
    clientSendsRequest(ModerationNames::Method::addSourceToDisplay, add);
    ASSERT_TRUE(serverEvents.add);
    EXPECT_EQ(serverEvents.add->params.positionX, 0);
    EXPECT_EQ(serverEvents.add->params.positionY, 0);

    add[M::fullscreen] = "yes";
    clientSendsRequest(ModerationNames::Method::addSourceToDisplay, add);
    const Json::Value error = JsonRpcMessage(session.lastServerText()).error();
    EXPECT_EQ(error["code"].asInt(), 1004);
    EXPECT_EQ(error["message"].asString().rfind("Invalid parameter received", 0), 0u);

    Json::Value reg(Json::objectValue);
    reg[M::sources][0][M::moderationSourceID] = "a";
    reg[M::sources][1][M::moderationSourceID] = "b";
    reg[M::sources][1][M::mimeType] = "image/gif";
    reg[M::sources][2][M::moderationSourceID] = "";
    clientSendsRequest(ModerationNames::Method::registerSourcesForThumbnails, reg);
    ASSERT_TRUE(serverEvents.registration);
    const auto& sources = serverEvents.registration->params.sources;
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0].mimeType, MIME_IMAGE_JPG);
    EXPECT_EQ(sources[1].mimeType, MIME_ANY);
    EXPECT_EQ(sources[2].moderationSourceID, "");
}

TEST_F(ModerationModuleTest, ReceiverWithoutListenerAnswers1001)
{
    server->setEventListener(nullptr);
    clientSendsRequest(ModerationNames::Method::startModeration, Json::Value());
    const auto packets = session.serverSent();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.front().text,
        R"({"error":{"code":1001,"message":"Module listerner not configured"},"id":2,"jsonrpc":"2.0"})"
        "\n");
    EXPECT_TRUE(session.pair.platform.hasLog("Listener is not configured for the module"));
}

// ---------------------------------------------------------------------------
// What the moderator makes of the receiver's messages

TEST_F(ModerationModuleTest, ModeratorReadsThumbnailRequestsLeniently)
{
    namespace M = ModerationNames::Member;
    Json::Value params(Json::objectValue);
    params[M::moderationSourceID] = "s";
    params[M::horResolution] = "wide";
    serverSends(JSONRPC_REQUEST, ModerationNames::Method::sendThumbnail, params, "img");
    ASSERT_TRUE(clientEvents.thumbnail);
    EXPECT_EQ(clientEvents.thumbnail->params.mimeType, MIME_ANY);
    EXPECT_EQ(clientEvents.thumbnail->params.horResolution, 500u);

    clientEvents.thumbnail.reset();
    serverSends(JSONRPC_REQUEST, ModerationNames::Method::sendThumbnail, params); // no image
    EXPECT_FALSE(clientEvents.thumbnail);
    EXPECT_TRUE(session.clientSent().empty());

    Json::Value array(Json::arrayValue);
    array.append(1);
    serverSends(JSONRPC_REQUEST, ModerationNames::Method::sendThumbnail, array, "img");
    const Json::Value error = JsonRpcMessage(session.lastClientText()).error();
    EXPECT_EQ(error["code"].asInt(), 1004);
    EXPECT_EQ(error["message"].asString().rfind("Invalid parameter received", 0), 0u);
}

TEST_F(ModerationModuleTest, ModeratorSkipsOnlyTheBadSourceEntries)
{
    namespace M = ModerationNames::Member;
    Json::Value params(Json::objectValue);
    params[M::sources][0][M::moderationSourceID] = "a";
    params[M::sources][0][M::action] = "SHARE";
    params[M::sources][1][M::moderationSourceID] = "b";
    params[M::sources][2][M::moderationSourceID] = "c";
    params[M::sources][2][M::action] = "UNSHARE";
    params[M::sources][3][M::moderationSourceID] = "d";
    params[M::sources][3][M::action] = "INVALID";
    params[M::sources][4][M::moderationSourceID] = "e";
    params[M::sources][4][M::action] = "share";
    serverSends(JSONRPC_NOTIFICATION, ModerationNames::Method::sourcesNotification, params);
    ASSERT_EQ(clientEvents.sources.size(), 2u);
    EXPECT_EQ(clientEvents.sources[0].moderationSourceID, "a");
    EXPECT_EQ(clientEvents.sources[1].moderationSourceID, "c");
}

TEST_F(ModerationModuleTest, ModeratorReadsOddNotificationsAsFarAsPossible)
{
    namespace M = ModerationNames::Member;
    serverSends(JSONRPC_NOTIFICATION, ModerationNames::Method::moderationStateNotification, Json::Value());
    EXPECT_EQ(clientEvents.state.moderationState, ModerationModuleState::DISABLED);

    Json::Value displays(Json::objectValue);
    displays[M::displays] = Json::Value(Json::objectValue);
    serverSends(JSONRPC_NOTIFICATION, ModerationNames::Method::displayNotification, displays);
    EXPECT_EQ(clientEvents.events.back(), "displays");
    EXPECT_TRUE(clientEvents.displays.displays.empty());

    displays[M::displays] = Json::Value(Json::arrayValue);
    displays[M::displays][0][M::displayID] = "d";
    displays[M::displays][0][M::sources] = "none";
    serverSends(JSONRPC_NOTIFICATION, ModerationNames::Method::displayNotification, displays);
    ASSERT_EQ(clientEvents.displays.displays.size(), 1u);
    EXPECT_TRUE(clientEvents.displays.displays[0].sources.empty());

    Json::Value wallpaper(Json::objectValue);
    wallpaper[M::displayID] = "d";
    clientEvents.events.clear();
    serverSends(JSONRPC_NOTIFICATION, ModerationNames::Method::wallpaperNotification, wallpaper);
    EXPECT_TRUE(clientEvents.events.empty());
}

TEST_F(ModerationModuleTest, ModuleRemovalTellsBothListeners)
{
    session.pair.client->removeOptionalModule(MODULE_MODERATION, ROLE_CLIENT);
    session.pair.server->removeOptionalModule(MODULE_MODERATION, ROLE_SERVER);
    EXPECT_EQ(clientEvents.events, std::vector<std::string> {"removed"});
    EXPECT_EQ(serverEvents.events, std::vector<std::string> {"removed"});
}

} // namespace
} // namespace unifiedprotocol::test
