// The base module between a client and a server Protocol in memory:
// capability exchange, module set-up with its validation, closing with the
// role inversion and echo, show-message, and the texts of malformed input.
#include "unifiedprotocol/engine/base_module.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/support/compositor_test_kit.h"
#include "unifiedprotocol/support/scripted_peer.h"
#include "unifiedprotocol/support/session_hosts.h"
#include "unifiedprotocol/support/session_pair.h"

#include <gtest/gtest.h>

namespace unifiedprotocol::test {
namespace {

// Each test acts on one end, lets pair.pump() carry the frames across, and then checks three
// places: the raw frames written by an end, the events its listener recorded, and the modules its
// Protocol now holds. A frame can be read as soon as the call returns, but the other end learns of
// it only through a pump, so the order of call, check and pump matters. The parameterised suites
// reuse this fixture and mostly feed the client hand-made JSON that a well-behaved sender would
// not produce.
class BaseModuleTest : public ::testing::Test {
protected:
    // The answered version has to be in place before establish(), since the session's version
    // decides what may be offered: a 1.0 session refuses moderation. The client has its base
    // module once establish() returns, while the server's version and module are set by hand here.
    // Listeners come last because they attach to the modules.
    void SetUp() override
    {
        pair.serverListener.answerVersions = {"1.1"};
        pair.establish();
        client = pair.client->getBaseModule();
        ASSERT_NE(client, nullptr);
        pair.server->setNegotiatedVersion(Version(1, 1));
        pair.server->createBaseModuleAndNotify();
        server = pair.server->getBaseModule();
        ASSERT_NE(server, nullptr);
        client->setEventListener(&clientEvents);
        server->setEventListener(&serverEvents);
    }

    // Releases the Protocols while both listeners still exist, because a base module reports its
    // removal to its listener. Listeners local to a test body are already gone by now, so none may
    // still be attached to a live module.
    void TearDown() override
    {
        pair.client.reset();
        pair.server.reset();
    }

    // Gives each end both halves that setupModules checks, its own announcement and the peer's.
    // Each listener has recorded a "caps" event afterwards, which the tests comparing whole event
    // lists must count in.
    void exchangeCaps()
    {
        client->setCapability(senderCaps());
        server->setCapability(receiverCaps());
        pair.pump();
    }

    // What the client end wrote last, and how many frames of a method.
    Json::Value lastFromClient() { return parseJson(frameTexts(pair.clientEnd->written()).back()); }
    // Needs at least one written frame, as back() on an empty list is undefined. After a pump the
    // last frame may be an automatic reply or echo instead of the message the test sent.
    Json::Value lastFromServer() { return parseJson(frameTexts(pair.serverEnd->written()).back()); }
    // Counts over all frames the end has written; pumping does not remove them, so a notification
    // sent before a pump is still counted after it. Results and errors carry no method and
    // therefore never match.
    size_t countFrom(MemoryChannel* end, const std::string& method)
    {
        size_t n = 0;
        for (const std::string& text : frameTexts(end->written()))
            if (parseJson(text)["method"] == method)
                ++n;
        return n;
    }

    // Goes through the Protocol and past the server's base module, whose checks would refuse much
    // of what the tables send. Only requests take the request path; notifications go out through
    // sendResponseMessage. The pump at the end means the client has already handled the message,
    // and written any immediate answer, when this returns.
    void sendFromServer(JsonRpcMessageType type, const std::string& method, const Json::Value& params)
    {
        JsonRpcMessage message;
        message.setType(type);
        message.setMethod(method);
        message.setParams(params);
        if (type == JSONRPC_REQUEST)
            pair.server->sendRequestMessage(message, nullptr, nullptr);
        else
            pair.server->sendResponseMessage(message);
        pair.pump();
    }

