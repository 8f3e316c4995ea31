// The resource module in both roles: pacing on the virtual clock, reception
// within the announced limits, removal, and what the client refuses.
#include "unifiedprotocol/support/resource_test_kit.h"

namespace unifiedprotocol::test {
namespace {

using namespace resourcekit;

// ---------------------------------------------------------------------------
// Pacing

TEST_F(ResourceModuleTest, TwoMegabytesPerSecond)
{
    const uint32_t mib = 1048576;
    // Three resources of one segment each, where a segment is a full 1 MiB, make the pacing
    // visible in whole resources.
    announce(10 * mib, mib, mib);
    for (const char* id : {"a", "b", "c"})
        client->addResource(description(id), copyOf(pattern(mib)), mib, nullptr);
    // No bandwidth limit is set here, so the default of 2 MiB per period applies: "a" and "b" use
    // it up and "c" has to wait.
    EXPECT_EQ(client->inFlightCount(), 2u);
    EXPECT_EQ(client->pendingCount(), 1u);
    EXPECT_EQ(client->bytesSentThisPeriod(), 2 * mib);
    // Kept because timerId() goes back to 0 later, and the last check needs the old id to ask the
    // platform about it.
    const int32_t timer = client->timerId();
    EXPECT_GT(timer, 0);

    // The acknowledgements finish two uploads but give no budget back; only a new period does
    // that.
    session.pump();
    EXPECT_EQ(clientEvents.count("added"), 2u);
    EXPECT_EQ(client->pendingCount(), 1u);
    // One millisecond short of the 1000 ms period, so "c" must still be waiting. The single step
    // after it crosses the boundary.
    session.pair.platform.advance(999);
    session.pump();
    EXPECT_EQ(client->pendingCount(), 1u);
    session.pair.platform.advance(1);
    EXPECT_EQ(client->pendingCount(), 0u);
    // The counter starts again with the new period and holds only the 1 MiB of "c", which the
    // timer sent without a pump.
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
    // Each round counts the segments sent since the last mark. The fourth round checks that
    // nothing more is sent once the upload is complete.
    for (int period = 0; period < 4; ++period) {
        session.pump();
        perPeriod.push_back(addRequests(session.clientSent()).size());
        // The mark comes before the clock moves, so segments sent by the timer count for the next
        // round.
        session.mark();
        session.pair.platform.advance(1000);
    }
    // Five segments of 1 MiB at 2 MiB per period go out as 2, 2 and 1.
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
    // "a" and "b" have used 100 + 50 = 150 bytes, the whole budget, so "c" waits although it is
    // smaller than a segment.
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
    // 150 bytes are already sent against a limit of 60. An unsigned 60 - 150 would wrap to a huge
    // budget and let "d" out at once.
    client->addResource(description("d"), copyOf(pattern(50)), 50, nullptr);
    EXPECT_EQ(client->pendingCount(), 1u);
    session.pump();
    // In the new period the 50 bytes of "d" fit into the limit of 60.
    session.pair.platform.advance(1000);
    EXPECT_EQ(client->pendingCount(), 0u);
    session.pump();
    EXPECT_EQ(clientEvents.count("added"), 4u);
}

TEST_F(ResourceModuleTest, FurtherSegmentLongerThanExpectedKeepsOnlyTheExpectedBytes)
{
    announce(1000, 100, 100);
    Json::Value params = addParams("r", 150, 1);
    EXPECT_TRUE(sendAdd(params, std::string(100, 'a')).isNull());
    params[M::segment] = 2;
    // After the first 100 of 150 bytes only 50 are still expected, so half of this segment is
    // dropped and the resource is complete.
    EXPECT_TRUE(sendAdd(params, std::string(100, 'b')).isNull());
    EXPECT_EQ(serverEvents.received, std::string(100, 'a') + std::string(50, 'b'));
    EXPECT_FALSE(server->isReceiving("r"));
}

TEST_F(ResourceModuleTest, ResourcesInFlightTogetherStayWithinTheAnnouncedTotal)
{
    // Each resource starts with a one-byte segment; together they may not
    // hold more than the announced total.
    announce(1000, 100, 100);
    // The announced sizes count, not the bytes that have arrived: 400 + 600 fill the total of 1000
    // although only two bytes are here.
    EXPECT_TRUE(sendAdd(addParams("a", 400, 1), "a").isNull());
    EXPECT_TRUE(sendAdd(addParams("b", 600, 1), "b").isNull());
    for (const char* id : {"c", "d"}) {
        // Even a one-byte resource would raise the sum to 1001.
        const Json::Value refused = sendAdd(addParams(id, 1, 1), "c");
        EXPECT_EQ(refused["code"].asInt(), int(ERR_RESOURCE_ADDITION_FAILED)) << id;
        EXPECT_FALSE(server->isReceiving(id)) << id;
    }
    EXPECT_TRUE(server->isReceiving("a"));
    EXPECT_TRUE(server->isReceiving("b"));

    // The others are untouched and complete; then there is room again.
    Json::Value rest = addParams("a", 400, 2);
    // One byte is already there; three segments of 100 and a last one of 99 bring "a" to exactly
    // 400.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sendAdd(rest, std::string(100, 'a')).isNull());
    EXPECT_TRUE(sendAdd(rest, std::string(99, 'a')).isNull());
    EXPECT_EQ(serverEvents.received, std::string(400, 'a'));
    EXPECT_TRUE(server->isReceiving("b"));
    // The finished "a" no longer counts, so 600 + 400 fits again and "c" is accepted.
    EXPECT_TRUE(sendAdd(addParams("c", 400, 1), "c").isNull());
    EXPECT_TRUE(server->isReceiving("c"));
}

TEST_F(ResourceModuleTest, ListenerMayRefuseAResource)
{
    announce(1000, 100, 100);
    serverEvents.acceptAll = false;
    // The sizes are within the limits, so the refusal comes from the listener, and its error code
    // and text are what the sender gets back.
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
    // The unfinished "r" needs 300 bytes, more than the new total of 200, so its reception is
    // given up at once.
    server->setBufferingCapability(limits(200, 100));
    const auto packets = session.serverSent();
    // The order matters to the client: the new limits arrive before the notice that "r" was
    // dropped because of them.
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
    // A segment limit may equal the total but not exceed it. It also has a ceiling of its own:
    // 0x100001 is one byte above 1 MiB and fails even with a total of 2 MiB.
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
    // The removal has to deal with a segment already under way and with the rest that was never
    // sent.
    client->removeResource("r", nullptr);
    session.pump();
    // Runs the virtual clock over several pacing periods, so that a leftover timer or queued
    // segment would show up.
    session.pair.run(3000);

    EXPECT_EQ(clientEvents.count("removeReply"), 1u);
    // The reply reports the resource as not received, because its 300 bytes never arrived in full.
    EXPECT_FALSE(clientEvents.last.received);
    EXPECT_EQ(clientEvents.count("added"), 0u);
    EXPECT_EQ(clientEvents.removedIds, std::set<std::string> {"r"});
    EXPECT_EQ(client->inFlightCount(), 0u);
    EXPECT_EQ(client->pendingCount(), 0u);
    EXPECT_EQ(client->timerId(), 0);
    EXPECT_FALSE(server->isReceiving("r"));
    // The server's listener had been offered "r", so it must also learn that the reception failed.
    EXPECT_NE(std::find(serverEvents.events.begin(), serverEvents.events.end(), "failed:r"), serverEvents.events.end());
}

TEST_F(ResourceModuleTest, RemovingReceivedResourcesIsAnsweredByTheApplication)
{
    announce(1000, 100, 100);
    client->addResource(description("r"), copyOf("abc"), 3, nullptr);
    session.pump();
    client->removeResource("r", nullptr);
    session.pump();
    // For a complete resource the server module does not answer by itself; the request waits in
    // the listener until the application replies.
    ASSERT_TRUE(serverEvents.remove);
    EXPECT_EQ(serverEvents.remove->resourceID, "r");
    serverEvents.remove->sendReply();
    // A request can be answered once; a second reply throws instead of sending another result.
    EXPECT_THROW(serverEvents.remove->sendReply(), InvalidOperationError);
    session.pump();
    EXPECT_EQ(clientEvents.events.back(), "removeReply");

    client->removeAllResources(nullptr);
    session.pump();
    ASSERT_TRUE(serverEvents.removeAll);
    // The other way to reply goes through the server module. The listener's smart pointer keeps
    // ownership of the request and only lends it.
    server->removeAllResourcesReply(serverEvents.removeAll.get());
    session.pump();
    EXPECT_EQ(clientEvents.events.back(), "removeAllReply");
    EXPECT_FALSE(client->doesResourceIDExist("r"));
    // With the last resource gone there is nothing to remove, and the client refuses before
    // sending a request.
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
    // With a size of 0 no further segment could be built, so the client withdraws the running
    // upload immediately, before any pump.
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
    // Only the client's own limit is set. The values from the server are still unknown and appear
    // as 0 in the error text.
    client->setSenderMaxSegmentSize(100);
    // A refused call leaves the buffer with the caller.
    std::unique_ptr<uint8_t[]> buffer(copyOf("abc"));
    try {
        client->addResource(description("r"), buffer.get(), 3, nullptr);
        FAIL() << "no error";
    } catch (const ResourceBufferingParametersError& e) {
        // The text joins every failed check without separators, so three causes run together in
        // one message.
        EXPECT_EQ(std::string(e.what()),
            "Sender Maximum Segment Size: 100, Reciever Maximum Segment Size: 0, Maximum Allowed resource "
            "size: 0. Maximum Segment size from remote side is not configuredMaximum Allowed resource size "
            "from remote side is not configuredresource size exceeds the maximum size the receiver can handle");
    }
    EXPECT_TRUE(session.clientSent().empty());
}

TEST_F(ResourceModuleTest, MimeTypesFollowTheReceiver)
{
    // The list holds PNG only, so both a known type outside it and an unknown one are refused.
    server->setBufferingCapability(limits(100, 10, {MIME_IMAGE_PNG}));
    session.pump();
    client->setSenderMaxSegmentSize(10);
    // The same buffer serves all three calls: the two refusals leave it with the test, and the
    // accepted call takes it over.
    uint8_t* buffer = copyOf("abc");
    EXPECT_THROW(client->addResource(description("r", "image/jpg"), buffer, 3, nullptr), InvalidParameterError);
    EXPECT_THROW(client->addResource(description("r", "text/plain"), buffer, 3, nullptr), InvalidParameterError);
    EXPECT_NO_THROW(client->addResource(description("r", "image/png"), buffer, 3, nullptr));

    // "any" lifts the restriction, so text/plain, refused above, now passes.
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
    // One byte more than the announced total of 100.
    EXPECT_THROW(client->addResource(description("r"), buffer, 101, nullptr), ResourceBufferingParametersError);
    // Every call above was refused, so the buffer still belongs to the test and is freed here.
    delete[] buffer;
    EXPECT_THROW(client->removeResource("nothing", nullptr), InvalidParameterError);
    EXPECT_THROW(client->setSenderMaxSegmentSize(0x100001), InvalidParameterError);
    // Raising the bandwidth to 4 MiB shows that the 1 MiB ceiling for segments holds regardless of
    // it.
    client->setBandwidthLimit(0x400000);
    EXPECT_THROW(client->setSenderMaxSegmentSize(0x100001), InvalidParameterError);
    // A budget of 5 bytes is below the 10-byte segment size in use and is refused.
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
    // Both sizes must be present and not negative, and the types member must exist. A single
    // string is accepted in place of an array, but one wrong element spoils an array, while a bare
    // number passes.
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
        // The params are parsed by wrapping them in a complete message and taking them out again,
        // so the method name "x" never reaches the wire.
        message.setParams(
            JsonRpcMessage(std::string(R"({"jsonrpc":"2.0","method":"x","params":)") + c.json + "}").params());
        // Sent through the server endpoint directly, past the server module, which would not
        // produce such malformed params.
        session.pair.server->sendResponseMessage(message);
        session.pump();
        // A rejected notification is dropped without any event to the listener.
        EXPECT_EQ(clientEvents.events.size(), c.accepted ? 1u : 0u) << c.json;
    }
    // The last accepted case had the number 7 as its types, which leaves the list empty.
    EXPECT_TRUE(clientEvents.limits.supportedMimeTypes.empty());
}

TEST_F(ResourceModuleTest, ModuleRemovalTellsTheListeners)
{
    // The listeners hear of the removal during the call itself; no pump is needed.
    session.pair.client->removeOptionalModule(MODULE_RESOURCE, ROLE_CLIENT);
    session.pair.server->removeOptionalModule(MODULE_RESOURCE, ROLE_SERVER);
    EXPECT_EQ(clientEvents.events, std::vector<std::string> {"moduleRemoved"});
    EXPECT_EQ(serverEvents.events, std::vector<std::string> {"moduleRemoved"});
}

} // namespace
} // namespace unifiedprotocol::test
