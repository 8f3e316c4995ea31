// The resource module in both roles: segmentation, pacing on the virtual
// clock, reassembly within the announced limits, and removal.
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/resource_module_client.h"
#include "unifiedprotocol/modules/resource_module_server.h"
#include "unifiedprotocol/support/module_session.h"

#include <gtest/gtest.h>

#include <cstring>

namespace unifiedprotocol::test {
namespace {

using Client = ResourceModuleClient;
using Server = ResourceModuleServer;
namespace M = ResourceNames::Member;

struct ClientEvents : Client::ResourceModuleClientEventListener {
    void resourcesNotificationEvent(const ResourceBufferingParameters& p) override
    {
        events.push_back("limits");
        limits = p;
    }
    void resourceRemovedNotificationEvent(const std::set<std::string>& ids) override
    {
        events.push_back("removedNotification");
        removedIds = ids;
    }
    void getSegment(std::string, uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& bytesRead) override
    {
        const uint32_t available = offset < source.size() ? uint32_t(source.size() - offset) : 0;
        bytesRead = std::min({size, available, readLimit});
        std::memcpy(buffer, source.data() + offset, bytesRead);
    }
    void resourceAddedEvent(const AddResourceReply& r, void*) override
    {
        events.push_back(r.received ? "addFailed" : "added");
        added = r;
    }
    void removeAllResourcesReplyEvent(const ErrorParams& r, void*) override
    {
        events.push_back("removeAllReply");
        last = r;
    }
    void removeResourceReplyEvent(const ErrorParams& r, void*) override
    {
        events.push_back("removeReply");
        last = r;
    }
    void resourceRemovedEvent(const std::string&) override { events.push_back("resourceRemoved"); }
    void moduleRemovedEvent() override { events.push_back("moduleRemoved"); }

    size_t count(const std::string& name) const { return size_t(std::count(events.begin(), events.end(), name)); }

    std::vector<std::string> events;
    ResourceBufferingParameters limits;
    std::set<std::string> removedIds;
    AddResourceReply added;
    ErrorParams last;
    std::string source;
    uint32_t readLimit = UINT32_MAX;
};

struct ServerEvents : Server::ResourceModuleServerEventListener {
    void resourceRemovedNotificationEvent(const std::set<std::string>&) override { }
    void addResourceRequestEvent(Resource* resource, uint32_t totalSize, bool& accept, bool& deliver, ErrorCodes& code,
        std::string& message) override
    {
        events.push_back("add:" + resource->resourceID);
        accept = acceptAll;
        deliver = deliverSegments;
        if (!accept) {
            code = ERR_UNSUPPORTED_CLIENT_TYPE;
            message = "not now";
        }
        assembled.assign(totalSize, '\0');
    }
    void segmentReceivedEvent(Resource*, uint32_t totalSize, uint32_t, uint32_t segment, const uint8_t* data,
        uint32_t length, uint32_t offset) override
    {
        events.push_back("segment:" + std::to_string(segment));
        ASSERT_LE(uint64_t(offset) + length, totalSize);
        std::memcpy(&assembled[offset], data, length);
    }
    void resourceReceivedEvent(Resource* resource, const uint8_t* buffer, uint32_t totalSize) override
    {
        events.push_back("received:" + resource->resourceID);
        received.assign(reinterpret_cast<const char*>(buffer), totalSize);
    }
    void removeAllResourcesRequestEvent(std::shared_ptr<Server::RemoveAllResourcesRequest> r) override
    {
        events.push_back("removeAll");
        removeAll = r;
    }
    void removeResourceRequestEvent(std::shared_ptr<Server::RemoveResourceRequest> r) override
    {
        events.push_back("remove:" + r->resourceID);
        remove = r;
    }
    void resourceAdditionFailedEvent(const ResourceRemovedParams& p) override
    {
        for (const auto& id : p.resourceIDs)
            events.push_back("failed:" + id);
    }
    void moduleRemovedEvent() override { events.push_back("moduleRemoved"); }

