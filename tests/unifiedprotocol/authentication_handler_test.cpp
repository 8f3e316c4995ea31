// The client's authentication handler against a scripted receiver: what the
// application hears and when, what goes on the wire, the passcode path on
// the loop thread, and failures found on either side.
#include "unifiedprotocol/auth/authentication_protocol_handler.h"
#include "unifiedprotocol/auth/crypto_utils.h"
#include "unifiedprotocol/support/scripted_peer.h"

#include <gtest/gtest.h>

#include <thread>

namespace unifiedprotocol::test {
namespace {

// Drives a client handler through scripted replies and checks what its delegate hears. The fixture
// opens the peer and starts authentication, so the negotiation request, id 1, is already written
// when a test body begins. Tests answer requests by id, and a passcode is acted on only when the
// platform's loop is advanced. Recorder flattens each callback into a string such as
// "failed:3:5001", type first and code second, so that one comparison covers order and arguments.
struct Recorder : AuthenticationProtocolHandler::Delegate {
    void onAuthenticationSucceeded(AuthenticationType type) override
    {
        events.push_back("succeeded:" + std::to_string(type));
    }
    void onAuthenticationFailed(AuthenticationType type, const int32_t& code) override
    {
        events.push_back("failed:" + std::to_string(type) + ":" + std::to_string(code));
    }
    void onPasscodeRequested(uint8_t pinLength, PinType pinType) override
    {
        events.push_back("passcode:" + std::to_string(pinLength) + ":" + std::to_string(pinType));
        // The count is taken inside the callback, because only there can a test tell whether a
        // request was written before or after the application was asked.
        sentWhenAsked = peer ? peer->sentCount() : 0;
    }
    ScriptedPeer* peer = nullptr;
    size_t sentWhenAsked = 0;
    std::vector<std::string> events;
};

std::string b64(const std::string& bytes) { return crypto::base64Encode(bytes); }

class HandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer.open();
        // Set before the start so that the count is available to the first passcode callback.
        recorder.peer = &peer;
        handler = std::make_unique<AuthenticationProtocolHandler>(&peer.platform, peer.protocol->getAuthenticationModule());
        handler->setDelegate(&recorder);
        handler->startAuthentication();
    }

    // Answers the negotiation with a pa box. The challenge is read at the time of the call, so a
    // test that wants another one must change serverChallenge first.
    void offerPin(const std::string& pinType = "numeric", int pinLength = 4)
    {
        Json::Value result(Json::objectValue);
        result["boxType"] = "pa";
        result["serverChallenge"] = b64(serverChallenge);
        result["pinType"] = pinType;
        result["pinLength"] = pinLength;
        peer.replyResult(1, result);
    }

    // Hands the passcode in and lets the loop run the steps it starts.
    void givePasscode(const std::string& passcode)
    {
        handler->setPasscode(passcode, nullptr);
        peer.platform.advance(1);
    }

    std::string serverChallenge = std::string(32, '\x5a');
    Recorder recorder;
    ScriptedPeer peer;
    // Declared last and so destroyed first, while the platform and the delegate it was given
    // pointers to still exist.
    std::unique_ptr<AuthenticationProtocolHandler> handler;
};

TEST_F(HandlerTest, NullBoxVerifiesBeforeAskingForAPasscodeAndSucceeds)
{
    Json::Value sent = peer.lastSent();
    EXPECT_EQ(sent["params"]["boxTypes"], parseJson(R"(["null","pa"])"));
    peer.replyResult(1, parseJson(R"({"boxType":"null"})"));
    EXPECT_EQ(peer.lastSent()["method"], "authentication.authenticationVerify");
    EXPECT_EQ(peer.lastSent()["params"], parseJson(R"({"type":"DONE"})"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"passcode:0:0"}));
    // The two are the negotiation and the verify request, so the verify went out before the
    // delegate was asked for a passcode.
    EXPECT_EQ(recorder.sentWhenAsked, 2u);
    peer.replyResult(2, parseJson(R"({"type":"DONE"})"));
    EXPECT_EQ(recorder.events.back(), "succeeded:4");
    EXPECT_EQ(peer.stateName(), "AUTHENTICATION_VERIFIED");
}

