// The Protocol between two ends: request ids and replies, routing, refused
// requests, protocol.connect, hostile peer input and secrets in the log.
#include "unifiedprotocol/engine/base_module.h"
#include "unifiedprotocol/engine/exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/support/recording_module.h"
#include "unifiedprotocol/support/session_pair.h"

#include <gtest/gtest.h>

#include <climits>

namespace unifiedprotocol::test {
namespace {

// Puts a message text into the bytes of the channel, so tests can inject input that a Protocol
// would not send itself. The header has 16 bytes: two fixed ones, the text length in four and ten
// zeros.
std::string frame(const std::string& text)
{
    // The explicit length is required: the literal begins with a zero byte and would otherwise
    // make an empty string.
    std::string bytes("\x00\x01", 2);
    const uint32_t length = static_cast<uint32_t>(text.size());
    // Writes the highest byte first. A text of 300 bytes, 0x12C, gives 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((length >> shift) & 0xFF);
    bytes += std::string(10, '\0');
    return bytes + text;
}

// Leaves the id unset, since sendRequestMessage assigns the number and returns it.
JsonRpcMessage request(const std::string& method, const Json::Value& params = Json::Value())
{
    JsonRpcMessage m;
    m.setType(JSONRPC_REQUEST);
    m.setMethod(method);
    m.setParams(params);
    return m;
}

// Copies the id of the request, which is what the other end uses to find its pending entry.
JsonRpcMessage reply(const JsonRpcMessage& to, const Json::Value& result)
{
    JsonRpcMessage m;
    m.setType(JSONRPC_RESULT);
    m.setMethod(to.method());
    m.setId(to.id());
    m.setResult(result);
    return m;
}

class ProtocolTest : public ::testing::Test {
protected:
    // The recording modules are registered after the session is connected, one per end in its own
    // role, so what they record starts with the test's own messages.
    void SetUp() override
    {
        pair.establish();
        ASSERT_EQ(pair.client->getStateName(), "CONNECTED");
        ASSERT_EQ(pair.server->getStateName(), "CONNECTED");
        clientModule = std::make_unique<RecordingModule>(&pair.platform, pair.client.get());
        serverModule = std::make_unique<RecordingModule>(&pair.platform, pair.server.get());
        pair.client->setExtensionModule("vantaboard", clientModule.get(), ROLE_CLIENT);
        pair.server->setExtensionModule("vantaboard", serverModule.get(), ROLE_SERVER);
    }
    void TearDown() override
    {
        // The protocols hold raw module pointers. They are taken back here because the modules,
        // declared after pair, are destroyed before it.
        pair.client->removeExtensionModule("vantaboard", ROLE_CLIENT);
        pair.server->removeExtensionModule("vantaboard", ROLE_SERVER);
    }

