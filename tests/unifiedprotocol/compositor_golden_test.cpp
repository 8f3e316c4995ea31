// Compositor messages of both roles as golden texts: the sender role's
// requests and notifications and the receiver role's answers, notifications
// and requests, exactly as the control channel carries them.
#include "unifiedprotocol/support/compositor_test_kit.h"

#include <gtest/gtest.h>

using namespace unifiedprotocol;
using namespace unifiedprotocol::test;

namespace {

// Plays a fixed conversation between a compositor sender and receiver and compares the JSON text
// each side writes at every step. A step runs its action on the shared CompositorSession, the
// session is pumped, and the new frames of both roles are matched against the step's two lists.
// The steps depend on each other: request ids keep counting, and an answer uses the request that
// an earlier step left in the listener's events. Moving, adding or removing a step therefore
// changes the expected texts after it.
struct Step {
    const char* what;
    std::function<void(CompositorSession&)> action;
    std::vector<std::string> senderSends;
    std::vector<std::string> receiverSends;
};

// The texts compared are those written since the previous step, so an empty list asserts that the
// side stayed silent. The pump comes first so that the other side has the message, and its
// listener the request, before the next action runs. EXPECT lets the remaining steps run after a
// mismatch, with the step's label in the output.
void runSteps(CompositorSession& s, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        step.action(s);
        s.pump();
        EXPECT_EQ(s.senderTexts(), step.senderSends) << step.what;
        EXPECT_EQ(s.receiverTexts(), step.receiverSends) << step.what;
    }
}

// Keys stand in alphabetical order whatever order the fields were set in, and the frame ends with
// a newline. The adjacent literals join into one line, so a break between them adds nothing to the
// text.
const std::string kCapabilityText =
    R"({"jsonrpc":"2.0","method":"compositor.receiverNotification","params":{"canPlayAudio":true,)"
    R"("canReplaceSource":true,"canRotateSource":false,"displays":[{"displayID":"display-1","height":1080,)"
    R"("name":"Main","positionX":0,"positionY":0,"width":1920}],"encryptionTypes":[{"authenticationKey":)"
    R"("MDEyMzQ1Njc4OWFiY2RlZg==","encryptionKey":"PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw=","type":"SALSA20"}],)"
    R"("layoutOptions":["auto","full","quadrant1","quadrant2","quadrant3","quadrant4"],"maximumFPS":30,)"
    R"("mediaPort":7000,"sourceTypes":["audio/video","slideShow"],"transitions":["auto","fade"]}})"
    "\n";

} // namespace

