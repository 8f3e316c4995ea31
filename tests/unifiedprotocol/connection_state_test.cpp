// The state tables: what passes, what moves the machine and what is refused
// (with the exact texts), in both directions and for channel events.
#include "unifiedprotocol/auth/authentication_negotiated.h"
#include "unifiedprotocol/auth/authentication_negotiating.h"
#include "unifiedprotocol/auth/authentication_performed.h"
#include "unifiedprotocol/auth/authentication_performing.h"
#include "unifiedprotocol/auth/authentication_verified.h"
#include "unifiedprotocol/auth/authentication_verifying.h"
#include "unifiedprotocol/engine/channel_established.h"
#include "unifiedprotocol/engine/completed.h"
#include "unifiedprotocol/engine/connected.h"
#include "unifiedprotocol/engine/connecting.h"
#include "unifiedprotocol/engine/disconnected.h"
#include "unifiedprotocol/engine/disconnecting.h"
#include "unifiedprotocol/engine/exception.h"
#include "unifiedprotocol/engine/idle.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/resume_session.h"
#include "unifiedprotocol/support/fake_platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace unifiedprotocol::test {
namespace {

using StateMaker = std::function<State*(Protocol*)>;

// Gives a factory instead of a state, because a state needs its Protocol and the tables are built
// before any Protocol exists. The factory returns a raw pointer from new, which the tests hand to
// setState and do not delete themselves.
template <typename S>
StateMaker make()
{
    return [](Protocol* protocol) { return new S(protocol); };
}

// Builds a message with id 1 for all kinds, notifications and JSONRPC_NONE included. A payload is
// added just for replies: a result holds a JSON string, "OK" by default, and an error holds an
// object with code 1. Passing "null" as the result gives the four-letter string, not a JSON null.
JsonRpcMessage message(JsonRpcMessageType type, const std::string& method, const char* result = nullptr)
{
    JsonRpcMessage m;
    m.setType(type);
    m.setMethod(method);
    m.setId(JsonRpcID(int32_t(1)));
    if (type == JSONRPC_RESULT)
        m.setResult(result ? Json::Value(result) : Json::Value("OK"));
    if (type == JSONRPC_ERROR) {
        Json::Value error(Json::objectValue);
        error["code"] = 1;
        m.setError(error);
    }
    return m;
}

// Replaces the default "OK" string with an object holding boxType, the member that decides where
// the negotiating state goes next.
JsonRpcMessage negotiateResult(const std::string& boxType)
{
    JsonRpcMessage m = message(JSONRPC_RESULT, "authentication.authenticationNegotiation");
    Json::Value result(Json::objectValue);
    result["boxType"] = boxType;
    m.setResult(result);
    return m;
}

// Seen from the Protocol under test: IN calls handleIncomingMessage and OUT calls
// handleOutgoingMessage.
enum Direction { IN, OUT };

// One message given to one state. The handler either returns, and the state name is compared, or
// throws, and the text is compared. Rows are filled by position, so the member order matters.
struct Row {
    const char* name;
    StateMaker state;
    Direction direction;
    JsonRpcMessage message;
    // The state afterwards, or the refusal text when it starts with "!".
    std::string expect;
    // Tells whether the log must mention the authentication failure notification. It is compared
    // in both directions, so a row that leaves it false also asserts that no such entry was
    // logged.
    bool failAndClose = false;
};

// Runs each row on a Protocol without a channel, so that routing reaches no
// module and sending writes nothing; only the state decides.
void runRows(const std::vector<Row>& rows, bool isClient = true)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new platform and Protocol for each row keep state and log from leaking into the next
        // one. The platform is declared first so that it is destroyed last, since the Protocol
        // holds a pointer to it.
        FakePlatform platform;
        Protocol protocol(&platform, isClient);
        protocol.setState(row.state(&protocol));
        // The name is taken after setState, so it is the row's own state and not the one the
        // Protocol started in.
        const std::string before = protocol.getStateName();
        // Drops what the setup logged, such as the entry setState writes, so that the log check
        // below sees just what handling the message caused.
        platform.clearLog();
        try {
            if (row.direction == IN)
                protocol.getState()->handleIncomingMessage(row.message);
            else
                protocol.getState()->handleOutgoingMessage(row.message);
            // Reached when nothing was thrown. If the row expected a refusal, "(no refusal)" is
            // compared with the state name instead, which fails with a readable message. For
            // example, "!Invalid state: IDLE to send message." becomes "(no refusal)" against
            // "IDLE". Taking substr(0, 1) is also valid on an empty string.
            EXPECT_EQ(row.expect.substr(0, 1) == "!" ? "(no refusal)" : row.expect, protocol.getStateName());
        } catch (const Exception& refusal) {
            // The added "!" makes an unexpected refusal fail too, because a row that expects a
            // state name has no such prefix.
            EXPECT_EQ(row.expect, "!" + refusal.getMessage());
            // A refusal must leave the machine where it was, so a handler has to throw before it
            // changes the state.
            EXPECT_EQ(protocol.getStateName(), before);
        }
        // Placed after the try block so that it covers both outcomes, refused or not.
        EXPECT_EQ(platform.hasLog("authentication.authenticationFailedNotification"), row.failAndClose);
    }
}

