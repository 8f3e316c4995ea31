// The pointer module's client and server roles paired over two Protocols,
// with the compositor modules that keep the pointers of shared sources.
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/pointer_module_client.h"
#include "unifiedprotocol/modules/pointer_module_server.h"
#include "unifiedprotocol/support/compositor_test_kit.h"
#include "unifiedprotocol/support/module_session.h"

#include <gtest/gtest.h>

#include <cstring>

namespace unifiedprotocol::test {
namespace {

// Logs each callback as a short text in order of arrival and keeps the parameters of the latest
// one of its kind. A test checks the order in events first, then the fields. The context pointers
// of the replies are dropped.
struct ClientEvents : PointerModuleClient::PointerModuleClientEventListener {
    void pointerRemovedEvent(const PointerRemovedParams& p) override
    {
        events.push_back("removed:" + p.pointerID);
        removed = p;
    }
    void startPointerReplyEvent(const StartPointerReplyParams& r, void*) override
    {
        events.push_back("started:" + r.pointerID);
        start = r;
    }
    void stopPointerReplyEvent(const ErrorParams& r, void*) override
    {
        events.push_back("stopped");
        stop = r;
    }
    void moduleRemovedEvent() override { events.push_back("moduleRemoved"); }

    std::vector<std::string> events;
    PointerRemovedParams removed;
    StartPointerReplyParams start;
    // A successful stop leaves received false; an error sets it and fills code, so received has to
    // be checked before code means anything.
    ErrorParams stop;
};

// The server-side counterpart of ClientEvents. Requests are not answered in the callback: they are
// kept, and the test replies when it chooses.
struct ServerEvents : PointerModuleServer::PointerModuleServerEventListener {
    void pointerCoordinatesEvent(const PointerCoordinates& c) override
    {
        events.push_back("coordinates");
        coordinates = c;
    }
    void pointerDescriptionEvent(const PointerInfo& info) override
    {
        events.push_back("description");
        // Copying PointerInfo copies the component addresses, not the bytes they point to. The
        // bytes are therefore gathered into shape while the callback runs, and tests read them
        // there instead of through description.
        description = info;
        shape.clear();
        // A description without a binary part arrives with null components, which must be skipped.
        // Present ones are joined as color, AND, XOR, the order they have in the binary part of
        // the packet.
        if (info.colorComponent)
            shape.append(reinterpret_cast<const char*>(info.colorComponent), info.sizeColorComponent);
        if (info.andComponent)
            shape.append(reinterpret_cast<const char*>(info.andComponent), info.sizeANDComponent);
        if (info.xorComponent)
            shape.append(reinterpret_cast<const char*>(info.xorComponent), info.sizeXORComponent);
    }
    void startPointerRequestEvent(std::shared_ptr<PointerModuleServer::IncomingStartPointer> r) override
    {
        events.push_back("start");
        // Holding the shared pointer keeps the request alive after the callback, so a later reply
        // can be given start.get() and tests can read its id and target.
        start = r;
    }
    void stopPointerRequestEvent(std::shared_ptr<PointerModuleServer::IncomingStopPointer> r) override
    {
        events.push_back("stop");
        stop = r;
    }
    void moduleRemovedEvent() override { events.push_back("moduleRemoved"); }

    std::vector<std::string> events;
    PointerCoordinates coordinates;
    PointerInfo description;
    std::string shape;
    std::shared_ptr<PointerModuleServer::IncomingStartPointer> start;
    std::shared_ptr<PointerModuleServer::IncomingStopPointer> stop;
};

class PointerModuleTest : public ::testing::Test {
protected:
    // Brings both ends to the point where a pointer can be started: modules, listeners, receiver
    // capability, then sources, with a pump after each of the last two so the peer has handled one
    // before the next is sent.
    void SetUp() override
    {
        s.pair.client->createOptionalModule(MODULE_POINTER, ROLE_CLIENT);
        s.pair.server->createOptionalModule(MODULE_POINTER, ROLE_SERVER);
        // The cast gives null if the module is absent or of another type; the assertions below
        // then end the set-up before either pointer is used.
        client = dynamic_cast<PointerModuleClient*>(s.pair.client->getOptionalModule(MODULE_POINTER, ROLE_CLIENT));
        server = dynamic_cast<PointerModuleServer*>(s.pair.server->getOptionalModule(MODULE_POINTER, ROLE_SERVER));
        ASSERT_NE(client, nullptr);
        ASSERT_NE(server, nullptr);
        client->setEventListener(&clientEvents);
        server->setEventListener(&serverEvents);
        s.receiver->setReceiverCapability(fullCapability());
        s.pump();
        s.sender->setSources(twoSources());
        s.pump();
        // Discards everything written during set-up, so that a test which expects no output, or
        // looks at the last text, sees its own traffic alone.
        texts();
    }

