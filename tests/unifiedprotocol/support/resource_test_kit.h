/*
 * Drives a client and a server resource module over one connected session and records what both
 * report. The client listener also supplies data, as getSegment() hands out pieces of source,
 * while the server listener collects segments in assembled and whole resources in received. In the
 * fixture, announce() passes the server's limits to the client, and sendAdd() goes round the
 * client module with a handmade request. Free helpers make test bytes and params, and
 * addRequests() reads the segments back from written packets.
 */
#pragma once
// Recording listeners of both resource roles, byte helpers and a fixture with
// the two roles on a connected session, for the resource module tests.
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/resource_module_client.h"
#include "unifiedprotocol/modules/resource_module_server.h"
#include "unifiedprotocol/support/module_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace unifiedprotocol::test::resourcekit {

using Client = ResourceModuleClient;
using Server = ResourceModuleServer;
namespace M = ResourceNames::Member;

// Besides recording, this listener is the data source for uploads: a test fills source before it
// adds a resource.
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
        // An offset at or past the end gives 0, where the unsigned subtraction would wrap.
        const uint32_t available = offset < source.size() ? uint32_t(source.size() - offset) : 0;
        // The smallest of the three wins. With 100 bytes in source, offset 80 and size 50, 20 are
        // available; a readLimit of 8 cuts that to 8 and so imitates a short read.
        bytesRead = std::min({size, available, readLimit});
        std::memcpy(buffer, source.data() + offset, bytesRead);
    }
    void resourceAddedEvent(const AddResourceReply& r, void*) override
    {
        // One callback reports both outcomes; a reply with received set is recorded as a failure.
        events.push_back(r.received ? "addFailed" : "added");
        added = r;
    }
    void removeAllResourcesReplyEvent(const ErrorParams& r, void*) override
    {
        events.push_back("removeAllReply");
        // Shared with the single remove reply, so the name in events tells which of the two set
        // it.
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
    // The largest value means no limit, since it cannot win the minimum in getSegment().
    uint32_t readLimit = UINT32_MAX;
};

