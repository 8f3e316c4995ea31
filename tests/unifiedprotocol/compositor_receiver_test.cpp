// The receiver role of the compositor (1.0 and 1.1): answers to malformed
// sender requests as a table, the sender notification, the receiver's own
// messages and their refusals, and the pointer clean-up on unsharing.
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/modules/pointer_module_server.h"
#include "unifiedprotocol/support/compositor_test_kit.h"

#include <gtest/gtest.h>

using namespace unifiedprotocol;
using namespace unifiedprotocol::test;

namespace {

// Builds the raw request text and prefixes the method with "compositor.". The params text is
// pasted in as it stands, so it must be a complete JSON value. That is what lets a table row pass
// a quoted string where an object belongs.
std::string request(int id, const std::string& method, const std::string& params)
{
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"compositor.)" + method +
           R"(","params":)" + params + "}";
}

// Rebuilds the expected answer for an exact text comparison, so the member order matters: error,
// id, jsonrpc, with code before message, and a closing newline. The message is not escaped, so a
// text holding quotes would not give valid JSON here.
std::string errorAnswer(int id, int code, const std::string& message)
{
    return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" + message + R"("},"id":)" +
           std::to_string(id) + R"(,"jsonrpc":"2.0"})" "\n";
}

// Returns a copy of the caught exception so that the caller can check its fields after the action
// has ended. An exception that is not an E passes straight through and fails the test in gtest. E
// must be named at the call, while F is deduced.
template <typename E, typename F>
E expectRaise(F&& action)
{
    try {
        action();
    } catch (const E& error) {
        return error;
    }
    ADD_FAILURE() << "nothing raised";
    // There is no E to hand back at this point, so the helper leaves by throwing. The checks that
    // a caller would make on the result are skipped with it.
    throw std::runtime_error("nothing raised");
}

} // namespace