    // The sender's shared source "slot-1", as the compositor tests share it.
    void shareSlot()
    {
        // The share request must be pumped to the receiver first, because its event supplies the
        // shareV1_1 request that the reply below answers. The second pump brings the granted id
        // back to the sender.
        s.sender->shareSource({"screen", LAYOUT_AUTO}, nullptr);
        s.pump();
        ShareSourceReplyV1_1 reply;
        reply.sharedSourceID = "slot-1";
        s.receiverV1_1->methodReply(s.receiverEvents.shareV1_1, reply);
        s.pump();
        texts();
    }
    // Starts a pointer on the target that the receiver grants as id.
    void start(const PointerTarget& target, const std::string& id)
    {
        // Runs the whole exchange: request out, grant back. Afterwards both modules know the
        // pointer under id. Its texts are not drained, so a caller that needs empty queues must
        // call texts() itself.
        client->startPointer(target, nullptr);
        s.pump();
        // A failed assertion in a helper returns from the helper alone, not from the test that
        // called it. Here it prevents the reply below from using a null request.
        ASSERT_TRUE(serverEvents.start);
        server->startPointerReply(serverEvents.start.get(), id);
        s.pump();
    }
    // Texts each end wrote since the last call.
    std::pair<std::vector<std::string>, std::vector<std::string>> texts()
    {
        return {s.senderTexts(), s.receiverTexts()};
    }
    std::string lastSenderText()
    {
        // Reading drains the queue: a second call with no new traffic returns an empty string, and
        // earlier unread texts are lost along with the one returned.
        auto sent = s.senderTexts();
        return sent.empty() ? std::string() : sent.back();
    }
    std::string lastReceiverText()
    {
        auto sent = s.receiverTexts();
        return sent.empty() ? std::string() : sent.back();
    }
    // Sends a request past the pointer module's own checks, so malformed parameters that
    // startPointer or stopPointer would refuse can reach the server. With no module given for the
    // reply, the answer is checked through the receiver's texts.
    void sendRaw(const std::string& method, const Json::Value& params)
    {
        JsonRpcMessage message;
        message.setType(JSONRPC_REQUEST);
        message.setMethod(method);
        message.setParams(params);
        s.pair.client->sendRequestMessage(message, nullptr, nullptr);
        s.pump();
    }

