// The whiteboard module in both roles, the file flow through the resource
// module's reversed roles, and the base unit's extension module.
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/resource_module_client.h"
#include "unifiedprotocol/modules/resource_module_server.h"
#include "unifiedprotocol/modules/vantaboard_module_client.h"
#include "unifiedprotocol/modules/white_board_module_client.h"
#include "unifiedprotocol/modules/white_board_module_server.h"
#include "unifiedprotocol/support/module_session.h"

#include <gtest/gtest.h>

#include <cstring>

namespace unifiedprotocol::test {
namespace {

// Plays the sender in both of its parts, whiteboard client and receiver of the file. Each notable
// callback appends a short text to events, so a test can compare the order of a whole exchange,
// and the latest parameters are kept beside it.
struct SenderSide : WhiteBoardModuleClient::WhiteBoardModuleClientEventListener,
                    ResourceModuleServer::ResourceModuleServerEventListener {
    // Whiteboard
    void startSendingFileReplyEvent(const StartSendingFileReply& r, void*) override
    {
        // Successful and failed replies both arrive here; reply.error.received tells them apart.
        events.push_back("reply");
        reply = r;
    }
    void moduleRemovedEvent() override { events.push_back("removed"); }
    void fileAvailableNotificationEvent(const FileAvailableNotificationParams& p) override
    {
        events.push_back("available:" + p.fileID);
        available = p;
    }
    void fileRemovedNotificationEvent(const FileRemovedNotificationParams& p) override
    {
        events.push_back("withdrawn:" + p.fileID);
        withdrawn = p;
    }
    // Resource server, with a fixed receive buffer as the sender keeps one.
    void resourceRemovedNotificationEvent(const std::set<std::string>&) override { }
    void addResourceRequestEvent(
        Resource* resource, uint32_t totalSize, bool&, bool& deliver, ErrorCodes&, std::string&) override
    {
        events.push_back("file:" + resource->resourceID);
        // Only this out-parameter is changed. The others keep the values the caller gave them,
        // which let the transfer go ahead.
        deliver = true;
        expected = totalSize;
        // Sized by the capacity and not by totalSize; segmentReceivedEvent() cuts it down to the
        // real size at the end.
        buffer.assign(capacity, '\0');
    }
    void segmentReceivedEvent(Resource* resource, uint32_t totalSize, uint32_t, uint32_t, const uint8_t* data,
        uint32_t length, uint32_t offset) override
    {
        // The sum is made in 64 bits because two uint32_t values could wrap round and pass the
        // check. A failed ASSERT returns from this function, so the copy below is not reached with
        // a bad range.
        ASSERT_LE(uint64_t(offset) + length, buffer.size());
        std::memcpy(&buffer[offset], data, length);
        // The file counts as complete when a segment ends exactly at the total. For 9,999,999
        // bytes in segments of 1,048,576, the last one starts at 9,437,184 and its 562,815 bytes
        // reach the end.
        if (offset + length == totalSize) {
            events.push_back("complete:" + resource->resourceID);
            buffer.resize(totalSize);
        }
    }
    void resourceReceivedEvent(Resource*, const uint8_t*, uint32_t) override { }
    void removeAllResourcesRequestEvent(std::shared_ptr<ResourceModuleServer::RemoveAllResourcesRequest>) override { }
    void removeResourceRequestEvent(std::shared_ptr<ResourceModuleServer::RemoveResourceRequest>) override { }
    void resourceAdditionFailedEvent(const ResourceRemovedParams&) override { }

    std::vector<std::string> events;
    StartSendingFileReply reply;
    FileAvailableNotificationParams available;
    FileRemovedNotificationParams withdrawn;
    // Matches the maxSizeTotal announced in the file transfer test; the two have to change
    // together.
    uint32_t capacity = 9999999;
    uint32_t expected = 0;
    std::string buffer;
};

// The opposite side: whiteboard server and uploader of the file. It does not answer requests by
// itself but keeps them, so that each test decides when and how to reply.
struct BaseUnitSide : WhiteBoardModuleServer::WhiteBoardModuleServerEventListener,
                      ResourceModuleClient::ResourceModuleClientEventListener {
    void startSendingFileRequestEvent(std::shared_ptr<WhiteBoardModuleServer::IncomingStartSendingFile> r) override
    {
        events.push_back("request:" + r->fileID);
        // The shared pointer keeps the request usable after the callback returns, until the next
        // request replaces it.
        request = r;
    }
    void moduleRemovedEvent() override { }
    void resourcesNotificationEvent(const ResourceBufferingParameters&) override { events.push_back("limits"); }
    void resourceRemovedNotificationEvent(const std::set<std::string>&) override { }
    // Stays empty because the tests hand over the whole file with addResource().
    void getSegment(std::string, uint8_t*, uint32_t, uint32_t, uint32_t&) override { }
    void resourceAddedEvent(const AddResourceReply& r, void*) override
    {
        // Here received means that an error came with the reply, so true is the failed upload.
        events.push_back(r.received ? "uploadFailed" : "uploaded");
    }
    void removeAllResourcesReplyEvent(const ErrorParams&, void*) override { }
    void removeResourceReplyEvent(const ErrorParams&, void*) override { }
    void resourceRemovedEvent(const std::string&) override { }

    std::vector<std::string> events;
    std::shared_ptr<WhiteBoardModuleServer::IncomingStartSendingFile> request;
};

// Both whiteboard modules sit on a connected pair of Protocols. Messages move only when the
// session is pumped, which lets a test look at what was sent before the other side reacts.
class WhiteboardModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.createModules(MODULE_WHITEBOARD);
        sender = session.clientModule<WhiteBoardModuleClient>(MODULE_WHITEBOARD);
        baseUnit = session.serverModule<WhiteBoardModuleServer>(MODULE_WHITEBOARD);
        ASSERT_NE(sender, nullptr);
        ASSERT_NE(baseUnit, nullptr);
        sender->setEventListener(&senderSide);
        baseUnit->setEventListener(&baseUnitSide);
    }
    // Goes past the server module, so a test can send parameters that the module's typed calls
    // could not produce, such as a numeric fileID. The message has been delivered when this
    // returns.
    void baseUnitSends(const std::string& method, const Json::Value& params)
    {
        JsonRpcMessage message;
        message.setType(JSONRPC_NOTIFICATION);
        message.setMethod(method);
        message.setParams(params);
        session.pair.server->sendResponseMessage(message);
        session.pump();
    }

