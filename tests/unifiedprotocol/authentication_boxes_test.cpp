// The null and PIN boxes: their tables for events out of order, the PIN
// proofs checked against the openssl command line, a client box against a
// receiver box over recorded transcripts, and challenges of the wrong size.
#include "unifiedprotocol/auth/crypto_utils.h"
#include "unifiedprotocol/auth/keyed_digest_helper.h"
#include "unifiedprotocol/auth/null_authentication_box.h"
#include "unifiedprotocol/auth/pin_authentication_box.h"
#include "unifiedprotocol/auth/synchronous_crypto_provider.h"
#include "unifiedprotocol/support/child_process.h"
#include "unifiedprotocol/support/scripted_peer.h"

#include <gtest/gtest.h>

#include <functional>

namespace unifiedprotocol::test {
namespace {

using Pin = PinAuthenticationBox;
using Null = NullAuthenticationBox;

// Records what a box hands its owner; can forward to a callback.
struct BoxListener : AuthenticationBoxEventListener {
    // Each callback is turned into one "name:value" text. For replies made of several members the
    // text only tells whether there were any, and the values are kept in members; an empty set, as
    // in "perRequest:", is how a box answers an event it rejects.
    void sendAuthenticationVerRequest(std::string text) override { add("verRequest", text); }
    void sendAuthenticationPerRequest(AuthenticationMembers m) override { members = m; add("perRequest", m.empty() ? "" : "members"); }
    void sendAuthenticationAuthRequest(std::string text) override { add("authRequest", text); }
    void sendAuthenticationNegReply(AuthenticationMembers m) override { members = m; add("negReply", m.empty() ? "" : "members"); }
    void sendAuthenticationPerformReply(AuthenticationMembers m) override { members = m; add("performReply", m.empty() ? "" : "members"); }
    void sendAuthenticationVerReply(std::string text) override { add("verReply", text); }
    void verifyServerChallengeSlot(bool ok) override { add("serverChallenge", ok ? "true" : "false"); }
    void verifyServerResponseSlot(bool ok) override { add("serverResponse", ok ? "true" : "false"); }
    void verifyServerDoneSlot(bool ok) override { add("serverDone", ok ? "true" : "false"); }
    void verifyClientChallengeSlot(bool ok) override { add("clientChallenge", ok ? "true" : "false"); }
    void verifyClientDoneSlot(bool ok) override { add("clientDone", ok ? "true" : "false"); }
    // Read when the box asks for it, so a test that needs another passcode must set it before the
    // exchange reaches that point.
    std::string getPasscode() override { return passcode; }