TEST(ConnectionStateTest, MessagesBeforeAuthentication)
{
    // Idle refuses traffic both ways. Once the channel is established, a negotiation request moves
    // the machine whichever side sends it. Another request is refused with its method in the text,
    // while another kind of message is refused without it. That is why the notification row fails
    // although its method is the right one.
    runRows({
        {"idle in", make<Idle>(), IN, message(JSONRPC_REQUEST, "base.setupModules"),
         "!Invalid state: IDLE to receive message."},
        {"idle out", make<Idle>(), OUT, message(JSONRPC_REQUEST, "base.setupModules"),
         "!Invalid state: IDLE to send message."},
        {"established in negotiate", make<ChannelEstablished>(), IN,
         message(JSONRPC_REQUEST, "authentication.authenticationNegotiation"), "AUTHENTICATION_NEGOTIATING"},
        {"established in other request", make<ChannelEstablished>(), IN, message(JSONRPC_REQUEST, "base.setupModules"),
         "!Invalid message: base.setupModules received in state CHANNEL_ESTABLISHED"},
        {"established in notification", make<ChannelEstablished>(), IN,
         message(JSONRPC_NOTIFICATION, "authentication.authenticationNegotiation"),
         "!Invalid message received in state CHANNEL_ESTABLISHED"},
        {"established out negotiate", make<ChannelEstablished>(), OUT,
         message(JSONRPC_REQUEST, "authentication.authenticationNegotiation"), "AUTHENTICATION_NEGOTIATING"},
        {"established out other", make<ChannelEstablished>(), OUT, message(JSONRPC_REQUEST, "base.setupModules"),
         "!Invalid request to send message: base.setupModules in state CHANNEL_ESTABLISHED"},
        {"established out result", make<ChannelEstablished>(), OUT, message(JSONRPC_RESULT, "x.y"),
         "!Invalid request to send message in state CHANNEL_ESTABLISHED"},
    });
}

