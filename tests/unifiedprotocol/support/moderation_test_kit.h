/*
 * Sets up a client and a server moderation module on one session and records what each tells its
 * listener. Calls on a module and raw messages are carried across by session.pump(); the listener
 * at the far end then adds a short name to events and keeps the arguments. Tests read those fields
 * afterwards, or hand a kept request back to its module to answer it. A field holds just the
 * latest value, while events keeps the whole order.
 */
#pragma once
// Recording listeners of both moderation roles and a fixture with the two
// roles on a connected session, for the moderation module tests.
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/moderation_module_client.h"
#include "unifiedprotocol/modules/moderation_module_server.h"
#include "unifiedprotocol/support/module_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace unifiedprotocol::test::moderationkit {

using Client = ModerationModuleClient;
using Server = ModerationModuleServer;

// Holds copies of replies and notifications, so tests can check them after pump() has returned.
// The context pointers are not recorded.
struct ClientEvents : Client::ModerationModuleClientEventListener {
    void startModerationReplyEvent(const StartModerationReply& r, void*) override
    {
        events.push_back("start");
        start = r;
    }
    // This reply and the four after it share last, so the newest of these names in events tells
    // which one set it.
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
        // Keeping the shared pointer holds the request alive, so a test can answer it after the
        // event has returned.
        thumbnail = r;
        // Copied with its explicit size, so zero bytes inside the image are kept.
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
    // The names passed in match those ServerEvents records for the same operation, so a test can
    // compare both ends' lists directly.
    void reply(const char* name, const ErrorParams& r)
    {
        events.push_back(name);
        last = r;
    }

    // Grows in order of arrival and is never cleared here; a test that wants a fresh start must
    // clear it.
    std::vector<std::string> events;
    StartModerationReply start;
    ErrorParams last;
    DisplayNotificationParams displays;
    std::vector<SourcesNotificationParams> sources;
    ModerationStateNotificationParams state;
    WallpaperNotificationParams wallpaper;
    // Null until the first thumbnail request arrives.
    std::shared_ptr<Client::IncomingSendThumbnail> thumbnail;
    // Shared by the thumbnail and wallpaper events; the later one replaces the bytes of the
    // earlier.
    std::string image_;
};

// No handler here replies. Each request is kept with its shared pointer, so the test decides when
// to answer and with what.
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
    // Thumbnail requests run the other way, from server to client, so their reply arrives at this
    // listener.
    void sendThumbnailReplyEvent(const ErrorParams& r, void*) override
    {
        events.push_back("thumbnailReply");
        thumbnailReply = r;
    }

    std::vector<std::string> events;
    // The request pointers are null until the first request of their kind, so a test can check
    // them to see whether one arrived.
    std::shared_ptr<Server::IncomingStartModeration> start;
    std::shared_ptr<Server::IncomingStopModeration> stop;
    std::shared_ptr<Server::IncomingAddSourceToDisplay> add;
    std::shared_ptr<Server::IncomingRemoveSourceFromDisplay> remove;
    std::shared_ptr<Server::IncomingRegisterSourcesForThumbnails> registration;
    std::shared_ptr<Server::IncomingUnregisterSourcesForThumbnails> unregistration;
    ErrorParams thumbnailReply;
};

// Gives each test a fresh connected session with both roles created and their listeners attached.
class ModerationModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The modules must be made before they can be looked up in the next two lines.
        session.createModules(MODULE_MODERATION);
        client = session.clientModule<Client>(MODULE_MODERATION);
        server = session.serverModule<Server>(MODULE_MODERATION);
        // A failed ASSERT leaves SetUp(), and googletest then skips the test body, so a null
        // module is not used.
        ASSERT_NE(client, nullptr);
        ASSERT_NE(server, nullptr);
        client->setEventListener(&clientEvents);
        server->setEventListener(&serverEvents);
    }

    // Sends a raw message from one end as the peer's module would.
    void clientSendsRequest(const std::string& method, const Json::Value& params)
    {
        // Built by hand and sent through the protocol object, not the client module, so the test
        // is free to choose any method and params.
        JsonRpcMessage message;
        message.setType(JSONRPC_REQUEST);
        message.setMethod(method);
        message.setParams(params);
        // Marked before sending, so clientSent() and serverSent() then start with this exchange
        // and leave out earlier traffic.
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
        // Without a binary argument the pointer is still not null; the size of 0 is what says
        // there are no bytes.
        const auto* bytes = reinterpret_cast<const uint8_t*>(binary.data());
        session.mark();
        // Any type other than a request goes out through sendResponseMessage(), so notifications
        // take that way too.
        if (type == JSONRPC_REQUEST)
            session.pair.server->sendRequestMessage(message, nullptr, nullptr, bytes, uint32_t(binary.size()));
        else
            session.pair.server->sendResponseMessage(message, bytes, uint32_t(binary.size()));
        session.pump();
    }
    // Starts a moderation with the given id granted by the receiver.
    void startModeration(const std::string& id)
    {
        // Two pumps are needed: the first brings the request to the server listener, the second
        // brings the granted id back to the client.
        client->startModeration(nullptr);
        session.pump();
        // On failure this returns from the helper only; the calling test goes on unless it checks
        // for the failure itself.
        ASSERT_TRUE(serverEvents.start);
        server->startModerationReply(serverEvents.start.get(), id);
        session.pump();
    }

    // The listeners outlive the modules, which tell them of their removal.
    ClientEvents clientEvents;
    ServerEvents serverEvents;
    // Must stay below the two listeners: members are destroyed in reverse order, so the session
    // goes first and can still call them.
    ModuleSession session;
    // Both pointers are borrowed from the session in SetUp(); the fixture does not delete them.
    Client* client = nullptr;
    Server* server = nullptr;
};

} // namespace unifiedprotocol::test::moderationkit
