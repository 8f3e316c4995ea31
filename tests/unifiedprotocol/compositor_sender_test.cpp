// The sender role of the compositor (1.0 and 1.1) against a receiver-role
// module and raw receiver texts: refusals before anything is sent, reading of
// the receiver's notification, replies and their table changes.
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/modules/resource_module_client.h"
#include "unifiedprotocol/support/compositor_test_kit.h"

#include <gtest/gtest.h>

using namespace unifiedprotocol;
using namespace unifiedprotocol::test;

namespace {

// Ends right after the params key, so a test appends its params value and one closing brace to
// complete the message.
const char kNotificationHead[] = R"({"jsonrpc":"2.0","method":"compositor.receiverNotification","params":)";

// A session whose sender knows the full capability and has both sources.
struct ReadySession : CompositorSession {
    // Brings both sides to a known state: each side's announcement is pumped across before the
    // next step. The two last calls empty the recorded texts, so that a test sees only what it
    // causes itself. Checks such as senderTexts().empty() depend on that.
    explicit ReadySession(Version v = Version(1, 0)) : CompositorSession(v)
    {
        receiver->setReceiverCapability(fullCapability());
        pump();
        sender->setSources(twoSources());
        pump();
        senderTexts();
        receiverTexts();
    }

    // Shares the source and lets the receiver answer with the slot id.
    void share(const std::string& source, const std::string& slot)
    {
        sender->shareSource({source, LAYOUT_AUTO}, nullptr);
        // The request must have reached the receiver before it can be answered, as the reply needs
        // the request object that the listener stored.
        pump();
        // A 1.1 session delivers the share through its own event and stores it in shareV1_1, so
        // both the stored request and the reply type must be those of that version.
        if (receiverV1_1) {
            ShareSourceReplyV1_1 r;
            r.sharedSourceID = slot;
            receiverV1_1->methodReply(receiverEvents.shareV1_1, r);
        } else {
            ShareSourceReply r;
            r.sharedSourceID = slot;
            receiver->methodReply(receiverEvents.share, r);
        }
        // Brings the answer back to the sender, which enters the slot in its shared table only
        // then. The recorded texts are dropped afterwards, so a test can go on with an empty
        // record.
        pump();
        senderTexts();
        receiverTexts();
    }
};

// Hands back a copy of the expected exception for closer checks. An exception of another kind is
// recorded with its text and thrown on, so the test output tells which one came instead.
template <typename E, typename F>
E expectRaise(F&& action)
{
    try {
        action();
    } catch (const E& error) {
        // The handler for E has to stand before the one for std::exception, since handlers are
        // tried in order and the general one would otherwise catch an E derived from it.
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected exception " << other.what();
        throw;
    }
    ADD_FAILURE() << "nothing raised";
    throw std::runtime_error("nothing raised");
}

} // namespace