// Unlike the states before and after, these do not throw on a message that is out of step. They
// keep their state and the failure notification appears in the log, which is what the rows ending
// in true check.
TEST(ConnectionStateTest, AuthenticationStatesPassOneMessageEach)
{
    // The box type "null" skips the perform step and lands directly in AUTHENTICATION_PERFORMED,
    // from where verify may be sent. The match is exact: "NULL" goes to AUTHENTICATION_NEGOTIATED
    // like "pa", and so does a result that is the plain string "null", since it is no object with
    // a boxType. The last row shows that sending the failure notification itself leaves the state
    // alone.
    runRows({
        {"negotiating null box", make<AuthenticationNegotiating>(), IN, negotiateResult("null"),
         "AUTHENTICATION_PERFORMED"},
        {"negotiating pa box", make<AuthenticationNegotiating>(), IN, negotiateResult("pa"),
         "AUTHENTICATION_NEGOTIATED"},
        {"negotiating NULL box", make<AuthenticationNegotiating>(), IN, negotiateResult("NULL"),
         "AUTHENTICATION_NEGOTIATED"},
        {"negotiating result not an object", make<AuthenticationNegotiating>(), IN,
         message(JSONRPC_RESULT, "authentication.authenticationNegotiation", "null"), "AUTHENTICATION_NEGOTIATED"},
        {"negotiating other module", make<AuthenticationNegotiating>(), IN,
         message(JSONRPC_NOTIFICATION, "base.capsNotification"), "AUTHENTICATION_NEGOTIATING", true},
        {"negotiated in perform", make<AuthenticationNegotiated>(), IN,
         message(JSONRPC_REQUEST, "authentication.authenticationPerform"), "AUTHENTICATION_PERFORMING"},
        {"negotiated out perform", make<AuthenticationNegotiated>(), OUT,
         message(JSONRPC_REQUEST, "authentication.authenticationPerform"), "AUTHENTICATION_PERFORMING"},
        {"negotiated out verify", make<AuthenticationNegotiated>(), OUT,
         message(JSONRPC_REQUEST, "authentication.authenticationVerify"), "AUTHENTICATION_NEGOTIATED", true},
        {"performing result", make<AuthenticationPerforming>(), IN,
         message(JSONRPC_RESULT, "authentication.authenticationPerform"), "AUTHENTICATION_PERFORMED"},
        {"performing error reply", make<AuthenticationPerforming>(), IN,
         message(JSONRPC_ERROR, "authentication.authenticationPerform"), "AUTHENTICATION_PERFORMING", true},
        {"performed out verify", make<AuthenticationPerformed>(), OUT,
         message(JSONRPC_REQUEST, "authentication.authenticationVerify"), "AUTHENTICATION_VERIFYING"},
        {"performed out perform", make<AuthenticationPerformed>(), OUT,
         message(JSONRPC_REQUEST, "authentication.authenticationPerform"), "AUTHENTICATION_PERFORMED", true},
        {"verifying result", make<AuthenticationVerifying>(), IN,
         message(JSONRPC_RESULT, "authentication.authenticationVerify"), "AUTHENTICATION_VERIFIED"},
        {"verified out connect", make<AuthenticationVerified>(), OUT, message(JSONRPC_REQUEST, "protocol.connect"),
         "CONNECTING"},
        {"verified in base", make<AuthenticationVerified>(), IN, message(JSONRPC_REQUEST, "base.setupModules"),
         "AUTHENTICATION_VERIFIED", true},
        {"failure notification passes", make<AuthenticationPerformed>(), OUT,
         message(JSONRPC_NOTIFICATION, "authentication.authenticationFailedNotification"),
         "AUTHENTICATION_PERFORMED", true},
    });
}

