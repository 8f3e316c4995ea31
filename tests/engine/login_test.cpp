// Logins against each generation's test receiver, each a process of its
// own, through the three forms that take an address or a device: the result
// of every exit point, which device comes with it and whether it was
// announced; failures the receivers cannot be made to show (a refused sender
// property, unreadable records) are scripted on the API object in front of
// a real receiver.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/support/engine_kit.h"
#include "support/facade_kit.h"
#include "support/support.h"

using namespace enginetest;
using facadetest::ReceiverSet;

namespace {

enum class Form { Listed, ByAddress, Mirroring };

// What is reported with the result.
enum class With { Caller, NewDevice, Null };

enum class Script { None, RefuseSenderProperty, CapabilityAtConnect, PropertyAtConnect, PropertyAfterLogin };

struct Row {
  const char* name;
  int generation;  // 0: no receiver (every port refuses)
  std::vector<std::string> options;
  Form form;
  std::string code;
  Script script;
  int expected;
  With with;
  bool announced;  // deviceAppended came
};

const char* FormName(Form form) {
  switch (form) {
    case Form::Listed: return "Login";
    case Form::ByAddress: return "LoginByIP";
    default: return "MirroringByIP";
  }
}

class LoginTable : public ::testing::TestWithParam<Row> {};

TEST_P(LoginTable, ResultDeviceAndAnnouncement) {
  const Row& row = GetParam();
  ReceiverSet receivers(row.generation, row.options);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  auto* api = new ScriptedApi;
  api->refuseSenderProperty = row.script == Script::RefuseSenderProperty;
  if (row.script == Script::CapabilityAtConnect) api->failCapabilityRead = 1;
  if (row.script == Script::PropertyAtConnect) api->failPropertyRead = 1;
  if (row.script == Script::PropertyAfterLogin) api->failPropertyRead = 2;
  Device listed("Room", "127.0.0.1", Device::PV_SW_WINDOWS);
  DeviceBin bin;
  TestEngine engine(api);
  engine.setPorts(receivers.ports());
  engine.setUserName(facadetest::UserFor(row.generation));
  Recorder recorder(engine);

  OnPoolThread([&] {
    const QString code = QString::fromStdString(row.code);
    switch (row.form) {
      case Form::Listed: engine.login(&listed, code); break;
      case Form::ByAddress: engine.loginByIP("127.0.0.1", code); break;
      case Form::Mirroring: engine.mirroringByIP("127.0.0.1", code, false, false); break;
    }
  });
  ASSERT_EQ(recorder.logins().size(), 1u) << "one result for one login";
  const Recorder::Login login = recorder.lastLogin();
  EXPECT_EQ(login.code, row.expected) << receivers.reports();
  switch (row.with) {
    case With::Caller: EXPECT_EQ(login.device, &listed); break;
    case With::NewDevice:
      ASSERT_NE(login.device, nullptr);
      EXPECT_NE(login.device, &listed);
      EXPECT_EQ(login.ip, "127.0.0.1");
      break;
    case With::Null: EXPECT_EQ(login.device, nullptr); break;
  }
  const std::vector<Device*> appended = recorder.appended();
  EXPECT_EQ(appended.size(), row.announced ? 1u : 0u);
  if (row.announced && !appended.empty()) {
    EXPECT_EQ(appended[0], login.device) << "the announced device comes with the result";
    EXPECT_FALSE(appended[0]->getName().isEmpty()) << "named before it was announced";
    EXPECT_EQ(appended[0]->thread(), QThread::currentThread()) << "handed to the engine's thread";
  }
  const bool success = row.expected == LOGIN_SUCCESS;
  // Records unreadable after the login leave the login as it is (the next
  // call goes straight to the success tail).
  if (row.script != Script::PropertyAfterLogin) {
    EXPECT_EQ(engine.sdkClient()->isLoggedIn(), success);
  }
  EXPECT_EQ(engine.currentDevice(), success ? login.device : nullptr);
  if (success) {
    EXPECT_EQ(engine.sdkClient()->OpenSendStream(0, true, true), -1) << "stream 0 is open";
    EXPECT_EQ(engine.sdkClient()->getSendStreamStatus(0), 200) << "and not started";
  }
  // The caller owns what it was given.
  if (login.device != &listed) bin.keep(login.device);
}

std::vector<Row> Rows() {
  const std::vector<std::string> none;
  const std::vector<std::string> lmc1Code = {"--login-code", "1234"};
  const std::vector<std::string> upPin = {"--pin", "1234"};
  const std::vector<std::string> lmc2Code = {"--login-code-alphabet", "alphanumeric"};
  const auto C = With::Caller, N = With::NewDevice, Z = With::Null;
  const auto L = Form::Listed, A = Form::ByAddress, M = Form::Mirroring;
  const auto S = Script::None;
  std::vector<Row> rows;
  for (int g : {10, 20, 30}) {
    const std::string user = facadetest::CodeFor(g);  // the second generation's password
    const std::vector<std::string>& codeOptions = g == 10 ? lmc1Code : g == 20 ? upPin : lmc2Code;
    const std::string right = g == 30 ? "secret" : "1234";
    const int asked = g == 30 ? LOGIN_ALPHANUMERIC_CODE_REQUIRED : LOGIN_CODE_REQUIRED;
    // Logged in.
    rows.push_back({"LoggedIn", g, none, L, user, S, LOGIN_SUCCESS, C, false});
    rows.push_back({"LoggedIn", g, none, A, user, S, LOGIN_SUCCESS, N, true});
    rows.push_back({"LoggedIn", g, none, M, user, S, LOGIN_SUCCESS, N, true});
    // A code asked for and not given: no login is tried.
    for (Form f : {L, A, M}) rows.push_back({"CodeRequired", g, codeOptions, f, "", S, asked, f == L ? C : N, f != L});
    // A wrong code: refused; the mirroring form asks for the code again.
    rows.push_back({"WrongCode", g, codeOptions, L, "9999", S, LOGIN_FAILED, C, false});
    rows.push_back({"WrongCode", g, codeOptions, A, "9999", S, LOGIN_FAILED, N, true});
    rows.push_back({"WrongCode", g, codeOptions, M, "9999", S, asked, N, true});
    rows.push_back({"RightCode", g, codeOptions, A, right, S, LOGIN_SUCCESS, N, true});
    // The sender property refused.
    rows.push_back({"SenderPropertyRefused", g, none, L, user, Script::RefuseSenderProperty, LOGIN_PREPARE_FAILED, C,
                    false});
    for (Form f : {A, M})
      rows.push_back({"SenderPropertyRefused", g, none, f, user, Script::RefuseSenderProperty, LOGIN_PREPARE_FAILED,
                      Z, false});
    // The receiver's records unreadable after the connect: the new device
    // is not handed out.
    for (Script s : {Script::CapabilityAtConnect, Script::PropertyAtConnect}) {
      const char* name = s == Script::CapabilityAtConnect ? "CapabilityUnreadable" : "PropertyUnreadable";
      rows.push_back({name, g, none, L, user, s, LOGIN_PREPARE_FAILED, C, false});
      for (Form f : {A, M}) rows.push_back({name, g, none, f, user, s, LOGIN_PREPARE_FAILED, Z, false});
    }
    // ... and after the login.
    for (Form f : {L, A, M})
      rows.push_back({"RecordsUnreadableAfterLogin", g, none, f, user, Script::PropertyAfterLogin,
                      LOGIN_PREPARE_FAILED, f == L ? C : N, f != L});
  }
  // No receiver at all: every port refuses.
  for (Form f : {Form::Listed, Form::ByAddress, Form::Mirroring})
    rows.push_back({"ConnectRefused", 0, none, f, "", Script::None, LOGIN_CONNECT_FAILED,
                    f == Form::Listed ? With::Caller : With::NewDevice, false});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Generations, LoginTable, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name) + "_" + FormName(info.param.form) + "_" +
                                  (info.param.generation ? "Generation" + std::to_string(info.param.generation)
                                                         : std::string("NoReceiver"));
                         });