    // The listeners are declared before the session and so are destroyed after it. The modules
    // hold their raw addresses, which must stay valid while the session is torn down.
    ClientEvents clientEvents;
    ServerEvents serverEvents;
    // Set up for version 1.1, in line with the V1_1 receiver and reply that shareSlot uses.
    CompositorSession s {Version(1, 1)};
    // Borrowed from the protocols inside s; the fixture does not delete them.
    PointerModuleClient* client = nullptr;
    PointerModuleServer* server = nullptr;
};

// Builds a full cursor description with fixed handle 7 and hot spot (3, 4). The components point
// into the argument strings, so those must outlive each use of the bytes. Literals passed inside
// the setPointer call itself last long enough; a result kept for longer needs named strings.
PointerInfo shapeFor(
    const std::string& id, const std::string& color, const std::string& andMask, const std::string& xorMask)
{
    PointerInfo info;
    info.pointerID = id;
    info.containsCursorDescription = true;
    info.handle = 7;
    info.hotSpotX = 3;
    info.hotSpotY = 4;
    info.sizeColorComponent = uint32_t(color.size());
    info.sizeANDComponent = uint32_t(andMask.size());
    info.sizeXORComponent = uint32_t(xorMask.size());
    info.colorComponent = reinterpret_cast<const uint8_t*>(color.data());
    info.andComponent = reinterpret_cast<const uint8_t*>(andMask.data());
    info.xorComponent = reinterpret_cast<const uint8_t*>(xorMask.data());
    return info;
}

TEST(PointerTypesTest, TargetTexts)
{
    EXPECT_EQ(pointerTargetTypeToString(POINTER_TARGET_SHARED_SOURCE), "sharedSourceID");
    // A value without a text of its own gives an empty string, not an exception.
    EXPECT_EQ(pointerTargetTypeToString(static_cast<PointerTargetType>(3)), "");
    EXPECT_EQ(stringToPointerTargetType("display"), POINTER_TARGET_DISPLAY);
    // Matching is case-sensitive, and a text that is not recognised falls back to the full target.
    // The server relies on this in ServerValidatesRequests.
    EXPECT_EQ(stringToPointerTargetType("Display"), POINTER_TARGET_FULL);
    EXPECT_EQ(PointerRemovedParams().reason, "Server removed this pointer operation.");
}

// ---------------------------------------------------------------------------
// Wire texts

TEST_F(PointerModuleTest, GoldenStartRequests)
{
    // Needed for the third case: the client refuses a shared source id that the compositor has not
    // shared.
    shareSlot();
    struct Case {
        PointerTarget target;
        const char* params;
    };
    // In the display case the empty id leaves targetID out of the message altogether, instead of
    // sending an empty text.
    const Case cases[] = {
        {{POINTER_TARGET_DISPLAY, ""}, R"({"targetType":"display"})"},
        {{POINTER_TARGET_FULL, "d2"}, R"({"targetID":"d2","targetType":"full"})"},
        {{POINTER_TARGET_SHARED_SOURCE, "slot-1"}, R"({"targetID":"slot-1","targetType":"sharedSourceID"})"},
    };
    for (const auto& c : cases) {
        client->startPointer(c.target, nullptr);
        // Both sides are parsed and printed again, so this compares content and not spacing or key
        // order. No pump is needed, as the text is there once startPointer returns.
        const Json::Value sent = JsonRpcMessage(lastSenderText()).params();
        EXPECT_EQ(sent.toStyledString(),
            JsonRpcMessage(std::string(R"({"jsonrpc":"2.0","method":"m","params":)") + c.params + "}")
                .params()
                .toStyledString());
    }
    client->startPointer({POINTER_TARGET_DISPLAY, ""}, nullptr);
    const std::string text = lastSenderText();
    // The keys are sorted, so the id stands before jsonrpc. Cutting there keeps the golden text
    // independent of how many requests came earlier.
    EXPECT_EQ(text.substr(text.find("\"jsonrpc")),
        R"("jsonrpc":"2.0","method":"pointer.startPointer","params":{"targetType":"display"}})"
        "\n");
}

TEST_F(PointerModuleTest, GoldenPointerNotifications)
{
    start({POINTER_TARGET_FULL, ""}, "p1");
    const std::string granted = lastReceiverText();
    EXPECT_EQ(granted.substr(granted.find("\"jsonrpc")),
        R"("jsonrpc":"2.0","result":{"pointerID":"p1"}})"
        "\n");

    // Drops the start request that start() left behind, so the packet count below covers the shape
    // alone.
    s.senderTexts();
    // The first shape at the start position sends no position.
    client->setPointer(shapeFor("p1", "CCCC", "A", "X"));
    auto packets = s.senderPackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].text,
        R"({"jsonrpc":"2.0","method":"pointer.pointerNotification","params":{)"
        R"("containsCursorDescription":true,"handle":7,"hotSpotX":3,"hotSpotY":4,)"
        R"("pointerID":"p1","showShadow":true,"sizeANDComponent":1,"sizeColorComponent":4,)"
        R"("sizeXORComponent":1}})"
        "\n");
    // The components follow each other with no separator. The sizes 4, 1 and 1 in the text are
    // what lets the receiver split CCCCAX into CCCC, A and X.
    EXPECT_EQ(packets[0].binary, "CCCCAX");