    // The listeners are declared before the session and so outlive it; modules that report their
    // removal while the session is torn down still find them.
    SenderSide senderSide;
    BaseUnitSide baseUnitSide;
    ModuleSession session;
    // Borrowed from the session's Protocols, which hold the modules.
    WhiteBoardModuleClient* sender = nullptr;
    WhiteBoardModuleServer* baseUnit = nullptr;
};

// Asking for the module on a 1.0 session is no error; there is simply nothing to fetch on either
// side afterwards.
TEST(WhiteboardFactoryTest, OnlyVersionOneOneHasTheWhiteboard)
{
    ModuleSession old(Version(1, 0));
    old.createModules(MODULE_WHITEBOARD);
    EXPECT_EQ(old.clientModule<WhiteBoardModuleClient>(MODULE_WHITEBOARD), nullptr);
    EXPECT_EQ(old.serverModule<WhiteBoardModuleServer>(MODULE_WHITEBOARD), nullptr);
}

// Compares the exact bytes on the wire. Keys come out in alphabetical order whatever the order of
// the struct's fields, an empty description is still written, and each message ends with a
// newline.
TEST_F(WhiteboardModuleTest, GoldenMessages)
{
    baseUnit->sendFileAvailableNotification({"f1", "Minutes", ""});
    EXPECT_EQ(session.lastServerText(),
        R"({"jsonrpc":"2.0","method":"whiteboard.fileAvailableNotification","params":)"
        R"({"fileDescription":"","fileID":"f1","fileTitle":"Minutes"}})"
        "\n");
    baseUnit->sendFileRemovedNotification({"f1", "deleted"});
    EXPECT_EQ(session.lastServerText(),
        R"({"jsonrpc":"2.0","method":"whiteboard.fileRemovedNotification","params":)"
        R"({"fileID":"f1","reason":"deleted"}})"
        "\n");
    // The first whiteboard request of a session carries id 2, and the reply further down has to
    // repeat it.
    sender->startSendingFile("f1", nullptr);
    EXPECT_EQ(session.lastClientText(),
        R"({"id":2,"jsonrpc":"2.0","method":"whiteboard.startSendingFile","params":{"fileID":"f1"}})"
        "\n");
    // Until this pump the request has only been written; now it reaches the base unit, which
    // stores it for the reply.
    session.pump();
    ASSERT_TRUE(baseUnitSide.request);
    baseUnit->startSendingFileReply(baseUnitSide.request.get(), "77");
    EXPECT_EQ(session.lastServerText(),
        R"({"id":2,"jsonrpc":"2.0","result":{"resourceID":"77"}})"
        "\n");
}

