// The authentication module in the client role against a scripted receiver:
// what it writes, how it reads each reply, and how bad content ends in a
// local failure that both the listener and the peer hear of.
#include "unifiedprotocol/auth/authentication_module.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/support/scripted_peer.h"

#include <gtest/gtest.h>

namespace unifiedprotocol::test {
namespace {

// Exercises the module directly, with AuthEvents as its listener and no handler in between. A test
// calls a module operation, the scripted peer answers by request id, and the listener keeps both
// the order of events and a copy of the latest parameters. Content the module refuses ends with
// "failed" and then "removed", because the connection closes and the module is deleted with it.
// After that point the fixture's module pointer must not be used.
struct AuthEvents : AuthenticationModule::AuthenticationModuleEventListener {
    void authenticationNegotiateReplyEvent(AuthNegotiateReplyParam reply, void* context) override
    {
        events.push_back("negotiateReply");
        negotiate = reply;
        // Kept so that a test can check that the pointer passed with the request comes back with
        // its reply.
        lastContext = context;
    }
    void authenticationPerformReplyEvent(AuthPerformReplyParam reply, void*) override
    {
        events.push_back("performReply");
        perform = reply;
    }
    void authenticationVerifyReplyEvent(AuthVerifyReplyParam reply, void*) override
    {
        events.push_back("verifyReply");
        verify = reply;
    }
    void authenticationNegotiateRequestEvent(std::shared_ptr<IncomingAuthNegotiateRequest>) override
    {
        events.push_back("negotiateRequest");
    }
    void authenticationPerformRequestEvent(std::shared_ptr<IncomingAuthPerformRequest>) override
    {
        events.push_back("performRequest");
    }
    void authenticationVerifyRequestEvent(std::shared_ptr<IncomingAuthVerifyRequest>) override
    {
        events.push_back("verifyRequest");
    }
    void authenticationFailedEvent(ErrorParams error) override
    {
        events.push_back("failed");
        failure = error;
    }
    void moduleRemovedEvent() override { events.push_back("removed"); }

    std::vector<std::string> events;
    AuthNegotiateReplyParam negotiate;
    AuthPerformReplyParam perform;
    AuthVerifyReplyParam verify;
    ErrorParams failure;
    void* lastContext = nullptr;
};

class AuthenticationModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer.open();
        module = peer.protocol->getAuthenticationModule();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use
        // a null module.
        ASSERT_NE(module, nullptr);
        module->setEventListener(&events);
    }

    // Uses up request id 1, so the next request a test makes is answered as id 2. The result may
    // be malformed on purpose, which makes this the entry to the failure cases too.
    void negotiate(const Json::Value& result)
    {
        module->authenticationNegotiate({AUTH_NULL, AUTH_PA}, &context);
        peer.replyResult(1, result);
    }

    // The peer heard of a local failure and the connection ended.
    void expectLocalFailure()
    {
        // Closing the connection deletes the module, which says so last.
        ASSERT_GE(events.events.size(), 2u);
        // Only the last two events are compared, since a failure in a later step follows an
        // earlier "negotiateReply". The size check above keeps end() - 2 inside the vector.
        EXPECT_EQ(std::vector<std::string>(events.events.end() - 2, events.events.end()),
                  (std::vector<std::string>{"failed", "removed"}));
        EXPECT_EQ(events.failure.code, ERR_UNDEFINED_AUTHENTICATION_ERROR);
        EXPECT_EQ(events.failure.message, "Undefined authentication error");
        Json::Value told = peer.lastSent();
        EXPECT_EQ(told["method"], "authentication.authenticationFailedNotification");
        // The listener and the peer are told the same code and text, here as the number that goes
        // on the wire.
        EXPECT_EQ(told["params"]["code"], 5003);
        EXPECT_EQ(told["params"]["message"], "Undefined authentication error");
        EXPECT_FALSE(peer.channelOpen());
    }

    // The listener outlives the Protocol, whose module reports to it when it goes.
    AuthEvents events;
    ScriptedPeer peer;
    AuthenticationModule* module = nullptr;
    // Only its address matters, as a context pointer that is recognisable when it comes back.
    int context = 0;
};