    // The pointer stands at (0, 0) and is visible, so of these values x alone has changed and is
    // sent; y and visible are left out.
    client->setPointerCoordinates({"p1", 5, 0, true});
    EXPECT_EQ(lastSenderText(),
        R"({"jsonrpc":"2.0","method":"pointer.pointerNotification","params":{)"
        R"("pointerID":"p1","x":5}})"
        "\n");
    PointerInfo hide;
    hide.pointerID = "p1";
    // Equal to the x already sent, so the golden text carries no position. Handle 0, in contrast,
    // is written even though no shape is named.
    hide.x = 5;
    hide.visible = false;
    client->setPointer(hide);
    EXPECT_EQ(lastSenderText(),
        R"({"jsonrpc":"2.0","method":"pointer.pointerNotification","params":{)"
        R"("handle":0,"pointerID":"p1","visible":false}})"
        "\n");
    // The second member goes out under the key sharedsourcesID, spelled exactly so; the golden
    // text pins that wire name.
    server->pointerRemovedNotification({"p1", "slot-9", "gone"});
    EXPECT_EQ(lastReceiverText(),
        R"({"jsonrpc":"2.0","method":"pointer.pointerRemovedNotification","params":{)"
        R"("pointerID":"p1","reason":"gone","sharedsourcesID":"slot-9"}})"
        "\n");
}

// ---------------------------------------------------------------------------
// Client and server paired

TEST_F(PointerModuleTest, PointerLifeOnASharedSource)
{
    // Follows one pointer from grant to stop. While it lives the compositor refuses to unshare its
    // source, and the reply to the stop request releases the source again.
    shareSlot();
    start({POINTER_TARGET_SHARED_SOURCE, "slot-1"}, "p1");
    EXPECT_EQ(serverEvents.start->target.targetType, POINTER_TARGET_SHARED_SOURCE);
    EXPECT_EQ(serverEvents.start->target.targetID, "slot-1");
    EXPECT_EQ(clientEvents.events, std::vector<std::string> {"started:p1"});
    EXPECT_TRUE(client->hasPointer("p1"));
    EXPECT_TRUE(server->hasPointer("p1"));
    // The compositor now keeps the slot from being unshared.
    EXPECT_THROW(s.sender->unshareSource("slot-1", nullptr), PointerAttachedtoSourceError);

    // 4096 bytes of color and two masks of 128 give a binary part of 4352 bytes. Since 13 is odd,
    // i * 13 runs through all 256 byte values before repeating, zero included, so text handling
    // that stops at a zero byte or a shifted copy would show.
    std::string color(32 * 32 * 4, '\0');
    for (size_t i = 0; i < color.size(); ++i)
        color[i] = char(i * 13);
    const std::string andMask(128, '\x0f'), xorMask(128, '\xf0');
    // info points into color, andMask and xorMask, which is why they are named locals that live
    // past the setPointer call.
    PointerInfo info = shapeFor("p1", color, andMask, xorMask);
    info.x = 10;
    info.y = 20;
    client->setPointer(info);
    s.pump();
    ASSERT_EQ(serverEvents.events.back(), "description");
    EXPECT_EQ(serverEvents.shape, color + andMask + xorMask);
    EXPECT_EQ(serverEvents.description.x, 10);
    EXPECT_EQ(serverEvents.description.hotSpotY, 4);
    // A described handle is remembered for its pointer. A handle that was never described is
    // refused, as RefusedShapeLeavesThePointerAsItWas shows.
    EXPECT_EQ(client->doesHandleExist("p1", 7), true);

    // Only x changes on the wire; the receiver keeps y from before.
    client->setPointerCoordinates({"p1", 11, 20, true});
    s.pump();
    EXPECT_EQ(serverEvents.coordinates.x, 11);
    EXPECT_EQ(serverEvents.coordinates.y, 20);
    EXPECT_TRUE(serverEvents.coordinates.visible);

    // Sending the request is not the end of the pointer: the client forgets it when a good reply
    // arrives. The reply is therefore pumped before hasPointer is checked.
    client->stopPointer("p1", nullptr);
    s.pump();
    ASSERT_TRUE(serverEvents.stop);
    EXPECT_EQ(serverEvents.stop->pointerID, "p1");
    server->stopPointerReply(serverEvents.stop.get());
    s.pump();
    EXPECT_EQ(clientEvents.events.back(), "stopped");
    EXPECT_FALSE(clientEvents.stop.received);
    EXPECT_FALSE(client->hasPointer("p1"));
    EXPECT_FALSE(server->hasPointer("p1"));
    // Threw while p1 was attached; with the pointer gone on both ends the same call goes through.
    EXPECT_NO_THROW(s.sender->unshareSource("slot-1", nullptr));
}