    // Listeners outlive the Protocols (their modules report when they go).
    BaseEvents clientEvents;
    // Declared ahead of pair, so even without TearDown the members would be destroyed in the right
    // order, pair first.
    BaseEvents serverEvents;
    SessionPair pair;
    BaseModule* client = nullptr;
    BaseModule* server = nullptr;
};

TEST_F(BaseModuleTest, CapabilitiesGoOutAsWrittenAndArriveWhole)
{
    CapsNotificationParams caps = senderCaps();
    // The versions are given as 1.1, 1.0 but held in an ordered set, so the frame lists 1.0 before
    // 1.1 whatever order the caller used.
    caps.extensionModules = {{"vantaboard", {ROLE_CLIENT}, {Version(1, 1), Version(1, 0)}}};
    client->setCapability(caps);
    // Read before the pump: setCapability writes its frame at once, and a later frame could take
    // the last place.
    Json::Value sent = lastFromClient();
    EXPECT_EQ(sent["method"], "base.capsNotification");
    EXPECT_EQ(sent["params"], parseJson(R"({"canResumeSession":true,"canShowMessages":true,"modules":[
        {"name":"compositor","supportedRoleTypes":["client"]},
        {"name":"moderation","supportedRoleTypes":["client"]},
        {"name":"vantaboard","supportedRoleTypes":["client"],"versions":["1.0","1.1"]}]})"));
    pair.pump();
    ASSERT_EQ(serverEvents.events, (std::vector<std::string>{"caps"}));
    // The wire has a single "modules" array. The receiver splits it again: compositor and
    // moderation, which have no versions, become the two optional modules, and vantaboard, which
    // has them, the one extension.
    const CapsNotificationParams& got = server->getRemoteCapabilities();
    ASSERT_EQ(got.optionalModules.size(), 2u);
    EXPECT_EQ(got.optionalModules[1].type, MODULE_MODERATION);
    ASSERT_EQ(got.extensionModules.size(), 1u);
    EXPECT_EQ(got.extensionModules[0].versions, (std::set<Version>{Version(1, 0), Version(1, 1)}));
    EXPECT_TRUE(got.canResumeSession);
}

TEST_F(BaseModuleTest, EmptyCapabilitiesLeaveOutTheModules)
{
    // The two flags are written even when false, whereas an empty module list drops the "modules"
    // key instead of sending an empty array.
    client->setCapability(CapsNotificationParams());
    EXPECT_EQ(lastFromClient()["params"], parseJson(R"({"canResumeSession":false,"canShowMessages":false})"));
}

// A module without roles, an extension without versions and a missing listener each stop the
// announcement. The listener is removed last so that the first two calls fail for their own
// reason. Counting by method leaves frames from establishing the session out of the result.
TEST_F(BaseModuleTest, CapabilitiesThatCannotBeAnnouncedSendNothing)
{
    CapsNotificationParams noRoles;
    noRoles.optionalModules = {{MODULE_COMPOSITOR, {}}};
    EXPECT_THROW(client->setCapability(noRoles), ParameterNotConfiguredError);
    CapsNotificationParams noVersions;
    noVersions.extensionModules = {{"vantaboard", {ROLE_CLIENT}, {}}};
    EXPECT_THROW(client->setCapability(noVersions), ParameterNotConfiguredError);
    client->setEventListener(nullptr);
    EXPECT_THROW(client->setCapability(senderCaps()), ListenerNotConfiguredError);
    EXPECT_EQ(countFrom(pair.clientEnd, "base.capsNotification"), 0u);
}

// Stands outside the fixture because that one fixes the session at 1.1. The events object is
// declared before the pair, so it outlives the module that reports to it.
TEST(BaseModuleVersion, ModerationCannotBeOfferedInA10Session)
{
    BaseEvents events;
    SessionPair pair;
    pair.serverListener.answerVersions = {"1.0"};
    pair.establish();
    BaseModule* base = pair.client->getBaseModule();
    base->setEventListener(&events);
    // A plain EXPECT_THROW could not look at the error's name and value. FAIL() returns from the
    // test, so a call that does not throw ends here.
    try {
        base->setCapability(senderCaps());
        FAIL();
    } catch (const InvalidParameterError& error) {
        EXPECT_EQ(error.getParameterName(), "modules");
        EXPECT_EQ(error.getValue(), "moderation");
    }
    // The refused capabilities are not kept in part either: compositor, which was not the problem,
    // is missing from the local set as well.
    EXPECT_TRUE(base->getLocalCapabilities().optionalModules.empty());
    pair.client.reset();
}

// One incoming notification with what should survive of it: the number of optional modules, the
// number of extensions and the message flag. The name becomes part of the test's name, so it may
// hold only letters, digits and underscores and must be unique in its table.
struct CapsCase {
    const char* name;
    const char* params;
    size_t optional;
    size_t extension;
    bool canShowMessages;
};

// Uses WithParamInterface and not TestWithParam, because the fixture already derives from
// ::testing::Test and a second such base would be ambiguous.
class CapsParsing : public BaseModuleTest, public ::testing::WithParamInterface<CapsCase> {};

// Unreadable parts are dropped one by one and the notification still counts, so "caps" is reported
// even when the params are an array and nothing is left but defaults.
TEST_P(CapsParsing, DropsWhatItCannotRead)
{
    sendFromServer(JSONRPC_NOTIFICATION, "base.capsNotification", parseJson(GetParam().params));
    const CapsNotificationParams& caps = client->getRemoteCapabilities();
    EXPECT_EQ(caps.optionalModules.size(), GetParam().optional);
    EXPECT_EQ(caps.extensionModules.size(), GetParam().extension);
    EXPECT_EQ(caps.canShowMessages, GetParam().canShowMessages);
    EXPECT_EQ(clientEvents.events.back(), "caps");
}

// A fault costs the module that has it and not its neighbours: role 1 drops compositor but pointer
// stays, giving 1 optional; version "x.y" drops vantaboard but "other" stays, giving 1 extension.
// The unknown name "gadget" has no versions and so lands among the optional modules, not the
// extensions.
INSTANTIATE_TEST_SUITE_P(
    Table, CapsParsing,
    ::testing::Values(
        CapsCase{"NoModules", R"({"canShowMessages":true})", 0, 0, true},
        CapsCase{"FlagOfTheWrongKind", R"({"canShowMessages":"yes"})", 0, 0, false},
        CapsCase{"NotAnObject", R"([1,2])", 0, 0, false},
        CapsCase{"BadRoleDropsItsModule",
                 R"({"modules":[{"name":"compositor","supportedRoleTypes":[1]},{"name":"pointer","supportedRoleTypes":["server"]}]})",
                 1, 0, false},
        CapsCase{"UnknownNameIsAnExtensionType", R"({"modules":[{"name":"gadget","supportedRoleTypes":["server"]}]})",
                 1, 0, false},
        CapsCase{"BadVersionDropsTheExtension",
                 R"({"modules":[{"name":"vantaboard","supportedRoleTypes":["server"],"versions":["x.y"]},
                                {"name":"other","supportedRoleTypes":["server"],"versions":["1.0"]}]})",
                 0, 1, false},
        CapsCase{"ElementNotAnObject", R"({"modules":["compositor"]})", 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BaseModuleTest, ASecondCapsNotificationReplacesTheFirst)
{
    exchangeCaps();
    // Makes sure there were two modules to lose; otherwise the empty list below would prove
    // nothing. The second notification names no modules, so merging would have left both in place.
    ASSERT_EQ(client->getRemoteCapabilities().optionalModules.size(), 2u);
    sendFromServer(JSONRPC_NOTIFICATION, "base.capsNotification", parseJson(R"({"canResumeSession":false})"));
    EXPECT_TRUE(client->getRemoteCapabilities().optionalModules.empty());
    EXPECT_FALSE(client->getRemoteCapabilities().canResumeSession);
}