TEST(CompositorGolden, SenderRoleOneZero)
{
    CompositorSession s(Version(1, 0));
    ASSERT_NE(s.sender, nullptr);
    // A 1.0 session offers no 1.1 interface, so this test has to stay with the base calls of both
    // roles.
    ASSERT_EQ(s.senderV1_1, nullptr);
    // The set-up step captures this by reference and hands on its address, so it is declared
    // outside the step list and lives until the test ends.
    int context = 0;
    // Each side numbers its own requests: the sender's run from 2 to 7 here and the receiver's
    // from 1 to 2. Id 2 therefore appears on both sides without conflict, and an answer repeats
    // the id of the request it belongs to. Notifications have no id. The last step shows that an
    // empty source list leaves out "params" altogether.
    runSteps(s, {
        {"capabilities", [](CompositorSession& s) { s.receiver->setReceiverCapability(fullCapability()); },
         {}, {kCapabilityText}},
        {"sources", [](CompositorSession& s) { s.sender->setSources(twoSources()); },
         {R"({"jsonrpc":"2.0","method":"compositor.senderNotification","params":{"sources":[{"horResolution":1920,)"
          R"("id":"screen","interactive":true,"name":"Screen","primary":true,"type":"audio/video",)"
          R"("verResolution":1080},{"horResolution":1280,"id":"slides","interactive":false,"name":"Slides",)"
          R"("primary":false,"type":"slideShow","verResolution":720}]}})" "\n"},
         {}},
        {"set up the screen",
         [&](CompositorSession& s) {
             // The horizontal padding of 8 is written, while the vertical one was not set and is
             // left out of the frame.
             SetupSourceParams p;
             p.sourceID = "screen";
             p.width = 1920;
             p.height = 1080;
             p.horPadding = 8;
             p.encryptionType = ENCRYPTION_SALSA20;
             s.sender->setupSource(p, &context);
         },
         {R"({"id":2,"jsonrpc":"2.0","method":"compositor.setupSource","params":{"encryptionType":"SALSA20",)"
          R"("height":1080,"horPadding":8,"sourceID":"screen","width":1920}})" "\n"},
         {}},
        {"answer the set-up",
         [](CompositorSession& s) {
             // Answers with a height that includes the padding: 1080 + 8 = 1088. The sender's
             // listener must see this value and not the 1080 it asked for. The horizontal padding
             // is not set and so not sent.
             SetupSourceReply r;
             r.width = 1920;
             r.height = 1088;
             r.verPadding = 8;
             s.receiver->methodReply(s.receiverEvents.setup, r);
         },
         {}, {R"({"id":2,"jsonrpc":"2.0","result":{"height":1088,"verPadding":8,"width":1920}})" "\n"}},
        {"set up the slides: no encryption, no paddings",
         [](CompositorSession& s) {
             // Padding and encryption are set on purpose and must not reach the wire: slides was
             // announced as a slideShow, unlike the audio/video screen above, so only the size and
             // the id remain.
             SetupSourceParams p;
             p.sourceID = "slides";
             p.width = 1280;
             p.height = 720;
             p.horPadding = 4;
             p.encryptionType = ENCRYPTION_SALSA20;
             s.sender->setupSource(p, nullptr);
         },
         {R"({"id":3,"jsonrpc":"2.0","method":"compositor.setupSource","params":{"height":720,"sourceID":"slides",)"
          R"("width":1280}})" "\n"},
         {}},
        {"share", [](CompositorSession& s) { s.sender->shareSource({"screen", LAYOUT_QUADRANT2}, nullptr); },
         {R"({"id":4,"jsonrpc":"2.0","method":"compositor.shareSource","params":{"layoutOption":"quadrant2",)"
          R"("sourceID":"screen"}})" "\n"},
         {}},
        {"answer the share",
         [](CompositorSession& s) {
             // The id given here is how later steps address the shared source. The sender learns
             // "slot-1" from this answer, so steps that use it must come afterwards.
             ShareSourceReply r;
             r.sharedSourceID = "slot-1";
             s.receiver->methodReply(s.receiverEvents.share, r);
         },
         {}, {R"({"id":4,"jsonrpc":"2.0","result":{"sharedSourceID":"slot-1"}})" "\n"}},
        {"set up the shared slot again",
         [](CompositorSession& s) {
             // Both ids are filled in, but only the shared one is sent. The encryption type stays
             // this time although sourceID says slides, because slot-1 carries the screen at this
             // point; the replace step follows later.
             SetupSourceParams p;
             p.sharedSourceID = "slot-1";
             p.sourceID = "slides";
             p.width = 1920;
             p.height = 1080;
             p.encryptionType = ENCRYPTION_SALSA20;
             s.sender->setupSource(p, nullptr);
         },
         {R"({"id":5,"jsonrpc":"2.0","method":"compositor.setupSource","params":{"encryptionType":"SALSA20",)"
          R"("height":1080,"sharedSourceID":"slot-1","width":1920}})" "\n"},
         {}},
        {"replace", [](CompositorSession& s) { s.sender->replaceSource({"slides", "slot-1"}, nullptr); },
         {R"({"id":6,"jsonrpc":"2.0","method":"compositor.replaceSource","params":{"sharedSourceID":"slot-1",)"
          R"("sourceID":"slides"}})" "\n"},
         {}},
        {"answer the replace", [](CompositorSession& s) { s.receiver->methodReply(s.receiverEvents.replace); },
         {}, {R"({"id":6,"jsonrpc":"2.0","result":"OK"})" "\n"}},
        {"receiver asks for a source", [](CompositorSession& s) { s.receiver->requestSource("screen", nullptr); },
         {}, {R"({"id":1,"jsonrpc":"2.0","method":"compositor.requestSource","params":{"sourceID":"screen"}})" "\n"}},
        {"sender grants it", [](CompositorSession& s) { s.sender->methodReply(s.senderEvents.requestSource); },
         {R"({"id":1,"jsonrpc":"2.0","result":"OK"})" "\n"}, {}},
        {"receiver asks to set up the slot again",
         [](CompositorSession& s) { s.receiver->requestSetupSource("slot-1", nullptr); },
         {}, {R"({"id":2,"jsonrpc":"2.0","method":"compositor.requestSetupSource","params":{"sharedSourceID":"slot-1"}})" "\n"}},
        {"unshare", [](CompositorSession& s) { s.sender->unshareSource("slot-1", nullptr); },
         {R"({"id":7,"jsonrpc":"2.0","method":"compositor.unshareSource","params":{"sharedSourceID":"slot-1"}})" "\n"},
         {}},
        {"answer the unshare", [](CompositorSession& s) { s.receiver->methodReply(s.receiverEvents.unshare); },
         {}, {R"({"id":7,"jsonrpc":"2.0","result":"OK"})" "\n"}},
        {"no sources left", [](CompositorSession& s) { s.sender->setSources({}); },
         {R"({"jsonrpc":"2.0","method":"compositor.senderNotification"})" "\n"}, {}},
    });
    // The slot entered the sender's list through the answered share and has to be gone after the
    // unshare.
    EXPECT_TRUE(s.sender->getSharedSources().empty());
    // Three set-ups were sent, with ids 2, 3 and 5, but only the first was answered, so one reply
    // is the right count.
    EXPECT_EQ(s.senderEvents.count("setupSourceReply"), 1u);
    EXPECT_EQ(s.senderEvents.lastSetup.height, 1088u);
    EXPECT_EQ(s.senderEvents.count("replaceSourceReply"), 1u);
}