    std::vector<std::string> events;
    bool acceptAll = true;
    bool deliverSegments = false;
    std::string assembled;
    std::string received;
    std::shared_ptr<Server::RemoveAllResourcesRequest> removeAll;
    std::shared_ptr<Server::RemoveResourceRequest> remove;
};

std::string pattern(size_t size, unsigned seed = 1)
{
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = char(x >> 16);
    }
    return bytes;
}

uint8_t* copyOf(const std::string& bytes)
{
    auto* buffer = new uint8_t[bytes.size()];
    std::memcpy(buffer, bytes.data(), bytes.size());
    return buffer;
}

ResourceBufferingParameters limits(uint32_t total, uint32_t segment, std::set<MimeType> types = {MIME_ANY})
{
    ResourceBufferingParameters p;
    p.maxSizeTotal = total;
    p.maxSizeSegment = segment;
    p.supportedMimeTypes = std::move(types);
    return p;
}

ResourceDescription description(const std::string& id, const std::string& mime = "image/jpg")
{
    return {id, "slide", mime};
}

Json::Value addRequestParams(const std::string& id, uint32_t totalSize, uint32_t segment)
{
    Json::Value p(Json::objectValue);
    p[M::resourceID] = id;
    p[M::description] = "";
    p[M::mimeType] = "image/jpg";
    p[M::totalSize] = totalSize;
    p[M::nrOfSegments] = 1;
    p[M::segment] = segment;
    return p;
}

// The add requests among the packets: params and binary length.
struct SegmentSeen {
    uint32_t nrOfSegments;
    uint32_t segment;
    size_t length;
    bool operator==(const SegmentSeen& o) const
    {
        return nrOfSegments == o.nrOfSegments && segment == o.segment && length == o.length;
    }
};

std::vector<SegmentSeen> addRequests(const std::vector<WrittenPacket>& packets)
{
    std::vector<SegmentSeen> seen;
    for (const auto& packet : packets) {
        if (packet.text.find(ResourceNames::Method::addResource) == std::string::npos)
            continue;
        const Json::Value params = JsonRpcMessage(packet.text).params();
        seen.push_back({params[M::nrOfSegments].asUInt(), params[M::segment].asUInt(), packet.binary.size()});
    }
    return seen;
}

class ResourceModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.createModules(MODULE_RESOURCE);
        client = session.clientModule<Client>(MODULE_RESOURCE);
        server = session.serverModule<Server>(MODULE_RESOURCE);
        ASSERT_NE(client, nullptr);
        ASSERT_NE(server, nullptr);
        client->setEventListener(&clientEvents);
        server->setEventListener(&serverEvents);
    }
    void announce(uint32_t total, uint32_t segment, uint32_t senderSegment)
    {
        server->setBufferingCapability(limits(total, segment));
        session.pump();
        client->setSenderMaxSegmentSize(senderSegment);
        session.mark();
    }
    // A raw add request from the client end; returns the server's answer.
    Json::Value sendAdd(const Json::Value& params, const std::string& binary)
    {
        JsonRpcMessage message;
        message.setType(JSONRPC_REQUEST);
        message.setMethod(ResourceNames::Method::addResource);
        message.setParams(params);
        session.mark();
        session.pair.client->sendRequestMessage(
            message, nullptr, nullptr, reinterpret_cast<const uint8_t*>(binary.data()), uint32_t(binary.size()));
        session.pump();
        const std::string text = session.lastServerText();
        return text.empty() ? Json::Value() : JsonRpcMessage(text).error();
    }
    static Json::Value addParams(const std::string& id, uint32_t totalSize, uint32_t segment)
    {
        return addRequestParams(id, totalSize, segment);
    }

    ClientEvents clientEvents;
    ServerEvents serverEvents;
    ModuleSession session;
    Client* client = nullptr;
    Server* server = nullptr;
};

// ---------------------------------------------------------------------------
// Wire texts

