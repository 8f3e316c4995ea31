// The moderation module in both roles: the moderator's start and stop,
// placement and thumbnails against the receiver role over two Protocols.
#include "unifiedprotocol/engine/connected.h"
#include "unifiedprotocol/engine/idle.h"
#include "unifiedprotocol/support/moderation_test_kit.h"

namespace unifiedprotocol::test {
namespace {

using namespace moderationkit;

// ---------------------------------------------------------------------------
// Moderator against receiver

TEST_F(ModerationModuleTest, StartAndStopModeration)
{
    startModeration("mod-1");
    EXPECT_EQ(clientEvents.events, std::vector<std::string> {"start"});
    // The received flag belongs to the error part of the event, so false means that the start
    // succeeded.
    EXPECT_FALSE(clientEvents.start.received);
    EXPECT_EQ(clientEvents.start.moderationID, "mod-1");
    EXPECT_EQ(client->moderationID(), "mod-1");
    EXPECT_FALSE(client->isStartPending());

    // A wrong id and an empty one raise different errors. Both are raised without giving up the
    // granted id, so the correct stop that follows still works.
    EXPECT_THROW(client->stopModeration("mod-2", nullptr), InvalidParameterError);
    EXPECT_THROW(client->stopModeration("", nullptr), ParameterNotConfiguredError);
    client->stopModeration("mod-1", nullptr);
    session.pump();
    // The listener keeps the request object, which lets the test answer it at a time of its own
    // choosing.
    ASSERT_TRUE(serverEvents.stop);
    EXPECT_EQ(serverEvents.stop->moderationID, "mod-1");
    server->stopModerationReply(serverEvents.stop.get());
    session.pump();
    EXPECT_EQ(clientEvents.events.back(), "stop");
    EXPECT_FALSE(clientEvents.last.received);
    // Once the stop is answered the granted id is empty again.
    EXPECT_EQ(client->moderationID(), "");
}

TEST_F(ModerationModuleTest, StopBeforeAnyStartIsRefused)
{
    // The error is caught by hand because its parameter name and value are checked too. With no
    // moderation granted the module's id is empty, so no id passed in can match it.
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
    // Built by hand because stopModerationReply would send a proper answer. The lower-case "ok"
    // does not count as OK, so the stop is reported as failed with the message "NotOK".
    JsonRpcMessage reply;
    reply.setType(JSONRPC_RESULT);
    reply.setId(serverEvents.stop->id);
    reply.setResult("ok");
    session.pair.server->sendResponseMessage(reply);
    session.pump();
    EXPECT_TRUE(clientEvents.last.received);
    EXPECT_EQ(clientEvents.last.message, "NotOK");
    EXPECT_EQ(clientEvents.last.code, ERR_INVALID);
    // The id goes even though the stop failed, so the moderator does not stay bound to a
    // moderation it has given up.
    EXPECT_EQ(client->moderationID(), "");
}

TEST_F(ModerationModuleTest, PlacesSourcesAndRegistersThumbnails)
{
    // All four requests are sent before the first pump. This shows that several can be under way
    // at once and that they arrive in the order of sending.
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
    // Type and interval differ from the defaults of image/jpg and 500, so the checks below cannot
    // pass on values that were never transmitted.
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

    // Each reply takes its id from the stored request, which is how the client matches it to the
    // call it made. The requests remain owned by serverEvents.
    server->addSourceToDisplayReply(serverEvents.add.get());
    server->removeSourceFromDisplayReply(serverEvents.remove.get());
    server->registerSourcesForThumbnailsReply(serverEvents.registration.get());
    server->unregisterSourcesForThumbnailsReply(serverEvents.unregistration.get());
    session.pump();
    EXPECT_EQ(clientEvents.events, (std::vector<std::string> {"add", "remove", "register", "unregister"}));
    // Holds the outcome of the latest reply only, here the one to the unregister request.
    EXPECT_FALSE(clientEvents.last.received);
}

TEST_F(ModerationModuleTest, ReceiverNotificationsReachTheModerator)
{
    // Notifications in a row, with no reply to any of them; the client must report them in the
    // order of sending.
    server->moderationStateNotification({ModerationModuleState::ENABLED});
    server->sourcesNotifications({{"src-1", "Laptop", ModerationAction::SHARE}});
    DisplayNotificationParams displays;
    displays.displays.resize(1);
    displays.displays[0].displayID = "d1";
    displays.displays[0].sources.resize(1);
    displays.displays[0].sources[0].moderationSourceID = "src-1";
    displays.displays[0].sources[0].positionX = 0.25;
    server->displayNotifications(displays, nullptr);
    // The explicit length keeps the two zero bytes at the end, so the later comparison shows that
    // an image is carried by length and not cut at a zero.
    const std::string png("\x89PNG\r\n\x1a\n\0\0", 10);
    WallpaperNotificationParams wallpaper;
    wallpaper.displayID = "d1";
    // A named variable of the exact type that sendWallpaper takes for the size.
    const uint32_t size = uint32_t(png.size());
    server->sendWallpaper(wallpaper, reinterpret_cast<const uint8_t*>(png.data()), size);
    session.pump();

    EXPECT_EQ(clientEvents.events, (std::vector<std::string> {"state", "sources", "displays", "wallpaper"}));
    EXPECT_EQ(clientEvents.state.moderationState, ModerationModuleState::ENABLED);
    ASSERT_EQ(clientEvents.sources.size(), 1u);
    EXPECT_EQ(clientEvents.sources[0].action, ModerationAction::SHARE);
    EXPECT_EQ(clientEvents.sources[0].name, "Laptop");
    ASSERT_EQ(clientEvents.displays.displays.size(), 1u);
    // 0.25 has an exact binary form, so it survives the trip through JSON text unchanged.
    EXPECT_DOUBLE_EQ(clientEvents.displays.displays[0].sources[0].positionX, 0.25);
    EXPECT_EQ(clientEvents.wallpaper.displayID, "d1");
    EXPECT_EQ(clientEvents.image_, png);
}

TEST_F(ModerationModuleTest, ThumbnailsOfSharedSourcesAreAnsweredOnce)
{
    server->sourcesNotifications({{"src-1", "Laptop", ModerationAction::SHARE}});
    std::string jpeg(3000, '\0');
    // The pattern repeats only every 256 bytes and contains zeros, so a lost, shifted or truncated
    // piece of the image would show in the comparison.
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
    // A thumbnail request can be answered once; the second attempt throws and sends nothing. The
    // receiver's reply operations differ in this: they answer on every call.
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
    // The source was never announced, so the receiver has nothing to send a thumbnail of.
    EXPECT_THROW(server->sendThumbnail(params, 1, image, nullptr), InvalidParameterError);
    server->sourcesNotifications({{"src-1", "", ModerationAction::SHARE}});
    // DISCONNECT leaves the source in the shared set, as the accepted thumbnail on the next line
    // shows; only UNSHARE takes it out.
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
    // One byte more than the bound, so that even the oversized call points at as many bytes as it
    // claims.
    std::vector<uint8_t> big(Server::kMaxImageSize + 1);
    // Leaves the sources notification out of the later check that nothing was sent.
    session.mark();
    // Three refusals: a size of zero, a missing image, and one byte above the module's own bound.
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
    // Leaves 97152 bytes of the frame for the text, which is ample for a wallpaper notification.
    size = 2000000;
    EXPECT_NO_THROW(server->sendWallpaper(wallpaper, big.data(), size));
    session.pump();
    EXPECT_EQ(clientEvents.events.back(), "wallpaper");
    EXPECT_EQ(clientEvents.image_.size(), 2000000u);
}

TEST_F(ModerationModuleTest, SourcesNotificationsRefuseBadEntries)
{
    // An empty list is an error, not a way of saying that nothing is shared; a source is withdrawn
    // with UNSHARE instead.
    EXPECT_THROW(server->sourcesNotifications({}), ParameterNotConfiguredError);
    EXPECT_THROW(server->sourcesNotifications({{"", "", ModerationAction::SHARE}}), ParameterNotConfiguredError);
    // The first entry is applied before the second is refused; nothing is sent.
    EXPECT_THROW(
        server->sourcesNotifications({{"a", "", ModerationAction::SHARE}, {"b", "", ModerationAction::INVALID}}),
        ParameterNotConfiguredError);
    // After a refused call the shared set may thus have changed without the moderator knowing of
    // it.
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
    // A null request is ignored without an exception, so three calls give two packets.
    server->startModerationReply(nullptr, "m");
    const auto packets = session.serverSent();
    ASSERT_EQ(packets.size(), 2u);
    // The reply is built from the request alone and keeps no record of having been sent, so the
    // same id is answered twice with the same text.
    EXPECT_EQ(packets[0].text, packets[1].text);
    EXPECT_EQ(packets[0].text,
        R"({"id":2,"jsonrpc":"2.0","result":{"moderationID":"m"}})"
        "\n");
}

// ---------------------------------------------------------------------------
// The pending start

TEST_F(ModerationModuleTest, SecondStartWhilePendingIsRefused)
{
    // The request is not pumped, so no reply can arrive and the start stays pending for the rest
    // of the test.
    client->startModeration(nullptr);
    session.mark();
    EXPECT_THROW(client->startModeration(nullptr), InvalidOperationError);
    EXPECT_TRUE(session.clientSent().empty());
    // The refused second call must not disturb the first, whose reply is still awaited.
    EXPECT_TRUE(client->isStartPending());
}

// One way of answering a start and what the moderator must report for it. A row fills in either
// result or error; a null error makes the reply a result.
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
    // An id of the wrong JSON type counts as no id; 5 is not turned into "5".
    Json::Value numericId(Json::objectValue);
    numericId["moderationID"] = 5;
    Json::Value rpcError(Json::objectValue);
    // A code outside the module's own range is reported as ERR_INVALID with the peer's message
    // kept. The code 1005 below is recognised and becomes ERR_INVALID_STATE_OPERATION, with an
    // empty message because none was sent.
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
        // Without the reset the request of the previous row would satisfy the check that this
        // row's request arrived.
        serverEvents.start.reset();
        // Also proves the previous row: had its reply left the start pending, this call would
        // throw.
        client->startModeration(nullptr);
        session.pump();
        ASSERT_TRUE(serverEvents.start) << c.name;
        JsonRpcMessage reply;
        reply.setType(c.error.isNull() ? JSONRPC_RESULT : JSONRPC_ERROR);
        // The reply has to carry the id of the request, or the client could not match it to the
        // pending start.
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
        // A failed start must not leave an id behind that a later stop would accept.
        EXPECT_EQ(client->moderationID(), "") << c.name;
    }
    // And a later start goes out as usual.
    startModeration("mod-9");
    EXPECT_EQ(client->moderationID(), "mod-9");
}