TEST_F(HandlerTest, PinAsksForThePasscodeAndSendsNothingUntilItComes)
{
    offerPin("alphanumeric", 6);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"passcode:6:2"}));
    peer.platform.advance(100);
    EXPECT_EQ(peer.sentCount(), 1u);
    handler->setPasscode("abc123", nullptr);
    // The steps wait for the host's loop.
    EXPECT_EQ(peer.sentCount(), 1u);
    peer.platform.advance(1);
    ASSERT_EQ(peer.sentCount(), 2u);
    EXPECT_EQ(peer.lastSent()["method"], "authentication.authenticationPerform");
    EXPECT_EQ(peer.stateName(), "AUTHENTICATION_PERFORMING");
}

TEST_F(HandlerTest, APasscodeGivenBeforeTheOfferIsOnlyKept)
{
    // With no offer yet there is nothing to compute from. The value stays readable, but the later
    // offer does not pick it up; only a second setPasscode starts the perform step.
    handler->setPasscode("1234", nullptr);
    offerPin();
    peer.platform.advance(10);
    EXPECT_EQ(peer.sentCount(), 1u);
    EXPECT_EQ(handler->getPasscode(), "1234");
    givePasscode("1234");
    EXPECT_EQ(peer.sentCount(), 2u);
}

TEST_F(HandlerTest, APasscodeFromAnotherThreadRunsOnTheLoop)
{
    offerPin();
    std::thread login([&] { handler->setPasscode("1234", nullptr); });
    // Joining first makes the count below free of a race: the setter has returned on its own
    // thread and still nothing was sent.
    login.join();
    EXPECT_EQ(peer.sentCount(), 1u);
    peer.platform.advance(1);
    EXPECT_EQ(peer.sentCount(), 2u);
}