TEST_F(ResourceModuleTest, GoldenClientRequests)
{
    announce(100, 10, 10);
    client->addResource(description("0"), copyOf("abcd"), 4, nullptr);
    auto packets = session.clientSent();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].text,
        R"({"id":2,"jsonrpc":"2.0","method":"resource.addResource","params":{"description":)"
        R"("slide","mimeType":"image/jpg","nrOfSegments":1,"resourceID":"0","segment":1,)"
        R"("totalSize":4}})"
        "\n");
    EXPECT_EQ(packets[0].binary, "abcd");
    session.pump();
    EXPECT_EQ(session.lastServerText(),
        R"({"id":2,"jsonrpc":"2.0","result":"OK"})"
        "\n");

    session.mark();
    client->removeResource("0", nullptr);
    EXPECT_EQ(session.lastClientText(),
        R"({"id":3,"jsonrpc":"2.0","method":"resource.removeResource","params":{"resourceID":"0"}})"
        "\n");
    session.mark();
    client->removeAllResources(nullptr);
    EXPECT_EQ(session.lastClientText(),
        R"({"id":4,"jsonrpc":"2.0","method":"resource.removeAllResources"})"
        "\n");
}

struct ServerGolden {
    const char* name;
    std::function<void(Server&)> send;
    const char* text;
};

TEST(ResourceGoldenTest, ServerNotifications)
{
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
        ServerEvents events;
        ModuleSession session;
        session.createModules(MODULE_RESOURCE);
        auto* server = session.serverModule<Server>(MODULE_RESOURCE);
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
    server->resourceRemovedNotification({{"a", "b"}, "outdated"});
    EXPECT_EQ(session.lastServerText(),
        R"({"jsonrpc":"2.0","method":"resource.resourceRemovedNotification",)"
        R"("params":{"reason":"outdated","resourcesID":["a","b"]}})"
        "\n");
    session.pump();
    EXPECT_EQ(clientEvents.removedIds, (std::set<std::string> {"a", "b"}));
    EXPECT_FALSE(client->doesResourceIDExist("a"));
    EXPECT_THROW(server->resourceRemovedNotification({{"a"}, ""}), InvalidParameterError);
    EXPECT_THROW(server->resourceRemovedNotification({{}, ""}), ParameterNotConfiguredError);
}

// ---------------------------------------------------------------------------
// Segments

struct SegmentCase {
    uint32_t segmentSize;
    uint32_t totalSize;
    std::vector<SegmentSeen> expected;
};

TEST(ResourceSegmentTest, SegmentsCoverTheResourceExactly)
{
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
        EXPECT_EQ(client->timerId(), 0);
    }
}

TEST_F(ResourceModuleTest, StreamedUploadFollowsShortReads)
{
    announce(1000, 10, 10);
    clientEvents.source = pattern(25);
    clientEvents.readLimit = 4;
    client->addResource(description("s"), 25, nullptr);
    session.pump();
    // Every read delivers 4 bytes, so each segment shrinks and the count of
    // segments is estimated again from what remains.
    const auto seen = addRequests(session.clientSent());
    ASSERT_EQ(seen.size(), 7u);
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
    client->addResource(description("d"), copyOf(bytes), uint32_t(bytes.size()), nullptr);
    session.pump();
    EXPECT_EQ(serverEvents.assembled, bytes);
    EXPECT_EQ(serverEvents.events.back(), "segment:5");
    EXPECT_EQ(server->receivedResources(), std::set<std::string> {"d"});
    EXPECT_EQ(clientEvents.events.back(), "added");
}

// ---------------------------------------------------------------------------
// Pacing

TEST_F(ResourceModuleTest, TwoMegabytesPerSecond)
{
    const uint32_t mib = 1048576;
    announce(10 * mib, mib, mib);
    for (const char* id : {"a", "b", "c"})
        client->addResource(description(id), copyOf(pattern(mib)), mib, nullptr);
    EXPECT_EQ(client->inFlightCount(), 2u);
    EXPECT_EQ(client->pendingCount(), 1u);
    EXPECT_EQ(client->bytesSentThisPeriod(), 2 * mib);
    const int32_t timer = client->timerId();
    EXPECT_GT(timer, 0);

    session.pump();
    EXPECT_EQ(clientEvents.count("added"), 2u);
    EXPECT_EQ(client->pendingCount(), 1u);
    session.pair.platform.advance(999);
    session.pump();
    EXPECT_EQ(client->pendingCount(), 1u);
    session.pair.platform.advance(1);
    EXPECT_EQ(client->pendingCount(), 0u);
    EXPECT_EQ(client->bytesSentThisPeriod(), mib);
    session.pump();
    EXPECT_EQ(clientEvents.count("added"), 3u);
    EXPECT_EQ(client->timerId(), 0);
    EXPECT_FALSE(session.pair.platform.hasTimer(timer));
}