    void add(const std::string& what, const std::string& value)
    {
        last = what + ":" + value;
        // The bare value is kept as well, so a proof can be handed to the other box without
        // cutting off the callback's name.
        lastText = value;
        events.push_back(last);
    }
    std::string passcode = "1234";
    std::vector<std::string> events;
    std::string last;
    std::string lastText;
    AuthenticationMembers members;
};

// A provider whose transcripts are strings the test fills.
struct RecordedProvider : SynchronousCryptoProvider {
    RecordedProvider() : SynchronousCryptoProvider("", "", "", "") {}
    // Returns what the string holds at the moment of the call. A test therefore has to append a
    // frame before it fires an event that should see it, and after one that should not.
    std::string getSentData() override { return sent; }
    std::string getReceivedData() override { return received; }
    std::string sent;
    std::string received;
};

// A challenge of the required 32 bytes, all the same, which comes to 44 base64 characters.
std::string challenge(char fill) { return crypto::base64Encode(std::string(32, fill)); }

TEST(NullBox, ClientPathAndItsTable)
{
    Null box;
    BoxListener listener;
    box.setListener(&listener);
    box.negotiateReplyReceived("", "");
    // The verdict given to the listener and the state of the box are separate results, so these
    // tests check both after an event.
    EXPECT_EQ(listener.last, "serverChallenge:true");
    EXPECT_EQ(box.getCurrentState(), Null::CHALLENGE_ACCEPTED);
    box.sendVerifyRequest();
    EXPECT_EQ(listener.last, "verRequest:OK");
    box.verifyReplyReceived("");
    EXPECT_EQ(listener.last, "serverDone:true");
    EXPECT_EQ(box.getCurrentState(), Null::DONE);
    // After done every event fails, and the one after that goes back to idle.
    box.sendVerifyRequest();
    EXPECT_EQ(listener.last, "verRequest:");
    EXPECT_EQ(box.getCurrentState(), Null::FAILED);
    box.verifyReplyReceived("");
    EXPECT_EQ(listener.last, "serverDone:false");
    EXPECT_EQ(box.getCurrentState(), Null::IDLE);
}

TEST(NullBox, AChallengeFromTheReceiverIsRefusedAlthoughTheEventIsAccepted)
{
    Null box;
    BoxListener listener;
    box.setListener(&listener);
    box.negotiateReplyReceived("c2M=", "");
    // The event comes in the right order, so the state moves on, while its content is refused
    // through the verdict. An owner that looked at the state alone would miss the refusal.
    EXPECT_EQ(listener.last, "serverChallenge:false");
    EXPECT_EQ(box.getCurrentState(), Null::CHALLENGE_ACCEPTED);
    box.sendVerifyRequest();
    box.verifyReplyReceived("proof");
    // Here too the event is in order and the proof is what gets refused, but this time the state
    // becomes FAILED as well.
    EXPECT_EQ(listener.last, "serverDone:false");
    EXPECT_EQ(box.getCurrentState(), Null::FAILED);
}

TEST(NullBox, ReceiverPath)
{
    Null box;
    BoxListener listener;
    box.setListener(&listener);
    box.negotiationRequested();
    // The negotiate reply is made of members, so its values are checked there; the text in last
    // would show only that some were sent.
    EXPECT_EQ(listener.members, (AuthenticationMembers{{"messageAuth", "OK"}, {"serverChallenge", "OK"}}));
    box.verifyRequestReceived("");
    EXPECT_EQ(listener.last, "clientDone:true");
    box.sendVerifyReply();
    EXPECT_EQ(listener.last, "verReply:OK");
    EXPECT_EQ(box.getCurrentState(), Null::DONE);
}

// Steps of the client's PIN path, for the table below.
enum Step { NEGOTIATE_REPLY, PERFORM_REQUEST, PERFORM_REPLY, VERIFY_REQUEST, VERIFY_REPLY };

// One row of the order table. The steps are fired one after another at a new box, and only the
// output and state after the last one are compared, so the earlier steps serve to bring the box
// into position.
struct OrderCase {
    const char* name;
    std::vector<Step> steps;
    std::string lastOutput;
    uint8_t stateAfter;
};

// The challenge is well formed but both proofs are the text "wrong". That is enough to walk
// through the client's states without a receiver, because a refused perform proof still moves the
// box forward.
void fire(Pin& box, Step step)
{
    switch (step) {
    case NEGOTIATE_REPLY: box.negotiateReplyReceived(challenge('s'), ""); break;
    case PERFORM_REQUEST: box.sendPerformRequest(); break;
    case PERFORM_REPLY: box.performReplyReceived("wrong", "", ""); break;
    case VERIFY_REQUEST: box.sendVerifyRequest(); break;
    case VERIFY_REPLY: box.verifyReplyReceived("wrong"); break;
    }
}

class PinBoxOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PinBoxOrder, EventsOutOfOrderAreRejected)
{
    // The box keeps using the provider it is given, so the provider is declared first and
    // destroyed last.
    RecordedProvider provider;
    Pin box(&provider);
    BoxListener listener;
    box.setListener(&listener);
    for (Step step : GetParam().steps)
        fire(box, step);
    EXPECT_EQ(listener.last, GetParam().lastOutput);
    EXPECT_EQ(box.getCurrentState(), GetParam().stateAfter);
}

// Two kinds of rejection are told apart here. An event out of order leads to FAILED, and the next
// event from there to IDLE, as in AfterFailedBackToIdle. A perform reply in order but with a wrong
// proof reports false and still reaches PERFORM_REPLY_RECEIVED, which is why WrongTranscriptProof
// can go on to the verify steps before it ends in FAILED.
INSTANTIATE_TEST_SUITE_P(
    Table, PinBoxOrder,
    ::testing::Values(
        OrderCase{"PerformBeforeNegotiate", {PERFORM_REQUEST}, "perRequest:", Pin::FAILED},
        OrderCase{"SecondNegotiateReply", {NEGOTIATE_REPLY, NEGOTIATE_REPLY}, "serverChallenge:false", Pin::FAILED},
        OrderCase{"AfterFailedBackToIdle", {PERFORM_REQUEST, VERIFY_REQUEST}, "verRequest:", Pin::IDLE},
        OrderCase{"VerifyBeforePerformReply", {NEGOTIATE_REPLY, PERFORM_REQUEST, VERIFY_REQUEST}, "verRequest:",
                  Pin::FAILED},
        OrderCase{"PerformReplyWithWrongProof", {NEGOTIATE_REPLY, PERFORM_REQUEST, PERFORM_REPLY},
                  "serverResponse:false", Pin::PERFORM_REPLY_RECEIVED},
        OrderCase{"VerifyReplyBeforeRequest", {NEGOTIATE_REPLY, PERFORM_REQUEST, PERFORM_REPLY, VERIFY_REPLY},
                  "serverDone:false", Pin::FAILED},
        OrderCase{"WrongTranscriptProof",
                  {NEGOTIATE_REPLY, PERFORM_REQUEST, PERFORM_REPLY, VERIFY_REQUEST, VERIFY_REPLY},
                  "serverDone:false", Pin::FAILED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PinBox, ChallengesMustDecodeToExactly32Bytes)
{
    // The lengths 31 and 33 lie on either side of the valid 32, and all three encode to 44 base64
    // characters, so the length of the text can't tell them apart and the decoded bytes have to be
    // counted. Each text gets a new box, since a failed one would answer differently.
    for (const std::string& text : {crypto::base64Encode(std::string(31, 'c')), crypto::base64Encode(std::string(33, 'c')),
                                    std::string("not*base64"), std::string()}) {
        RecordedProvider provider;
        Pin box(&provider);
        BoxListener listener;
        box.setListener(&listener);
        box.negotiateReplyReceived(text, "");
        EXPECT_EQ(listener.last, "serverChallenge:false") << text;
        EXPECT_EQ(box.getCurrentState(), Pin::FAILED);
    }
    RecordedProvider provider;
    Pin receiver(&provider);
    BoxListener listener;
    receiver.setListener(&listener);
    // The receiver has to issue its own challenge first; without this step the perform request
    // would be out of order and rejected for that reason.
    receiver.negotiationRequested();
    receiver.performRequestReceived(crypto::base64Encode(std::string(31, 'c')), "", "", "proof");
    EXPECT_EQ(listener.last, "clientChallenge:false");
}

TEST(PinBox, PerformProofIsHmacOfServerThenClientChallengeWithTheKeyOfThePasscode)
{
    RecordedProvider provider;
    Pin box(&provider);
    BoxListener listener;
    box.setListener(&listener);
    // All 32 bytes differ and many aren't printable: they run 1, 10, 19 and so on, wrapping past
    // 255. A proof over reordered or shortened challenge bytes would not match.
    std::string s(32, '\0');
    for (int i = 0; i < 32; ++i)
        s[i] = static_cast<char>(i * 9 + 1);
    box.negotiateReplyReceived(crypto::base64Encode(s), "ignored");
    box.sendPerformRequest();
    ASSERT_EQ(listener.events.back(), "perRequest:members");
    // The box picks the client challenge itself, so the test takes it from the outgoing members.
    // The check below tests the optional before it looks at the size, as text that isn't base64
    // decodes to nothing.
    auto c = crypto::base64Decode(listener.members["clientChallenge"]);
    ASSERT_TRUE(c && c->size() == 32);

    uptest::TempDir dir;
    // The message is 64 bytes, server challenge first. It goes through a file because raw bytes,
    // zeros among them, can't be passed on a command line.
    uptest::writeFile(dir.file("sc.bin"), s + *c);
    // The key is the SHA-256 of the passcode's text, 32 bytes or 64 hex digits. The -A below keeps
    // the base64 on one line without a line feed, so the output can be compared directly with the
    // member.
    std::string key = uptest::toHex(crypto::sha256("1234"));
    std::string cli = uptest::commandOutput("openssl dgst -sha256 -mac HMAC -macopt hexkey:" + key + " -binary '" +
                                            dir.file("sc.bin") + "' | openssl base64 -A");
    EXPECT_EQ(listener.members["messageAuth"], cli);
    // The receiver's answer covers the challenges the other way round; its
    // own proof sent back is refused.
    box.performReplyReceived(listener.members["messageAuth"], "", "");
    EXPECT_EQ(listener.last, "serverResponse:false");
}

// A digest library that fails: every keyed digest comes back as the helper's
// failure text, which a peer could just as well send.
struct FailingDigestProvider : RecordedProvider {
    // Keeps a pointer for the failing digest below and still passes the listener on, so the rest
    // of the provider works as usual.
    void setListener(CryptoProviderListener* listener) override
    {
        owner = listener;
        RecordedProvider::setListener(listener);
    }
    // Answers within the call and without computing anything. The request code is handed back
    // unchanged, as it tells the box which of its digests the result belongs to.
    void computeKeyedDigestWithKey(std::string, const uint8_t*, int32_t, int32_t requestCode) override
    {
        if (owner)
            owner->keyedDigestResult(requestCode, KeyedDigestHelper::kError);
    }
    CryptoProviderListener* owner = nullptr;
};

// A PIN box whose digests all fail.
struct FailingBox {
    // Runs after all members are constructed, so the listener may be declared last. The provider
    // must stay ahead of the box, whose initializer takes its address.
    FailingBox() { box.setListener(&listener); }
    FailingDigestProvider provider;
    Pin box{&provider};
    BoxListener listener;
};

TEST(PinBox, AFailedDigestNeverMatchesWhatAPeerSends)
{
    // The forged proof is the very text the box gets for its own digest, so a plain comparison of
    // the two strings would succeed. The box has to recognise the failure before it compares.
    const std::string forged = KeyedDigestHelper::kError;
    {
        // Sender: the receiver's perform proof and its transcript proof.
        FailingBox sender;
        sender.box.negotiateReplyReceived(challenge('s'), "");
        sender.box.sendPerformRequest();
        sender.box.performReplyReceived(forged, "", "");
        EXPECT_EQ(sender.listener.last, "serverResponse:false");
        // The refused perform reply has still moved the state on, so the verify check can be
        // reached and tested with the same box.
        sender.box.sendVerifyRequest();
        sender.box.verifyReplyReceived(forged);
        EXPECT_EQ(sender.listener.last, "serverDone:false");
        EXPECT_NE(sender.box.getCurrentState(), Pin::DONE);
    }
    {
        // Receiver: the sender's perform proof and its transcript proof.
        FailingBox receiver;
        receiver.box.negotiationRequested();
        receiver.box.performRequestReceived(challenge('c'), "", "", forged);
        EXPECT_EQ(receiver.listener.last, "clientChallenge:false");
        // Sent despite the refused challenge, to bring the receiver to the state where it takes a
        // verify request. Otherwise the last check would show a wrong order and not a failed
        // digest.
        receiver.box.sendPerformReply();
        receiver.box.verifyRequestReceived(forged);
        EXPECT_EQ(receiver.listener.last, "clientDone:false");
    }
}

// Frames whose headers hold a line feed (text lengths 10 and 266) can only
// be cut by their lengths.
TEST(PinBox, TranscriptPrefixIsTheFirstTwoFramesByTheirLengths)
{
    // 266 is 256 + 10, so its low byte is 10 like the length of the first frame, and 10 is the
    // line feed. A search for line feeds would stop inside either header.
    std::string a = frame("0123456789"), b = frame(std::string(265, 'x') + "\n"), c = frame("{}\n");
    EXPECT_EQ(a[5], '\n');
    EXPECT_EQ(Pin::transcriptPrefix(a + b + c), a + b);
    EXPECT_EQ(Pin::transcriptPrefix(a + b), a + b);
    // With fewer than two whole frames the input comes back unchanged, whether it ends after one
    // frame, inside the second or holds nothing.
    EXPECT_EQ(Pin::transcriptPrefix(a), a);
    EXPECT_EQ(Pin::transcriptPrefix(a + b.substr(0, 20)), a + b.substr(0, 20));
    EXPECT_EQ(Pin::transcriptPrefix(""), "");
}

// The sender's box and the receiver's box against each other, each reading
// the bytes it sent and received so far.
struct PinRun {
    std::string senderPasscode = "1234";
    std::string receiverPasscode = "1234";
    // The providers come before the boxes that point to them, so they outlive them.
    RecordedProvider senderBytes, receiverBytes;
    std::unique_ptr<Pin> sender, receiver;
    BoxListener senderOut, receiverOut;
    // What the sender had sent when it computed its verify proof; a test can recompute the proof
    // from it.
    std::string sentBeforeVerify;
    // Called once the receiver's last proof is made and before the sender checks it, so a change
    // made here affects the sender's view alone.
    std::function<void()> beforeSenderChecksVerify;

    // Adds the same framed bytes to one side's sent and the other side's received transcript, so
    // the two agree unless a test alters one. It delivers nothing to a box; run() fires the
    // matching event itself.
    void transfer(const std::string& text, bool fromSender)
    {
        std::string bytes = frame(text);
        (fromSender ? senderBytes.sent : receiverBytes.sent) += bytes;
        (fromSender ? receiverBytes.received : senderBytes.received) += bytes;
    }

    // Plays the exchange up to the first refused check and returns there, leaving both boxes in
    // the state they reached so that a test can continue by hand. It returns void because
    // ASSERT_EQ can't be used in a function that returns a value.
    void run()
    {
        sender = std::make_unique<Pin>(&senderBytes);
        receiver = std::make_unique<Pin>(&receiverBytes);
        senderOut.passcode = senderPasscode;
        receiverOut.passcode = receiverPasscode;
        sender->setListener(&senderOut);
        receiver->setListener(&receiverOut);

        // 265 characters and a line feed make 266, so this frame's header holds a line feed too
        // and the pair depends on cutting by length.
        transfer(std::string(265, 'n') + "\n", true);  // negotiate request
        receiver->negotiationRequested();
        std::string s = receiverOut.members["serverChallenge"];
        transfer("negotiate reply " + s + "\n", false);
        sender->negotiateReplyReceived(s, "");
        ASSERT_EQ(senderOut.last, "serverChallenge:true");
        sender->sendPerformRequest();
        AuthenticationMembers perform = senderOut.members;
        transfer("perform " + perform["messageAuth"] + "\n", true);
        receiver->performRequestReceived(perform["clientChallenge"], "", "", perform["messageAuth"]);
        if (receiverOut.last != "clientChallenge:true")
            return;
        receiver->sendPerformReply();
        std::string proof = receiverOut.members["messageAuth"];
        transfer("perform reply " + proof + "\n", false);
        sender->performReplyReceived(proof, "", "");
        if (senderOut.last != "serverResponse:true")
            return;
        // Two frames so far, negotiate request and perform. The verify frame is added only after
        // its proof is computed, as a proof can't cover itself. The receiver's transcript already
        // has that third frame when it checks, so it has to work on the first two, the ones
        // transcriptPrefix() keeps.
        sentBeforeVerify = senderBytes.sent;
        sender->sendVerifyRequest();
        std::string clientVerify = senderOut.lastText;
        transfer("verify " + clientVerify + "\n", true);
        receiver->verifyRequestReceived(clientVerify);
        if (receiverOut.last != "clientDone:true")
            return;
        receiver->sendVerifyReply();
        std::string serverVerify = receiverOut.lastText;
        // The receiver's proof is computed before its own frame is added, just as on the sender's
        // side.
        transfer("verify reply " + serverVerify + "\n", false);
        if (beforeSenderChecksVerify)
            beforeSenderChecksVerify();
        sender->verifyReplyReceived(serverVerify);
    }
};

TEST(PinBoxPair, TheSamePasscodeProvesBothSidesAndBothTranscripts)
{
    PinRun run;
    run.run();
    EXPECT_EQ(run.senderOut.last, "serverDone:true");
    EXPECT_EQ(run.sender->getCurrentState(), Pin::DONE);
    EXPECT_EQ(run.receiver->getCurrentState(), Pin::DONE);
    // The verify proof covers every byte the sender had sent, by K2 = SHA-256 (K).
    auto expected = crypto::hmacSha256(crypto::sha256(crypto::sha256("1234")), run.sentBeforeVerify);
    ASSERT_TRUE(expected.has_value());
    // Recomputed from the passcode and the saved bytes alone, so two boxes that shared the same
    // mistake would agree with each other but fail here.
    EXPECT_EQ(frameTexts(run.senderBytes.sent).back(), "verify " + crypto::base64Encode(*expected) + "\n");
}

TEST(PinBoxPair, AWrongPasscodeFailsTheReceiversCheck)
{
    PinRun run;
    // The keys are hashes of the passcodes, so one changed digit gives the sender an unrelated
    // key. run() stops at the receiver's check, before any perform reply is made.
    run.senderPasscode = "1235";
    run.run();
    EXPECT_EQ(run.receiverOut.last, "clientChallenge:false");
}

TEST(PinBoxPair, AReceiverThatAnswersAWrongPasscodeAnywayFailsTheSendersCheck)
{
    PinRun run;
    run.senderPasscode = "1235";
    run.run();
    // Continues where run() stopped: the receiver's state still allows a reply. Its proof is keyed
    // by "1234" while the sender checks with "1235", so the sender finds the mismatch on its own,
    // without relying on the receiver's refusal.
    run.receiver->sendPerformReply();
    run.sender->performReplyReceived(run.receiverOut.members["messageAuth"], "", "");
    EXPECT_EQ(run.senderOut.last, "serverResponse:false");
}

TEST(PinBoxPair, ATranscriptThatDiffersFailsTheVerifyCheck)
{
    PinRun run;
    // Flips one bit in the negotiate reply as the sender recorded it. The receiver's proof covers
    // the bytes it really sent, so the sender's digest over the altered copy differs. The
    // passcodes are equal and the earlier checks have passed, which leaves the transcript as the
    // one cause.
    run.beforeSenderChecksVerify = [&run] { run.senderBytes.received[20] ^= 1; };
    run.run();
    EXPECT_EQ(run.senderOut.last, "serverDone:false");
    EXPECT_EQ(run.sender->getCurrentState(), Pin::FAILED);
}

} // namespace
} // namespace unifiedprotocol::test