TEST_F(ModerationModuleTest, StartThatCannotBeSentIsNotLeftPending)
{
    // In the Idle state the Protocol refuses to send, so the start fails after the module has
    // begun it. The pending mark has to be taken back, or every later start would be refused as a
    // second one.
    session.pair.client->setState(new Idle(session.pair.client.get()));
    EXPECT_ANY_THROW(client->startModeration(nullptr));
    EXPECT_FALSE(client->isStartPending());
    // Puts the state back so that the next start can show the module is usable again.
    session.pair.client->setState(new Connected(session.pair.client.get()));
    startModeration("mod-2");
    EXPECT_EQ(clientEvents.start.moderationID, "mod-2");
}

TEST_F(ModerationModuleTest, StartTheChannelRefusesToWriteIsNotLeftPending)
{
    // Here the state allows sending and the failure comes from the write itself, further down than
    // in the test before; the pending mark must be taken back on this path too.
    session.pair.clientEnd->setWriteFails(true);
    EXPECT_ANY_THROW(client->startModeration(nullptr));
    EXPECT_FALSE(client->isStartPending());
    session.pair.clientEnd->setWriteFails(false);
    startModeration("mod-3");
    EXPECT_EQ(clientEvents.start.moderationID, "mod-3");
}

TEST_F(ModerationModuleTest, StartWithoutListenerIsRefusedBeforeSending)
{
    client->setEventListener(nullptr);
    // The outcome is reported through the listener, so without one the start is refused before
    // anything is written or marked as pending.
    EXPECT_THROW(client->startModeration(nullptr), ListenerNotConfiguredError);
    EXPECT_FALSE(client->isStartPending());
    EXPECT_TRUE(session.clientSent().empty());
}