TEST_F(AuthenticationModuleTest, NegotiateOffersTheBoxTypesInTheCallersOrder)
{
    module->authenticationNegotiate({AUTH_NULL, AUTH_PA}, nullptr);
    Json::Value sent = peer.lastSent();
    EXPECT_EQ(sent["method"], "authentication.authenticationNegotiation");
    EXPECT_EQ(sent["id"], 1);
    EXPECT_EQ(sent["params"]["boxTypes"], parseJson("[\"null\",\"pa\"]"));
    EXPECT_EQ(peer.stateName(), "AUTHENTICATION_NEGOTIATING");
}

TEST_F(AuthenticationModuleTest, NegotiateRefusesEmptyAndOversizedListsAndSendsNothing)
{
    EXPECT_THROW(module->authenticationNegotiate({}, nullptr), InvalidParameterError);
    // Five entries are too many even though one type is repeated: the length of the list counts,
    // not the number of different types.
    EXPECT_THROW(module->authenticationNegotiate({AUTH_NULL, AUTH_PA, AUTH_DCA, AUTH_DCAP, AUTH_NULL}, nullptr),
                 InvalidParameterError);
    // Both calls throw before anything is written, so no request is left without an answer.
    EXPECT_EQ(peer.sentCount(), 0u);
    EXPECT_TRUE(peer.platform.hasLog("[AuthenticationModule::authenticationNegotiate] boxTypes is empty/oversized"));
}

TEST_F(AuthenticationModuleTest, ClientOperationsNeedAListener)
{
    // The box list is valid here, so the missing listener is the only reason for the refusal.
    module->setEventListener(nullptr);
    EXPECT_THROW(module->authenticationNegotiate({AUTH_NULL}, nullptr), ListenerNotConfiguredError);
    module->setEventListener(&events);
}

TEST(AuthenticationModuleRole, AServerCannotStartANegotiation)
{
    // Built without the fixture, which opens a client. The false argument gives this Protocol the
    // server role.
    ScriptedPeer server(false);
    server.open();
    // A try block is used instead of EXPECT_THROW so that the message can be compared as well as
    // the type.
    try {
        server.protocol->getAuthenticationModule()->authenticationNegotiate({AUTH_NULL}, nullptr);
        FAIL() << "no error raised";
    } catch (const InvalidOperationError& error) {
        EXPECT_EQ(error.getMessage(),
                  "Invalid operation: authentication.authenticationNegotiation performed. Protocol is not "
                  "configured as client.");
    }
    EXPECT_EQ(server.sentCount(), 0u);
}

// One negotiation reply and what should come of it. When accepted is false, only the local failure
// is checked, so the remaining fields of such a row are fillers.
struct NegotiateCase {
    const char* name;
    const char* result;
    bool accepted;
    AuthenticationType boxType;
    PinType pinType;
    int pinLength;
    const char* state;
};

class NegotiateReplies : public AuthenticationModuleTest, public ::testing::WithParamInterface<NegotiateCase> {};

TEST_P(NegotiateReplies, AreReadOrEndInALocalFailure)
{
    const NegotiateCase& c = GetParam();
    negotiate(parseJson(c.result));
    if (!c.accepted) {
        expectLocalFailure();
        // Leaving here is necessary: the failure deleted the module that the checks below call.
        return;
    }
    // Exactly one event also proves that no failure or removal followed the reply.
    ASSERT_EQ(events.events, (std::vector<std::string>{"negotiateReply"}));
    EXPECT_EQ(events.lastContext, &context);
    EXPECT_EQ(events.negotiate.boxType, c.boxType);
    EXPECT_EQ(events.negotiate.pinType, c.pinType);
    EXPECT_EQ(events.negotiate.pinLength, c.pinLength);
    EXPECT_EQ(module->getNegotiatedType(), c.boxType);
    EXPECT_EQ(peer.stateName(), c.state);
}