TEST(ConnectionStateTest, SessionStates)
{
    // A connect error falls back to AUTHENTICATION_VERIFIED, a state from which connect can be
    // sent again. Closing takes two disconnect notifications: the first moves CONNECTED to
    // DISCONNECTING, the second moves that to DISCONNECTED, and either may be incoming or
    // outgoing. In between, other messages are refused, even a result. RESUME_SESSION differs by
    // direction: an incoming message is dropped without a throw, an outgoing one is refused.
    runRows({
        {"connecting result", make<Connecting>(), IN, message(JSONRPC_RESULT, "protocol.connect"), "CONNECTED"},
        {"connecting error", make<Connecting>(), IN, message(JSONRPC_ERROR, "protocol.connect"),
         "AUTHENTICATION_VERIFIED"},
        {"connecting other method", make<Connecting>(), IN,
         message(JSONRPC_NOTIFICATION, "compositor.receiverNotification"),
         "!Invalid reply received for message: compositor.receiverNotification received in state CONNECTING"},
        {"connecting connect request", make<Connecting>(), IN, message(JSONRPC_REQUEST, "protocol.connect"),
         "!Invalid message received in state CONNECTING"},
        {"connecting out result", make<Connecting>(), OUT, message(JSONRPC_RESULT, "protocol.connect"), "CONNECTED"},
        {"connecting out error", make<Connecting>(), OUT, message(JSONRPC_ERROR, "protocol.connect"),
         "AUTHENTICATION_VERIFIED"},
        {"connecting out other", make<Connecting>(), OUT, message(JSONRPC_NOTIFICATION, "base.capsNotification"),
         "!Invalid reply sent for message: base.capsNotification in state: CONNECTING"},
        {"connecting out request", make<Connecting>(), OUT, message(JSONRPC_REQUEST, "protocol.connect"),
         "!Invalid reply sent for message in state: CONNECTING"},
        {"connected in connect", make<Connected>(), IN, message(JSONRPC_REQUEST, "protocol.connect"),
         "!Invalid message connect received in state: CONNECTED"},
        {"connected in disconnect", make<Connected>(), IN, message(JSONRPC_NOTIFICATION, "protocol.disconnect"),
         "DISCONNECTING"},
        {"connected in request", make<Connected>(), IN, message(JSONRPC_REQUEST, "base.setupModules"), "CONNECTED"},
        {"connected in result", make<Connected>(), IN, message(JSONRPC_RESULT, "base.setupModules"), "CONNECTED"},
        {"connected in no kind", make<Connected>(), IN, message(JSONRPC_NONE, "x"),
         "!Invalid RPC message received from peer."},
        {"connected out connect", make<Connected>(), OUT, message(JSONRPC_REQUEST, "protocol.connect"),
         "!Invalid message connect sent in state: CONNECTED"},
        {"connected out disconnect", make<Connected>(), OUT, message(JSONRPC_NOTIFICATION, "protocol.disconnect"),
         "DISCONNECTING"},
        {"connected out no kind", make<Connected>(), OUT, message(JSONRPC_NONE, "x"),
         "!Invalid RPC message sent to peer."},
        {"disconnecting in disconnect", make<Disconnecting>(), IN,
         message(JSONRPC_NOTIFICATION, "protocol.disconnect"), "DISCONNECTED"},
        {"disconnecting in result", make<Disconnecting>(), IN, message(JSONRPC_RESULT, "base.setupModules"),
         "!Invalid message base.setupModules received in state: DISCONNECTING"},
        {"disconnecting out disconnect", make<Disconnecting>(), OUT,
         message(JSONRPC_NOTIFICATION, "protocol.disconnect"), "DISCONNECTED"},
        {"disconnecting out request", make<Disconnecting>(), OUT, message(JSONRPC_REQUEST, "base.showMessage"),
         "!Invalid message base.showMessage sent in state: DISCONNECTING"},
        {"disconnected in", make<Disconnected>(), IN, message(JSONRPC_NOTIFICATION, "protocol.disconnect"),
         "!Invalid state: DISCONNECTED to send message."},
        {"disconnected out", make<Disconnected>(), OUT, message(JSONRPC_NOTIFICATION, "protocol.disconnect"),
         "!Invalid state: DISCONNECTED to send message."},
        {"resume in is dropped", make<ResumeSession>(), IN, message(JSONRPC_REQUEST, "base.setupModules"),
         "RESUME_SESSION"},
        {"resume out", make<ResumeSession>(), OUT, message(JSONRPC_REQUEST, "base.setupModules"),
         "!Invalid state: RESUME_SESSION to send message."},
        {"completed in", make<Completed>(), IN, message(JSONRPC_RESULT, "x.y"),
         "!Invalid state: COMPLETED to send message."},
        {"completed out", make<Completed>(), OUT, message(JSONRPC_RESULT, "x.y"),
         "!Invalid state: COMPLETED to send message."},
    });
}

// Selects the handler that the loop below calls on the state. These events carry no message, so
// they need their own table instead of runRows.
enum Event { ESTABLISHED, LOST, RESUME, RESUME_TIMEOUT };