TEST_F(ModerationModuleTest, AddSourceNamesTheFirstMissingId)
{
    // Both ids are empty in a default record; the error names moderationSourceID, so that one is
    // checked before displayID.
    try {
        client->addSourceToDisplay(AddSourceToDisplayParams(), nullptr);
        FAIL() << "no error";
    } catch (const ParameterNotConfiguredError& e) {
        EXPECT_EQ(e.getParameterName(), "moderationSourceID");
    }
    RegisterSourcesForThumbnailsParams reg;
    // The second entry has no id. One bad entry refuses the whole registration, and the good one
    // is not sent on its own.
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
    // clientSendsRequest goes round the client module, whose own checks would not let such
    // parameters out. The number 12 is not converted to a text but answered with error 1004.
    Json::Value numeric(Json::objectValue);
    numeric[M::moderationID] = 12;
    clientSendsRequest(ModerationNames::Method::stopModeration, numeric);
    EXPECT_EQ(session.lastServerText(),
        R"({"error":{"code":1004,"message":"Invalid parameter received"},"id":2,"jsonrpc":"2.0"})"
        "\n");

    Json::Value add(Json::objectValue);
    add[M::moderationSourceID] = "s";
    add[M::displayID] = "d";
    // A fraction is no valid position and is read as 0, just like the absent positionX; the
    // request still reaches the listener.
    add[M::positionY] = 1.5;
    clientSendsRequest(ModerationNames::Method::addSourceToDisplay, add);
    ASSERT_TRUE(serverEvents.add);
    EXPECT_EQ(serverEvents.add->params.positionX, 0);
    EXPECT_EQ(serverEvents.add->params.positionY, 0);

    // A fullscreen of the wrong type is not replaced by a default: the whole request is answered
    // with 1004.
    add[M::fullscreen] = "yes";
    clientSendsRequest(ModerationNames::Method::addSourceToDisplay, add);
    const Json::Value error = JsonRpcMessage(session.lastServerText()).error();
    EXPECT_EQ(error["code"].asInt(), 1004);
    // rfind with position 0 matches only at the start, so this is a prefix check; the rest of the
    // message is left open.
    EXPECT_EQ(error["message"].asString().rfind("Invalid parameter received", 0), 0u);

    Json::Value reg(Json::objectValue);
    // JsonCpp creates array elements on assignment, so indexing with 0, 1 and 2 builds a list of
    // three.
    reg[M::sources][0][M::moderationSourceID] = "a";
    reg[M::sources][1][M::moderationSourceID] = "b";
    reg[M::sources][1][M::mimeType] = "image/gif";
    reg[M::sources][2][M::moderationSourceID] = "";
    clientSendsRequest(ModerationNames::Method::registerSourcesForThumbnails, reg);
    ASSERT_TRUE(serverEvents.registration);
    const auto& sources = serverEvents.registration->params.sources;
    ASSERT_EQ(sources.size(), 3u);
    // A missing type falls back to the record's default, while an unknown one such as image/gif
    // becomes MIME_ANY. The empty id of the third entry is passed on to the listener, though the
    // sending side would refuse it.
    EXPECT_EQ(sources[0].mimeType, MIME_IMAGE_JPG);
    EXPECT_EQ(sources[1].mimeType, MIME_ANY);
    EXPECT_EQ(sources[2].moderationSourceID, "");
}