TEST(CompositorSender, ReceiverNotificationTable)
{
    struct Case {
        const char* params;
        bool accepted;
        // Compared only in accepted rows, so the 0 in a refused row is just a filler. Where an
        // accepted row gives no mediaPort, 6545 is the default.
        uint16_t port;
        std::set<SourceType> types;
    };
    // The rows show how strictly each member is read. Source types and layouts must be present,
    // but a single text is taken like a list, an unknown type becomes a slide show, and a number
    // inside the list is skipped. A number in place of the list is accepted and gives an empty
    // set. A wrong mediaPort or canPlayAudio refuses the whole notification, while wrong displays
    // or transitions do not.
    const Case cases[] = {
        {R"({"sourceTypes":["audio/video"],"layoutOptions":["auto"]})", true, 6545, {SOURCE_TYPE_AUDIO_VIDEO}},
        {R"({"layoutOptions":["auto"]})", false, 0, {}},
        {R"({"sourceTypes":null,"layoutOptions":["auto"]})", false, 0, {}},
        {R"({"sourceTypes":"video","layoutOptions":"full"})", true, 6545, {SOURCE_TYPE_SLIDE_SHOW}},
        {R"({"sourceTypes":7,"layoutOptions":["auto"]})", true, 6545, {}},
        {R"({"sourceTypes":["audio/video",3],"layoutOptions":["auto"]})", true, 6545, {SOURCE_TYPE_AUDIO_VIDEO}},
        {R"({"sourceTypes":["slideShow"]})", false, 0, {}},
        {R"({"sourceTypes":["slideShow"],"layoutOptions":["auto"],"mediaPort":65535})", true, 65535, {SOURCE_TYPE_SLIDE_SHOW}},
        {R"({"sourceTypes":["slideShow"],"layoutOptions":["auto"],"mediaPort":1})", true, 1, {SOURCE_TYPE_SLIDE_SHOW}},
        // A port beyond 16 bits or of 0 names no TCP port: refused rather
        // than cut to its low 16 bits.
        {R"({"sourceTypes":["slideShow"],"layoutOptions":["auto"],"mediaPort":70000})", false, 0, {}},
        {R"({"sourceTypes":["slideShow"],"layoutOptions":["auto"],"mediaPort":65536})", false, 0, {}},
        {R"({"sourceTypes":["slideShow"],"layoutOptions":["auto"],"mediaPort":0})", false, 0, {}},
        {R"({"sourceTypes":["slideShow"],"layoutOptions":["auto"],"mediaPort":-1})", false, 0, {}},
        {R"({"sourceTypes":["slideShow"],"layoutOptions":["auto"],"mediaPort":1.5})", false, 0, {}},
        {R"({"sourceTypes":["slideShow"],"layoutOptions":["auto"],"mediaPort":"6545"})", false, 0, {}},
        {R"({"sourceTypes":["slideShow"],"layoutOptions":["auto"],"canPlayAudio":"yes"})", false, 0, {}},
        {R"({"sourceTypes":["slideShow"],"layoutOptions":["auto"],"displays":5,"transitions":4})", true, 6545,
         {SOURCE_TYPE_SLIDE_SHOW}},
        {R"("not an object")", false, 0, {}},
    };
    for (const Case& c : cases) {
        // A new session holds no earlier capability, so a refused row must leave the default port
        // of 6545 in place. A value carried over from an accepted row would blur that check.
        CompositorSession s(Version(1, 0));
        s.fromReceiver(std::string(kNotificationHead) + c.params + "}");
        EXPECT_EQ(s.senderEvents.count("receiverNotification"), c.accepted ? 1u : 0u) << c.params;
        // A refused notification raised no event, so there is no received capability to compare.
        // What remains to be checked is that the stored one was not partly overwritten.
        if (!c.accepted) {
            EXPECT_EQ(s.sender->getReceiverCapability().mediaPort, 6545) << "previous capability stays";
            continue;
        }
        EXPECT_EQ(s.sender->getReceiverCapability().mediaPort, c.port) << c.params;
        EXPECT_EQ(s.senderEvents.capability.sourceTypes, c.types) << c.params;
    }
}

TEST(CompositorSender, ReceiverNotificationKeysDisplaysAndLogs)
{
    CompositorSession s(Version(1, 0));
    // One accepted notification that mixes good and bad entries. The second encryption entry has
    // no type, and the third has an unknown type and a number as its key. The first display has a
    // negative width, and the second has a text where its source list belongs.
    s.fromReceiver(std::string(kNotificationHead) +
                   R"({"sourceTypes":["audio/video"],"layoutOptions":["auto"],"mediaPort":6546,)"
                   R"("encryptionTypes":[{"type":"SALSA20","encryptionKey":"K1","authenticationKey":"A1"},)"
                   R"({"encryptionKey":"K2"},{"type":"ROT13","encryptionKey":7}],)"
                   R"("displays":[{"displayID":"d1","width":-5,"sources":[{"sharedSourceID":"s1","producer":"p",)"
                   R"("positionX":-10,"width":640}]},{"displayID":"d2","sources":"none"}]})" "}");
    ASSERT_EQ(s.senderEvents.count("receiverNotification"), 1u);
    const ReceiverCapability& c = s.senderEvents.capability;
    EXPECT_EQ(c.mediaPort, 6546);
    // All three entries are kept, the unusable ones included, so positions in the list still match
    // those in the text.
    ASSERT_EQ(c.encryptions.size(), 3u);
    EXPECT_EQ(c.encryptions[0].encryptionType, ENCRYPTION_SALSA20);
    EXPECT_EQ(c.encryptions[0].encryptionKey, "K1");
    EXPECT_EQ(c.encryptions[0].authenticationKey, "A1");
    EXPECT_EQ(c.encryptions[1].encryptionType, ENCRYPTION_INVALID) << "an entry without type can never be chosen";
    EXPECT_EQ(c.encryptions[2].encryptionType, ENCRYPTION_INVALID);
    EXPECT_EQ(c.encryptions[2].encryptionKey, "") << "a key of the wrong kind is not read";
    ASSERT_EQ(c.displays.size(), 2u);
    EXPECT_EQ(c.displays[0].width, 0u) << "bad display members are logged, the entry kept";
    ASSERT_EQ(c.displays[0].sources.size(), 1u);
    // Positions are signed, so -10 is kept as sent, whereas the negative width above was replaced
    // by 0.
    EXPECT_EQ(c.displays[0].sources[0].positionX, -10);
    EXPECT_EQ(c.displays[0].sources[0].width, 640u);
    EXPECT_TRUE(c.displays[1].sources.empty());

    // A refused notification is logged, but never with its keys.
    s.pair.platform.clearLog();
    s.fromReceiver(std::string(kNotificationHead) +
                   R"({"layoutOptions":["auto"],"encryptionTypes":[{"type":"SALSA20","encryptionKey":"SECRETKEY"}]})" "}");
    // The notification is refused for its missing source types. This check also gives the next one
    // its meaning: in an empty log, the key would be absent as well.
    EXPECT_TRUE(s.pair.platform.hasLog(":Invalid sourceTypes received"));
    EXPECT_FALSE(s.pair.platform.hasLog("SECRETKEY"));
}