TEST_F(WhiteboardModuleTest, OffersRequestsAndWithdrawals)
{
    baseUnit->sendFileAvailableNotification({"f1", "Minutes", "Monday"});
    session.pump();
    EXPECT_EQ(senderSide.available.fileTitle, "Minutes");
    EXPECT_EQ(senderSide.available.fileDescription, "Monday");

    sender->startSendingFile("f1", &senderSide);
    session.pump();
    baseUnit->startSendingFileReply(baseUnitSide.request.get(), "77");
    session.pump();
    EXPECT_FALSE(senderSide.reply.error.received);
    EXPECT_EQ(senderSide.reply.resourceID, "77");

    baseUnit->sendFileRemovedNotification({"f1", "deleted"});
    session.pump();
    EXPECT_EQ(senderSide.withdrawn.reason, "deleted");
    // One event for each step and no more, in the order in which the steps were pumped.
    EXPECT_EQ(senderSide.events, (std::vector<std::string> {"available:f1", "reply", "withdrawn:f1"}));
}

TEST_F(WhiteboardModuleTest, SenderReadsOffersLeniently)
{
    // Only the fileID is required: a missing title or description is read as empty and the offer
    // still gets through.
    Json::Value only(Json::objectValue);
    only["fileID"] = "f2";
    baseUnitSends(WhiteboardNames::Method::fileAvailableNotification, only);
    EXPECT_EQ(senderSide.events.back(), "available:f2");
    EXPECT_EQ(senderSide.available.fileTitle, "");
    EXPECT_EQ(senderSide.available.fileDescription, "");

    Json::Value numeric(Json::objectValue);
    // A fileID of the wrong type is not converted. Both notifications are dropped without an
    // event, which is why the list is cleared first.
    numeric["fileID"] = 3;
    senderSide.events.clear();
    baseUnitSends(WhiteboardNames::Method::fileAvailableNotification, numeric);
    baseUnitSends(WhiteboardNames::Method::fileRemovedNotification, numeric);
    EXPECT_TRUE(senderSide.events.empty());
}

TEST_F(WhiteboardModuleTest, StartSendingFileReplies)
{
    sender->startSendingFile("f1", nullptr);
    session.pump();
    JsonRpcMessage bare;
    bare.setType(JSONRPC_RESULT);
    bare.setId(baseUnitSide.request->id);
    // The id matches the open request, but the result is a bare string and not an object with a
    // resourceID, so the listener hears nothing.
    bare.setResult("77");
    session.pair.server->sendResponseMessage(bare);
    session.pump();
    EXPECT_TRUE(senderSide.events.empty());

    sender->startSendingFile("f1", nullptr);
    session.pump();
    // An error answer, in contrast, does reach the listener, with the code filled in and no
    // resourceID. The single entry in events therefore belongs to this second request.
    baseUnit->sendErrorMessage(ERR_RESOURCE_ADDITION_FAILED, "no", baseUnitSide.request->id);
    session.pump();
    ASSERT_EQ(senderSide.events, std::vector<std::string> {"reply"});
    EXPECT_TRUE(senderSide.reply.error.received);
    EXPECT_EQ(senderSide.reply.error.code, ERR_RESOURCE_ADDITION_FAILED);
    EXPECT_EQ(senderSide.reply.resourceID, "");

    // Required values are checked on the calling side, by sender and base unit alike, and an empty
    // one throws.
    EXPECT_THROW(sender->startSendingFile("", nullptr), ParameterNotConfiguredError);
    EXPECT_THROW(baseUnit->startSendingFileReply(baseUnitSide.request.get(), ""), ParameterNotConfiguredError);
    EXPECT_THROW(baseUnit->sendFileAvailableNotification({}), ParameterNotConfiguredError);
    // Without a listener there is nobody to take the reply, so even a valid request throws.
    sender->setEventListener(nullptr);
    EXPECT_THROW(sender->startSendingFile("f1", nullptr), ListenerNotConfiguredError);
}