// Its two flags choose how add requests are treated and must be set before the request is pumped
// through.
struct ServerEvents : Server::ResourceModuleServerEventListener {
    void resourceRemovedNotificationEvent(const std::set<std::string>&) override { }
    void addResourceRequestEvent(Resource* resource, uint32_t totalSize, bool& accept, bool& deliver, ErrorCodes& code,
        std::string& message) override
    {
        events.push_back("add:" + resource->resourceID);
        // accept, deliver, code and message are outputs read by the module. The last two are
        // filled in only on refusal.
        accept = acceptAll;
        deliver = deliverSegments;
        if (!accept) {
            code = ERR_UNSUPPORTED_CLIENT_TYPE;
            message = "not now";
        }
        // Sized up front, because segmentReceivedEvent() copies each segment to its own offset
        // instead of appending.
        assembled.assign(totalSize, '\0');
    }
    void segmentReceivedEvent(Resource*, uint32_t totalSize, uint32_t, uint32_t segment, const uint8_t* data,
        uint32_t length, uint32_t offset) override
    {
        events.push_back("segment:" + std::to_string(segment));
        // Added in 64 bits, so offset 4294967290 plus length 10 gives 4294967300 and fails, where
        // 32 bits would wrap to 4 and pass. A failure returns before the copy.
        ASSERT_LE(uint64_t(offset) + length, totalSize);
        std::memcpy(&assembled[offset], data, length);
    }
    void resourceReceivedEvent(Resource* resource, const uint8_t* buffer, uint32_t totalSize) override
    {
        events.push_back("received:" + resource->resourceID);
        // Copies the bytes, so the test can compare them after the event has returned.
        received.assign(reinterpret_cast<const char*>(buffer), totalSize);
    }
    void removeAllResourcesRequestEvent(std::shared_ptr<Server::RemoveAllResourcesRequest> r) override
    {
        events.push_back("removeAll");
        // Kept unanswered, as is the single remove request, so the test decides on the reply.
        removeAll = r;
    }
    void removeResourceRequestEvent(std::shared_ptr<Server::RemoveResourceRequest> r) override
    {
        events.push_back("remove:" + r->resourceID);
        remove = r;
    }
    void resourceAdditionFailedEvent(const ResourceRemovedParams& p) override
    {
        // Adds one event per id, so a notification with two ids leaves two entries and an empty
        // one leaves none.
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

// Repeatable test bytes: the same size and seed give the same string, and a shorter one is the
// start of a longer one with the same seed. Use different seeds to tell resources apart.
inline std::string pattern(size_t size, unsigned seed = 1)
{
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        // Takes the byte from bit 16 up, since the low bits of such a generator repeat after very
        // few steps.
        b = char(x >> 16);
    }
    return bytes;
}

inline uint8_t* copyOf(const std::string& bytes)
{
    // Made with new[], so whoever ends up owning it must use delete[]. An empty string still gives
    // a pointer that is not null.
    auto* buffer = new uint8_t[bytes.size()];
    std::memcpy(buffer, bytes.data(), bytes.size());
    return buffer;
}

inline ResourceBufferingParameters limits(uint32_t total, uint32_t segment, std::set<MimeType> types = {MIME_ANY})
{
    ResourceBufferingParameters p;
    p.maxSizeTotal = total;
    p.maxSizeSegment = segment;
    p.supportedMimeTypes = std::move(types);
    return p;
}

inline ResourceDescription description(const std::string& id, const std::string& mime = "image/jpg")
{
    return {id, "slide", mime};
}

// Checks nothing and fixes nrOfSegments at 1 whatever segment says, so tests can send numbers that
// do not fit together or change members of the returned value.
inline Json::Value addRequestParams(const std::string& id, uint32_t totalSize, uint32_t segment)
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
    // Lets a test compare the whole result of addRequests() with an expected vector in one check.
    bool operator==(const SegmentSeen& o) const
    {
        return nrOfSegments == o.nrOfSegments && segment == o.segment && length == o.length;
    }
};

inline std::vector<SegmentSeen> addRequests(const std::vector<WrittenPacket>& packets)
{
    std::vector<SegmentSeen> seen;
    for (const auto& packet : packets) {
        // Skips other packets before parsing, including keep-alives, whose text is empty and not
        // valid JSON.
        if (packet.text.find(ResourceNames::Method::addResource) == std::string::npos)
            continue;
        const Json::Value params = JsonRpcMessage(packet.text).params();
        // The params are const, so a missing member reads as null and gives 0 instead of being
        // inserted.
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
        // Stops SetUp() before a null module is used; googletest then skips the test body.
        ASSERT_NE(client, nullptr);
        ASSERT_NE(server, nullptr);
        client->setEventListener(&clientEvents);
        server->setEventListener(&serverEvents);
    }
    void announce(uint32_t total, uint32_t segment, uint32_t senderSegment)
    {
        // The limits reach the client only in the pump. The client's own segment size is set after
        // that, and the mark keeps this traffic out of later packet checks.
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
        // Marked first, so lastServerText() below cannot return an answer from an earlier
        // exchange.
        session.mark();
        session.pair.client->sendRequestMessage(
            message, nullptr, nullptr, reinterpret_cast<const uint8_t*>(binary.data()), uint32_t(binary.size()));
        session.pump();
        const std::string text = session.lastServerText();
        // Gives a null value when the server wrote no text, otherwise the error part of its last
        // message.
        return text.empty() ? Json::Value() : JsonRpcMessage(text).error();
    }
    static Json::Value addParams(const std::string& id, uint32_t totalSize, uint32_t segment)
    {
        return addRequestParams(id, totalSize, segment);
    }

    ClientEvents clientEvents;
    ServerEvents serverEvents;
    // Declared after the listeners and so destroyed before them; they can still take events while
    // it is torn down.
    ModuleSession session;
    Client* client = nullptr;
    Server* server = nullptr;
};

} // namespace unifiedprotocol::test::resourcekit