TEST(CompositorSender, SetSourcesRules)
{
    ReadySession s;
    s.share("screen", "slot-1");
    // A list without the source behind a shared slot is refused whole.
    auto refused = expectRaise<InvalidOperationError>([&] { s.sender->setSources({twoSources()[1]}); });
    EXPECT_EQ(refused.getOperation(), "shared source ID can't be remove from list");
    EXPECT_EQ(s.sender->getRegisteredSources().size(), 2u);
    EXPECT_TRUE(s.senderTexts().empty());

    // An empty id leaves no source at all and announces nothing.
    auto sources = twoSources();
    SenderSourceParams nameless;
    sources.push_back(nameless);
    // Unlike the refusal above, this one empties the table, even though the two sources before the
    // nameless one were valid. A caller must set its full list again after it.
    expectRaise<ParameterNotConfiguredError>([&] { s.sender->setSources(sources); });
    EXPECT_TRUE(s.sender->getRegisteredSources().empty());
    EXPECT_TRUE(s.senderTexts().empty());

    // Two sources with one id: the later one, announced once.
    sources = twoSources();
    // Gives the second source the id of the first. The list still contains "screen", which slot-1
    // needs, so it is not refused on that ground, and the name "Slides" tells which of the two was
    // kept.
    sources[1].id = "screen";
    s.sender->setSources(sources);
    ASSERT_EQ(s.sender->getRegisteredSources().size(), 1u);
    EXPECT_EQ(s.sender->getRegisteredSources().at("screen").name, "Slides");
    s.pump();
    // The receiver is sent the merged table and not the list as passed in, so it learns of one
    // source.
    ASSERT_EQ(s.receiverEvents.sources.size(), 1u);

    // Without a listener the sources are forgotten.
    s.sender->setEventListener(nullptr);
    expectRaise<ListenerNotConfiguredError>([&] { s.sender->sendSenderNotification(); });
    // A failed announcement costs the stored list as well, just as the empty id did.
    EXPECT_TRUE(s.sender->getRegisteredSources().empty());
}

TEST(CompositorSender, SetupSourceRefusals)
{
    ReadySession s;
    // Takes the parameters by value, so each call works on a copy, and p changes only where the
    // test changes it between the steps.
    auto setup = [&](SetupSourceParams p) { s.sender->setupSource(p, nullptr); };
    SetupSourceParams p;
    p.sourceID = "screen";
    p.width = 1920;
    p.height = 1080;
    auto missing = expectRaise<ParameterNotConfiguredError>([&] { setup(p); });
    EXPECT_EQ(missing.getParameterName(), "encryptionType");
    // The type is set now, but the receiver did not announce NULL encryption. That is a different
    // kind of error from leaving the type out: an operation that isn't possible, not a parameter
    // that isn't configured.
    p.encryptionType = ENCRYPTION_NULL;
    auto unsupported = expectRaise<InvalidOperationError>([&] { setup(p); });
    EXPECT_EQ(unsupported.getOperation(), "encryptionType");
    p.encryptionType = ENCRYPTION_SALSA20;
    p.width = 0;
    p.height = 0;
    // Both sizes are 0 and the error names the height, so the height is checked first. Once it is
    // 1, the next call gets as far as the width.
    EXPECT_EQ(expectRaise<InvalidParameterError>([&] { setup(p); }).getParameterName(), "height");
    p.height = 1;
    EXPECT_EQ(expectRaise<InvalidParameterError>([&] { setup(p); }).getParameterName(), "width");
    p.sourceID = "nobody";
    // The width is still 0 here, yet the error is about the source, which shows that the source id
    // is looked up before the sizes are checked.
    EXPECT_EQ(expectRaise<InvalidParameterError>([&] { setup(p); }).getValue(), "nobody");
    p.sourceID.clear();
    expectRaise<ParameterNotConfiguredError>([&] { setup(p); });
    // With a slot id set, the empty source id is no longer the complaint. The slot itself must be
    // known, and slot-x was never shared.
    p.sharedSourceID = "slot-x";
    EXPECT_EQ(expectRaise<InvalidParameterError>([&] { setup(p); }).getParameterName(), "sharedSourceID");
    EXPECT_TRUE(s.senderTexts().empty());

    // A receiver that plays no audio/video refuses the screen source here.
    ReceiverCapability slidesOnly = fullCapability();
    slidesOnly.sourceTypes = {SOURCE_TYPE_SLIDE_SHOW};
    // A second announcement replaces the first at the sender. It has to be pumped across before
    // setupSource can judge by it.
    s.receiver->setReceiverCapability(slidesOnly);
    s.pump();
    // Starts from fresh parameters, because the unknown slot id left in p would be refused before
    // the source type is looked at.
    p = SetupSourceParams();
    p.sourceID = "screen";
    p.width = p.height = 10;
    p.encryptionType = ENCRYPTION_SALSA20;
    auto type = expectRaise<InvalidParameterError>([&] { setup(p); });
    EXPECT_EQ(type.getParameterName(), "sourceType");
    // The error carries the type as its protocol text and not as the enum's number.
    EXPECT_EQ(type.getValue(), "audio/video");
}

