// Log-in and module set-up of a session against the test receiver: null
// box, PIN right and wrong in each way a receiver answers, a refused connect
// reply, the capabilities and set-up of protocol 1.0 and 1.1, and the base
// unit's extension module.
#include "upclient/support/receiver_pki.h"
#include "upclient/support/session_kit.h"

#include "support/readiness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace unifiedprotocol;
using namespace upclienttest;
using namespace std::chrono_literals;

namespace {

// One row of the log-in table. The receiver options decide how the other side answers, and the
// last entry of states picks which checks the test body runs.
struct LoginCase {
    const char* name;
    std::vector<std::string> receiverOptions;
    const char* passcode; // null: none is given
    // Never empty: the test takes back() as the state to wait for, then compares the whole list.
    std::vector<int> states; // the session's states, in order
    // Read only for rows that end in AUTHENTICATION_FAILED. There a 0 is checked too: the sender
    // found the failure itself and the receiver gave no code.
    int failureCode; // when the last state is 5
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoginCase. Without it a failing row is printed as raw bytes.
void PrintTo(const LoginCase& c, std::ostream* out)
{
    *out << c.name;
}

class Login : public ::testing::TestWithParam<LoginCase> {};

} // namespace

// Every row passes through PASSCODE_REQUESTED, the null box included; only rows with a passcode
// then submit one. The state history is compared once the final state is reached.
TEST_P(Login, StatesAndCodes)
{
    const LoginCase& c = GetParam();
    TestReceiver receiver(c.receiverOptions);
    ASSERT_TRUE(receiver.started()) << receiver.error();
    auto client = startClient(receiver);
    ASSERT_TRUE(client->waitForState(PASSCODE_REQUESTED)) << receiver.log();
    if (c.passcode) {
        EXPECT_NE(client->getPinType(), PIN_NONE);
        EXPECT_EQ(client->getPinLength(), 4);
        client->submitPasscode(c.passcode);
    }
    const int last = c.states.back();
    ASSERT_TRUE(client->waitForState(static_cast<CONNECTION_STATE>(last))) << receiver.log();
    if (last == CONNECTED) {
        ASSERT_TRUE(receiver.waitFor("connected"));
    } else {
        // The end of the session is awaited first: checked earlier, the absence of "connected"
        // could just mean that the event had not arrived yet.
        ASSERT_TRUE(receiver.waitFor("sessionEnded")) << receiver.log();
        EXPECT_TRUE(receiver.events("connected").empty());
    }
    // An exact match, so a repeated or extra state fails as well. It is taken before disconnect(),
    // whose own state change is not in the table.
    EXPECT_EQ(client->states(), c.states);
    if (last == AUTHENTICATION_FAILED) {
        EXPECT_EQ(client->getAuthenticationFailureCode(), c.failureCode);
    }
    client->disconnect();
    // Read without waiting: the state has to be DISCONNECTED by the time disconnect() returns.
    EXPECT_EQ(client->getConnectionState(), DISCONNECTED);
}

// The 5003 row gives no --wrong-pin option and so relies on the receiver's default answer to a
// wrong PIN; the other wrong-PIN rows choose theirs.
INSTANTIATE_TEST_SUITE_P(
    Table, Login,
    ::testing::Values(
        LoginCase{"null box", {}, nullptr, {1, 2, 3, 4}, 0},
        LoginCase{"PIN right", {"--pin", "1234"}, "1234", {1, 2, 3, 4}, 0},
        LoginCase{"PIN wrong, failure notification 5003", {"--pin", "1234"}, "4321", {1, 2, 3, 5}, 5003},
        LoginCase{"PIN wrong, failure notification 5001",
                  {"--pin", "1234", "--wrong-pin", "notify:5001"}, "4321", {1, 2, 3, 5}, 5001},
        // The sender's authentication takes an error reply as a broken
        // exchange: it ends the connection itself, without a code.
        LoginCase{"PIN wrong, error reply", {"--pin", "1234", "--wrong-pin", "error:5003"}, "4321", {1, 2, 3, 0}, 0},
        // The receiver's proof then fails at the sender.
        LoginCase{"PIN wrong, answered anyway", {"--pin", "1234", "--wrong-pin", "answer"}, "4321", {1, 2, 3, 5}, 0},
        // A refused connect reply never counts as connected.
        LoginCase{"connect reply with an error", {"--connect-error", "1004"}, nullptr, {1, 2, 3, 5}, 1004}),
    [](const ::testing::TestParamInfo<LoginCase>& info) {
        // Test names may hold only letters, digits and underscores, and must be unique: "PIN
        // wrong, error reply" becomes "PIN_wrong__error_reply". Two rows that differ only in
        // punctuation would collide.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// A plain TEST, so it runs once as Login.*, while the table's rows run under Table/Login.
TEST(Login, PinNeverGivenWaitsAtThePasscodeAndEndsCleanly)
{
    TestReceiver receiver({"--pin", "1234"});
    ASSERT_TRUE(receiver.started()) << receiver.error();
    auto client = startClient(receiver);
    ASSERT_TRUE(client->waitForState(PASSCODE_REQUESTED)) << receiver.log();
    EXPECT_EQ(client->getPinType(), PIN_NUMERIC);
    client->disconnect();
    ASSERT_TRUE(client->waitForState(DISCONNECTED));
    ASSERT_TRUE(receiver.waitFor("sessionEnded")) << receiver.log();
    EXPECT_TRUE(receiver.events("connected").empty());
    // The history goes from 3 straight to 0 with no 5 between: giving up at the passcode is not an
    // authentication failure.
    EXPECT_EQ(client->states(), (std::vector<int>{1, 2, 3, 0}));
}

namespace {

struct Announced {
    std::map<std::string, std::vector<std::string>> optional;
    std::vector<std::string> extensions;
};

// Flattens the capabilities for comparison. The map makes the order of modules irrelevant, but
// roles keep theirs. An extension becomes one text such as "vantaboard client 1.1", from its first
// role and first version only; both lists need an entry, since front() is called on them.
Announced announced(const Json::Value& capabilities)
{
    Announced out;
    for (const Json::Value& entry : capabilities["optionalModules"])
        out.optional[entry["module"].asString()] = texts(entry["roles"]);
    for (const Json::Value& entry : capabilities["extensionModules"])
        out.extensions.push_back(entry["name"].asString() + " " + texts(entry["roles"]).front() + " " +
                                 texts(entry["versions"]).front());
    return out;
}

} // namespace

TEST(Modules, CapabilitiesAndSetUpOfEachVersion)
{
    // What is announced and what is requested are kept apart because they differ: under 1.1
    // whiteboard is announced but not among the modules asked for.
    struct Case {
        const char* version;
        std::map<std::string, std::vector<std::string>> optional;
        std::string extension;
        std::vector<std::string> requested;
    };
    const std::vector<Case> cases{
        {"1.0",
         {{"compositor", {"client"}}, {"resource", {"client"}}, {"pointer", {"client"}}},
         "vantaboard client 1.0",
         {"compositor", "resource", "pointer"}},
        {"1.1",
         {{"compositor", {"client"}},
          {"resource", {"client", "server"}},
          {"pointer", {"client"}},
          {"moderation", {"client"}},
          {"whiteboard", {"client"}}},
         "vantaboard client 1.1",
         {"compositor", "resource", "pointer", "moderation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        TestReceiver receiver({"--version", c.version});
        ASSERT_TRUE(receiver.started()) << receiver.error();
        auto client = startClient(receiver);
        ASSERT_TRUE(client->waitForState(CONNECTED)) << receiver.log();
        ASSERT_TRUE(receiver.waitFor("capabilities")) << receiver.log();
        ASSERT_TRUE(receiver.waitFor("setupRequest")) << receiver.log();
        const Announced caps = announced(receiver.events("capabilities").front());
        EXPECT_EQ(caps.optional, c.optional);
        EXPECT_EQ(caps.extensions, std::vector<std::string>{c.extension});
        // A missing key reads as false too, so this also passes when the field is left out.
        EXPECT_FALSE(receiver.events("capabilities").front()["canShowMessages"].asBool());
        const Json::Value setup = receiver.events("setupRequest").front();
        std::vector<std::string> requested = texts(setup["modules"]);
        std::vector<std::string> expected = c.requested;
        // Both lists are sorted because the order of the request does not matter here; a duplicate
        // or surplus module still fails.
        std::sort(requested.begin(), requested.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(requested, expected);
        // Without the base unit's extension on offer none is asked for.
        EXPECT_TRUE(setup["extensions"].empty());
        EXPECT_FALSE(client->isBaseUnitOffered());
        // Moderation is known once the modules are set up.
        ASSERT_TRUE(testsupport::waitUntil([&] { return client->checkModerationMode() != -1; }, 10s));
        // -1 means not known yet, hence the wait above. Then 1.1, which sets up moderation, gives
        // 0, and 1.0, which does not, gives -2. The std::string makes this a comparison of text,
        // not of pointers.
        EXPECT_EQ(client->checkModerationMode(), std::string(c.version) == "1.1" ? 0 : -2);
        client->disconnect();
    }
}

// The counterpart to the test above: with --base-unit the receiver offers the extension, and the
// sender has to ask for it.
TEST(Modules, BaseUnitExtensionOfferedIsSetUpAndReports)
{
    for (const char* version : {"1.0", "1.1"}) {
        SCOPED_TRACE(version);
        TestReceiver receiver({"--version", version, "--base-unit"});
        ASSERT_TRUE(receiver.started()) << receiver.error();
        auto client = startClient(receiver);
        ASSERT_TRUE(client->waitForState(CONNECTED)) << receiver.log();
        ASSERT_TRUE(receiver.waitFor("setupRequest")) << receiver.log();
        // The request names the extension and its version without a role, and the version follows
        // the protocol's: "vantaboard 1.0" for 1.0.
        EXPECT_EQ(texts(receiver.events("setupRequest").front()["extensions"]),
                  std::vector<std::string>{std::string("vantaboard ") + version});
        ASSERT_TRUE(receiver.waitFor("baseUnit")) << receiver.log();
        // The base unit's report and the resource module's limits together
        // make the slide show ready (event 703).
        ASSERT_TRUE(client->waitFor([&] { return client->compositorReady == 1; })) << receiver.log();
        // Both flags are read only after the ready event, as they depend on reports that arrive
        // after CONNECTED.
        EXPECT_TRUE(client->isBaseUnitOffered());
        EXPECT_TRUE(client->isSlideshowReady());
        client->disconnect();
    }
}