class GenerationLogin : public ::testing::TestWithParam<int> {};

// The code-required answer leaves the connection open: the second call,
// with the code, skips the connect and logs in; its device is a new one,
// neither announced nor named.
TEST_P(GenerationLogin, CodeGivenAfterTheReceiverAskedForIt) {
  const int g = GetParam();
  const std::vector<std::string> options =
      g == 10 ? std::vector<std::string>{"--login-code", "1234"}
      : g == 20 ? std::vector<std::string>{"--pin", "1234"}
                : std::vector<std::string>{"--login-code-alphabet", "digits"};
  ReceiverSet receivers(g, options);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  DeviceBin bin;
  TestEngine engine;
  engine.setPorts(receivers.ports());
  engine.setUserName(facadetest::UserFor(g));
  Recorder recorder(engine);
  OnPoolThread([&] { engine.loginByIP("127.0.0.1", ""); });
  ASSERT_EQ(recorder.logins().size(), 1u);
  EXPECT_EQ(recorder.lastLogin().code, LOGIN_CODE_REQUIRED);
  ASSERT_EQ(recorder.appended().size(), 1u);
  EXPECT_TRUE(engine.isConnected("127.0.0.1"));
  OnPoolThread([&] { engine.loginByIP("127.0.0.1", g == 30 ? "secret" : "1234"); });
  ASSERT_EQ(recorder.logins().size(), 2u);
  const Recorder::Login second = recorder.lastLogin();
  EXPECT_EQ(second.code, LOGIN_SUCCESS) << receivers.reports();
  EXPECT_EQ(recorder.appended().size(), 1u) << "no connect, no announcement";
  EXPECT_TRUE(second.name.isEmpty());
  EXPECT_NE(second.device, recorder.logins()[0].device);
  // Logged in already: the success tail again.
  OnPoolThread([&] { engine.loginByIP("127.0.0.1", ""); });
  ASSERT_EQ(recorder.logins().size(), 3u);
  EXPECT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS);
  for (const auto& login : recorder.logins()) bin.keep(login.device);
}

