// The six authentication states as one table: in each state, in each
// direction, exactly one message passes and moves on; a failure notification
// passes and ends the connection; every other message writes the bare
// failure notification and ends the connection without being handled.
#include "unifiedprotocol/auth/authentication_module.h"
#include "unifiedprotocol/auth/authentication_negotiated.h"
#include "unifiedprotocol/auth/authentication_negotiating.h"
#include "unifiedprotocol/auth/authentication_performed.h"
#include "unifiedprotocol/auth/authentication_performing.h"
#include "unifiedprotocol/auth/authentication_verified.h"
#include "unifiedprotocol/auth/authentication_verifying.h"
#include "unifiedprotocol/engine/exception.h"
#include "unifiedprotocol/support/scripted_peer.h"

#include <gtest/gtest.h>

#include <functional>

namespace unifiedprotocol::test {
namespace {

// Feeds messages straight into a state object and reads the result from the state name, the
// channel, the wire and this listener. Each table row supplies a state, the one message it passes
// and the state that follows, and Case puts that state into a Protocol of its own. The listener
// notes only the kind of event, since these tests ask whether anything was heard and not what it
// held. Removal is left out because closing the connection would otherwise fill a list that must
// stay empty.
struct Listener : AuthenticationModule::AuthenticationModuleEventListener {
    void authenticationNegotiateReplyEvent(AuthNegotiateReplyParam, void*) override { events.push_back("reply"); }
    void authenticationPerformReplyEvent(AuthPerformReplyParam, void*) override { events.push_back("reply"); }
    void authenticationVerifyReplyEvent(AuthVerifyReplyParam, void*) override { events.push_back("reply"); }
    void authenticationNegotiateRequestEvent(std::shared_ptr<IncomingAuthNegotiateRequest>) override
    {
        events.push_back("request");
    }
    void authenticationPerformRequestEvent(std::shared_ptr<IncomingAuthPerformRequest>) override
    {
        events.push_back("request");
    }
    void authenticationVerifyRequestEvent(std::shared_ptr<IncomingAuthVerifyRequest>) override
    {
        events.push_back("request");
    }
    void authenticationFailedEvent(ErrorParams) override { events.push_back("failed"); }
    void moduleRemovedEvent() override {}
    std::vector<std::string> events;
};

// The type and the method together decide whether a state lets a message pass; the name serves
// only the trace output.
struct Message {
    const char* name;
    JsonRpcMessageType type;
    const char* method;
};

// StateRow::passing refers to these entries by position, so the first six must keep their order
// and new ones belong at the end. The last entry shows that the method alone is not enough: the
// failure method sent as a request is refused like the others.
const Message kMessages[] = {
    {"negotiate result", JSONRPC_RESULT, "authentication.authenticationNegotiation"},
    {"perform request", JSONRPC_REQUEST, "authentication.authenticationPerform"},
    {"perform result", JSONRPC_RESULT, "authentication.authenticationPerform"},
    {"verify request", JSONRPC_REQUEST, "authentication.authenticationVerify"},
    {"verify result", JSONRPC_RESULT, "authentication.authenticationVerify"},
    {"connect request", JSONRPC_REQUEST, "protocol.connect"},
    {"negotiate request", JSONRPC_REQUEST, "authentication.authenticationNegotiation"},
    {"negotiate error", JSONRPC_ERROR, "authentication.authenticationNegotiation"},
    {"perform error", JSONRPC_ERROR, "authentication.authenticationPerform"},
    {"verify error", JSONRPC_ERROR, "authentication.authenticationVerify"},
    {"caps notification", JSONRPC_NOTIFICATION, "base.capsNotification"},
    {"setup request", JSONRPC_REQUEST, "base.setupModules"},
    {"failure as request", JSONRPC_REQUEST, "authentication.authenticationFailedNotification"},
};
// Kept out of the table above because it passes in each state, which would break the rule of one
// passing message per row.
const Message kFailure = {"failure notification", JSONRPC_NOTIFICATION,
                          "authentication.authenticationFailedNotification"};

// The state is made by a function because each case needs a new one bound to its own Protocol.
struct StateRow {
    const char* name;
    std::function<State*(Protocol*)> make;
    int passing;  // index into kMessages
    const char* next;
};

// The rows form a chain: each next is the name of the row below it, and the last one leaves
// authentication for CONNECTING.
const StateRow kStates[] = {
    {"AUTHENTICATION_NEGOTIATING", [](Protocol* p) { return new AuthenticationNegotiating(p); }, 0,
     "AUTHENTICATION_NEGOTIATED"},
    {"AUTHENTICATION_NEGOTIATED", [](Protocol* p) { return new AuthenticationNegotiated(p); }, 1,
     "AUTHENTICATION_PERFORMING"},
    {"AUTHENTICATION_PERFORMING", [](Protocol* p) { return new AuthenticationPerforming(p); }, 2,
     "AUTHENTICATION_PERFORMED"},
    {"AUTHENTICATION_PERFORMED", [](Protocol* p) { return new AuthenticationPerformed(p); }, 3,
     "AUTHENTICATION_VERIFYING"},
    {"AUTHENTICATION_VERIFYING", [](Protocol* p) { return new AuthenticationVerifying(p); }, 4,
     "AUTHENTICATION_VERIFIED"},
    {"AUTHENTICATION_VERIFIED", [](Protocol* p) { return new AuthenticationVerified(p); }, 5, "CONNECTING"},
};

// Builds a message with enough content for the state and the module to work on, so that a refusal
// comes from the state's rule and not from an empty body.
JsonRpcMessage build(const Message& m)
{
    JsonRpcMessage message;
    message.setType(m.type);
    message.setMethod(m.method);
    // JSON-RPC notifications carry no id, while requests, results and errors do.
    if (m.type != JSONRPC_NOTIFICATION)
        message.setId(JsonRpcID(int32_t(1)));
    // One object serves the result messages. The pa box keeps a negotiation from jumping over the
    // perform exchange, and the type satisfies a verify reply.
    if (m.type == JSONRPC_RESULT)
        message.setResult(parseJson(R"({"boxType":"pa","serverChallenge":"c2M=","type":"DONE"})"));
    if (m.type == JSONRPC_ERROR)
        message.setError(parseJson(R"({"code":5003,"message":"no"})"));
    // The method is a C string, so it is wrapped in std::string to compare the text and not the
    // pointers.
    if (std::string(m.method) == "protocol.connect")
        message.setParams(parseJson(R"({"supportedProtocols":["1.1"]})"));
    else if (m.type == JSONRPC_REQUEST || m.type == JSONRPC_NOTIFICATION)
        message.setParams(parseJson(R"({"boxTypes":["pa"],"clientAuthVerify":"dg==","type":"DONE"})"));
    return message;
}

enum Direction { IN, OUT };

// One case on a fresh receiver-role Protocol (a client would refuse the
// requests the table routes in).
struct Case {
    // Declared before the peer and so destroyed after it, because the module still holds this
    // pointer while the Protocol goes down.
    Listener listener;
    ScriptedPeer peer{false};
    Case(const StateRow& row)
    {
        // Has to be set before the connect request of the last row arrives. An automatic answer
        // would put a message on the wire where the test expects none.
        peer.listener.answerConnect = false;
        peer.open();
        peer.protocol->getAuthenticationModule()->setEventListener(&listener);
        // Puts the Protocol directly into the state under test, so no earlier exchange has to be
        // played and nothing has been sent yet.
        peer.protocol->setState(row.make(peer.protocol.get()));
    }
    // Calls the state's handler without going through the channel, which lets the same message be
    // tried as incoming and as outgoing.
    void run(Direction direction, const Message& m)
    {
        JsonRpcMessage message = build(m);
        if (direction == IN)
            peer.protocol->getState()->handleIncomingMessage(message);
        else
            peer.protocol->getState()->handleOutgoingMessage(message);
    }
};

// Covers 6 states, 2 directions and 13 messages, which makes 156 cases.
TEST(AuthenticationStates, EachPassesOneMessageAndEndsTheConnectionOnAnyOther)
{
    for (const StateRow& row : kStates) {
        for (Direction direction : {IN, OUT}) {
            for (int i = 0; i < int(sizeof kMessages / sizeof kMessages[0]); ++i) {
                const Message& m = kMessages[i];
                SCOPED_TRACE(std::string(row.name) + (direction == IN ? " in " : " out ") + m.name);
                // A new connection is needed each time, because a refused message leaves the
                // Protocol in COMPLETED with its channel closed.
                Case c(row);
                c.run(direction, m);
                std::vector<Json::Value> sent = c.peer.sent();
                if (i == row.passing) {
                    EXPECT_EQ(c.peer.stateName(), row.next);
                    EXPECT_TRUE(c.peer.channelOpen());
                    if (direction == OUT) {
                        // Written as it was; a result carries no method on the wire.
                        ASSERT_EQ(sent.size(), 1u);
                        EXPECT_EQ(sent[0]["id"], 1);
                        EXPECT_EQ(sent[0]["method"].asString(), m.type == JSONRPC_RESULT ? "" : m.method);
                    } else {
                        EXPECT_TRUE(sent.empty());
                    }
                    continue;
                }
                // Refused: the bare failure notification, then the end.
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(sent[0]["method"], "authentication.authenticationFailedNotification");
                // The absent params show that a refused outgoing message was replaced and not
                // written. An incoming one gets the same answer.
                EXPECT_FALSE(sent[0].isMember("params"));
                EXPECT_FALSE(c.peer.channelOpen());
                EXPECT_EQ(c.peer.stateName(), "COMPLETED");
                // The refusal stays between the state and the wire: the listener does not even get
                // a "failed" event.
                EXPECT_TRUE(c.listener.events.empty());
            }
        }
    }
}

TEST(AuthenticationStates, AFailureNotificationPassesEitherWayAndEndsTheConnection)
{
    for (const StateRow& row : kStates) {
        for (Direction direction : {IN, OUT}) {
            SCOPED_TRACE(std::string(row.name) + (direction == IN ? " in" : " out"));
            Case c(row);
            c.run(direction, kFailure);
            std::vector<Json::Value> sent = c.peer.sent();
            if (direction == IN) {
                // An incoming failure is not answered with another one, and unlike a refused
                // message it does reach the listener.
                EXPECT_TRUE(sent.empty());
                EXPECT_EQ(c.listener.events, (std::vector<std::string>{"failed"}));
            } else {
                // Written as it was, not replaced by the bare one.
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(sent[0]["method"], kFailure.method);
                EXPECT_TRUE(sent[0].isMember("params"));
            }
            EXPECT_FALSE(c.peer.channelOpen());
            EXPECT_EQ(c.peer.stateName(), "COMPLETED");
        }
    }
}

TEST(AuthenticationStates, ANullBoxSkipsThePerformExchange)
{
    Case c(kStates[0]);
    JsonRpcMessage reply = build(kMessages[0]);
    // Replaces the pa result from build(), which would lead to AUTHENTICATION_NEGOTIATED.
    reply.setResult(parseJson(R"({"boxType":"null"})"));
    c.peer.protocol->getState()->handleIncomingMessage(reply);
    EXPECT_EQ(c.peer.stateName(), "AUTHENTICATION_PERFORMED");
}

TEST(AuthenticationStates, ChannelEstablishedIsAProgrammingError)
{
    for (const StateRow& row : kStates) {
        Case c(row);
        try {
            c.peer.protocol->getState()->handleChannelEstablished();
            // Reached only when nothing was thrown. It records the failure without leaving the
            // test, so the remaining states are still tried.
            ADD_FAILURE() << row.name;
        } catch (const Exception& error) {
            EXPECT_EQ(error.getMessage(), std::string("Channel Established message received in state: ") + row.name);
        }
    }
}

TEST(AuthenticationStates, EnteringVerifiedStopsTheDeadlineAndStartsTheKeepAlive)
{
    Case c(kStates[4]);
    // Checked first, since the zero expected below would prove nothing if the timer had never been
    // started.
    ASSERT_GT(c.peer.protocol->getAuthenticationTimerId(), 0);
    // Row 4 is AUTHENTICATION_VERIFYING and message 4 is its verify result, so this step is the
    // move to AUTHENTICATION_VERIFIED.
    c.run(IN, kMessages[4]);
    EXPECT_EQ(c.peer.protocol->getAuthenticationTimerId(), 0);
    EXPECT_GT(c.peer.protocol->getKeepAliveTimerId(), 0);
}

} // namespace
} // namespace unifiedprotocol::test