    SessionPair pair;
    std::unique_ptr<RecordingModule> clientModule;
    std::unique_ptr<RecordingModule> serverModule;
};

TEST_F(ProtocolTest, RequestsAreNumberedAndRepliesReachTheirModule)
{
    // Its address alone matters: it has to come back unchanged with the reply.
    int context = 0;
    const JsonRpcID first = pair.client->sendRequestMessage(request("vantaboard.clientNotification"),
                                                            clientModule.get(), &context);
    const JsonRpcID second = pair.client->sendRequestMessage(request("vantaboard.clientNotification"),
                                                             clientModule.get(), nullptr);
    // protocol.connect took id 1.
    EXPECT_EQ(first, JsonRpcID(int32_t(2)));
    EXPECT_EQ(second, JsonRpcID(int32_t(3)));
    pair.pump();
    // Two requests arrive but just the first is answered, which is why one is still pending at the
    // end.
    ASSERT_EQ(serverModule->messages.size(), 2u);
    EXPECT_EQ(serverModule->messages[0].id(), first);

    pair.server->sendResponseMessage(reply(serverModule->messages[0], "OK"));
    pair.pump();
    ASSERT_EQ(clientModule->responses.size(), 1u);
    // The method comes from the pending request as well as the context, so a module can tell what
    // a reply belongs to.
    EXPECT_EQ(clientModule->responses[0].method, "vantaboard.clientNotification");
    EXPECT_EQ(clientModule->responses[0].context, &context);
    EXPECT_EQ(clientModule->responses[0].reply.result().asString(), "OK");
    EXPECT_EQ(pair.client->getPendingRequestCount(), 1u);

    // A second answer to the same request finds no pending entry.
    pair.server->sendResponseMessage(reply(serverModule->messages[0], "again"));
    pair.pump();
    EXPECT_EQ(clientModule->responses.size(), 1u);
    EXPECT_TRUE(pair.platform.hasLog("[Protocol::packetReceived] Invalid ID Received"));
}

TEST_F(ProtocolTest, IdsWrapAndAStillPendingIdIsAnsweredFirst)
{
    // The next id is the counter plus one, so this yields the largest 32-bit value. The one after
    // must go back to 1 instead of overflowing to a negative number.
    pair.client->setRequestCounter(INT32_MAX - 1);
    const JsonRpcID last = pair.client->sendRequestMessage(request("vantaboard.a"), clientModule.get(), nullptr);
    EXPECT_EQ(last, JsonRpcID(int32_t(INT32_MAX)));
    const JsonRpcID wrapped = pair.client->sendRequestMessage(request("vantaboard.b"), clientModule.get(), nullptr);
    EXPECT_EQ(wrapped, JsonRpcID(int32_t(1)));

    // Winds the counter back so the largest id is handed out again while request a still waits for
    // its answer.
    pair.client->setRequestCounter(INT32_MAX - 1);
    pair.client->sendRequestMessage(request("vantaboard.c"), clientModule.get(), nullptr);
    // Id 2147483647 was still pending: its module hears that no response came.
    ASSERT_EQ(clientModule->responses.size(), 1u);
    // Nothing was pumped, so this error was made locally during the send. The old request is
    // closed before its id is reused; otherwise a later reply could be matched to the wrong one.
    EXPECT_EQ(clientModule->responses[0].method, "vantaboard.a");
    EXPECT_EQ(clientModule->responses[0].reply.getType(), JSONRPC_ERROR);
    EXPECT_EQ(clientModule->responses[0].reply.error()["code"].asInt(), 1007);
    EXPECT_EQ(clientModule->responses[0].reply.error()["message"].asString(), "Response not received");
    EXPECT_TRUE(pair.platform.hasLog("[Protocol::validateAndClearExistingJsonID]: Duplicate request"));
}

TEST_F(ProtocolTest, RoutingByMethodPrefix)
{
    JsonRpcMessage notification;
    notification.setType(JSONRPC_NOTIFICATION);
    notification.setMethod("vantaboard");
    pair.client->sendResponseMessage(notification);
    notification.setMethod("vantaboard.baseUnitNotification");
    // The bytes must arrive with the second message and not the first, which is why binaries[1] is
    // checked.
    const uint8_t binary[] = {1, 2, 3};
    pair.client->sendResponseMessage(notification, binary, 3);
    notification.setMethod("Vantaboard.baseUnitNotification");
    pair.client->sendResponseMessage(notification);
    // Removes what the sending side has logged so far. All four messages are handled in the pump
    // below, so the two log checks concern their handling.
    pair.platform.clearLog();
    notification.setMethod("compositor.sourceStateNotification");
    pair.client->sendResponseMessage(notification);
    pair.pump();

    // A method without a dot names the extension module itself; names are
    // case-sensitive.
    ASSERT_EQ(serverModule->messages.size(), 2u);
    // Four notifications were sent and two arrive. The capital V matches no registered name, and
    // no compositor module exists in this fixture.
    EXPECT_EQ(serverModule->messages[0].method(), "vantaboard");
    EXPECT_EQ(serverModule->binaries[1], std::string("\x01\x02\x03", 3));
    EXPECT_TRUE(pair.platform.hasLog("[Protocol::handleRequest] client module not configured"));
    EXPECT_TRUE(pair.platform.hasLog("[Protocol::handleRequest] server module not configured"));
    // The part before the dot decides. A prefix that is not a built-in name, including one that
    // differs in case, counts as an extension.
    EXPECT_EQ(Protocol::moduleTypeFromMethod("moderation.startModeration"), MODULE_MODERATION);
    EXPECT_EQ(Protocol::moduleTypeFromMethod("protocol"), MODULE_PROTOCOL);
    EXPECT_EQ(Protocol::moduleTypeFromMethod("Compositor.setupSource"), MODULE_EXTENSION);
}

TEST_F(ProtocolTest, RefusedRequestsAreAnsweredNotificationsAreNot)
{
    // protocol.connect is refused in CONNECTED.
    pair.clientEnd->inject(frame(R"({"jsonrpc":"2.0","method":"protocol.connect","id":77,"params":{}})"));
    pair.clientEnd->inject(frame(R"({"jsonrpc":"2.0","method":"protocol.connect","params":{}})"));
    // The output accumulates over the whole session, so the length is noted and the earlier part
    // cut off before the answer is searched.
    const size_t before = pair.clientEnd->written().size();
    pair.pump();
    const std::string answered = pair.clientEnd->written().substr(before);
    // The state is checked before the role: in CONNECTED even the client end answers 1006, while
    // before that it answers 1005, as ClientRefusesToServeConnectAndServerHandsOnResumes shows.
    EXPECT_NE(answered.find(R"({"error":{"code":1006,"message":"Invalid protocol role"},"id":77,"jsonrpc":"2.0"})"),
              std::string::npos)
        << answered;
    // The second message has no id and is a notification. Answering it would produce an error with
    // a null id, which must not appear.
    EXPECT_EQ(answered.find("\"id\":null"), std::string::npos);
    EXPECT_TRUE(pair.platform.hasLog("Invalid message connect received in state: CONNECTED"));
    EXPECT_EQ(pair.client->getStateName(), "CONNECTED");
}

TEST_F(ProtocolTest, HostilePeerInputNeitherCrashesNorEndsTheSession)
{
    serverModule->readParams = true;
    // Covers methods that are not text, 100000 open brackets to strain a recursive parser, params
    // of the wrong kind, a result together with an error, an id that is an object, and bytes that
    // are not valid UTF-8.
    const std::string texts[] = {
        R"({"jsonrpc":"2.0","method":[1],"id":3})",
        R"({"jsonrpc":"2.0","method":{"a":1}})",
        "{\"jsonrpc\":\"2.0\",\"method\":\"vantaboard.x\",\"params\":" + std::string(100000, '[') + "}",
        R"({"jsonrpc":"2.0","method":"vantaboard.x","id":5,"params":[1,2]})",
        R"({"jsonrpc":"2.0","method":"vantaboard.x","params":"text"})",
        R"({"jsonrpc":"2.0","result":{"a":1},"error":{"b":2},"id":1})",
        R"({"jsonrpc":"2.0","id":{}})",
        "\xff\xfe garbage",
        R"({"jsonrpc":"2.0","method":"protocol.nothing","params":7,"id":9})",
    };
    // All texts are queued before the single pump, so a bad one must not swallow those behind it.
    for (const auto& text : texts)
        pair.serverEnd->inject(frame(text));
    const size_t before = pair.serverEnd->written().size();
    pair.pump();
    // The request whose params are of the wrong kind is answered as invalid.
    const std::string answered = pair.serverEnd->written().substr(before);
    EXPECT_NE(answered.find(R"({"error":{"code":1004,"message":"Invalid parameter received"},"id":5)"),
              std::string::npos)
        << answered;
    // None of the inputs may count as a reason to close: the session state and the channel are
    // both as before.
    EXPECT_EQ(pair.server->getStateName(), "CONNECTED");
    EXPECT_TRUE(pair.clientEnd->isOpen());

    // The session goes on.
    pair.client->sendRequestMessage(request("vantaboard.after"), clientModule.get(), nullptr);
    pair.pump();
    EXPECT_EQ(serverModule->messages.back().method(), "vantaboard.after");
}

TEST_F(ProtocolTest, SecretsNeverReachTheLog)
{
    JsonRpcMessage notification;
    notification.setType(JSONRPC_NOTIFICATION);
    notification.setMethod("vantaboard.receiverNotification");
    Json::Value params;
    // Indexing an empty value creates the array and the object in it, so the key sits two levels
    // deep and the redaction has to descend to reach it.
    params["encryptionTypes"][0]["type"] = "SALSA20";
    params["encryptionTypes"][0]["encryptionKey"] = "S3CR3T-KEY-A";
    params["encryptionTypes"][0]["authenticationKey"] = "S3CR3T-KEY-B";
    params["messageAuth"] = "S3CR3T-PROOF";
    params["serverChallenge"] = "S3CR3T-CHALLENGE";
    params["passcode"] = "S3CR3T-1234";
    params["userPassword"] = "S3CR3T-PW";
    // The control value. If params were not logged at all, the search for secrets would pass
    // without proving anything.
    params["name"] = "visible";
    notification.setParams(params);
    pair.server->sendResponseMessage(notification);
    pair.pump();
    ASSERT_EQ(clientModule->messages.size(), 1u);
    // Redaction touches the log text alone; the module still receives the real key.
    EXPECT_EQ(clientModule->messages[0].params()["encryptionTypes"][0]["encryptionKey"].asString(), "S3CR3T-KEY-A");

    const std::string log = pair.platform.logText();
    // Each secret starts with the same marker, so one search covers every field. Both ends log to
    // the same platform, so the sending and the receiving side are checked together.
    EXPECT_EQ(log.find("S3CR3T"), std::string::npos) << log;
    EXPECT_NE(log.find("\"encryptionKey\":\"<redacted>\""), std::string::npos);
    EXPECT_NE(log.find("\"name\":\"visible\""), std::string::npos);
}

TEST(ProtocolConnectTest, NegotiatesTheSmallestVersion)
{
    SessionPair pair;
    // The larger version is listed first, so choosing 1.0 shows that the values are compared and
    // the order is not followed.
    pair.serverListener.answerVersions = {"1.1", "1.0"};
    pair.establish();
    EXPECT_EQ(pair.client->getNegotiatedVersion(), Version(1, 0));
    // The full list of the server is kept in the reply, not just the version chosen from it.
    EXPECT_EQ(pair.clientListener.lastReply.params.supportedProtocols.size(), 2u);
    EXPECT_FALSE(pair.clientListener.lastReply.error.received);
    EXPECT_EQ(pair.clientListener.lastReply.params.vendor, "Receiver vendor");

    // What the client said of itself; empty texts are left out.
    const std::string sent = pair.clientEnd->written();
    EXPECT_NE(sent.find(R"("params":{"os":"Linux","productName":"Lumacast","productVersion":"0.1.0",)"
                        R"("supportedProtocols":["1.0","1.1"],"time":"2024-01-02T03:04:05","userName":"tester",)"
                        R"("vendor":"Velto"}})"),
              std::string::npos)
        << sent;
    // A first connect has no session to resume and is not meant for media, so neither key is sent.
    EXPECT_EQ(sent.find("sessionID"), std::string::npos);
    EXPECT_EQ(sent.find("useForMedia"), std::string::npos);
}

TEST(ProtocolConnectTest, ResultWithoutVersionsStillReportsConnected)
{
    SessionPair pair;
    pair.serverListener.answerVersions = {};
    pair.establish();
    // The listener hears of the connection but not of a base module, because without a version
    // there is none to create. Code that runs on connected must therefore check the error in the
    // reply and expect a null base module.
    EXPECT_EQ(pair.clientListener.joined(), "channelConnected,connected");
    EXPECT_TRUE(pair.clientListener.lastReply.error.received);
    EXPECT_EQ(pair.clientListener.lastReply.error.message, "invalid parameter received");
    EXPECT_EQ(pair.clientListener.lastReply.error.code, ERR_INVALID);
    EXPECT_TRUE(pair.platform.hasLog("[Protocol::createBaseModuleAndNotify] Base not created"));
    EXPECT_EQ(pair.client->getBaseModule(), nullptr);
}

TEST(ProtocolConnectTest, ErrorReplyReturnsToVerified)
{
    SessionPair pair;
    // Keeps the listener from answering, so the test can send its own error to the waiting
    // request.
    pair.serverListener.answerConnect = false;
    pair.open();
    pair.authenticate();
    pair.connect();
    ASSERT_TRUE(pair.serverListener.lastRequest);
    JsonRpcMessage error;
    error.setType(JSONRPC_ERROR);
    error.setMethod("protocol.connect");
    error.setId(pair.serverListener.lastRequest->id);
    Json::Value object;
    // The number is not passed through: the listener sees ERR_INVALID, while the message text
    // arrives unchanged.
    object["code"] = -32601;
    object["message"] = "no";
    error.setError(object);
    pair.server->sendResponseMessage(error);
    pair.pump();
    // Both ends step back, the server on sending the error and the client on reading it. If one
    // stayed behind, the second attempt could not succeed.
    EXPECT_EQ(pair.client->getStateName(), "AUTHENTICATION_VERIFIED");
    EXPECT_EQ(pair.server->getStateName(), "AUTHENTICATION_VERIFIED");
    EXPECT_TRUE(pair.clientListener.lastReply.error.received);
    EXPECT_EQ(pair.clientListener.lastReply.error.code, ERR_INVALID);
    EXPECT_EQ(pair.clientListener.lastReply.error.message, "no");
    // protocol.connect may be sent again, and succeeds.
    pair.serverListener.answerConnect = true;
    pair.connect();
    EXPECT_EQ(pair.client->getStateName(), "CONNECTED");
    // Entering AUTHENTICATION_VERIFIED twice left one keep-alive timer.
    size_t periodic2s = 0;
    // The timers are counted by interval and owner, which leaves out those of the server. A second
    // entry would mean that returning to the state added a timer beside the old one.
    for (const auto& timer : pair.platform.timers())
        if (timer.intervalMs == 2000 && timer.listener == pair.client.get())
            ++periodic2s;
    EXPECT_EQ(periodic2s, 1u);
}

TEST(ProtocolConnectTest, MediaHandOverDetachesTheChannel)
{
    SessionPair pair;
    pair.open();
    pair.authenticate();
    // Called directly, with true asking for the channel to be used for media. The server's
    // listener then gets a detach request instead of a connect request.
    pair.client->connect(true, nullptr);
    pair.pump();
    EXPECT_EQ(pair.serverListener.joined(), "channelConnected,detachMediaChannelRequest");
    EXPECT_EQ(pair.clientListener.joined(), "channelConnected,detachedMediaChannel");
    EXPECT_TRUE(pair.clientListener.lastDetachedParams.useForMedia);
    // The listener is handed the channel while the Protocol lets go of it, so there is one holder
    // from here on.
    EXPECT_EQ(pair.clientListener.lastChannel, pair.clientChannel.get());
    EXPECT_EQ(pair.client->getStateName(), "COMPLETED");
    EXPECT_EQ(pair.client->getPacketChannel(), nullptr);
    EXPECT_EQ(pair.client->getBaseModule(), nullptr);
    // Zero means that no keep-alive timer is running. One left over would go on acting for a
    // session that has ended.
    EXPECT_EQ(pair.client->getKeepAliveTimerId(), 0);
    // Completing the protocol must not close the connection, since the channel is now used by
    // whoever took it.
    EXPECT_TRUE(pair.clientEnd->isOpen());
}

TEST(ProtocolConnectTest, MisuseRaises)
{
    FakePlatform platform;
    Protocol server(&platform, false);
    RecordingListener listener;
    server.setEventListener(&listener);
    EXPECT_THROW(server.connect(false, nullptr), InvalidOperationError);
    EXPECT_TRUE(platform.hasLog("[Protocol::connect]: Protocol Server trying to issue connect request."));

    Protocol client(&platform, true);
    // The listener is checked before the parameters: this client lacks both, and the missing
    // listener is what gets reported.
    EXPECT_THROW(client.connect(false, nullptr), ListenerNotConfiguredError);
    client.setEventListener(&listener);
    platform.clearLog();
    EXPECT_THROW(client.connect(false, nullptr), ParameterNotConfiguredError);
    EXPECT_TRUE(platform.hasLog("[Protocol::connect] : Sending Connect request"));
    // The log shows that the attempt had begun, so it matters that the failure leaves no pending
    // request behind.
    EXPECT_EQ(client.getPendingRequestCount(), 0u);

    ConnectConfig config;
    // A configuration with an empty version list is refused.
    EXPECT_THROW(client.configure(config), ParameterNotConfiguredError);
    // One good version does not make up for a bad one. The error names the value at fault, 2.0,
    // not the whole list.
    config.supportedProtocols = {Version(1, 0), Version(2, 0)};
    try {
        client.configure(config);
        ADD_FAILURE();
    } catch (const InvalidParameterError& error) {
        EXPECT_EQ(error.getParameterName(), "supportedProtocols");
        EXPECT_EQ(error.getValue(), "2.0");
        // The text names the version check that raised it.
        EXPECT_NE(error.getText().find("::unifiedprotocol::Protocol::validateProtocolVersion:"), std::string::npos)
            << error.getText();
    }
    // The call threw, yet the local parameters hold both versions, so a caller must not take the
    // exception to mean that nothing was stored.
    EXPECT_EQ(client.getLocalParams().supportedProtocols.size(), 2u);
}

TEST(ProtocolConnectTest, ServerSideAnswersBadConnectRequests)
{
    struct Case {
        const char* params;
        const char* answer;
    };
    // The second case shows that faults are collected: 1.x and the number 3 are both named in one
    // answer. In the third the version is a plain text instead of a list, and the vendor alone is
    // complained about. Params that are not an object are treated like missing versions.
    const Case cases[] = {
        {R"({})", R"({"error":{"code":1004,"message":"Invalid parameter received: :Supported version invalid/not received"})"},
        {R"({"supportedProtocols":["1.x",3]})",
         R"({"error":{"code":1004,"message":"Invalid parameter received: :Version 1.x is not valid :Version should be in string format"})"},
        {R"({"supportedProtocols":"1.0","vendor":5})",
         R"({"error":{"code":1004,"message":"Invalid parameter received: :vendor-required type is string"})"},
        {R"("not an object")", R"({"error":{"code":1004,"message":"Invalid parameter received: :Supported version invalid/not received"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        // A new pair for each case, so the request always meets a server that has just been
        // authenticated.
        SessionPair pair;
        pair.open();
        pair.authenticate();
        const size_t before = pair.serverEnd->written().size();
        pair.clientEnd->isOpen();
        pair.serverEnd->inject(
            frame(std::string(R"({"jsonrpc":"2.0","method":"protocol.connect","id":1,"params":)") + c.params + "}"));
        pair.pump();
        const std::string answer = pair.serverEnd->written().substr(before);
        EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
        // A refused request leaves the state alone, and the listener is never asked to decide on
        // it.
        EXPECT_EQ(pair.server->getStateName(), "AUTHENTICATION_VERIFIED");
        EXPECT_EQ(pair.serverListener.count("connectRequest"), 0u);
    }
}

TEST(ProtocolConnectTest, ClientRefusesToServeConnectAndServerHandsOnResumes)
{
    // In this state a connect request would be in order, so the refusal with 1005 rests on the
    // role of the client end alone.
    SessionPair pair;
    pair.open();
    pair.authenticate();
    const size_t before = pair.clientEnd->written().size();
    pair.clientEnd->inject(
        frame(R"({"jsonrpc":"2.0","method":"protocol.connect","id":4,"params":{"supportedProtocols":["1.0"]}})"));
    pair.pump();
    EXPECT_NE(pair.clientEnd->written().substr(before).find(
                  R"({"error":{"code":1005,"message":"Can not serve request. Protocol is not configured as server."},"id":4)"),
              std::string::npos);

    SessionPair second;
    second.open();
    second.authenticate();
    // The sessionID makes the difference: with it the listener gets a resume request in place of
    // connectRequest.
    second.serverEnd->inject(frame(
        R"({"jsonrpc":"2.0","method":"protocol.connect","id":1,"params":{"supportedProtocols":["1.0"],"sessionID":"old"}})"));
    second.pump();
    EXPECT_EQ(second.serverListener.joined(), "channelConnected,resumeSessionRequest");
    EXPECT_EQ(second.serverListener.lastRequest->request.sessionID, "old");
    // The channel is passed along with the request, so the listener can connect it to the session
    // named old.
    EXPECT_EQ(second.serverListener.lastChannel, second.serverChannel.get());
}

} // namespace
} // namespace unifiedprotocol::test