TEST_F(PointerModuleTest, ReceiverRemovesAPointer)
{
    start({POINTER_TARGET_DISPLAY, "d1"}, "p1");
    // Setting nothing but the id leaves the default reason in place, and that text travels with
    // the notification.
    PointerRemovedParams removal;
    removal.pointerID = "p1";
    server->pointerRemovedNotification(removal);
    s.pump();
    EXPECT_EQ(clientEvents.events.back(), "removed:p1");
    EXPECT_EQ(clientEvents.removed.reason, "Server removed this pointer operation.");
    EXPECT_FALSE(client->hasPointer("p1"));

    // Without a reason on the wire the default text is reported.
    JsonRpcMessage message;
    // Built by hand, because pointerRemovedNotification would put its default reason on the wire.
    // This message has none, so the text must come from the reading side.
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(PointerNames::Method::pointerRemovedNotification);
    Json::Value params(Json::objectValue);
    params["pointerID"] = "p9";
    message.setParams(params);
    s.pair.server->sendResponseMessage(message);
    s.pump();
    // p9 was never started here, yet its removal is still reported to the listener.
    EXPECT_EQ(clientEvents.removed.pointerID, "p9");
    EXPECT_EQ(clientEvents.removed.reason, "Server removed this pointer operation.");
}

// ---------------------------------------------------------------------------
// Refusals of the client

TEST_F(PointerModuleTest, StartRefusals)
{
    try {
        // An empty id counts as a parameter that was not set, while an unknown id such as slot-404
        // below is an invalid value. The two raise different errors.
        client->startPointer({POINTER_TARGET_SHARED_SOURCE, ""}, nullptr);
        FAIL() << "no error";
    } catch (const ParameterNotConfiguredError& e) {
        EXPECT_EQ(e.getParameterName(), "sharedSourceID");
    }
    EXPECT_THROW(client->startPointer({POINTER_TARGET_SHARED_SOURCE, "slot-404"}, nullptr), InvalidParameterError);
    // The refusals happen before anything is written, so the server never learns of these
    // attempts.
    EXPECT_TRUE(s.senderTexts().empty());
    // A full target with no id is otherwise acceptable, so the missing listener is the one reason
    // left for this refusal.
    client->setEventListener(nullptr);
    EXPECT_THROW(client->startPointer({POINTER_TARGET_FULL, ""}, nullptr), ListenerNotConfiguredError);
}

TEST(PointerWithoutCompositorTest, SharedSourceNeedsTheCompositor)
{
    ClientEvents events;
    ModuleSession session;
    // No compositor module is created, so there is nothing to look slot-1 up in. The error names
    // the module that is missing rather than calling the id invalid.
    session.createModules(MODULE_POINTER);
    auto* client = session.clientModule<PointerModuleClient>(MODULE_POINTER);
    client->setEventListener(&events);
    try {
        client->startPointer({POINTER_TARGET_SHARED_SOURCE, "slot-1"}, nullptr);
        FAIL() << "no error";
    } catch (const DependentModuleNotConfiguredError& e) {
        EXPECT_EQ(e.getDependentModule(), MODULE_COMPOSITOR);
    }
}

TEST_F(PointerModuleTest, RefusedShapeLeavesThePointerAsItWas)
{
    start({POINTER_TARGET_FULL, ""}, "p1");
    texts();
    PointerInfo moved;
    moved.pointerID = "p1";
    moved.x = 5;
    // A non-zero handle must belong to a shape this pointer was given earlier. The whole update is
    // refused, including the otherwise valid x.
    moved.handle = 3; // never described
    EXPECT_THROW(client->setPointer(moved), InvalidParameterError);
    EXPECT_TRUE(s.senderTexts().empty());
    // Handle 0 refers to no shape, so hiding the pointer works although none was ever described.
    moved.handle = 0;
    moved.visible = false;
    client->setPointer(moved);
    // x was not taken by the refused call, so it still counts as a change.
    EXPECT_EQ(JsonRpcMessage(lastSenderText()).params()["x"].asInt(), 5);

    // A message that announces a description must carry at least some bytes: three sizes of zero
    // are refused.
    PointerInfo empty = shapeFor("p1", "", "", "");
    EXPECT_THROW(client->setPointer(empty), InvalidParameterError);
    PointerInfo missing = shapeFor("p1", "CC", "", "");
    // The size still says 2 but there is nothing to read, so the call must fail before it touches
    // the component.
    missing.colorComponent = nullptr;
    EXPECT_THROW(client->setPointer(missing), InvalidParameterError);
}