TEST_F(ModerationModuleTest, ReceiverWithoutListenerAnswers1001)
{
    // The module still exists, so the request reaches it, but there is nobody to act on it. The
    // peer gets an error reply and is not left waiting.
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
    // A width that is no number keeps the default of 500. The missing image type becomes MIME_ANY
    // here, not the image/jpg that a registration falls back to.
    params[M::horResolution] = "wide";
    serverSends(JSONRPC_REQUEST, ModerationNames::Method::sendThumbnail, params, "img");
    ASSERT_TRUE(clientEvents.thumbnail);
    EXPECT_EQ(clientEvents.thumbnail->params.mimeType, MIME_ANY);
    EXPECT_EQ(clientEvents.thumbnail->params.horResolution, 500u);

    // Cleared so that the check after the next message cannot be met by the earlier request.
    clientEvents.thumbnail.reset();
    serverSends(JSONRPC_REQUEST, ModerationNames::Method::sendThumbnail, params); // no image
    EXPECT_FALSE(clientEvents.thumbnail);
    // A thumbnail request without an image is dropped quietly: no event and no error reply. The
    // first request is unanswered as well, because the test did not call sendReply.
    EXPECT_TRUE(session.clientSent().empty());

    // Parameters that are an array cannot be read by name at all, so this is where leniency ends
    // and error 1004 is sent.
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
    // Five entries, two of them usable: a with SHARE and c with UNSHARE. b has no action, d
    // carries the text INVALID and e is in lower case.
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
    // The kept entries close up, so c moves from index 2 to index 1; positions in the message mean
    // nothing to the listener.
    EXPECT_EQ(clientEvents.sources[1].moderationSourceID, "c");
}