TEST_F(ResourceModuleTest, LargeResourceIsSpreadOverPeriods)
{
    const uint32_t mib = 1048576;
    announce(10 * mib, mib, mib);
    const std::string bytes = pattern(5 * mib, 9);
    client->addResource(description("big"), copyOf(bytes), uint32_t(bytes.size()), nullptr);
    std::vector<size_t> perPeriod;
    for (int period = 0; period < 4; ++period) {
        session.pump();
        perPeriod.push_back(addRequests(session.clientSent()).size());
        session.mark();
        session.pair.platform.advance(1000);
    }
    EXPECT_EQ(perPeriod, (std::vector<size_t> {2, 2, 1, 0}));
    EXPECT_EQ(serverEvents.received, bytes);
    EXPECT_EQ(client->timerId(), 0);
}

TEST_F(ResourceModuleTest, RemainderSmallerThanASegmentGoesWhenTheBudgetCoversIt)
{
    announce(10000, 100, 100);
    client->setBandwidthLimit(150);
    client->addResource(description("a"), copyOf(pattern(100)), 100, nullptr);
    // 50 bytes of budget left: b's 50 bytes fit although a full segment would not.
    client->addResource(description("b"), copyOf(pattern(50)), 50, nullptr);
    client->addResource(description("c"), copyOf(pattern(60)), 60, nullptr);
    EXPECT_EQ(client->inFlightCount(), 2u);
    EXPECT_EQ(client->pendingCount(), 1u);
}

TEST_F(ResourceModuleTest, LoweredLimitLeavesNoBudgetUntilTheNextPeriod)
{
    announce(10000, 50, 50);
    client->setBandwidthLimit(200);
    for (const char* id : {"a", "b", "c"})
        client->addResource(description(id), copyOf(pattern(50)), 50, nullptr);
    // Below what this period already sent: no budget, rather than a wrapped one.
    client->setBandwidthLimit(60);
    client->addResource(description("d"), copyOf(pattern(50)), 50, nullptr);
    EXPECT_EQ(client->pendingCount(), 1u);
    session.pump();
    session.pair.platform.advance(1000);
    EXPECT_EQ(client->pendingCount(), 0u);
    session.pump();
    EXPECT_EQ(clientEvents.count("added"), 4u);
}

// ---------------------------------------------------------------------------
// Limits the server announced

TEST_F(ResourceModuleTest, OversizeResourceIsRefusedWithoutHarmToOthers)
{
    announce(1000, 100, 100);
    const std::string good = pattern(250, 5);
    Json::Value params = addParams("good", 250, 1);
    EXPECT_TRUE(sendAdd(params, good.substr(0, 100)).isNull());

    const Json::Value refused = sendAdd(addParams("big", 5000, 1), std::string(100, 'x'));
    EXPECT_EQ(refused["code"].asInt(), 4001);
    EXPECT_EQ(refused["message"].asString(), "Resource Addition Failed. totalSize 5000 exceeds maxSizeTotal 1000");
    EXPECT_FALSE(server->isReceiving("big"));

    params[M::segment] = 2;
    EXPECT_TRUE(sendAdd(params, good.substr(100, 100)).isNull());
    params[M::segment] = 3;
    EXPECT_TRUE(sendAdd(params, good.substr(200)).isNull());
    EXPECT_EQ(serverEvents.received, good);
    EXPECT_EQ(serverEvents.events, (std::vector<std::string> {"add:good", "received:good"}));
}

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
        session.pair.client->sendRequestMessage(
            message, nullptr, nullptr, reinterpret_cast<const uint8_t*>(c.binary.data()), uint32_t(c.binary.size()));
        session.pump();
        const JsonRpcMessage answer(session.lastServerText());
        if (c.code == 0) {
            EXPECT_EQ(answer.getType(), JSONRPC_RESULT) << c.name;
        } else {
            EXPECT_EQ(answer.error()["code"].asInt(), c.code) << c.name;
            EXPECT_EQ(answer.error()["message"].asString().rfind(c.message, 0), 0u)
                << c.name << ": " << answer.error()["message"].asString();
        }
        if (c.received)
            EXPECT_EQ(events.received, c.received) << c.name;
        else
            EXPECT_TRUE(events.received.empty()) << c.name;
    }
}