TEST(CompositorSender, ShareReplacesUnshareAndPointers)
{
    ReadySession s;
    EXPECT_EQ(expectRaise<InvalidParameterError>([&] { s.sender->shareSource({"nobody", LAYOUT_AUTO}, nullptr); })
                  .getParameterName(),
              "sourceID");
    s.share("screen", "slot-1");
    EXPECT_EQ(s.sender->getSharedSources().at("slot-1"), "screen");
    // The answer has been matched to its request, so nothing is left waiting.
    EXPECT_EQ(s.sender->getPendingRequestCount(), 0u);

    // Pointers on a slot keep it from being unshared or replaced.
    s.sender->addPointerToSharedSource("slot-1", "p2");
    // Added after p2 on purpose. The error below names p1, so the pointer reported does not depend
    // on which was attached first.
    s.sender->addPointerToSharedSource("slot-1", "p1");
    auto attached = expectRaise<PointerAttachedtoSourceError>([&] { s.sender->unshareSource("slot-1", nullptr); });
    EXPECT_EQ(attached.getPointerId(), "p1");
    expectRaise<PointerAttachedtoSourceError>([&] { s.sender->replaceSource({"slides", "slot-1"}, nullptr); });
    // Pointers are removed by their id alone, without naming the slot. An unknown id is ignored
    // and raises nothing.
    s.sender->deletePointerOfSharedSource("unknown");
    s.sender->deletePointerOfSharedSource("p1");
    s.sender->deletePointerOfSharedSource("p2");
    EXPECT_TRUE(s.sender->doesSharedSourceIDExist("slot-1"));

    // A failed replace changes nothing; a successful one maps the slot.
    s.sender->replaceSource({"slides", "slot-1"}, nullptr);
    s.pump();
    // Answers the request with an error in place of a result, using the id from the stored request
    // so that the sender can match the two.
    s.receiver->sendErrorMessage(ERR_SCREEN_IS_FULL, "full", s.receiverEvents.replace->id);
    s.pump();
    EXPECT_TRUE(s.senderEvents.lastError.received);
    EXPECT_EQ(s.senderEvents.lastError.code, ERR_SCREEN_IS_FULL);
    // The sender changes the mapping when a successful answer arrives, not when it sends the
    // request, so after the error the slot still shows the old source.
    EXPECT_EQ(s.sender->getSharedSources().at("slot-1"), "screen");
    s.sender->replaceSource({"slides", "slot-1"}, nullptr);
    s.pump();
    s.receiver->methodReply(s.receiverEvents.replace);
    s.pump();
    EXPECT_EQ(s.sender->getSharedSources().at("slot-1"), "slides");
    // The same call was refused in the setSources test while slot-1 showed "screen". The slot
    // shows "slides" now, so a list without "screen" breaks no mapping.
    s.sender->setSources({twoSources()[1]}); // the old source may go now

    // An unshare answered "ok" in lower case is a failure and keeps the slot.
    s.sender->unshareSource("slot-1", nullptr);
    s.pump();
    // Written as raw text because methodReply would send a proper "OK". The id is taken from the
    // request that the receiver stored, so the answer still finds its match.
    s.fromReceiver(R"({"jsonrpc":"2.0","id":)" + std::to_string(s.receiverEvents.unshare->id.asInt()) +
                   R"(,"result":"ok"})");
    EXPECT_EQ(s.senderEvents.lastError.message, "NotOK");
    EXPECT_TRUE(s.sender->doesSharedSourceIDExist("slot-1"));
    // The failed attempt doesn't block a new one: the slot is still mapped, and a proper answer
    // now removes it.
    s.sender->unshareSource("slot-1", nullptr);
    s.pump();
    s.receiver->methodReply(s.receiverEvents.unshare);
    s.pump();
    EXPECT_FALSE(s.sender->doesSharedSourceIDExist("slot-1"));
    // Covers the failed requests too: an error answer or a "NotOK" also ends the wait for its
    // request.
    EXPECT_EQ(s.sender->getPendingRequestCount(), 0u);
}