TEST_F(BaseModuleTest, SetUpCreatesTheModulesOnBothEnds)
{
    exchangeCaps();
    SetupModulesParams setup;
    // Listed as moderation, compositor but kept in an ordered set, hence compositor first in the
    // frame and in the configured list.
    setup.optionalModules = {MODULE_MODERATION, MODULE_COMPOSITOR};
    int context = 0;
    client->setupModules(setup, &context);
    EXPECT_EQ(lastFromClient()["params"], parseJson(R"([{"name":"compositor"},{"name":"moderation"}])"));
    // The request stays pending until its reply arrives; the pump below delivers that reply and
    // brings the count back to 0.
    EXPECT_EQ(client->getPendingSetupCount(), 1u);
    pair.pump();
    EXPECT_EQ(serverEvents.events.back(), "configured(server)");
    EXPECT_EQ(lastFromServer()["result"], "OK");
    // The order is part of the contract: the client's modules exist and are reported before the
    // reply is, so a listener handling "setupReply" can already use them.
    EXPECT_EQ(clientEvents.events, (std::vector<std::string>{"caps", "configured(client)", "setupReply"}));
    // lastReply.received is set by an error reply, so false here means the set-up succeeded.
    EXPECT_FALSE(clientEvents.lastReply.received);
    ASSERT_EQ(clientEvents.configured.size(), 2u);
    EXPECT_EQ(clientEvents.configured[0].first, MODULE_COMPOSITOR);
    // The listener is handed the very object that the Protocol returns for that type and role. The
    // same set-up gives the client end ROLE_CLIENT and the server end ROLE_SERVER.
    EXPECT_EQ(clientEvents.configured[0].second, pair.client->getOptionalModule(MODULE_COMPOSITOR, ROLE_CLIENT));
    EXPECT_NE(pair.server->getOptionalModule(MODULE_MODERATION, ROLE_SERVER), nullptr);
    EXPECT_EQ(client->getPendingSetupCount(), 0u);
    // Accepting the same request twice is refused.
    EXPECT_THROW(serverEvents.lastSetup->sendReply(), InvalidOperationError);
    // And a module set up once cannot be set up again.
    EXPECT_THROW(client->setupModules(setup, nullptr), InvalidOperationError);
}