TEST_F(ResourceModuleTest, FurtherSegmentLongerThanExpectedKeepsOnlyTheExpectedBytes)
{
    announce(1000, 100, 100);
    Json::Value params = addParams("r", 150, 1);
    EXPECT_TRUE(sendAdd(params, std::string(100, 'a')).isNull());
    params[M::segment] = 2;
    EXPECT_TRUE(sendAdd(params, std::string(100, 'b')).isNull());
    EXPECT_EQ(serverEvents.received, std::string(100, 'a') + std::string(50, 'b'));
    EXPECT_FALSE(server->isReceiving("r"));
}

TEST_F(ResourceModuleTest, ListenerMayRefuseAResource)
{
    announce(1000, 100, 100);
    serverEvents.acceptAll = false;
    const Json::Value refused = sendAdd(addParams("r", 10, 1), "0123456789");
    EXPECT_EQ(refused["code"].asInt(), int(ERR_UNSUPPORTED_CLIENT_TYPE));
    EXPECT_EQ(refused["message"].asString(), "not now");
    EXPECT_TRUE(server->receivedResources().empty());
}

TEST_F(ResourceModuleTest, NewLimitsDropResourcesTheyExclude)
{
    announce(1000, 100, 100);
    EXPECT_TRUE(sendAdd(addParams("r", 300, 1), std::string(100, 'a')).isNull());
    session.mark();
    server->setBufferingCapability(limits(200, 100));
    const auto packets = session.serverSent();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_NE(packets[0].text.find("resource.resourcesNotification"), std::string::npos);
    EXPECT_EQ(packets[1].text,
        R"({"jsonrpc":"2.0","method":"resource.resourceRemovedNotification","params":)"
        R"({"reason":"resourceAdditionFailed","resourcesID":["r"]}})"
        "\n");
    EXPECT_EQ(serverEvents.events.back(), "failed:r");
    EXPECT_FALSE(server->isReceiving("r"));
}

TEST_F(ResourceModuleTest, BufferingCapabilityBounds)
{
    EXPECT_NO_THROW(server->setBufferingCapability(limits(100, 100)));
    EXPECT_THROW(server->setBufferingCapability(limits(100, 101)), InvalidParameterError);
    EXPECT_THROW(server->setBufferingCapability(limits(0x200000, 0x100001)), InvalidParameterError);
    server->setEventListener(nullptr);
    EXPECT_THROW(server->setBufferingCapability(limits(100, 100)), ListenerNotConfiguredError);
}

// ---------------------------------------------------------------------------
// Removal

TEST_F(ResourceModuleTest, RemovingAResourceInUploadEndsIt)
{
    announce(1000, 100, 100);
    client->addResource(description("r"), copyOf(pattern(300)), 300, nullptr);
    // One segment across and acknowledged, the next one on its way.
    session.pair.serverEnd->pump();
    session.pair.clientEnd->pump();
    client->removeResource("r", nullptr);
    session.pump();
    session.pair.run(3000);

    EXPECT_EQ(clientEvents.count("removeReply"), 1u);
    EXPECT_FALSE(clientEvents.last.received);
    EXPECT_EQ(clientEvents.count("added"), 0u);
    EXPECT_EQ(clientEvents.removedIds, std::set<std::string> {"r"});
    EXPECT_EQ(client->inFlightCount(), 0u);
    EXPECT_EQ(client->pendingCount(), 0u);
    EXPECT_EQ(client->timerId(), 0);
    EXPECT_FALSE(server->isReceiving("r"));
    EXPECT_NE(std::find(serverEvents.events.begin(), serverEvents.events.end(), "failed:r"), serverEvents.events.end());
}

