// Wire texts and segments of the resource module, and what its server role
// makes of hostile add requests.
#include "unifiedprotocol/support/resource_test_kit.h"

#include <functional>

namespace unifiedprotocol::test {
namespace {

using namespace resourcekit;

// ---------------------------------------------------------------------------
// Wire texts

TEST_F(ResourceModuleTest, GoldenClientRequests)
{
    // These limits must be in place first, because a client that does not know the receiver's
    // limits refuses to upload.
    announce(100, 10, 10);
    client->addResource(description("0"), copyOf("abcd"), 4, nullptr);
    auto packets = session.clientSent();
    ASSERT_EQ(packets.size(), 1u);
    // Four bytes fit into one 10-byte segment, so a single packet announces nrOfSegments 1,
    // segment 1 and totalSize 4.
    EXPECT_EQ(packets[0].text,
        R"({"id":2,"jsonrpc":"2.0","method":"resource.addResource","params":{"description":)"
        R"("slide","mimeType":"image/jpg","nrOfSegments":1,"resourceID":"0","segment":1,)"
        R"("totalSize":4}})"
        "\n");
    // The payload travels beside the JSON text as raw bytes; the text carries its size but not its
    // content.
    EXPECT_EQ(packets[0].binary, "abcd");
    session.pump();
    EXPECT_EQ(session.lastServerText(),
        R"({"id":2,"jsonrpc":"2.0","result":"OK"})"
        "\n");

    session.mark();
    // Request ids keep counting within a session: the upload took 2, so the two removals take 3
    // and 4. An extra request placed earlier in this test would shift these texts.
    client->removeResource("0", nullptr);
    EXPECT_EQ(session.lastClientText(),
        R"({"id":3,"jsonrpc":"2.0","method":"resource.removeResource","params":{"resourceID":"0"}})"
        "\n");
    session.mark();
    // A request without arguments leaves out the params member altogether instead of sending an
    // empty object.
    client->removeAllResources(nullptr);
    EXPECT_EQ(session.lastClientText(),
        R"({"id":4,"jsonrpc":"2.0","method":"resource.removeAllResources"})"
        "\n");
}

// One call on a fresh server together with the notification it must put on the wire. The text
// omits the final newline, which the loop adds before comparing.
struct ServerGolden {
    const char* name;
    std::function<void(Server&)> send;
    const char* text;
};

TEST(ResourceGoldenTest, ServerNotifications)
{
    // An empty type list goes out as "any". In the second case PNG is passed before JPG, yet the
    // wire shows image/jpg first, so the output does not follow the order of the arguments.
    const ServerGolden cases[] = {
        {"limits, no types", [](Server& s) { s.setBufferingCapability(limits(9999999, 1048576, {})); },
            R"({"jsonrpc":"2.0","method":"resource.resourcesNotification","params":{"maxSizeSegment":1048576,)"
            R"("maxSizeTotal":9999999,"supportedMimeTypes":["any"]}})"},
        {"limits, two types",
            [](Server& s) {
                s.setBufferingCapability(limits(10, 10, {MIME_IMAGE_PNG, MIME_IMAGE_JPG}));
            },
            R"({"jsonrpc":"2.0","method":"resource.resourcesNotification","params":{"maxSizeSegment":10,)"
            R"("maxSizeTotal":10,"supportedMimeTypes":["image/jpg","image/png"]}})"},
    };
    for (const auto& c : cases) {
        // The listener is declared before the session so that it is destroyed after it; the module
        // keeps a raw pointer to it.
        ServerEvents events;
        ModuleSession session;
        session.createModules(MODULE_RESOURCE);
        auto* server = session.serverModule<Server>(MODULE_RESOURCE);
        // The listener has to be set before the call under test, since setBufferingCapability
        // throws ListenerNotConfiguredError without one.
        server->setEventListener(&events);
        c.send(*server);
        EXPECT_EQ(session.lastServerText(), std::string(c.text) + "\n") << c.name;
    }
}

TEST_F(ResourceModuleTest, GoldenRemovedNotification)
{
    announce(100, 10, 10);
    client->addResource(description("a"), copyOf("x"), 1, nullptr);
    client->addResource(description("b"), copyOf("y"), 1, nullptr);
    session.pump();
    session.mark();
    // Both resources were uploaded above, so one notification can withdraw the two ids together.
    server->resourceRemovedNotification({{"a", "b"}, "outdated"});
    EXPECT_EQ(session.lastServerText(),
        R"({"jsonrpc":"2.0","method":"resource.resourceRemovedNotification",)"
        R"("params":{"reason":"outdated","resourcesID":["a","b"]}})"
        "\n");
    session.pump();
    // The client drops the ids when it processes the notification, which is why the session is
    // pumped before its state is checked.
    EXPECT_EQ(clientEvents.removedIds, (std::set<std::string> {"a", "b"}));
    EXPECT_FALSE(client->doesResourceIDExist("a"));
    // Naming an id that was already withdrawn and passing no ids at all end in different error
    // types.
    EXPECT_THROW(server->resourceRemovedNotification({{"a"}, ""}), InvalidParameterError);
    EXPECT_THROW(server->resourceRemovedNotification({{}, ""}), ParameterNotConfiguredError);
}

// ---------------------------------------------------------------------------
// Segments

struct SegmentCase {
    // Used twice by the test: as the segment limit the server announces and as the client's own
    // sender limit.
    uint32_t segmentSize;
    uint32_t totalSize;
    // Each entry reads as number of segments, segment index counted from 1, and bytes carried, so
    // {3, 2, 10} is the second of three segments with 10 bytes.
    std::vector<SegmentSeen> expected;
};

TEST(ResourceSegmentTest, SegmentsCoverTheResourceExactly)
{
    // The count is the size divided by the segment size, rounded up: 25 bytes in tens give 10, 10
    // and 5. An exact fit such as 10 in 10 must not add an empty segment, and 11 needs a second
    // one for a single byte.
    const SegmentCase cases[] = {
        {10, 10, {{1, 1, 10}}},
        {10, 11, {{2, 1, 10}, {2, 2, 1}}},
        {10, 25, {{3, 1, 10}, {3, 2, 10}, {3, 3, 5}}},
        {1, 3, {{3, 1, 1}, {3, 2, 1}, {3, 3, 1}}},
        {4096, 1, {{1, 1, 1}}},
    };
    for (const auto& c : cases) {
        ClientEvents clientEvents;
        ServerEvents serverEvents;
        ModuleSession session;
        session.createModules(MODULE_RESOURCE);
        auto* client = session.clientModule<Client>(MODULE_RESOURCE);
        auto* server = session.serverModule<Server>(MODULE_RESOURCE);
        client->setEventListener(&clientEvents);
        server->setEventListener(&serverEvents);
        server->setBufferingCapability(limits(1000000, c.segmentSize));
        // Delivers the limits to the client; addResource would throw if they had not arrived yet.
        session.pump();
        client->setSenderMaxSegmentSize(c.segmentSize);
        session.mark();
        const std::string bytes = pattern(c.totalSize);
        client->addResource(description("r"), copyOf(bytes), c.totalSize, nullptr);
        session.pump();
        EXPECT_EQ(addRequests(session.clientSent()), c.expected) << c.totalSize << "/" << c.segmentSize;
        EXPECT_EQ(serverEvents.received, bytes);
        EXPECT_EQ(clientEvents.events.back(), "added");
        EXPECT_TRUE(client->doesResourceIDExist("r"));
        // A timer id of 0 means no timer is running, so a finished upload leaves nothing
        // scheduled.
        EXPECT_EQ(client->timerId(), 0);
    }
}

TEST_F(ResourceModuleTest, StreamedUploadFollowsShortReads)
{
    announce(1000, 10, 10);
    // A segment could hold 10 bytes, but the source hands over at most 4 per read.
    clientEvents.source = pattern(25);
    clientEvents.readLimit = 4;
    client->addResource(description("s"), 25, nullptr);
    session.pump();
    // Every read delivers 4 bytes, so each segment shrinks and the count of
    // segments is estimated again from what remains.
    const auto seen = addRequests(session.clientSent());
    // Six reads of 4 bytes make 24, and a seventh carries the last byte.
    ASSERT_EQ(seen.size(), 7u);
    // After the first 4 bytes 21 remain, which would need three segments of 10, so the estimate is
    // 1 + 3 = 4. At the sixth segment one byte remains, giving 6 + 1 = 7.
    EXPECT_EQ(seen[0], (SegmentSeen {4, 1, 4}));
    EXPECT_EQ(seen[5], (SegmentSeen {7, 6, 4}));
    EXPECT_EQ(seen[6], (SegmentSeen {7, 7, 1}));
    EXPECT_EQ(serverEvents.received, clientEvents.source);
}

TEST_F(ResourceModuleTest, DeliveredSegmentsAssembleAtTheirOffsets)
{
    announce(100000, 1000, 1000);
    serverEvents.deliverSegments = true;
    const std::string bytes = pattern(4500, 3);
    // 4500 bytes in segments of 1000 make four full ones and a last one of 500, hence the final
    // event segment:5.
    client->addResource(description("d"), copyOf(bytes), uint32_t(bytes.size()), nullptr);
    session.pump();
    EXPECT_EQ(serverEvents.assembled, bytes);
    EXPECT_EQ(serverEvents.events.back(), "segment:5");
    EXPECT_EQ(server->receivedResources(), std::set<std::string> {"d"});
    EXPECT_EQ(clientEvents.events.back(), "added");
}

// ---------------------------------------------------------------------------
// Limits the server announced

TEST_F(ResourceModuleTest, OversizeResourceIsRefusedWithoutHarmToOthers)
{
    announce(1000, 100, 100);
    const std::string good = pattern(250, 5);
    Json::Value params = addParams("good", 250, 1);
    // A null result from sendAdd means that the answer carried no error.
    EXPECT_TRUE(sendAdd(params, good.substr(0, 100)).isNull());

    // Sent while "good" is only partly received, to show that a refusal leaves the other reception
    // as it was.
    const Json::Value refused = sendAdd(addParams("big", 5000, 1), std::string(100, 'x'));
    EXPECT_EQ(refused["code"].asInt(), 4001);
    EXPECT_EQ(refused["message"].asString(), "Resource Addition Failed. totalSize 5000 exceeds maxSizeTotal 1000");
    EXPECT_FALSE(server->isReceiving("big"));

    params[M::segment] = 2;
    EXPECT_TRUE(sendAdd(params, good.substr(100, 100)).isNull());
    params[M::segment] = 3;
    // The last 50 bytes complete the 250 after two segments of 100.
    EXPECT_TRUE(sendAdd(params, good.substr(200)).isNull());
    EXPECT_EQ(serverEvents.received, good);
    // The refused resource leaves no trace here: its size is rejected without the listener being
    // asked.
    EXPECT_EQ(serverEvents.events, (std::vector<std::string> {"add:good", "received:good"}));
}

// One add request as the server gets it, with the expected answer. The binary may be longer or
// shorter than the params claim, which is the point of several cases.
struct HostileCase {
    const char* name;
    Json::Value params;
    std::string binary;
    int code; // 0: acknowledged
    const char* message; // prefix of the error message
    const char* received; // bytes handed over, or null
};

TEST(ResourceHostileTest, ServerInputIsBounded)
{
    Json::Value wrongType = addRequestParams("w", 10, 1);
    wrongType[M::totalSize] = "ten";
    Json::Value array(Json::arrayValue);
    array.append("x");
    Json::Value numericId = addRequestParams("n", 10, 1);
    numericId[M::resourceID] = Json::Value::Int(5);
    // With limits of 1000 in total and 100 per segment, 50 bytes for a 10-byte resource are
    // accepted but cut to 10, while 150 bytes are refused even though the announced 500 would fit.
    // The announced 4294967295 is the largest 32-bit value and must fail on the total.
    const HostileCase cases[] = {
        {"first segment longer than the resource", addRequestParams("a", 10, 1), std::string(50, 'a'), 0, "",
            "aaaaaaaaaa"},
        {"segment 0 starts a resource", addRequestParams("z", 3, 0), "xyz", 0, "", "xyz"},
        {"empty resource", addRequestParams("e", 0, 1), "abc", 4001, "Resource Addition Failed", nullptr},
        {"4 GiB announced", addRequestParams("h", 0xFFFFFFFFu, 1), "abc", 4001,
            "Resource Addition Failed. totalSize 4294967295", nullptr},
        {"later segment of an unknown resource", addRequestParams("u", 10, 2), "abc", 4001, "Resource Addition Failed",
            nullptr},
        {"segment above the announced size", addRequestParams("s", 500, 1), std::string(150, 's'), 4001,
            "Resource Addition Failed. segment of 150 bytes", nullptr},
        {"wrong member type", wrongType, "abc", 1004,
            "Invalid parameter received: Invalid parameter receieved in hanle request :totalSize-required type is uint",
            nullptr},
        {"numeric id", numericId, "abc", 1004, "Invalid parameter received", nullptr},
        {"params not an object", array, "abc", 1004, "Invalid parameter received", nullptr},
    };
    for (const auto& c : cases) {
        ServerEvents events;
        ModuleSession session;
        session.createModules(MODULE_RESOURCE);
        auto* server = session.serverModule<Server>(MODULE_RESOURCE);
        server->setEventListener(&events);
        server->setBufferingCapability(limits(1000, 100));
        JsonRpcMessage message;
        message.setType(JSONRPC_REQUEST);
        message.setMethod(ResourceNames::Method::addResource);
        message.setParams(c.params);
        session.mark();
        // The request goes out through the client endpoint, not the client module, whose own
        // argument checks would stop most of these inputs.
        session.pair.client->sendRequestMessage(
            message, nullptr, nullptr, reinterpret_cast<const uint8_t*>(c.binary.data()), uint32_t(c.binary.size()));
        session.pump();
        const JsonRpcMessage answer(session.lastServerText());
        if (c.code == 0) {
            EXPECT_EQ(answer.getType(), JSONRPC_RESULT) << c.name;
        } else {
            EXPECT_EQ(answer.error()["code"].asInt(), c.code) << c.name;
            // Searching backwards from position 0 can only match at the start, so this tests for a
            // prefix.
            EXPECT_EQ(answer.error()["message"].asString().rfind(c.message, 0), 0u)
                << c.name << ": " << answer.error()["message"].asString();
        }
        if (c.received)
            EXPECT_EQ(events.received, c.received) << c.name;
        else
            EXPECT_TRUE(events.received.empty()) << c.name;
    }
}

} // namespace
} // namespace unifiedprotocol::test