TEST_F(BaseModuleTest, ARepeatedSetUpReleasesTheModuleItReplaces)
{
    exchangeCaps();
    // A peer that sets the compositor up twice (the library's own sender
    // refuses to; the request goes raw).
    auto setUpCompositor = [&] {
        JsonRpcMessage request;
        request.setType(JSONRPC_REQUEST);
        request.setMethod(BaseNames::Method::setupModules);
        request.setParams(parseJson(R"([{"name":"compositor"}])"));
        pair.client->sendRequestMessage(request, client, nullptr);
        pair.pump();
    };
    setUpCompositor();
    Module* first = pair.server->getOptionalModule(MODULE_COMPOSITOR, ROLE_SERVER);
    ASSERT_NE(first, nullptr);
    // Lives only as long as the test body. It may be attached to the first module because that one
    // is released by the second set-up, well before TearDown.
    ReceiverEvents firstListener;
    dynamic_cast<CompositorModuleServer*>(first)->setEventListener(&firstListener);

    setUpCompositor();
    Module* second = pair.server->getOptionalModule(MODULE_COMPOSITOR, ROLE_SERVER);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // Exactly one report: none would mean the old module was left behind, two that it was released
    // twice.
    EXPECT_EQ(std::count(firstListener.events.begin(), firstListener.events.end(), "moduleRemoved"), 1)
        << "the replaced module is released and says so";
    // After two set-ups of one module each the size is 1, so the listener holds the modules of the
    // latest event and does not add them up.
    EXPECT_EQ(serverEvents.configured.size(), 1u);
    EXPECT_EQ(serverEvents.configured[0].second, second);
}

// With announce false neither end has exchanged capabilities. The value is compared only when an
// InvalidParameterError is thrown, since for a ParameterNotConfiguredError the test looks at the
// parameter name alone.
struct SetupRefusal {
    const char* name;
    std::set<ModuleType> modules;
    bool announce;
    const char* parameter;
    const char* value;
};

class SetupValidation : public BaseModuleTest, public ::testing::WithParamInterface<SetupRefusal> {};

TEST_P(SetupValidation, RefusesBeforeSendingAnything)
{
    const SetupRefusal& c = GetParam();
    if (c.announce) {
        client->setCapability(senderCaps());
        CapsNotificationParams onlyCompositor;
        // The server offers compositor and nothing else, while the client's own set also has
        // moderation. That makes moderation the module which passes the local check and fails the
        // remote one.
        onlyCompositor.optionalModules = {{MODULE_COMPOSITOR, {ROLE_SERVER}}};
        server->setCapability(onlyCompositor);
        pair.pump();
    }
    SetupModulesParams setup;
    setup.optionalModules = c.modules;
    // Either of the two error types is accepted and matched against the table; another exception
    // would leave the body and fail the test.
    try {
        client->setupModules(setup, nullptr);
        FAIL() << "no error";
    } catch (const InvalidParameterError& error) {
        EXPECT_EQ(error.getParameterName(), c.parameter);
        EXPECT_EQ(error.getValue(), c.value);
    } catch (const ParameterNotConfiguredError& error) {
        EXPECT_EQ(error.getParameterName(), c.parameter);
    }
    // The whole request is refused, not just the offending module: in the case with compositor and
    // moderation, compositor would have passed, yet no frame goes out.
    EXPECT_EQ(countFrom(pair.clientEnd, "base.setupModules"), 0u);
}