// Unknown texts fall back, while missing or wrongly typed essentials fail. "xyz" reads as
// AUTH_NULL but stops at NEGOTIATED, where "null" moves on to PERFORMED. A length of 300 keeps its
// low eight bits, 300 - 256 = 44, and a length given as a string reads as 0. An unknown pin type
// becomes numeric, but an absent one stays PIN_NONE. GoogleTest builds test names from the first
// column, so it must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, NegotiateReplies,
    ::testing::Values(
        NegotiateCase{"Null", R"({"boxType":"null"})", true, AUTH_NULL, PIN_NONE, 0, "AUTHENTICATION_PERFORMED"},
        NegotiateCase{"UnknownTypeReadsAsNull", R"({"boxType":"xyz"})", true, AUTH_NULL, PIN_NONE, 0,
                      "AUTHENTICATION_NEGOTIATED"},
        NegotiateCase{"PinWithUnknownPinTypeAndLongLength",
                      R"({"boxType":"pa","serverChallenge":"c2M=","pinType":"digits","pinLength":300})", true,
                      AUTH_PA, PIN_NUMERIC, 44, "AUTHENTICATION_NEGOTIATED"},
        NegotiateCase{"PinAlphanumericSix",
                      R"({"boxType":"pa","serverChallenge":"c2M=","pinType":"alphanumeric","pinLength":6})", true,
                      AUTH_PA, PIN_ALPHANUMERIC, 6, "AUTHENTICATION_NEGOTIATED"},
        NegotiateCase{"PinLengthNotANumber", R"({"boxType":"pa","serverChallenge":"c2M=","pinLength":"4"})", true,
                      AUTH_PA, PIN_NONE, 0, "AUTHENTICATION_NEGOTIATED"},
        NegotiateCase{"PinWithoutChallenge", R"({"boxType":"pa"})", false, AUTH_INVALID, PIN_NONE, 0, ""},
        NegotiateCase{"BoxTypeNumber", R"({"boxType":3})", false, AUTH_INVALID, PIN_NONE, 0, ""},
        NegotiateCase{"BoxTypeMissing", R"({"pinType":"numeric"})", false, AUTH_INVALID, PIN_NONE, 0, ""},
        NegotiateCase{"ResultNotAnObject", R"("pa")", false, AUTH_INVALID, PIN_NONE, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthenticationModuleTest, VerifyAfterNullCarriesOnlyDone)
{
    negotiate(parseJson(R"({"boxType":"null"})"));
    AuthVerifyRequestParam verify;
    // Set to show that it is dropped: after a null box the request carries only the type.
    verify.clientAuthVerify = "OK";
    module->authenticationVerify(verify, nullptr);
    EXPECT_EQ(peer.lastSent()["params"], parseJson(R"({"type":"DONE"})"));
    // A null box has no perform step, so the call is refused whatever its parameters hold.
    EXPECT_THROW(module->authenticationPerform(AuthPerformRequestParam(), nullptr), InvalidOperationError);
}

TEST_F(AuthenticationModuleTest, PinRequestsCarryTheirMembersAndRefuseMissingOnes)
{
    negotiate(parseJson(R"({"boxType":"pa","serverChallenge":"c2M="})"));
    AuthPerformRequestParam perform;
    perform.clientChallenge = "Y2M=";
    // The proof is still unset, and the call throws instead of writing a request that lacks a
    // member. Nothing was sent, so the same object can be completed and used again below.
    EXPECT_THROW(module->authenticationPerform(perform, nullptr), ParameterNotConfiguredError);
    perform.messageAuth = "bWE=";
    // A member that the pa box does not use is left out of the request without an error.
    perform.clientSignature = "not sent for pa";
    module->authenticationPerform(perform, nullptr);
    EXPECT_EQ(peer.lastSent()["params"], parseJson(R"({"clientChallenge":"Y2M=","messageAuth":"bWE="})"));
    // The same empty parameter is accepted after a null box, so which members are required depends
    // on the negotiated type.
    EXPECT_THROW(module->authenticationVerify(AuthVerifyRequestParam(), nullptr), ParameterNotConfiguredError);
}

// One verify reply and whether it counts as success. The name becomes part of the test name.
struct VerifyCase {
    const char* name;
    const char* result;
    bool accepted;
};

class VerifyReplies : public AuthenticationModuleTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyReplies, MustSayDoneExactly)
{
    negotiate(parseJson(R"({"boxType":"null"})"));
    // Negotiating null first gives the shortest way to a verify request, with no challenge or
    // proof to prepare. It goes out as id 2.
    module->authenticationVerify(AuthVerifyRequestParam(), nullptr);
    peer.replyResult(2, parseJson(GetParam().result));
    if (GetParam().accepted) {
        EXPECT_EQ(events.events.back(), "verifyReply");
        EXPECT_EQ(peer.stateName(), "AUTHENTICATION_VERIFIED");
    } else {
        expectLocalFailure();
    }
}