TEST_F(WhiteboardModuleTest, BaseUnitAnswersBadRequests)
{
    // Built by hand because startSendingFile() takes the fileID as a string and could not send a
    // number. The base unit's side answers with an error under the request's own id.
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(WhiteboardNames::Method::startSendingFile);
    Json::Value params(Json::objectValue);
    params["fileID"] = 1;
    message.setParams(params);
    session.pair.client->sendRequestMessage(message, nullptr, nullptr);
    session.pump();
    EXPECT_EQ(session.lastServerText(),
        R"({"error":{"code":1004,"message":"Invalid parameter received"},"id":2,"jsonrpc":"2.0"})"
        "\n");
}

// The file itself travels with the roles of the resource module reversed: the
// base unit adds it, the sender receives it within the limits it announced.
TEST_F(WhiteboardModuleTest, FileArrivesThroughTheResourceServerRole)
{
    // The client Protocol gets the server role and the server Protocol the client role, the
    // reverse of the whiteboard modules made in SetUp().
    session.pair.client->createOptionalModule(MODULE_RESOURCE, ROLE_SERVER);
    session.pair.server->createOptionalModule(MODULE_RESOURCE, ROLE_CLIENT);
    auto* receiving = session.pair.client->getOptionalModule(MODULE_RESOURCE, ROLE_SERVER);
    auto* uploading = session.pair.server->getOptionalModule(MODULE_RESOURCE, ROLE_CLIENT);
    auto* server = dynamic_cast<ResourceModuleServer*>(receiving);
    auto* client = dynamic_cast<ResourceModuleClient*>(uploading);
    ASSERT_TRUE(server && client);
    server->setEventListener(&senderSide);
    client->setEventListener(&baseUnitSide);
    ResourceBufferingParameters limits;
    limits.maxSizeTotal = 9999999;
    limits.maxSizeSegment = 1048576;
    // Announces the limits to the uploading side. They have to be pumped across before
    // addResource(), which checks the file size against them.
    server->setBufferingCapability(limits);
    session.pump();
    client->setSenderMaxSegmentSize(1048576);

    baseUnit->sendFileAvailableNotification({"f9", "Board", ""});
    session.pump();
    sender->startSendingFile("f9", nullptr);
    session.pump();
    // The resourceID is the only link between the two modules: the base unit names it in this
    // reply and then adds the file under the same one.
    baseUnit->startSendingFileReply(baseUnitSide.request.get(), "res-9");
    session.pump();
    ASSERT_EQ(senderSide.reply.resourceID, "res-9");

    // Exactly the announced total: nine full segments and one of 562,815.
    std::string file(9999999, '\0');
    // The bytes vary, with 0, 16, 32 and 49 for the first four, so a stretch of the buffer that
    // was never written and still holds zeros would show in the comparison.
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = char((i * 131) >> 3);
    // Once addResource() accepts the array, it is no longer the test's to delete; compare the
    // refused one at the end, which is.
    auto* bytes = new uint8_t[file.size()];
    std::memcpy(bytes, file.data(), file.size());
    client->addResource({"res-9", "Board", "image/png"}, bytes, uint32_t(file.size()), nullptr);
    // Has to run long enough for all ten segments and the final reply, since the checks below read
    // the end result.
    session.pair.run(6000, 1000);
    EXPECT_EQ(baseUnitSide.events.back(), "uploaded");
    EXPECT_EQ(senderSide.events.back(), "complete:res-9");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two files of ten million
    // bytes.
    EXPECT_TRUE(senderSide.buffer == file);

    // One byte more than announced is refused by the uploading side itself.
    auto* more = new uint8_t[10000000];
    EXPECT_THROW(
        client->addResource({"res-10", "", "image/png"}, more, 10000000, nullptr), ResourceBufferingParametersError);
    // The call threw, so the array was not taken over and still belongs to the test.
    delete[] more;
}

// ---------------------------------------------------------------------------
// Base unit

struct BaseUnitListener : VantaboardClientEventListener {
    void baseUnitNotificationEvent(const BaseUnitNotificationParams& p) override
    {
        ++count;
        last = p;
    }
    // Tells a second notification with equal content from none at all, which last alone could not
    // show.
    int count = 0;
    BaseUnitNotificationParams last;
};