TEST_F(ResourceModuleTest, RemovingReceivedResourcesIsAnsweredByTheApplication)
{
    announce(1000, 100, 100);
    client->addResource(description("r"), copyOf("abc"), 3, nullptr);
    session.pump();
    client->removeResource("r", nullptr);
    session.pump();
    ASSERT_TRUE(serverEvents.remove);
    EXPECT_EQ(serverEvents.remove->resourceID, "r");
    serverEvents.remove->sendReply();
    EXPECT_THROW(serverEvents.remove->sendReply(), InvalidOperationError);
    session.pump();
    EXPECT_EQ(clientEvents.events.back(), "removeReply");

    client->removeAllResources(nullptr);
    session.pump();
    ASSERT_TRUE(serverEvents.removeAll);
    server->removeAllResourcesReply(serverEvents.removeAll.get());
    session.pump();
    EXPECT_EQ(clientEvents.events.back(), "removeAllReply");
    EXPECT_FALSE(client->doesResourceIDExist("r"));
    EXPECT_THROW(client->removeAllResources(nullptr), ParameterNotConfiguredError);
}

TEST_F(ResourceModuleTest, RemoveReplyArrivesWhileAnotherUploadIsInFlight)
{
    announce(1000, 100, 100);
    client->addResource(description("done"), copyOf("abc"), 3, nullptr);
    session.pump();
    client->addResource(description("busy"), copyOf(pattern(300)), 300, nullptr);
    client->removeResource("done", nullptr);
    // The server takes busy's first segment, then the removal, and answers it.
    session.pair.serverEnd->pump();
    session.pair.serverEnd->pump();
    ASSERT_TRUE(serverEvents.remove);
    serverEvents.remove->sendReply();
    // The client takes the segment's acknowledgement (and sends the next
    // segment), then the answer to the removal while busy is still out.
    session.pair.clientEnd->pump();
    session.pair.clientEnd->pump();
    EXPECT_EQ(client->inFlightCount(), 1u);
    EXPECT_EQ(clientEvents.count("removeReply"), 1u);
}

TEST_F(ResourceModuleTest, ZeroSenderSegmentSizeWithdrawsUploads)
{
    announce(1000, 100, 100);
    client->addResource(description("r"), copyOf(pattern(300)), 300, nullptr);
    session.mark();
    client->setSenderMaxSegmentSize(0);
    EXPECT_NE(session.lastClientText().find("resource.removeResource"), std::string::npos);
    session.pump();
    session.pair.run(2000);
    // Nothing is left going round: the upload ended once, as a failure.
    EXPECT_EQ(clientEvents.count("addFailed"), 1u);
    EXPECT_EQ(client->inFlightCount(), 0u);
    EXPECT_EQ(client->pendingCount(), 0u);
    EXPECT_EQ(clientEvents.count("added"), 0u);
    EXPECT_FALSE(server->isReceiving("r"));
}

// ---------------------------------------------------------------------------
// What the client refuses

TEST_F(ResourceModuleTest, AddingBeforeTheLimitsAreKnownIsRefused)
{
    client->setSenderMaxSegmentSize(100);
    // A refused call leaves the buffer with the caller.
    std::unique_ptr<uint8_t[]> buffer(copyOf("abc"));
    try {
        client->addResource(description("r"), buffer.get(), 3, nullptr);
        FAIL() << "no error";
    } catch (const ResourceBufferingParametersError& e) {
        EXPECT_EQ(std::string(e.what()),
            "Sender Maximum Segment Size: 100, Reciever Maximum Segment Size: 0, Maximum Allowed resource "
            "size: 0. Maximum Segment size from remote side is not configuredMaximum Allowed resource size "
            "from remote side is not configuredresource size exceeds the maximum size the receiver can handle");
    }
    EXPECT_TRUE(session.clientSent().empty());
}