TEST(CompositorGolden, ReceiverRoleOneOne)
{
    CompositorSession s(Version(1, 1));
    // Both 1.1 interfaces must exist, since the steps below call through them without a further
    // check.
    ASSERT_NE(s.senderV1_1, nullptr);
    ASSERT_NE(s.receiverV1_1, nullptr);
    // The length of 4 is given explicitly for the leading bytes; with "tiny" the content is 8
    // bytes. The first four are not valid text, so the comparison further down shows that the
    // binary part is passed on untouched.
    const std::string jpeg = std::string("\xff\xd8\xff\xe0", 4) + "tiny";
    runSteps(s, {
        {"capabilities with defaults", [](CompositorSession& s) {
             // Only source types and layouts are set; the rest of the frame shows the defaults:
             // media port 6545, a frame rate of 0, encryption "NULL" and transition "auto". With
             // no displays given, the "displays" key is missing.
             ReceiverCapability c;
             c.sourceTypes = {SOURCE_TYPE_AUDIO_VIDEO};
             c.layoutOptions = {LAYOUT_FULL};
             s.receiver->setReceiverCapability(c);
         },
         {}, {R"({"jsonrpc":"2.0","method":"compositor.receiverNotification","params":{"canPlayAudio":false,)"
              R"("canReplaceSource":false,"canRotateSource":false,"encryptionTypes":[{"type":"NULL"}],)"
              R"("layoutOptions":["full"],"maximumFPS":0,"mediaPort":6545,"sourceTypes":["audio/video"],)"
              R"("transitions":["auto"]}})" "\n"}},
        {"sources", [](CompositorSession& s) { s.sender->setSources({twoSources()[0]}); },
         {R"({"jsonrpc":"2.0","method":"compositor.senderNotification","params":{"sources":[{"horResolution":1920,)"
          R"("id":"screen","interactive":true,"name":"Screen","primary":true,"type":"audio/video",)"
          R"("verResolution":1080}]}})" "\n"},
         {}},
        {"share", [](CompositorSession& s) { s.sender->shareSource({"screen", LAYOUT_FULL}, nullptr); },
         {R"({"id":2,"jsonrpc":"2.0","method":"compositor.shareSource","params":{"layoutOption":"full",)"
          R"("sourceID":"screen"}})" "\n"},
         {}},
        {"answer with a state",
         [](CompositorSession& s) {
             // The 1.1 reply adds the source state. It answers the request stored in shareV1_1,
             // not the share field that the 1.0 test uses.
             ShareSourceReplyV1_1 r;
             r.sharedSourceID = "slot-9";
             r.sourceState = SOURCE_STATE_VISIBLE;
             s.receiverV1_1->methodReply(s.receiverEvents.shareV1_1, r);
         },
         {}, {R"({"id":2,"jsonrpc":"2.0","result":{"sharedSourceID":"slot-9","sourceState":"visible"}})" "\n"}},
        {"layout", [](CompositorSession& s) { s.receiverV1_1->updateSharedSourceLayout({"slot-9", LAYOUT_QUADRANT3}); },
         {}, {R"({"jsonrpc":"2.0","method":"compositor.sourceLayoutNotification","params":{"sharedLayout":"quadrant3",)"
              R"("sharedSourceID":"slot-9"}})" "\n"}},
        {"state", [](CompositorSession& s) { s.receiverV1_1->sourceStateNotification({"screen", SOURCE_STATE_SHARING}); },
         {}, {R"({"jsonrpc":"2.0","method":"compositor.sourceStateNotification","params":{"sourceID":"screen",)"
              R"("sourceState":"sharing"}})" "\n"}},
        {"register for thumbnails",
         [](CompositorSession& s) {
             // Here the receiver is the one that asks, so the id is 1, the first of its own count,
             // although the sender has already used 2. The next step accepts it from the sender
             // side with the same id.
             RegisterSourceForThumbnailParams p;
             p.sourceID = "screen";
             p.horResolution = 320;
             p.verResolution = 180;
             p.timeInterval = 2000;
             p.mimeType = MIME_IMAGE_PNG;
             s.receiverV1_1->registerSourceForThumbnails(p, nullptr);
         },
         {}, {R"({"id":1,"jsonrpc":"2.0","method":"compositor.registerSourceForThumbnails","params":{"horResolution":320,)"
              R"("mimeType":"image/png","sourceID":"screen","timeInterval":2000,"verResolution":180}})" "\n"}},
        {"accept the registration", [](CompositorSession& s) { s.senderV1_1->methodReply(s.senderEvents.registerThumbnails); },
         {R"({"id":1,"jsonrpc":"2.0","result":"OK"})" "\n"}, {}},
        {"taken off the screen",
         [](CompositorSession& s) {
             // A notification with a list of slots: the sender writes nothing back, and its
             // listener gets the reason, which is checked after the steps.
             SourcesUnsharedParams u;
             u.sharedSourcesID = {"slot-9"};
             u.reason = "moderator";
             s.receiver->unshareOnScreenSource(u);
         },
         {}, {R"({"jsonrpc":"2.0","method":"compositor.sourcesUnsharedNotification","params":{"reason":"moderator",)"
              R"("sharedSourcesID":["slot-9"]}})" "\n"}},
    });
    // The thumbnail travels as the binary part of the same packet.
    ThumbnailNotificationParams t;
    // No MIME type is set, and the frame says "image/jpg". That is the parameter's default; the
    // image/png asked for at registration does not carry over.
    t.sourceID = "screen";
    t.horResolution = 320;
    t.verResolution = 180;
    s.senderV1_1->sendThumbnail(t, static_cast<uint32_t>(jpeg.size()), reinterpret_cast<const uint8_t*>(jpeg.data()));
    // Taken before the pump and as packets, because the step helper compares text only and would
    // miss the binary part. Text and image must come as one packet, not two.
    auto packets = s.senderPackets();
    // An ASSERT, since the next lines index the first packet.
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].text, R"({"jsonrpc":"2.0","method":"compositor.thumbnailNotification","params":{"horResolution":320,)"
                               R"("mimeType":"image/jpg","sourceID":"screen","verResolution":180}})" "\n");
    EXPECT_EQ(packets[0].binary, jpeg);
    s.pump();
    // Only after the pump has the receiver got the image; the same 8 bytes must arrive in its
    // listener.
    EXPECT_EQ(s.receiverEvents.thumbnailBytes, jpeg);
    EXPECT_EQ(s.senderEvents.count("sourcesUnshared"), 1u);
    EXPECT_EQ(s.senderEvents.unshared.reason, "moderator");
    EXPECT_EQ(s.receiverEvents.count("registerThumbnailsReply"), 1u);
    // As no error reply was received, the one registration reply counted above was an acceptance.
    EXPECT_FALSE(s.receiverEvents.lastReply.received);
}