TEST_F(PointerModuleTest, CoordinatesNeedADescribedShape)
{
    start({POINTER_TARGET_FULL, ""}, "p1");
    try {
        // A granted pointer is not enough for coordinates: until a shape has been set there is
        // nothing to move.
        client->setPointerCoordinates({"p1", 1, 1, true});
        FAIL() << "no error";
    } catch (const InvalidParameterError& e) {
        EXPECT_NE(std::string(e.what()).find("No handle attcahed to this pointer"), std::string::npos);
    }
    // As with startPointer, an empty id raises a different error from an unknown one. p2 below was
    // never granted, so even a complete shape for it is refused.
    EXPECT_THROW(client->setPointerCoordinates({"", 1, 1, true}), ParameterNotConfiguredError);
    EXPECT_THROW(client->setPointer(shapeFor("p2", "C", "", "")), InvalidParameterError);
    EXPECT_THROW(client->stopPointer("p2", nullptr), InvalidParameterError);
    EXPECT_THROW(client->stopPointer("", nullptr), ParameterNotConfiguredError);
}

// ---------------------------------------------------------------------------
// Replies the client reads

TEST_F(PointerModuleTest, StartAndStopReplies)
{
    client->startPointer({POINTER_TARGET_FULL, ""}, nullptr);
    s.pump();
    JsonRpcMessage reply;
    reply.setType(JSONRPC_RESULT);
    // The id ties a hand-made reply to the pending request; without it the reply would not reach
    // the pointer module.
    reply.setId(serverEvents.start->id);
    Json::Value numeric(Json::objectValue);
    // A pointerID must be text. With a number the client logs the reply and raises no event, so
    // the listener hears nothing of this request.
    numeric["pointerID"] = 7;
    reply.setResult(numeric);
    s.pair.server->sendResponseMessage(reply);
    s.pump();
    EXPECT_TRUE(clientEvents.events.empty());
    EXPECT_TRUE(s.pair.platform.hasLog("Invalid startPointer response"));

    struct ErrorCase {
        int code;
        ErrorCodes expected;
    };
    // Codes from the wire are mapped: -32602 is reported as ERR_INVALID and 4001 as
    // ERR_RESOURCE_ADDITION_FAILED. The cast to ErrorCodes just carries the raw number into the
    // message.
    for (const ErrorCase& c : {ErrorCase {-32602, ERR_INVALID}, ErrorCase {4001, ERR_RESOURCE_ADDITION_FAILED}}) {
        client->startPointer({POINTER_TARGET_FULL, ""}, nullptr);
        s.pump();
        server->sendErrorMessage(serverEvents.start->id, ErrorParams {true, ErrorCodes(c.code), "no"});
        s.pump();
        EXPECT_TRUE(clientEvents.start.received);
        EXPECT_EQ(clientEvents.start.code, c.expected);
    }

    // Failed starts do not block a later one; this pointer is granted as usual.
    start({POINTER_TARGET_FULL, ""}, "p1");
    client->stopPointer("p1", nullptr);
    s.pump();
    JsonRpcMessage notOk;
    notOk.setType(JSONRPC_RESULT);
    notOk.setId(serverEvents.stop->id);
    // A result is not a success in itself. NotOK is reported as a stop with an error, and the
    // client keeps the pointer because the server has not confirmed its end.
    notOk.setResult("NotOK");
    s.pair.server->sendResponseMessage(notOk);
    s.pump();
    EXPECT_EQ(clientEvents.events.back(), "stopped");
    EXPECT_TRUE(clientEvents.stop.received);
    EXPECT_EQ(clientEvents.stop.code, ERR_INVALID);
    EXPECT_TRUE(client->hasPointer("p1"));
}

// ---------------------------------------------------------------------------
// What the server makes of the client's messages