// Here the module belongs to the fixture and is only registered with the client Protocol. The base
// unit has no module of its own, so its messages are written by hand.
class VantaboardModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.pair.client->setExtensionModule(VantaboardModuleClient::kName, &module, ROLE_CLIENT);
        module.setEventListener(&listener);
    }
    // The module is destroyed before the session because it is declared after it, so the Protocol
    // must drop the pointer first.
    void TearDown() override { session.pair.client->removeExtensionModule(VantaboardModuleClient::kName, ROLE_CLIENT); }
    void baseUnitSends(JsonRpcMessageType type, const std::string& method, const Json::Value& params)
    {
        JsonRpcMessage message;
        message.setType(type);
        message.setMethod(method);
        message.setParams(params);
        // Sets the point from which clientSent() counts, so that a test sees only what the client
        // sent in response to this message.
        session.mark();
        if (type == JSONRPC_REQUEST)
            session.pair.server->sendRequestMessage(message, nullptr, nullptr);
        else
            session.pair.server->sendResponseMessage(message);
        session.pump();
    }

    BaseUnitListener listener;
    ModuleSession session;
    // Declared after the session because its initializer uses the session's platform and client,
    // and members are initialized in order of declaration.
    VantaboardModuleClient module {&session.pair.platform, session.pair.client.get(), Version(1, 1)};
};

TEST_F(VantaboardModuleTest, NotificationFieldsAreOptional)
{
    Json::Value params(Json::objectValue);
    params["roomName"] = "Board room";
    baseUnitSends(JSONRPC_NOTIFICATION, VantaboardNames::Method::baseUnitNotification, params);
    ASSERT_EQ(listener.count, 1);
    EXPECT_EQ(listener.last.roomName, "Board room");
    EXPECT_EQ(listener.last.baseUnitVersion, "");
    EXPECT_EQ(listener.last.clientVersion, "");
    EXPECT_EQ(listener.last.buttonFirmwareVersion, "");

    Json::Value all(Json::objectValue);
    all["baseUnitVersion"] = "4.2.1";
    // A number is turned into text, here "7", while an array or a null is read as an empty string.
    all["clientVersion"] = 7;
    all["buttonFirmwareVersion"] = Json::Value(Json::arrayValue);
    all["roomName"] = Json::Value();
    baseUnitSends(JSONRPC_NOTIFICATION, VantaboardNames::Method::baseUnitNotification, all);
    ASSERT_EQ(listener.count, 2);
    EXPECT_EQ(listener.last.baseUnitVersion, "4.2.1");
    EXPECT_EQ(listener.last.clientVersion, "7");
    EXPECT_EQ(listener.last.buttonFirmwareVersion, "");
    // The earlier notification had set this to "Board room", so the empty value also shows that
    // nothing is carried over from one notification to the next.
    EXPECT_EQ(listener.last.roomName, "");
}

TEST_F(VantaboardModuleTest, OtherMessagesAreIgnored)
{
    // Wrong in one respect each: the first is a notification with another method, the second has
    // the right method but is a request.
    baseUnitSends(JSONRPC_NOTIFICATION, VantaboardNames::Method::clientNotification, Json::Value());
    baseUnitSends(JSONRPC_REQUEST, VantaboardNames::Method::baseUnitNotification, Json::Value());
    EXPECT_EQ(listener.count, 0);
    // A request gets no answer at all.
    EXPECT_TRUE(session.clientSent().empty());
    // Parameters that are not an object do not stop the notification: it is still delivered, and
    // as the two before it were ignored, the count is now 1.
    Json::Value notObject(Json::arrayValue);
    baseUnitSends(JSONRPC_NOTIFICATION, VantaboardNames::Method::baseUnitNotification, notObject);
    EXPECT_EQ(listener.count, 1);
    // With no listener the notification is logged and dropped.
    module.setEventListener(nullptr);
    baseUnitSends(JSONRPC_NOTIFICATION, VantaboardNames::Method::baseUnitNotification, Json::Value());
    EXPECT_TRUE(session.pair.platform.hasLog("_eventListener not set"));
}

} // namespace
} // namespace unifiedprotocol::test