TEST_F(ModerationModuleTest, ModeratorReadsOddNotificationsAsFarAsPossible)
{
    namespace M = ModerationNames::Member;
    // Missing parameters are read as DISABLED, so a message without a state cannot switch
    // moderation on.
    serverSends(JSONRPC_NOTIFICATION, ModerationNames::Method::moderationStateNotification, Json::Value());
    EXPECT_EQ(clientEvents.state.moderationState, ModerationModuleState::DISABLED);

    Json::Value displays(Json::objectValue);
    // An object where an array is expected is taken as an empty list, and the event is still
    // raised.
    displays[M::displays] = Json::Value(Json::objectValue);
    serverSends(JSONRPC_NOTIFICATION, ModerationNames::Method::displayNotification, displays);
    EXPECT_EQ(clientEvents.events.back(), "displays");
    EXPECT_TRUE(clientEvents.displays.displays.empty());

    displays[M::displays] = Json::Value(Json::arrayValue);
    displays[M::displays][0][M::displayID] = "d";
    // The same rule one level down: the display is kept and only its unreadable source list
    // becomes empty.
    displays[M::displays][0][M::sources] = "none";
    serverSends(JSONRPC_NOTIFICATION, ModerationNames::Method::displayNotification, displays);
    ASSERT_EQ(clientEvents.displays.displays.size(), 1u);
    EXPECT_TRUE(clientEvents.displays.displays[0].sources.empty());

    Json::Value wallpaper(Json::objectValue);
    wallpaper[M::displayID] = "d";
    // Clears the earlier events, so that an empty list proves that the wallpaper without image
    // data raised none.
    clientEvents.events.clear();
    serverSends(JSONRPC_NOTIFICATION, ModerationNames::Method::wallpaperNotification, wallpaper);
    EXPECT_TRUE(clientEvents.events.empty());
}

TEST_F(ModerationModuleTest, ModuleRemovalTellsBothListeners)
{
    // Each side removes its own module under its own role. Each listener is told exactly once, so
    // it knows when to stop using the module.
    session.pair.client->removeOptionalModule(MODULE_MODERATION, ROLE_CLIENT);
    session.pair.server->removeOptionalModule(MODULE_MODERATION, ROLE_SERVER);
    EXPECT_EQ(clientEvents.events, std::vector<std::string> {"removed"});
    EXPECT_EQ(serverEvents.events, std::vector<std::string> {"removed"});
}

} // namespace
} // namespace unifiedprotocol::test