TEST(ConnectionStateTest, ChannelAndResumeEvents)
{
    struct EventRow {
        const char* name;
        StateMaker state;
        Event event;
        std::string expect;
        // Matters for resuming: from RESUME_SESSION a client goes back to IDLE, while a server
        // goes to CONNECTING. The other rows keep the default.
        bool isClient = true;
    };
    // Losing the channel completes the session from IDLE, from an authentication state and from
    // CONNECTED when there is no base module. A channel can be established from IDLE alone among
    // the states listed. RESUME_SESSION refuses both channel events and leaves through a resume or
    // its timeout, the latter ending in COMPLETED. The other states tried with a resume event
    // refuse it.
    const EventRow rows[] = {
        {"idle established", make<Idle>(), ESTABLISHED, "CHANNEL_ESTABLISHED"},
        {"established established", make<ChannelEstablished>(), ESTABLISHED,
         "!Received Channel established in state: CHANNEL_ESTABLISHED"},
        {"auth established", make<AuthenticationPerformed>(), ESTABLISHED,
         "!Channel Established message received in state: AUTHENTICATION_PERFORMED"},
        {"connecting established", make<Connecting>(), ESTABLISHED,
         "!Channel Established message received in state: CONNECTING"},
        {"connected established", make<Connected>(), ESTABLISHED,
         "!Channel Established message received in state: CONNECTED"},
        {"disconnecting established", make<Disconnecting>(), ESTABLISHED,
         "!Received Channel Established event in state: DISCONNECTING"},
        {"disconnected established", make<Disconnected>(), ESTABLISHED,
         "!Received Channel Established event in state: DISCONNECTED"},
        {"resume established", make<ResumeSession>(), ESTABLISHED,
         "!Invalid state: RESUME_SESSION to channel Establish"},
        {"resume lost", make<ResumeSession>(), LOST, "!Invalid state: RESUME_SESSION to get channel disconnect"},
        {"completed established", make<Completed>(), ESTABLISHED,
         "!Received Channel Established event in state: COMPLETED"},
        {"completed lost", make<Completed>(), LOST, "!Received channel disconnected event in state: COMPLETED"},
        {"idle resume", make<Idle>(), RESUME, "!Resume Session received in wrong state: IDLE"},
        {"connected resume timeout", make<Connected>(), RESUME_TIMEOUT,
         "!Resume Session Timeout received in state: CONNECTED"},
        {"resume resume client", make<ResumeSession>(), RESUME, "IDLE"},
        {"resume resume server", make<ResumeSession>(), RESUME, "CONNECTING", false},
        {"resume timeout", make<ResumeSession>(), RESUME_TIMEOUT, "COMPLETED"},
        {"idle lost", make<Idle>(), LOST, "COMPLETED"},
        {"auth lost", make<AuthenticationNegotiated>(), LOST, "COMPLETED"},
        {"connected lost without base module", make<Connected>(), LOST, "COMPLETED"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakePlatform platform;
        Protocol protocol(&platform, row.isClient);
        protocol.setState(row.state(&protocol));
        try {
            // Whichever handler runs, a refusal leaves the switch by exception and skips the state
            // check after it.
            switch (row.event) {
            case ESTABLISHED: protocol.getState()->handleChannelEstablished(); break;
            case LOST: protocol.getState()->handleChannelDisconnected(); break;
            case RESUME: protocol.getState()->handleResumeSession(); break;
            case RESUME_TIMEOUT: protocol.getState()->handleResumeSessionTimeout(); break;
            }
            // No placeholder is needed here for a missing refusal: a state name never starts with
            // "!", so comparing it with the expected text fails anyway.
            EXPECT_EQ(protocol.getStateName(), row.expect);
        } catch (const Exception& refusal) {
            EXPECT_EQ("!" + refusal.getMessage(), row.expect);
        }
    }
}

// Covers the fallback text for a state whose name is empty, both when the name is read and when
// the change of state is logged.
TEST(ConnectionStateTest, EmptyNameReadsNoState)
{
    class Nameless : public Idle {
    public:
        // The Idle constructor runs before this body, so the name it sets is cleared afterwards
        // and stays empty.
        explicit Nameless(Protocol* protocol) : Idle(protocol) { name_.clear(); }
    };
    FakePlatform platform;
    Protocol protocol(&platform, true);
    // The log is not cleared here as it is in runRows, because the entry written by this very call
    // is what the test looks for.
    protocol.setState(new Nameless(&protocol));
    EXPECT_EQ(protocol.getStateName(), "No state");
    // The old name in the entry is "IDLE" because a new Protocol starts there. The new one must
    // show the fallback instead of a pair of empty quotes.
    EXPECT_TRUE(platform.hasLog("[Protocol::setState] from \"IDLE\" to \"No state\""));
}

} // namespace
} // namespace unifiedprotocol::test