TEST_F(HandlerTest, ACorrectReceiverLeadsToSuccessAndNoSecretReachesTheLog)
{
    const std::string passcode = "zq7Xw9";
    offerPin("alphanumeric", 6);
    givePasscode(passcode);
    Json::Value perform = peer.lastSent()["params"];
    auto c = crypto::base64Decode(perform["clientChallenge"].asString());
    ASSERT_TRUE(c.has_value());
    // Two keys come from the passcode: its SHA-256 keys the perform proofs, and the hash of that
    // hash keys the verify proofs.
    std::string k = crypto::sha256(passcode);
    std::string k2 = crypto::sha256(k);
    Json::Value reply(Json::objectValue);
    // The receiver's proof covers the raw challenge bytes, the client's first and then the
    // server's. Swapping them or using the base64 text would give another HMAC.
    reply["messageAuth"] = b64(*crypto::hmacSha256(k, *c + serverChallenge));
    peer.replyResult(2, reply);
    Json::Value verify = peer.lastSent();
    ASSERT_EQ(verify["method"], "authentication.authenticationVerify");
    // Without a channel the transcripts are empty.
    EXPECT_EQ(verify["params"]["clientAuthVerify"], b64(*crypto::hmacSha256(k2, "")));
    Json::Value done(Json::objectValue);
    done["type"] = "DONE";
    // Both sides have an empty transcript here, so the receiver's proof equals the client's.
    done["serverAuthVerify"] = b64(*crypto::hmacSha256(k2, ""));
    peer.replyResult(3, done);
    EXPECT_EQ(recorder.events.back(), "succeeded:3");

    std::string log = peer.platform.logText();
    // The list holds the passcode, both derived keys, and the challenges and proofs as they appear
    // on the wire.
    for (const std::string& secret : {passcode, b64(k), b64(k2), perform["messageAuth"].asString(),
                                      perform["clientChallenge"].asString(), b64(serverChallenge),
                                      verify["params"]["clientAuthVerify"].asString()})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(HandlerTest, AWrongPasscodeAnsweredAnywayFailsWithoutAVerifyRequest)
{
    offerPin();
    givePasscode("1234");
    peer.replyResult(2, parseJson(R"({"messageAuth":"d3Jvbmc="})"));
    EXPECT_EQ(recorder.events.back(), "failed:3:0");
    // Only the negotiation and the perform request were written, so this failure sends neither a
    // verify request nor a failure notification.
    EXPECT_EQ(peer.sentCount(), 2u);
}

TEST_F(HandlerTest, TheReceiversFailureCodeReachesTheApplicationAndTheConnectionEnds)
{
    offerPin();
    givePasscode("1234");
    Json::Value params(Json::objectValue);
    params["code"] = 5001;
    params["message"] = "User is locked";
    peer.notify("authentication.authenticationFailedNotification", params);
    EXPECT_EQ(recorder.events.back(), "failed:3:5001");
    EXPECT_FALSE(peer.channelOpen());
    EXPECT_EQ(handler->getModule(), nullptr);
}

TEST_F(HandlerTest, ACertificateBoxTypeFailsAtOnceWith5002)
{
    // The client offered null and pa only, so a dcap answer is refused without asking for a
    // passcode.
    peer.replyResult(1, parseJson(R"({"boxType":"dcap","serverChallenge":"eA==","messageAuth":"eQ=="})"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"failed:1:5002"}));
    Json::Value told = peer.lastSent();
    EXPECT_EQ(told["method"], "authentication.authenticationFailedNotification");
    EXPECT_EQ(told["params"]["code"], 5002);
    EXPECT_EQ(told["params"]["message"], "No common authentication box type found");
    EXPECT_FALSE(peer.channelOpen());
}

TEST_F(HandlerTest, AChallengeOfTheWrongSizeFailsHere)
{
    // One byte short of the fixture's 32. The offer itself is accepted; the failure comes once the
    // passcode is given, before a perform request is written.
    serverChallenge = std::string(31, 'c');
    offerPin();
    givePasscode("1234");
    EXPECT_EQ(recorder.events.back(), "failed:3:0");
    EXPECT_EQ(peer.sentCount(), 1u);
}

TEST_F(HandlerTest, APasscodeThatArrivesAfterTheConnectionEndedFailsCleanly)
{
    offerPin();
    // Closing clears the handler's module, so the passcode step has to report a failure instead of
    // using it.
    peer.protocol->getPacketChannel()->close();
    ASSERT_EQ(handler->getModule(), nullptr);
    givePasscode("1234");
    EXPECT_EQ(recorder.events.back(), "failed:3:0");
}

TEST_F(HandlerTest, WithoutADelegateOutcomesAreOnlyLogged)
{
    handler->setDelegate(nullptr);
    peer.replyResult(1, parseJson(R"({"boxType":"dcap","serverChallenge":"eA==","messageAuth":"eQ=="})"));
    EXPECT_TRUE(peer.platform.hasLog("[UnifiedProtocolHandler::fail] Error code: 5002"));
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(HandlerTest, EntriesAreLoggedAtLevelNine)
{
    // A null box leads straight to the verify step, so its entry line is logged without any
    // passcode.
    peer.replyResult(1, parseJson(R"({"boxType":"null"})"));
    bool found = false;
    for (const auto& line : peer.platform.logLines())
        if (line.level == 9 && line.text.find("[AuthenticationProtocolHandler::unifiedprotocol::"
                                              "AuthenticationProtocolHandler::verifyServerChallengeSlot] Entry") !=
                                   std::string::npos)
            found = true;
    EXPECT_TRUE(found);
}

} // namespace
} // namespace unifiedprotocol::test