// The text is compared exactly, so a change of case or one trailing blank is as bad as a missing
// type.
INSTANTIATE_TEST_SUITE_P(Table, VerifyReplies,
                         ::testing::Values(VerifyCase{"Done", R"({"type":"DONE"})", true},
                                           VerifyCase{"LowerCase", R"({"type":"done"})", false},
                                           VerifyCase{"TrailingBlank", R"({"type":"DONE "})", false},
                                           VerifyCase{"Missing", R"({})", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthenticationModuleTest, FailureNotificationKeepsItsMessageAndAnIntegerCodeOnly)
{
    negotiate(parseJson(R"({"boxType":"pa","serverChallenge":"c2M="})"));
    Json::Value params(Json::objectValue);
    // The code is a string on purpose. It is not converted to 5001; the undefined error takes its
    // place, while the message is kept.
    params["code"] = "5001";
    params["message"] = "locked";
    peer.notify("authentication.authenticationFailedNotification", params);
    EXPECT_EQ(events.events, (std::vector<std::string>{"negotiateReply", "failed", "removed"}));
    EXPECT_EQ(events.failure.code, ERR_UNDEFINED_AUTHENTICATION_ERROR);
    EXPECT_EQ(events.failure.message, "locked");
    EXPECT_FALSE(peer.channelOpen());
}

TEST_F(AuthenticationModuleTest, FailureNotificationWithACodeReachesTheListener)
{
    module->authenticationNegotiate({AUTH_PA}, nullptr);
    Json::Value params(Json::objectValue);
    // The reverse case: an integer code passes through, and the absent message is replaced by the
    // default text. The notification arrives while the negotiation is still waiting for its reply.
    params["code"] = 5001;
    peer.notify("authentication.authenticationFailedNotification", params);
    EXPECT_EQ(events.failure.code, ERR_USER_IS_LOCKED);
    EXPECT_EQ(events.failure.message, "Undefined authentication error");
}

TEST_F(AuthenticationModuleTest, ErrorReplyNeverReachesTheListener)
{
    module->authenticationNegotiate({AUTH_NULL, AUTH_PA}, nullptr);
    peer.replyError(1, 5002, "No common authentication box type found");
    // Either outcome is accepted because the module's removal may or may not have been reported by
    // now. A "failed" event would break the check.
    EXPECT_TRUE(events.events.empty() || events.events == std::vector<std::string>{"removed"});
    // The state answers with the bare failure notification and closes.
    Json::Value told = peer.lastSent();
    EXPECT_EQ(told["method"], "authentication.authenticationFailedNotification");
    // This tells the bare notification from the one sent after a local failure, which carries a
    // code and a message.
    EXPECT_FALSE(told.isMember("params"));
    EXPECT_FALSE(peer.channelOpen());
    EXPECT_EQ(peer.stateName(), "COMPLETED");
}

TEST_F(AuthenticationModuleTest, AClientRefusesRequestsWithALocalFailure)
{
    // The request is well formed and names a known method, so only the client's role makes it
    // fail. It has to end in the failure pair and not in a "negotiateRequest" event.
    peer.deliver(R"({"jsonrpc":"2.0","id":7,"method":"authentication.authenticationNegotiation","params":{"boxTypes":["pa"]}})"
                 "\n");
    expectLocalFailure();
}

TEST_F(AuthenticationModuleTest, TellsItsListenerWhenItGoes)
{
    // Deletes the module without a failure, so "removed" has to come alone.
    peer.protocol->deleteAllModules();
    EXPECT_EQ(events.events, (std::vector<std::string>{"removed"}));
}

TEST(AuthenticationTexts, UnknownValuesFallBack)
{
    ScriptedPeer peer;
    peer.open();
    AuthenticationModule* module = peer.protocol->getAuthenticationModule();
    EXPECT_EQ(module->stringToAuthenticationType("pa"), AUTH_PA);
    EXPECT_EQ(module->stringToAuthenticationType("invalid"), AUTH_INVALID);
    // Matching is case-sensitive. An unknown text reads as AUTH_NULL, whereas AUTH_INVALID comes
    // from the literal "invalid".
    EXPECT_EQ(module->stringToAuthenticationType("PA"), AUTH_NULL);
    // Numbers outside the enumeration give an empty text; the pin type check below does the same
    // with -1.
    EXPECT_EQ(module->authenticationTypeToString(static_cast<AuthenticationType>(9)), "");
    EXPECT_EQ(module->stringToPinType("none"), PIN_NONE);
    EXPECT_EQ(module->stringToPinType("hex"), PIN_NUMERIC);
    EXPECT_EQ(module->pinTypeToString(PIN_ALPHANUMERIC), "alphanumeric");
    EXPECT_EQ(module->pinTypeToString(static_cast<PinType>(-1)), "");
}

} // namespace
} // namespace unifiedprotocol::test