// mirroringByIP from the tablet companion: logged in, marked, mirroring
// started.
TEST_P(GenerationLogin, MirroringFollowsTheLogin) {
  const int g = GetParam();
  ReceiverSet receivers(g);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  DeviceBin bin;
  TestEngine engine;
  engine.setPorts(receivers.ports());
  engine.setUserName(facadetest::UserFor(g));
  Recorder recorder(engine);
  EXPECT_FALSE(engine.isTabwing(nullptr));
  OnPoolThread([&] { engine.mirroringByIP("127.0.0.1", facadetest::CodeFor(g), true, true); });
  ASSERT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS) << receivers.reports();
  EXPECT_TRUE(engine.isTabwing(nullptr));
  const std::vector<std::string> calls = engine.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "start 128");
  EXPECT_EQ(engine.getClientInfo()->sharingType(), ClientInfo::SCREEN_MIRROR);
  EXPECT_EQ(engine.sdkClient()->getSendStreamStatus(0), 2) << "on air";
  // The renderer look-up after the login (it searches only on a first-generation connection).
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "dlna 127.0.0.1"), 1);
  EXPECT_EQ(engine.isConnectWithLMCv1(nullptr), g == 10);
  EXPECT_EQ(engine.isConnectWithLMCv2(nullptr), g == 30);

  // Log-out: streams stopped, disconnected, nothing shared.
  OnPoolThread([&] { engine.logout(recorder.lastLogin().device); });
  EXPECT_EQ(engine.calls().back(), "stop");
  EXPECT_FALSE(engine.isConnected("127.0.0.1"));
  EXPECT_FALSE(engine.sdkClient()->isLoggedIn());
  EXPECT_EQ(engine.getClientInfo()->streamState(), ClientInfo::STREAM_STOP);
  EXPECT_EQ(engine.getClientInfo()->sharingType(), ClientInfo::SHARE_NONE);
  EXPECT_EQ(engine.currentDevice(), recorder.lastLogin().device) << "kept after log-out";
  bin.keep(recorder.lastLogin().device);
}

// The receiver goes: connectClose with its address, delivered to a listener
// on the engine's thread on that thread (the SDK raises it on its own).
TEST_P(GenerationLogin, ConnectionLossReachesTheEngineThread) {
  const int g = GetParam();
  ReceiverSet receivers(g);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  DeviceBin bin;
  TestEngine engine;
  engine.setPorts(receivers.ports());
  engine.setUserName(facadetest::UserFor(g));
  Recorder recorder(engine);
  QObject listener;
  QString closedIp;
  QThread* deliveredOn = nullptr;
  QObject::connect(&engine, &ClientEngine::connectClose, &listener, [&](QString ip) {
    closedIp = ip;
    deliveredOn = QThread::currentThread();
  });
  OnPoolThread([&] { engine.loginByIP("127.0.0.1", facadetest::CodeFor(g)); });
  ASSERT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS) << receivers.reports();
  receivers.dropConnection();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        QCoreApplication::processEvents();
        return !closedIp.isEmpty();
      },
      30s))
      << receivers.reports();
  EXPECT_EQ(closedIp, "127.0.0.1");
  EXPECT_EQ(deliveredOn, QThread::currentThread());
  EXPECT_FALSE(engine.sdkClient()->isLoggedIn());
  bin.keep(recorder.lastLogin().device);
}