TEST(CompositorSender, ShareReplyFailures)
{
    ReadySession s;
    struct Case {
        // Each text brings the closing brace of the whole message with it, so the loop adds none.
        const char* reply; // after "id":N,
        bool delivered;
        bool received;
        ErrorCodes code;
        const char* message;
    };
    // An error code outside the module's own, such as -32602, becomes ERR_INVALID but keeps its
    // text. A result object without a usable slot id is reported to the listener as a failure. A
    // result that is no object raises no event at all, so the last three values of that row are
    // not compared.
    const Case cases[] = {
        {R"("error":{"code":-32602,"message":"Invalid params"}})", true, true, ERR_INVALID, "Invalid params"},
        {R"("error":{"code":3002,"message":"Screen is full"}})", true, true, ERR_SCREEN_IS_FULL, "Screen is full"},
        {R"("result":{}})", true, true, ERR_INVALID, " :Invalid sharedSourceID received"},
        {R"("result":{"sharedSourceID":5}})", true, true, ERR_INVALID, " :Invalid sharedSourceID received"},
        {R"("result":"slot"})", false, false, ERR_INVALID, ""},
    };
    for (const Case& c : cases) {
        int context = 0;
        // One session serves all rows and its events pile up, so each row is measured against the
        // count taken just before it.
        const size_t before = s.senderEvents.count("shareSourceReply");
        s.sender->shareSource({"screen", LAYOUT_AUTO}, &context);
        s.pump();
        const int id = s.receiverEvents.share->id.asInt();
        s.fromReceiver(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + "," + c.reply);
        EXPECT_EQ(s.senderEvents.count("shareSourceReply"), before + (c.delivered ? 1 : 0)) << c.reply;
        if (!c.delivered)
            continue;
        EXPECT_EQ(s.senderEvents.lastContext, &context);
        EXPECT_EQ(s.senderEvents.lastShare.received, c.received) << c.reply;
        EXPECT_EQ(s.senderEvents.lastShare.code, c.code) << c.reply;
        EXPECT_EQ(s.senderEvents.lastShare.message, c.message) << c.reply;
        // A failed share must leave no slot behind, so the table stays empty from row to row.
        EXPECT_TRUE(s.sender->getSharedSources().empty());
    }
}

TEST(CompositorSender, ReceiverRequestsAndUnsharedNotification)
{
    ReadySession s;
    struct Case {
        const char* text;
        // A third value is in use as well: nullptr stands for an answer that is checked only in
        // part, because it goes on with text that the test doesn't pin.
        const char* answer; // "" for none
    };
    // A wrong or missing id gives 1003 with a note naming the parameter, and params that are no
    // object give 1004. The last row is a request that belongs to the receiver's side, and the
    // sender leaves it without an answer.
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":50,"method":"compositor.requestSource","params":{"sourceID":7}})",
         R"({"error":{"code":1003,"message":"Required parameter not(/invalid) received:sourceId parameter is invalid"},"id":50,"jsonrpc":"2.0"})" "\n"},
        {R"({"jsonrpc":"2.0","id":51,"method":"compositor.requestSetupSource","params":{}})",
         R"({"error":{"code":1003,"message":"Required parameter not(/invalid) received:sharedSourceId parameter is invalid"},"id":51,"jsonrpc":"2.0"})" "\n"},
        {R"({"jsonrpc":"2.0","id":52,"method":"compositor.requestSource","params":"x"})",
         nullptr},
        {R"({"jsonrpc":"2.0","id":53,"method":"compositor.shareSource","params":{"sourceID":"a"}})", ""},
    };
    for (const Case& c : cases) {
        s.fromReceiver(c.text);
        // Reading the texts also empties the record, so in this shared session each row sees only
        // its own answer.
        auto sent = s.senderTexts();
        if (!c.answer) {
            ASSERT_EQ(sent.size(), 1u) << c.text;
            EXPECT_NE(sent[0].find(R"("code":1004,"message":"Invalid parameter received)"), std::string::npos) << sent[0];
        } else if (std::string(c.answer).empty()) {
            EXPECT_TRUE(sent.empty()) << c.text;
        } else {
            EXPECT_EQ(sent, std::vector<std::string>{c.answer}) << c.text;
        }
    }
    // The module keeps nothing of a held request: two answers, one id.
    s.fromReceiver(R"({"jsonrpc":"2.0","id":60,"method":"compositor.requestSource","params":{"sourceID":"ghost"}})");
    ASSERT_TRUE(s.senderEvents.requestSource);
    // The source "ghost" is not in the sender's list, yet the request is passed on. Whether to
    // accept it is left to the listener.
    EXPECT_EQ(s.senderEvents.requestSource->params.sourceID, "ghost");
    s.sender->methodReply(s.senderEvents.requestSource);
    s.sender->methodReply(s.senderEvents.requestSource);
    // An empty pointer is ignored: it raises nothing and adds no third answer to the two expected
    // below.
    s.sender->methodReply(std::shared_ptr<IncomingCompositorRequest<RequestSourceParams>>());
    EXPECT_EQ(s.senderTexts(), (std::vector<std::string>(2, R"({"id":60,"jsonrpc":"2.0","result":"OK"})" "\n")));

    s.share("screen", "slot-1");
    s.fromReceiver(R"({"jsonrpc":"2.0","method":"compositor.sourcesUnsharedNotification","params":{"sharedSourcesID":"slot-1"}})");
    EXPECT_EQ(s.senderEvents.count("sourcesUnshared"), 0u) << "a single text is no list";
    // Mixes a slot that is shared, one that this sender doesn't know and a number. The number is
    // skipped, while the unknown id is still handed to the listener. A reason that isn't text is
    // read as empty and doesn't stop the notification.
    s.fromReceiver(R"({"jsonrpc":"2.0","method":"compositor.sourcesUnsharedNotification","params":{"sharedSourcesID":["slot-1","other",4],"reason":9}})");
    EXPECT_EQ(s.senderEvents.count("sourcesUnshared"), 1u);
    EXPECT_EQ(s.senderEvents.unshared.sharedSourcesID, (std::set<std::string>{"other", "slot-1"}));
    EXPECT_EQ(s.senderEvents.unshared.reason, "");
    // The receiver's notice alone clears the mapping, with no request or answer from the sender.
    EXPECT_TRUE(s.sender->getSharedSources().empty());
}