TEST_F(ResourceModuleTest, MimeTypesFollowTheReceiver)
{
    server->setBufferingCapability(limits(100, 10, {MIME_IMAGE_PNG}));
    session.pump();
    client->setSenderMaxSegmentSize(10);
    uint8_t* buffer = copyOf("abc");
    EXPECT_THROW(client->addResource(description("r", "image/jpg"), buffer, 3, nullptr), InvalidParameterError);
    EXPECT_THROW(client->addResource(description("r", "text/plain"), buffer, 3, nullptr), InvalidParameterError);
    EXPECT_NO_THROW(client->addResource(description("r", "image/png"), buffer, 3, nullptr));

    server->setBufferingCapability(limits(100, 10, {MIME_ANY}));
    session.pump();
    EXPECT_NO_THROW(client->addResource(description("s", "text/plain"), copyOf("abc"), 3, nullptr));
}

TEST_F(ResourceModuleTest, ClientArgumentChecks)
{
    announce(100, 10, 10);
    uint8_t* buffer = copyOf("abc");
    EXPECT_THROW(client->addResource(description(""), buffer, 3, nullptr), ParameterNotConfiguredError);
    EXPECT_THROW(client->addResource(description("r"), nullptr, 3, nullptr), ResourceBufferError);
    EXPECT_THROW(client->addResource(description("r"), buffer, 0, nullptr), ResourceBufferError);
    EXPECT_THROW(client->addResource(description("r"), buffer, 101, nullptr), ResourceBufferingParametersError);
    delete[] buffer;
    EXPECT_THROW(client->removeResource("nothing", nullptr), InvalidParameterError);
    EXPECT_THROW(client->setSenderMaxSegmentSize(0x100001), InvalidParameterError);
    client->setBandwidthLimit(0x400000);
    EXPECT_THROW(client->setSenderMaxSegmentSize(0x100001), InvalidParameterError);
    EXPECT_THROW(client->setBandwidthLimit(5), InvalidParameterError);
    client->setEventListener(nullptr);
    EXPECT_THROW(client->addResource(description("r"), 3, nullptr), ListenerNotConfiguredError);
}

TEST_F(ResourceModuleTest, ReceiverNotificationsAreReadStrictly)
{
    struct Case {
        const char* json;
        bool accepted;
    };
    const Case cases[] = {
        {R"({"maxSizeTotal":10,"maxSizeSegment":5,"supportedMimeTypes":"image/png"})", true},
        {R"({"maxSizeTotal":10,"maxSizeSegment":5,"supportedMimeTypes":["image/png",3]})", false},
        {R"({"maxSizeTotal":-1,"maxSizeSegment":5,"supportedMimeTypes":"any"})", false},
        {R"({"maxSizeTotal":10,"supportedMimeTypes":"any"})", false},
        {R"({"maxSizeTotal":10,"maxSizeSegment":5})", false},
        {R"({"maxSizeTotal":10,"maxSizeSegment":5,"supportedMimeTypes":7})", true},
    };
    for (const auto& c : cases) {
        clientEvents.events.clear();
        JsonRpcMessage message;
        message.setType(JSONRPC_NOTIFICATION);
        message.setMethod(ResourceNames::Method::resourcesNotification);
        message.setParams(
            JsonRpcMessage(std::string(R"({"jsonrpc":"2.0","method":"x","params":)") + c.json + "}").params());
        session.pair.server->sendResponseMessage(message);
        session.pump();
        EXPECT_EQ(clientEvents.events.size(), c.accepted ? 1u : 0u) << c.json;
    }
    EXPECT_TRUE(clientEvents.limits.supportedMimeTypes.empty());
}

TEST_F(ResourceModuleTest, ModuleRemovalTellsTheListeners)
{
    session.pair.client->removeOptionalModule(MODULE_RESOURCE, ROLE_CLIENT);
    session.pair.server->removeOptionalModule(MODULE_RESOURCE, ROLE_SERVER);
    EXPECT_EQ(clientEvents.events, std::vector<std::string> {"moduleRemoved"});
    EXPECT_EQ(serverEvents.events, std::vector<std::string> {"moduleRemoved"});
}

} // namespace
} // namespace unifiedprotocol::test