INSTANTIATE_TEST_SUITE_P(Generations, GenerationLogin, ::testing::Values(10, 20, 30),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Generation" + std::to_string(info.param);
                         });

// A listener that accepts and never answers, on every generation's port:
// the connect gives up at its 10 s time-out; the result comes within 11 s.
TEST(LoginTimeOut, SilentListenerEndsInConnectFailedWithinTheTimeOut) {
  SilentListener lmc1, unified, lmc2;
  ASSERT_TRUE(lmc1.port() && unified.port() && lmc2.port());
  Lumacast2::ReceiverPorts ports;
  ports.lmc1.command = {lmc1.port()};
  ports.lmc1.imageBlock = {};
  ports.unifiedControl = unified.port();
  ports.lmc2 = lmc2.port();
  DeviceBin bin;
  TestEngine engine;
  engine.setPorts(ports);
  Recorder recorder(engine);
  std::chrono::steady_clock::duration took{};
  OnPoolThread([&] {
    const auto begin = std::chrono::steady_clock::now();
    engine.loginByIP("127.0.0.1", "");
    took = std::chrono::steady_clock::now() - begin;
  });
  ASSERT_EQ(recorder.logins().size(), 1u);
  EXPECT_EQ(recorder.lastLogin().code, LOGIN_CONNECT_FAILED);
  EXPECT_LE(took, 11s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  bin.keep(recorder.lastLogin().device);
}

// Look-ups: "localhost" reaches 127.0.0.1 (and logs in there); a name that
// never resolves, an empty one and one longer than any host name give 106
// with no device; addresses that are no address never reach the SDK.
TEST(LoginByName, LocalhostReachesTheLoopbackReceiver) {
  ReceiverSet receivers(20);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  DeviceBin bin;
  TestEngine engine;
  engine.setPorts(receivers.ports());
  Recorder recorder(engine);
  EXPECT_EQ(engine.getIpByName("localhost"), "127.0.0.1");
  OnPoolThread([&] { engine.loginByName("localhost"); });
  ASSERT_EQ(recorder.logins().size(), 1u);
  EXPECT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS) << receivers.reports();
  EXPECT_EQ(recorder.lastLogin().ip, "127.0.0.1");
  bin.keep(recorder.lastLogin().device);
}

TEST(LoginByName, NamesThatDoNotResolveGivePrepareFailed) {
  DeviceBin bin;
  TestEngine engine;
  Recorder recorder(engine);
  const std::vector<QString> names = {"receiver.invalid", "", QString(300, 'a'), "no such name.invalid"};
  OnPoolThread([&] {
    for (const QString& name : names) engine.loginByName(name);
  });
  ASSERT_EQ(recorder.logins().size(), names.size());
  for (const Recorder::Login& login : recorder.logins()) {
    EXPECT_EQ(login.code, LOGIN_PREPARE_FAILED);
    EXPECT_EQ(login.device, nullptr);
  }
  EXPECT_TRUE(recorder.appended().empty());
  EXPECT_EQ(engine.getIpByName("receiver.invalid"), QString());
}

TEST(LoginByAddress, TextsThatAreNoAddressNeverReachTheSdk) {
  DeviceBin bin;
  TestEngine engine;
  Recorder recorder(engine);
  Device empty("Nowhere", "", Device::UNKNOWN);
  const std::vector<QString> addresses = {"", QString(254, '1'), "127.0.0.1; reboot", "10.0.0.1\n",
                                          QString::fromUtf8("r\xc3\xa9" "ception")};
  OnPoolThread([&] {
    for (const QString& address : addresses) engine.loginByIP(address, "");
    engine.login(&empty, "");
    engine.login(nullptr, "");
    engine.mirroringByIP("", "", true, false);
  });
  ASSERT_EQ(recorder.logins().size(), addresses.size() + 3);
  for (const Recorder::Login& login : recorder.logins()) EXPECT_EQ(login.code, LOGIN_PREPARE_FAILED);
  EXPECT_EQ(recorder.logins()[addresses.size()].device, &empty);
  EXPECT_EQ(recorder.logins()[addresses.size() + 1].device, nullptr);
  EXPECT_FALSE(engine.isConnected(""));
  EXPECT_TRUE(engine.calls().empty()) << "nothing started";
}

}  // namespace