TEST(CompositorSender, ShowResourceNeedsTheResourceModule)
{
    ReadySession s;
    ShowResourceParams p{"screen", "res-1", TRANSITION_FADE};
    // The resource id can only be looked up in the resource module, so without that module the
    // call fails before the id is judged.
    EXPECT_EQ(expectRaise<DependentModuleNotConfiguredError>([&] { s.sender->showResource(p, nullptr); })
                  .getDependentModule(),
              MODULE_RESOURCE);
    s.pair.client->createOptionalModule(MODULE_RESOURCE, ROLE_CLIENT);
    // The same parameters get one step further now that the module exists. It has no resource
    // "res-1", so the error moves on to the resource id.
    EXPECT_EQ(expectRaise<InvalidParameterError>([&] { s.sender->showResource(p, nullptr); }).getParameterName(),
              "resourceID");
    p.resourceID.clear();
    expectRaise<ParameterNotConfiguredError>([&] { s.sender->showResource(p, nullptr); });
    EXPECT_TRUE(s.senderTexts().empty());
}

TEST(CompositorSenderV1_1, ThumbnailsAndTheirLimits)
{
    ReadySession s(Version(1, 1));
    ASSERT_NE(s.senderV1_1, nullptr);
    // One byte more than the module's own limit, so the over-long call in the loop still has real
    // memory behind its size. The smaller sends use only the front part of this buffer.
    std::vector<uint8_t> image(CompositorModuleClientV1_1::kMaxThumbnailSize + 1, 0x42);
    ThumbnailNotificationParams t;
    t.sourceID = "screen";
    auto send = [&](uint32_t size, const uint8_t* data) { s.senderV1_1->sendThumbnail(t, size, data); };
    for (uint32_t size : {0u, CompositorModuleClientV1_1::kMaxThumbnailSize + 1}) {
        auto refused = expectRaise<InvalidParameterError>([&] { send(size, image.data()); });
        EXPECT_EQ(refused.getParameterName(), "binarySize or binary");
        EXPECT_EQ(refused.getValue(), "invalid size/ invalid binary");
    }
    // The size is fine here, so only the null pointer can be the cause.
    expectRaise<InvalidParameterError>([&] { send(3, nullptr); });
    // Within the module's own limit but beyond what the packet framing of a
    // receiver takes (2 MiB for text and image together): refused as well.
    expectRaise<InvalidParameterError>([&] { send(CompositorModuleClientV1_1::kMaxThumbnailSize, image.data()); });
    // 0x200000 is 2,097,152 bytes, the whole 2 MiB. The image alone fills it and leaves no room
    // for the text.
    expectRaise<InvalidParameterError>([&] { send(0x200000, image.data()); });
    EXPECT_TRUE(s.senderPackets().empty());

    // The largest that fits: the body is exactly 2 MiB.
    const std::string text = R"({"jsonrpc":"2.0","method":"compositor.thumbnailNotification","params":{"horResolution":500,)"
                             R"("mimeType":"image/jpg","sourceID":"screen","verResolution":500}})" "\n";
    // The text is 156 bytes long, its newline included, so the image may have 2,097,152 - 156 =
    // 2,096,996 bytes. A longer source id or mime text would lower this figure, which is why it is
    // computed from the text and not fixed.
    const uint32_t largest = static_cast<uint32_t>(0x200000 - text.size());
    send(largest, image.data());
    auto packets = s.senderPackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].text, text);
    EXPECT_EQ(packets[0].binary.size(), largest);
    s.pump();
    EXPECT_EQ(s.receiverEvents.thumbnailBytes.size(), largest) << "the receiver's framing takes it";
    // One byte more and the call is refused, so the limit is met exactly.
    expectRaise<InvalidParameterError>([&] { send(largest + 1, image.data()); });

    // The size is checked before the source.
    t.sourceID = "";
    expectRaise<InvalidParameterError>([&] { send(0, image.data()); });
    // With a valid size of 1, the empty source id is reached. It gives a different exception type
    // from the size error one line above, which is how the two checks are told apart.
    expectRaise<ParameterNotConfiguredError>([&] { send(1, image.data()); });
    t.sourceID = "unannounced";
    EXPECT_EQ(expectRaise<InvalidParameterError>([&] { send(1, image.data()); }).getValue(), "unannounced");

    // Mime types as texts; one outside the table is the empty text.
    t.sourceID = "screen";
    t.mimeType = MIME_IMAGE_PNG;
    send(1, image.data());
    // A value beyond the named mime types. The thumbnail is still sent, so a caller gets no error
    // for it.
    t.mimeType = static_cast<MimeType>(7);
    send(1, image.data());
    packets = s.senderPackets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_NE(packets[0].text.find(R"("mimeType":"image/png")"), std::string::npos);
    EXPECT_NE(packets[1].text.find(R"("mimeType":"")"), std::string::npos);
}