TEST(CompositorReceiver, AnswersToMalformedRequests)
{
    // The two base texts are joined with a tail per row and compared byte for byte, so spacing and
    // spelling in the rows must match what the module writes. An example is the missing space
    // before ":Invalid sourceID.".
    const std::string c1003 = "Required parameter not(/invalid) received";
    const std::string c1004 = "Invalid parameter received";
    struct Case {
        std::string method, params;
        int code; // 0: reaches the listener
        std::string message;
    };
    // The first row shows that the notes add up: with both source and height absent, two notes
    // follow the base text, source first. The height rows fix what counts as a size: 720.0 passes,
    // while -1 and the text "720" are refused. The unshareSource and replaceSource rows expect the
    // bare base text without a note.
    const Case cases[] = {
        {"setupSource", R"({"width":640})", 1003,
         c1003 + " :SourceId/shareSourceId not(invalid) received :Height not(invalid) received"},
        {"setupSource", R"({"sourceID":"a","height":-1,"width":640})", 1003, c1003 + " :Height not(invalid) received"},
        {"setupSource", R"({"sourceID":"a","height":"720","width":640})", 1003, c1003 + " :Height not(invalid) received"},
        {"setupSource", R"({"sourceID":"a","height":720.0,"width":1280,"encryptionType":"ROT13"})", 1004,
         c1004 + " :Invalid encrytionType received."},
        {"setupSource", R"({"sourceID":"a","height":720.0,"width":1280})", 0, ""},
        {"shareSource", R"({"sourceID":"a","layoutOption":3})", 1004, c1004 + " :Layout oprion should be string type"},
        {"shareSource", R"({"layoutOption":"full"})", 1004, c1004 + " :Invalid(missing) type sourceID received,"},
        {"shareSource", R"({"sourceID":"a"})", 0, ""},
        {"showResource", R"({"resourceID":"r"})", 1004, c1004 + ":Invalid sourceID."},
        {"showResource", R"({"sourceID":"a","resourceID":"r","transition":1})", 1004,
         c1004 + " :Transition shoulde be string type."},
        {"unshareSource", R"({})", 1004, c1004},
        {"replaceSource", R"({"sharedSourceID":"s"})", 1004, c1004},
        {"replaceSource", R"({"sourceID":"a"})", 1004, c1004},
        {"shareSource", R"("not an object")", 1004, c1004},
    };
    for (const Case& c : cases) {
        // Each row gets a session of its own, so the check for an empty event list further down
        // can't be upset by a request that an earlier row delivered.
        CompositorSession s(Version(1, 0));
        s.fromSender(request(40, c.method, c.params));
        const auto sent = s.receiverTexts();
        if (c.code == 0) {
            // An accepted request produces no text by itself. The answer goes out only when the
            // listener's side calls methodReply, which this test does not do.
            EXPECT_TRUE(sent.empty()) << c.method << " " << c.params;
            EXPECT_EQ(s.receiverEvents.count(c.method), 1u) << c.method << " " << c.params;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.method << " " << c.params;
        if (c.params[0] == '"') // the JSON library's own text follows the code's
            EXPECT_EQ(sent[0].rfind(R"({"error":{"code":1004,"message":"Invalid parameter received)", 0), 0u) << sent[0];
        else
            EXPECT_EQ(sent[0], errorAnswer(40, c.code, c.message)) << c.method << " " << c.params;
        // A refused request must stop at the module: the sender gets the error and the listener
        // hears nothing of it.
        EXPECT_TRUE(s.receiverEvents.events.empty());
    }
}

TEST(CompositorReceiver, RequestFieldsReachTheListener)
{
    CompositorSession s(Version(1, 0));
    // Both ids are given on purpose to show which one wins. The height 720.0 arrives as the
    // integer 720, and the absent encryption type arrives as ENCRYPTION_INVALID instead of causing
    // a refusal.
    s.fromSender(request(41, "setupSource",
                         R"({"sharedSourceID":"slot","sourceID":"a","height":720.0,"width":1280,"horPadding":4})"));
    ASSERT_TRUE(s.receiverEvents.setup);
    EXPECT_EQ(s.receiverEvents.setup->params.sharedSourceID, "slot");
    EXPECT_EQ(s.receiverEvents.setup->params.sourceID, "") << "a shared source id takes the place of the source id";
    EXPECT_EQ(s.receiverEvents.setup->params.height, 720u);
    EXPECT_EQ(s.receiverEvents.setup->params.encryptionType, ENCRYPTION_INVALID);
    s.fromSender(request(42, "shareSource", R"({"sourceID":"a"})"));
    // The request carried no layoutOption, so this is the default that the module fills in.
    EXPECT_EQ(s.receiverEvents.share->params.layoutOption, LAYOUT_AUTO);
    s.fromSender(request(43, "showResource", R"({"sourceID":"a","resourceID":"r","transition":"slideUp"})"));
    EXPECT_EQ(s.receiverEvents.showResource->params.transition, TRANSITION_SLIDE_UP);
    s.fromSender(request(44, "rotateSource", R"({"sourceID":"a"})"));
    EXPECT_TRUE(s.receiverTexts().empty()) << "an unknown method gets no answer";

    // Without a listener: 1001.
    CompositorSession bare(Version(1, 0), false);
    bare.fromSender(request(45, "unshareSource", R"({"sharedSourceID":"x"})"));
    auto sent = bare.receiverTexts();
    // Only the first text is compared, so the check does not depend on whether something else
    // follows the 1001 answer.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], errorAnswer(45, 1001, "Module listerner not configured"));
}

TEST(CompositorReceiver, SenderNotificationTable)
{
    struct Case {
        const char* params;
        bool delivered;
        // The ids expected in the receiver's table afterwards, in the order in which the table is
        // iterated. For a notification that is not delivered, this is the list from before it.
        std::vector<std::string> ids;
    };
    // The rows separate three outcomes. An entry with a wrong member is left out alone, so "b"
    // goes and "a" stays. A number in the list refuses the whole notification, so "kept" survives.
    // Missing sources, or an object in place of the list, count as an empty list, which is
    // delivered and clears the table. A null entry becomes a source with an empty id.
    const Case cases[] = {
        {R"({"sources":[{"id":"a","type":"audio/video"},{"id":"b","primary":"yes"}]})", true, {"a"}},
        {R"({})", true, {}},
        {R"({"sources":[5]})", false, {"kept"}},
        {R"({"sources":[null,{"id":"c","type":"film"}]})", true, {"", "c"}},
        {R"({"sources":{"id":"a"}})", true, {}},
    };
    for (const Case& c : cases) {
        CompositorSession s(Version(1, 0));
        s.fromSender(R"({"jsonrpc":"2.0","method":"compositor.senderNotification","params":{"sources":[{"id":"kept"}]}})");
        // The first notification, which registers "kept", raised an event too. Without this
        // clearing, a delivered row would count 2 and a refused one 1.
        s.receiverEvents.events.clear();
        s.fromSender(std::string(R"({"jsonrpc":"2.0","method":"compositor.senderNotification","params":)") + c.params + "}");
        EXPECT_EQ(s.receiverEvents.count("senderNotification"), c.delivered ? 1u : 0u) << c.params;
        std::vector<std::string> ids;
        for (const auto& entry : s.receiver->getRegisteredSources())
            ids.push_back(entry.first);
        EXPECT_EQ(ids, c.ids) << c.params;
    }
    CompositorSession s(Version(1, 0));
    s.fromSender(R"({"jsonrpc":"2.0","method":"compositor.senderNotification","params":{"sources":[{"id":"c","type":"film"}]}})");
    ASSERT_EQ(s.receiverEvents.sources.size(), 1u);
    // The unknown type "film" does not drop the source; it is read as a slide show. The width of
    // 1920 was not in the text either, so it is the default.
    EXPECT_EQ(s.receiverEvents.sources[0].type, SOURCE_TYPE_SLIDE_SHOW);
    EXPECT_EQ(s.receiverEvents.sources[0].horResolution, 1920u);
}

TEST(CompositorReceiver, CapabilityRefusalsSendNothing)
{
    CompositorSession s(Version(1, 0));
    // Each step starts again from a full capability and spoils one thing, so the parameter named
    // in the error can only come from that change.
    auto c = fullCapability();
    c.encryptions[0].encryptionKey.clear();
    EXPECT_EQ(expectRaise<ParameterNotConfiguredError>([&] { s.receiver->setReceiverCapability(c); }).getParameterName(),
              "encryptionKey");
    c = fullCapability();
    c.encryptions[0].authenticationKey.clear();
    EXPECT_EQ(expectRaise<ParameterNotConfiguredError>([&] { s.receiver->setReceiverCapability(c); }).getParameterName(),
              "authenticationKey");
    c = fullCapability();
    // A default entry has no encryption type set, and the error names the list, "encryptionTypes",
    // instead of a key.
    c.encryptions.push_back(EncryptionParams());
    EXPECT_EQ(expectRaise<ParameterNotConfiguredError>([&] { s.receiver->setReceiverCapability(c); }).getParameterName(),
              "encryptionTypes");
    c = fullCapability();
    // The third member is the producer, left empty here. The two zeros are the position and the
    // two tens the size, as the text expected further down shows.
    ReceiverDisplaySourceParams shown{"slot", "screen", "", 0, 0, 10, 10};
    c.displays[0].sources = {shown};
    EXPECT_EQ(expectRaise<ParameterNotConfiguredError>([&] { s.receiver->setReceiverCapability(c); }).getParameterName(),
              "producer");
    c = fullCapability();
    c.layoutOptions.clear();
    EXPECT_EQ(expectRaise<ParameterNotConfiguredError>([&] { s.receiver->setReceiverCapability(c); }).getParameterName(),
              "layoutOptions");
    // The capability is not reset here, so layout options and source types are both empty now.
    // That the error names sourceTypes shows that they are checked before the layout options.
    c.sourceTypes.clear();
    EXPECT_EQ(expectRaise<ParameterNotConfiguredError>([&] { s.receiver->setReceiverCapability(c); }).getParameterName(),
              "sourceTypes");
    EXPECT_TRUE(s.receiverTexts().empty());

    // A NULL entry needs no keys; a display with a shown source is written out.
    c = fullCapability();
    c.encryptions = {EncryptionParams{ENCRYPTION_NULL, "", ""}};
    shown.producer = "sender-1";
    c.displays[0].sources = {shown};
    s.receiver->setReceiverCapability(c);
    auto sent = s.receiverTexts();
    ASSERT_EQ(sent.size(), 1u);
    // The NULL entry is written with its type alone. The find includes both brackets, so an added
    // empty key member would fail it.
    EXPECT_NE(sent[0].find(R"("encryptionTypes":[{"type":"NULL"}])"), std::string::npos);
    EXPECT_NE(sent[0].find(R"("sources":[{"height":10,"positionX":0,"positionY":0,"producer":"sender-1",)"
                           R"("sharedSourceID":"slot","sourceID":"screen","width":10}])"),
              std::string::npos);
    // Carries the text over to the sender role, so that the next checks prove that it can also be
    // read back, not just that it was written as expected.
    s.pump();
    ASSERT_EQ(s.senderEvents.capability.displays.size(), 1u);
    EXPECT_EQ(s.senderEvents.capability.displays[0].sources[0].producer, "sender-1");
}

TEST(CompositorReceiver, AnswersAndTheirTables)
{
    CompositorSession s(Version(1, 0));
    s.fromSender(request(60, "setupSource", R"({"sourceID":"a","height":10,"width":10})"));
    SetupSourceReply setup;
    // The height stays unset, so the reply is refused under that name. This setup request is never
    // answered later on, which is why the count at the end is three and not four.
    setup.width = 10;
    EXPECT_EQ(expectRaise<InvalidParameterError>([&] { s.receiver->methodReply(s.receiverEvents.setup, setup); })
                  .getParameterName(),
              "height");
    s.fromSender(request(61, "shareSource", R"({"sourceID":"a"})"));
    EXPECT_EQ(expectRaise<ParameterNotConfiguredError>(
                  [&] { s.receiver->methodReply(s.receiverEvents.share, ShareSourceReply()); })
                  .getParameterName(),
              "sharedSourceID");
    EXPECT_TRUE(s.receiverTexts().empty());
    ShareSourceReply share;
    share.sharedSourceID = "slot-a";
    // The same request was refused an answer just above for want of a slot id, and it can still be
    // answered now. Sending this answer is what enters slot-a with source "a" in the shared table.
    s.receiver->methodReply(s.receiverEvents.share, share);
    EXPECT_EQ(s.receiver->getSharedSources().at("slot-a"), "a");
    s.fromSender(request(62, "replaceSource", R"({"sourceID":"b","sharedSourceID":"slot-a"})"));
    s.receiver->methodReply(s.receiverEvents.replace);
    EXPECT_EQ(s.receiver->getSharedSources().at("slot-a"), "a") << "a replace answer changes no table";
    s.fromSender(request(63, "unshareSource", R"({"sharedSourceID":"slot-a"})"));
    s.receiver->methodReply(s.receiverEvents.unshare);
    // It is the answer to the unshare request that takes the slot out of the table.
    EXPECT_TRUE(s.receiver->getSharedSources().empty());

    // The receiver's own requests check its tables first.
    EXPECT_EQ(expectRaise<InvalidParameterError>([&] { s.receiver->requestSource("ghost", nullptr); }).getValue(), "ghost");
    expectRaise<ParameterNotConfiguredError>([&] { s.receiver->requestSource("", nullptr); });
    // The slot was known earlier but went with the unshare answer, so it is refused like one that
    // never existed.
    expectRaise<InvalidParameterError>([&] { s.receiver->requestSetupSource("slot-a", nullptr); });
    EXPECT_EQ(s.receiverTexts().size(), 3u) << "only the three answers went out";
}

TEST(CompositorReceiver, AnswersToTheReceiversRequests)
{
    CompositorSession s(Version(1, 0));
    // requestSource accepts only ids that the sender has announced, so "screen" must be listed
    // before the loop starts.
    s.fromSender(R"({"jsonrpc":"2.0","method":"compositor.senderNotification","params":{"sources":[{"id":"screen"}]}})");
    struct Case {
        const char* reply;
        bool received;
        ErrorCodes code;
        const char* message;
    };
    // Only the exact text "OK" is a success, which leaves the error's received flag false. Another
    // result, such as "ok" or an object, is reported as "NotOK" with ERR_INVALID. An error answer
    // keeps its own code and text.
    const Case cases[] = {
        {R"("result":"OK")", false, ERR_INVALID, ""},
        {R"("result":"ok")", true, ERR_INVALID, "NotOK"},
        {R"("result":{"ok":true})", true, ERR_INVALID, "NotOK"},
        {R"("error":{"code":3002,"message":"Screen is full"})", true, ERR_SCREEN_IS_FULL, "Screen is full"},
    };
    // The receiver numbers its requests from 1 in a new session. The raw reply must carry the
    // matching number, so the id goes up once per row.
    int id = 1;
    for (const Case& c : cases) {
        int context = 0;
        s.receiver->requestSource("screen", &context);
        s.pump();
        s.fromSender(R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) + "," + c.reply + "}");
        EXPECT_EQ(s.receiverEvents.last(), "requestSourceReply") << c.reply;
        EXPECT_EQ(s.receiverEvents.lastReply.received, c.received) << c.reply;
        EXPECT_EQ(s.receiverEvents.lastReply.code, c.code) << c.reply;
        EXPECT_EQ(s.receiverEvents.lastReply.message, c.message) << c.reply;
        // The caller's pointer must come back unchanged, as it is how a caller tells which of its
        // requests was answered.
        EXPECT_EQ(s.receiverEvents.lastContext, &context);
        // Without this, a row whose reply raised no event would still find the previous row's
        // "requestSourceReply" as the last one.
        s.receiverEvents.events.clear();
    }
}

TEST(CompositorReceiver, UnsharingRemovesAttachedPointers)
{
    CompositorSession s(Version(1, 0));
    s.fromSender(request(70, "shareSource", R"({"sourceID":"a"})"));
    ShareSourceReply share;
    share.sharedSourceID = "slot-a";
    s.receiver->methodReply(s.receiverEvents.share, share);
    // Throws away the share answer, so that the exact list compared below holds only what
    // unsharing sends.
    s.receiverTexts();
    s.receiver->addPointerToSharedSource("slot-a", "p1");
    s.receiver->addPointerToSharedSource("slot-a", "p2");
    SourcesUnsharedParams u;
    u.sharedSourcesID = {"slot-a"};
    // With pointers attached, the receiver needs the pointer module to announce their removal. The
    // refusal comes before anything is changed or sent: the second call below still reports both
    // pointers, and its output has no leftovers from this one.
    EXPECT_EQ(expectRaise<DependentModuleNotConfiguredError>([&] { s.receiver->unshareOnScreenSource(u); })
                  .getDependentModule(),
              MODULE_POINTER);
    s.pair.server->createOptionalModule(MODULE_POINTER, ROLE_SERVER);
    s.receiver->unshareOnScreenSource(u);
    // The order is part of the check. Each pointer's removal is announced first, p1 before p2, and
    // the notice that the slot is unshared comes last.
    EXPECT_EQ(s.receiverTexts(),
              (std::vector<std::string>{
                  R"({"jsonrpc":"2.0","method":"pointer.pointerRemovedNotification","params":{"pointerID":"p1",)"
                  R"("reason":"Server removed this pointer operation.","sharedsourcesID":"slot-a"}})" "\n",
                  R"({"jsonrpc":"2.0","method":"pointer.pointerRemovedNotification","params":{"pointerID":"p2",)"
                  R"("reason":"Server removed this pointer operation.","sharedsourcesID":"slot-a"}})" "\n",
                  R"({"jsonrpc":"2.0","method":"compositor.sourcesUnsharedNotification","params":{"sharedSourcesID":["slot-a"]}})" "\n",
              }));
    EXPECT_TRUE(s.receiver->getPointersBySharedSource().at("slot-a").empty()) << "the emptied set stays";
    EXPECT_EQ(s.receiver->getSharedSources().count("slot-a"), 1u) << "the slot stays until the sender unshares";

    u.sharedSourcesID = {"ghost"};
    EXPECT_EQ(expectRaise<InvalidParameterError>([&] { s.receiver->unshareOnScreenSource(u); }).getValue(), "ghost");
    expectRaise<ParameterNotConfiguredError>([&] { s.receiver->unshareOnScreenSource(SourcesUnsharedParams()); });
    EXPECT_TRUE(s.receiverTexts().empty());
}

TEST(CompositorReceiverV1_1, ThumbnailsAndNotifications)
{
    CompositorSession s(Version(1, 1));
    ASSERT_NE(s.receiverV1_1, nullptr);
    const std::string text = R"({"jsonrpc":"2.0","method":"compositor.thumbnailNotification","params":{"sourceID":"a"}})";
    // Sent directly through the client and not through sendThumbnail, so that texts which the
    // sender's module would refuse can still reach the receiver.
    s.pair.client->sendMessage(JsonRpcMessage(text), reinterpret_cast<const uint8_t*>("abc"), 3);
    s.pump();
    ASSERT_EQ(s.receiverEvents.count("thumbnail"), 1u);
    EXPECT_EQ(s.receiverEvents.thumbnail.horResolution, 500u);
    EXPECT_EQ(s.receiverEvents.thumbnail.verResolution, 500u);
    EXPECT_EQ(s.receiverEvents.thumbnail.mimeType, MIME_ANY);
    EXPECT_EQ(s.receiverEvents.thumbnailBytes, "abc");
    const std::string textual =
        R"({"jsonrpc":"2.0","method":"compositor.thumbnailNotification","params":{"sourceID":"a","horResolution":"wide","verResolution":90}})";
    s.pair.client->sendMessage(JsonRpcMessage(textual), reinterpret_cast<const uint8_t*>("abcd"), 4);
    s.pump();
    ASSERT_EQ(s.receiverEvents.count("thumbnail"), 2u);
    // "wide" is no number, so the width falls back to the default of 500, while the valid 90
    // beside it is kept. One wrong member does not cost the whole notification.
    EXPECT_EQ(s.receiverEvents.thumbnail.horResolution, 500u);
    EXPECT_EQ(s.receiverEvents.thumbnail.verResolution, 90u);
    // The same text as the first one, but without an image behind it.
    s.fromSender(text);
    const std::string nameless = R"({"jsonrpc":"2.0","method":"compositor.thumbnailNotification","params":{}})";
    s.pair.client->sendMessage(JsonRpcMessage(nameless), reinterpret_cast<const uint8_t*>("abc"), 3);
    s.pump();
    EXPECT_EQ(s.receiverEvents.count("thumbnail"), 2u) << "no image or no source: dropped";
    EXPECT_TRUE(s.receiverTexts().empty());

    EXPECT_EQ(expectRaise<InvalidParameterError>(
                  [&] { s.receiverV1_1->sourceStateNotification({"unlisted", SOURCE_STATE_SHARING}); })
                  .getValue(),
              "unlisted");
    EXPECT_EQ(expectRaise<InvalidParameterError>(
                  [&] { s.receiverV1_1->updateSharedSourceLayout({"never-granted", LAYOUT_FULL}); })
                  .getValue(),
              "never-granted");
    expectRaise<ParameterNotConfiguredError>([&] { s.receiverV1_1->updateSharedSourceLayout({"", LAYOUT_FULL}); });

    // 1.1 shares reach the 1.1 event only.
    s.fromSender(request(80, "shareSource", R"({"sourceID":"a"})"));
    EXPECT_EQ(s.receiverEvents.count("shareSource"), 0u);
    EXPECT_EQ(s.receiverEvents.count("shareSourceV1_1"), 1u);

    // A "NotOK" registration answer.
    s.receiverV1_1->registerSourceForThumbnails(RegisterSourceForThumbnailParams(), nullptr);
    s.pump();
    s.senderTexts();
    // The id is 1 because the registration is the first request that this receiver sends. The
    // refused calls above used up no number.
    s.fromSender(R"({"jsonrpc":"2.0","id":1,"result":"NotOK"})");
    EXPECT_EQ(s.receiverEvents.last(), "registerThumbnailsReply");
    EXPECT_TRUE(s.receiverEvents.lastReply.received);
    EXPECT_EQ(s.receiverEvents.lastReply.message, "NotOK");

    CompositorModuleServer::CompositorModuleServerEventListener old;
    expectRaise<ListenerNotConfiguredError>([&] { s.receiver->setEventListener(&old); });
    // The refused call does not keep the earlier listener: the module is left with none.
    EXPECT_EQ(s.receiver->getEventListener(), nullptr);
}