// The table also fixes the order of the checks. Before any exchange the compositor is unknown at
// both ends, and the local end is the one named; the same goes for pointer. A core module is
// refused under "name" and not under its own name.
INSTANTIATE_TEST_SUITE_P(
    Table, SetupValidation,
    ::testing::Values(
        SetupRefusal{"Nothing", {}, true, "modules", ""},
        SetupRefusal{"BeforeAnyCapability", {MODULE_COMPOSITOR}, false, "compositor",
                     "module not supported at local end"},
        SetupRefusal{"NotAtTheRemoteEnd", {MODULE_COMPOSITOR, MODULE_MODERATION}, true, "moderation",
                     "module not supported at remote end"},
        SetupRefusal{"CoreModule", {MODULE_BASE}, true, "name", "base"},
        SetupRefusal{"NotOffered", {MODULE_POINTER}, true, "pointer", "module not supported at local end"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BaseModuleTest, ASetUpAnsweredOtherThanOkFails)
{
    exchangeCaps();
    // Keeps the server's listener from accepting, so the request stays open and the test can write
    // the reply itself.
    serverEvents.acceptSetups = false;
    SetupModulesParams setup;
    setup.optionalModules = {MODULE_COMPOSITOR};
    client->setupModules(setup, nullptr);
    pair.pump();
    JsonRpcMessage reply;
    reply.setType(JSONRPC_RESULT);
    reply.setMethod("base.setupModules");
    // The reply has to carry the id of the pending request. That id is known only after the pump
    // above, when the server's listener has stored the request.
    reply.setId(serverEvents.lastSetup->id);
    // Differs from the accepted "OK" only in case, which is enough: the comparison is exact, the
    // client reports "NotOk", and it creates no module. The pending entry is removed all the same.
    reply.setResult("ok");
    pair.server->sendResponseMessage(reply);
    pair.pump();
    EXPECT_TRUE(clientEvents.lastReply.received);
    EXPECT_EQ(clientEvents.lastReply.code, ERR_INVALID);
    EXPECT_EQ(clientEvents.lastReply.message, "NotOk");
    EXPECT_EQ(pair.client->getOptionalModule(MODULE_COMPOSITOR, ROLE_CLIENT), nullptr);
    EXPECT_EQ(client->getPendingSetupCount(), 0u);
}

// The text is compared only for refused requests; a code of 0 means that the request reaches the
// listener.
struct ReceivedSetup {
    const char* name;
    const char* params;
    int code;  // 0: accepted
    const char* text;
};

class ReceivedSetups : public BaseModuleTest, public ::testing::WithParamInterface<ReceivedSetup> {};

TEST_P(ReceivedSetups, AreAcceptedOrAnsweredWithTheirProblems)
{
    // Accepting would go on to configure modules and add further events, and "setupRequest" would
    // no longer be the last one. No capabilities are exchanged first, so receiving a set-up does
    // not depend on them.
    clientEvents.acceptSetups = false;
    sendFromServer(JSONRPC_REQUEST, "base.setupModules", parseJson(GetParam().params));
    if (GetParam().code == 0) {
        ASSERT_EQ(clientEvents.events.back(), "setupRequest");
        EXPECT_EQ(clientEvents.lastSetup->params.optionalModules, (std::set<ModuleType>{MODULE_COMPOSITOR}));
        return;
    }
    Json::Value answer = lastFromClient();
    EXPECT_EQ(answer["error"]["code"], GetParam().code);
    EXPECT_EQ(answer["error"]["message"], GetParam().text);
}

// Problems are collected over the whole array and answered together, each ending in a comma: the
// element without a name adds "name :Parameter is required," and the one with 7 adds "name
// :Required type is string,". A null version counts as absent. The texts are compared to the last
// space.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceivedSetups,
    ::testing::Values(
        ReceivedSetup{"NullVersionIsOptional", R"([{"name":"compositor","version":null}])", 0, ""},
        ReceivedSetup{"NotAnArray", R"({"name":"compositor"})", 1004,
                      "Invalid parameter received: parameter is invalid/missing in setupModule Request, :Params field "
                      "should be array type,"},
        ReceivedSetup{"NameMissingAndNotText", R"([{"nom":1},{"name":7}])", 1004,
                      "Invalid parameter received: parameter is invalid/missing in setupModule Request,name :Parameter "
                      "is required,name :Required type is string,"},
        ReceivedSetup{"VersionNotText", R"([{"name":"vantaboard","version":1}])", 1004,
                      "Invalid parameter received: parameter is invalid/missing in setupModule Request,version "
                      ":Required type is string,"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BaseModuleTest, ClosingOnOneEndClosesTheCounterpartAndIsEchoedOnce)
{
    exchangeCaps();
    SetupModulesParams setup;
    setup.optionalModules = {MODULE_COMPOSITOR, MODULE_MODERATION};
    client->setupModules(setup, nullptr);
    pair.pump();
    ClosedModulesNotificationParams close;
    // The closing end names its own role. The server sends "server"; the client turns that into
    // ROLE_CLIENT, closes that module, reports it, and echoes "client", which the server turns
    // back into ROLE_SERVER.
    close.optionalModules[MODULE_COMPOSITOR] = {ROLE_SERVER};
    server->closeModules(close);
    // Checked before the pump: closeModules removes the module at its own end at once, without
    // waiting for the peer.
    EXPECT_EQ(pair.server->getOptionalModule(MODULE_COMPOSITOR, ROLE_SERVER), nullptr);
    EXPECT_EQ(lastFromServer()["params"], parseJson(R"([{"name":"compositor","roles":["server"]}])"));
    pair.pump();
    EXPECT_EQ(pair.client->getOptionalModule(MODULE_COMPOSITOR, ROLE_CLIENT), nullptr);
    EXPECT_NE(pair.client->getOptionalModule(MODULE_MODERATION, ROLE_CLIENT), nullptr);
    EXPECT_EQ(clientEvents.events.back(), "closed");
    EXPECT_EQ(clientEvents.lastClosed.optionalModules.at(MODULE_COMPOSITOR), (std::set<RoleType>{ROLE_CLIENT}));
    EXPECT_EQ(lastFromClient()["params"], parseJson(R"([{"name":"compositor","roles":["client"]}])"));
    // The echo finds the module gone on the first end, which stops there.
    EXPECT_EQ(serverEvents.events.back(), "closed(missing)");
    // One notification from each end. A reply to the echo would raise the server's count to 2 and
    // could go on without end.
    EXPECT_EQ(countFrom(pair.clientEnd, "base.closedModulesNotification"), 1u);
    EXPECT_EQ(countFrom(pair.serverEnd, "base.closedModulesNotification"), 1u);
}

// Three ways to fail before a frame is written: a module that does not exist, no module named at
// all, and a module named without roles. Only the first is an invalid value; the other two count
// as missing parameters.
TEST_F(BaseModuleTest, ClosingAModuleThatIsNotThereDeletesNothing)
{
    ClosedModulesNotificationParams close;
    close.optionalModules[MODULE_COMPOSITOR] = {ROLE_CLIENT};
    EXPECT_THROW(client->closeModules(close), InvalidParameterError);
    EXPECT_THROW(client->closeModules(ClosedModulesNotificationParams()), ParameterNotConfiguredError);
    close.optionalModules[MODULE_COMPOSITOR] = {};
    EXPECT_THROW(client->closeModules(close), ParameterNotConfiguredError);
    EXPECT_EQ(countFrom(pair.clientEnd, "base.closedModulesNotification"), 0u);
}

TEST_F(BaseModuleTest, ReceivedClosingsSkipWhatTheyCannotUse)
{
    // Created directly, without set-up or capabilities, so the client's event list is still empty
    // for the first check. The bare object sent next is ignored as a whole because the params must
    // be an array.
    pair.client->createOptionalModule(MODULE_COMPOSITOR, ROLE_CLIENT);
    sendFromServer(JSONRPC_NOTIFICATION, "base.closedModulesNotification",
                   parseJson(R"({"name":"compositor","roles":["server"]})"));
    EXPECT_TRUE(clientEvents.events.empty());
    // Two faults beside one usable part: the base module cannot be closed this way and role 3 is
    // not text, but "server" still closes the client's compositor.
    sendFromServer(JSONRPC_NOTIFICATION, "base.closedModulesNotification",
                   parseJson(R"([{"name":"base","roles":["client"]},{"name":"compositor","roles":["server",3]}])"));
    EXPECT_EQ(clientEvents.events.back(), "closed");
    EXPECT_EQ(pair.client->getOptionalModule(MODULE_COMPOSITOR, ROLE_CLIENT), nullptr);
    EXPECT_NE(pair.client->getBaseModule(), nullptr);
    // Nothing usable at all: no event worth echoing, no echo.
    sendFromServer(JSONRPC_NOTIFICATION, "base.closedModulesNotification",
                   parseJson(R"([{"name":"protocol","roles":["client"]}])"));
    // The 1 is the echo of the previous notification; the last one adds none.
    EXPECT_EQ(countFrom(pair.clientEnd, "base.closedModulesNotification"), 1u);
}

TEST_F(BaseModuleTest, ShowMessageTravelsBothWays)
{
    // Needed first, because showMessage is refused until the peer has announced that it can show
    // messages.
    exchangeCaps();
    ShowMessageParams message;
    message.message = "Hello";
    message.title = "Title";
    message.level = SHOW_LOG_WARNING;
    int context = 0;
    client->showMessage(message, &context);
    EXPECT_EQ(lastFromClient()["params"], parseJson(R"({"level":"warning","message":"Hello","title":"Title"})"));
    pair.pump();
    ASSERT_EQ(serverEvents.events.back(), "showMessageRequest");
    EXPECT_EQ(serverEvents.lastShowMessage->params.message, "Hello");
    EXPECT_EQ(serverEvents.lastShowMessage->params.level, SHOW_LOG_WARNING);
    // The listener keeps the request, so the answer can be given later and outside its callback.
    // Only this call and the next pump bring the client its reply.
    server->showMessageSuccess(serverEvents.lastShowMessage.get());
    pair.pump();
    EXPECT_EQ(clientEvents.events.back(), "showMessageReply");
    EXPECT_FALSE(clientEvents.lastReply.received);
}

TEST_F(BaseModuleTest, ShowMessageNeedsAPeerThatShowsAndAText)
{
    ShowMessageParams message;
    message.message = "Hello";
    EXPECT_THROW(client->showMessage(message, nullptr), InvalidOperationError);
    // After the exchange the peer check passes, so the second call gets as far as the check of the
    // empty text.
    exchangeCaps();
    EXPECT_THROW(client->showMessage(ShowMessageParams(), nullptr), ParameterNotConfiguredError);
}

struct ShowCase {
    const char* name;
    const char* params;
    int code;
    const char* text;
};

class ReceivedShowMessages : public BaseModuleTest, public ::testing::WithParamInterface<ShowCase> {};

// The client receives these without a capability exchange; what the peer has announced is checked
// when sending, not on receipt.
TEST_P(ReceivedShowMessages, AreCheckedMemberByMember)
{
    sendFromServer(JSONRPC_REQUEST, "base.showMessage", parseJson(GetParam().params));
    if (GetParam().code == 0) {
        ASSERT_EQ(clientEvents.events.back(), "showMessageRequest");
        EXPECT_EQ(clientEvents.lastShowMessage->params.level, SHOW_LOG_INFO);
        return;
    }
    Json::Value answer = lastFromClient();
    EXPECT_EQ(answer["error"]["code"], GetParam().code);
    EXPECT_EQ(answer["error"]["message"], GetParam().text);
}

// An unknown level in text form falls back to info, but a level that is not text is an error. A
// member of the wrong kind gives 1004 and a missing message 1003. The texts are matched character
// for character, spelling and spacing included.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceivedShowMessages,
    ::testing::Values(
        ShowCase{"UnknownLevelIsInfo", R"({"message":"m","level":"critical"})", 0, ""},
        ShowCase{"LevelANumber", R"({"message":"m","level":2})", 1004,
                 "Invalid parameter received:level: reqiured type is string,"},
        ShowCase{"TitleANumber", R"({"message":"m","title":2})", 1004,
                 "Invalid parameter received:title :Required type is string,"},
        ShowCase{"NoMessage", R"({"title":"t"})", 1003,
                 "Required parameter not(/invalid) received: message parameter is invalid/missing in showMessage "
                 "Request"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BaseModuleTest, TellsItsListenerWhenItGoes)
{
    // The report comes from the release itself, with no pump. TearDown then finds the client
    // already gone.
    pair.client.reset();
    EXPECT_TRUE(clientEvents.removed);
}

} // namespace
} // namespace unifiedprotocol::test