TEST(CompositorSenderV1_1, ThumbnailRegistrationRequests)
{
    struct Case {
        const char* params;
        // Only the start is compared for refused rows, as an answer may go on with text that the
        // table doesn't pin.
        const char* answerStart; // "" when the listener gets it
        uint32_t hor, interval;
        MimeType mime;
    };
    // Numbers are converted loosely: true becomes a width of 1, and 250.7 is cut to 250. A
    // negative width or a number given as text is refused with 1004. An empty source id is passed
    // on, while one that isn't text gives 1003. In refused rows the last three values are fillers.
    const Case cases[] = {
        {R"({"sourceID":"screen"})", "", 0, 0, MIME_ANY},
        {R"({"sourceID":"","horResolution":true,"timeInterval":250.7,"mimeType":"image/png"})", "", 1, 250, MIME_IMAGE_PNG},
        {R"({"sourceID":"screen","horResolution":-1})", R"({"error":{"code":1004,"message":"Invalid parameter received)", 0, 0, MIME_ANY},
        {R"({"sourceID":"screen","timeInterval":"500"})", R"({"error":{"code":1004,"message":"Invalid parameter received)", 0, 0, MIME_ANY},
        {R"({"sourceID":7})", R"({"error":{"code":1003,"message":"Required parameter not(/invalid) received:sourceId parameter is invalid"})", 0, 0, MIME_ANY},
    };
    for (const Case& c : cases) {
        CompositorSession s(Version(1, 1));
        s.fromReceiver(std::string(R"({"jsonrpc":"2.0","id":9,"method":"compositor.registerSourceForThumbnails","params":)") +
                       c.params + "}");
        auto sent = s.senderTexts();
        if (std::string(c.answerStart).empty()) {
            EXPECT_TRUE(sent.empty()) << c.params;
            ASSERT_TRUE(s.senderEvents.registerThumbnails) << c.params;
            const auto& r = s.senderEvents.registerThumbnails->params;
            EXPECT_EQ(r.horResolution, c.hor) << c.params;
            // No row gives a verResolution, so this is the default of 0, unlike the 500 that an
            // absent size gets in a thumbnail notification.
            EXPECT_EQ(r.verResolution, 0u) << c.params;
            EXPECT_EQ(r.timeInterval, c.interval) << c.params;
            EXPECT_EQ(r.mimeType, c.mime) << c.params;
        } else {
            ASSERT_EQ(sent.size(), 1u) << c.params;
            EXPECT_EQ(sent[0].rfind(c.answerStart, 0), 0u) << sent[0];
            // The session is new for each row, so an unset request here means that this row's
            // refusal kept it from the listener.
            EXPECT_FALSE(s.senderEvents.registerThumbnails) << c.params;
        }
    }
    // No listener: 1001, then the refusal reaches the Protocol.
    CompositorSession bare(Version(1, 1), false);
    bare.fromReceiver(R"({"jsonrpc":"2.0","id":9,"method":"compositor.unregisterSourceForThumbnails","params":{"sourceID":"a"}})");
    auto sent = bare.senderTexts();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], R"({"error":{"code":1001,"message":"Module listerner not configured"},"id":9,"jsonrpc":"2.0"})" "\n");
}