TEST_F(PointerModuleTest, ServerValidatesRequests)
{
    Json::Value badType(Json::objectValue);
    badType["targetType"] = 5;
    sendRaw(PointerNames::Method::startPointer, badType);
    EXPECT_EQ(JsonRpcMessage(lastReceiverText()).error()["code"].asInt(), 1004);

    // A sharedSourceID target cannot do without a targetID, whereas the unknown type further down
    // is accepted without one.
    Json::Value noId(Json::objectValue);
    noId["targetType"] = "sharedSourceID";
    sendRaw(PointerNames::Method::startPointer, noId);
    EXPECT_EQ(JsonRpcMessage(lastReceiverText()).error()["message"].asString(),
        "Invalid parameter receivedinvalid type of targetID ");

    Json::Value unknown(Json::objectValue);
    unknown["targetType"] = "window";
    sendRaw(PointerNames::Method::startPointer, unknown);
    // Both earlier requests were refused before the listener was called, so start is set for the
    // first time here.
    ASSERT_TRUE(serverEvents.start);
    EXPECT_EQ(serverEvents.start->target.targetType, POINTER_TARGET_FULL);

    sendRaw(PointerNames::Method::stopPointer, Json::Value(Json::objectValue));
    EXPECT_EQ(JsonRpcMessage(lastReceiverText()).error()["code"].asInt(), 1004);

    // With no listener to ask, even a well-formed stop request is answered with an error, 1001, so
    // the client is not left waiting.
    server->setEventListener(nullptr);
    texts();
    sendRaw(PointerNames::Method::stopPointer,
        JsonRpcMessage(R"({"jsonrpc":"2.0","method":"m","params":)"
                       R"({"pointerID":"p"}})")
            .params());
    const auto answers = s.receiverTexts();
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(JsonRpcMessage(answers.front()).error()["code"].asInt(), 1001);
}

TEST_F(PointerModuleTest, ServerChecksTheShapeAgainstItsSizes)
{
    start({POINTER_TARGET_FULL, ""}, "p1");
    // Removes the start event, so an empty list below means that no description was reported.
    serverEvents.events.clear();
    // Writes the notification by hand, so the declared sizes can disagree with the bytes that
    // follow. The client module takes both from one PointerInfo.
    auto describe = [&](uint32_t color, uint32_t andSize, uint32_t xorSize, const std::string& binary) {
        JsonRpcMessage message;
        message.setType(JSONRPC_NOTIFICATION);
        message.setMethod(PointerNames::Method::pointerNotification);
        Json::Value params(Json::objectValue);
        params["pointerID"] = "p1";
        params["handle"] = 1;
        params["containsCursorDescription"] = true;
        params["sizeColorComponent"] = color;
        params["sizeANDComponent"] = andSize;
        params["sizeXORComponent"] = xorSize;
        message.setParams(params);
        s.pair.client->sendResponseMessage(
            message, reinterpret_cast<const uint8_t*>(binary.data()), uint32_t(binary.size()));
        s.pump();
    };
    // The sizes add up to 6 but 3 bytes came, so the notification is dropped without an event.
    describe(4, 1, 1, "abc");
    EXPECT_TRUE(serverEvents.events.empty());
    // Sizes whose sum wraps 32 bits do not match a short binary part.
    describe(0xFFFFFFFFu, 2, 2, "abc");
    // 4294967295 + 2 + 2 is 3 when cut to 32 bits, exactly the length of abc. The sum must be
    // checked in a wider type, or the first component would be read far past the buffer.
    EXPECT_TRUE(serverEvents.events.empty());
    // 2 + 1 + 0 matches the 3 bytes, giving ab and c. A single component may be empty as long as
    // the total fits.
    describe(2, 1, 0, "abc");
    ASSERT_EQ(serverEvents.events, std::vector<std::string> {"description"});
    EXPECT_EQ(serverEvents.shape, "abc");
    // Without a binary part nothing is there to read, and the sizes say so.
    describe(4, 1, 1, "");
    // The event is still raised, but the declared 4 is replaced by 0 and the pointer is null, so a
    // listener that trusts the size reads nothing.
    EXPECT_EQ(serverEvents.description.sizeColorComponent, 0u);
    EXPECT_EQ(serverEvents.description.colorComponent, nullptr);
}

} // namespace
} // namespace unifiedprotocol::test