TEST(CompositorSenderV1_1, LayoutStateAndShareAnswers)
{
    ReadySession s(Version(1, 1));
    const char* layout = R"({"jsonrpc":"2.0","method":"compositor.sourceLayoutNotification","params":)";
    s.fromReceiver(std::string(layout) + R"({"sharedSourceID":"x","sharedLayout":"quadrant4"}})");
    EXPECT_EQ(s.senderEvents.layout.layout, LAYOUT_QUADRANT4);
    s.fromReceiver(std::string(layout) + R"({"sharedSourceID":"x","sharedLayout":"sideways"}})");
    // An unknown layout name still raises the event and is read as LAYOUT_AUTO.
    EXPECT_EQ(s.senderEvents.layout.layout, LAYOUT_AUTO);
    s.fromReceiver(std::string(layout) + R"({"sharedSourceID":"x"}})");
    // The last text had no sharedLayout at all, and that one is dropped. A missing layout and an
    // unknown one are therefore treated differently, and the count stays at 2.
    EXPECT_EQ(s.senderEvents.count("sourceLayout"), 2u);

    const char* state = R"({"jsonrpc":"2.0","method":"compositor.sourceStateNotification","params":)";
    s.fromReceiver(std::string(state) + R"({"sourceID":"screen","sourceState":"sharing"}})");
    EXPECT_EQ(s.senderEvents.state.sourceState, SOURCE_STATE_SHARING);
    s.fromReceiver(std::string(state) + R"({"sourceID":"screen"}})");
    // A missing state is not dropped like a missing layout: the event comes with
    // SOURCE_STATE_CONNECTED. The unknown state "gone" below ends the same way.
    EXPECT_EQ(s.senderEvents.state.sourceState, SOURCE_STATE_CONNECTED);
    s.fromReceiver(std::string(state) + R"({"sourceID":"screen","sourceState":"gone"}})");
    EXPECT_EQ(s.senderEvents.count("sourceState"), 3u);
    EXPECT_EQ(s.senderEvents.state.sourceState, SOURCE_STATE_CONNECTED);
    s.fromReceiver(std::string(state) + R"({"sourceState":"sharing"}})");
    // Without a source id there is nothing that the state could belong to, so this one is dropped
    // and the count stays at 3.
    EXPECT_EQ(s.senderEvents.count("sourceState"), 3u);

    // The share answer reaches the 1.1 event only, with its state.
    s.sender->shareSource({"screen", LAYOUT_AUTO}, nullptr);
    s.pump();
    // Written as raw text so that the answer holds a state chosen here. It uses the id that the
    // sender gave to its request.
    s.fromReceiver(R"({"jsonrpc":"2.0","id":)" + std::to_string(s.receiverEvents.shareV1_1->id.asInt()) +
                   R"(,"result":{"sharedSourceID":"slot-7","sourceState":"sharing"}})");
    EXPECT_EQ(s.senderEvents.count("shareSourceReply"), 0u);
    EXPECT_EQ(s.senderEvents.count("shareSourceReplyV1_1"), 1u);
    EXPECT_EQ(s.senderEvents.lastShareV1_1.sourceState, SOURCE_STATE_SHARING);
    EXPECT_EQ(s.sender->getSharedSources().at("slot-7"), "screen");

    // Without a listener the slot is still mapped before the refusal.
    s.sender->shareSource({"slides", LAYOUT_AUTO}, nullptr);
    s.pump();
    const int id = s.receiverEvents.shareV1_1->id.asInt();
    // The listener goes away while the request is still waiting for its answer. The id was read
    // beforehand, since the raw reply needs it.
    s.sender->setEventListener(nullptr);
    s.fromReceiver(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{"sharedSourceID":"slot-8"}})");
    EXPECT_EQ(s.sender->getSharedSources().at("slot-8"), "slides");
    // The request is finished although nobody could be told of its result, so it doesn't stay
    // pending for good.
    EXPECT_EQ(s.sender->getPendingRequestCount(), 0u);

    // A listener made for 1.0 lacks the 1.1 events, so the 1.1 module refuses it and is left
    // without a listener.
    SenderEventsV1_0 old;
    expectRaise<ListenerNotConfiguredError>([&] { s.sender->setEventListener(&old); });
    EXPECT_EQ(s.sender->getEventListener(), nullptr);
}
