// What a second-generation receiver sends through the unified protocol it
// carries, as it reaches the API object: remote keyboard text and absolute
// mouse positions arrive at the send stream's signals unchanged, a
// ChangeLayout goes to receiving streams only, and requests for a stream
// that is unknown, closed or of the other gender are refused with the
// stream lookup's codes while the connection stays up.
#include <gtest/gtest.h>

#include <json/value.h>

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "facade/api/lumacast2_client_api.h"
#include "support/facade_kit.h"
#include "support/receiver_process.h"
#include "support/support.h"

using namespace Lumacast2;
using facadetest::ReceiverSet;

namespace {

// An API object logged in to the second-generation test receiver.
struct LoggedIn {
  LoggedIn() : receivers(PROTOCOL_TYPE_LMCV2) {
    if (!receivers.ready()) return;
    api.SetReceiverPorts(receivers.ports());
    ready = api.Connect("127.0.0.1", 0, 5) >= 0 &&
            api.Login(facadetest::UserFor(PROTOCOL_TYPE_LMCV2), facadetest::CodeFor(PROTOCOL_TYPE_LMCV2)) >= 0;
  }
  ~LoggedIn() { api.Disconnect(); }

  // Sends a carried request from the receiver; its answer as the receiver got it.
  Json::Value request(const std::string& method, const std::string& parameters) {
    const std::size_t before = receivers.lmc2()->reports("answer").size();
    receivers.lmc2()->command("request " + method + " " + parameters);
    const auto answers = receivers.lmc2()->waitFor("answer", before + 1);
    return answers.size() > before ? answers[before] : Json::Value();
  }

  ReceiverSet receivers;
  Lumacast2ClientAPI api;
  bool ready = false;
};

}  // namespace

TEST(CarriedInput, KeyboardTextAndAbsoluteMouseReachTheSendStream) {
  LoggedIn session;
  ASSERT_TRUE(session.ready) << session.api.GetErrorTextUtf8() << session.receivers.reports();
  std::mutex lock;
  std::vector<std::pair<int, std::string>> texts;
  std::vector<std::vector<int>> positions;
  QObject::connect(
      &session.api, &Lumacast2ClientAPI::sgOnSenderKeyboardStringNotification, &session.api,
      [&](int stream, std::string text) {
        std::lock_guard<std::mutex> guard(lock);
        texts.emplace_back(stream, std::move(text));
      },
      Qt::DirectConnection);
  QObject::connect(
      &session.api, &Lumacast2ClientAPI::sgOnSenderABSMouseNotification, &session.api,
      [&](int stream, int x, int y) {
        std::lock_guard<std::mutex> guard(lock);
        positions.push_back({stream, x, y});
      },
      Qt::DirectConnection);
  ASSERT_GE(session.api.OpenSendStream(4, true, true), 0) << session.api.GetErrorTextUtf8();
  lmc2test::ReceiverProcess& receiver = *session.receivers.lmc2();

  receiver.command(R"(notify KeybordNotification {"nStreamID":4,"bStringCode":true,"StringCode":"Grüße, 会議"})");
  receiver.command(R"(notify MouseNotification {"nStreamID":4,"bABScoordinate":true,"x":1234,"y":-5})");
  // A relative mouse event is not an absolute one.
  receiver.command(R"(notify MouseNotification {"nStreamID":4,"x":1,"y":2,"bMouseButtonDown1":true})");
  // Input for a stream that does not exist reaches nobody, and the
  // connection stays.
  receiver.command(R"(notify MouseNotification {"nStreamID":9,"bABScoordinate":true,"x":7,"y":7})");
  receiver.command(R"(notify KeybordNotification {"nStreamID":4,"bStringCode":true,"StringCode":""})");
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        return texts.size() == 2 && positions.size() == 1;
      },
      std::chrono::seconds(10)))
      << session.receivers.reports();
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(texts[0], std::make_pair(4, std::string("Grüße, 会議")));
  EXPECT_EQ(texts[1], std::make_pair(4, std::string()));
  EXPECT_EQ(positions[0], (std::vector<int>{4, 1234, -5}));
  EXPECT_TRUE(session.api.isLoggedIn());
}

TEST(CarriedInput, ChangeLayoutAndStreamLookupsAnswerWithTheirCodes) {
  LoggedIn session;
  ASSERT_TRUE(session.ready) << session.api.GetErrorTextUtf8() << session.receivers.reports();
  ASSERT_GE(session.api.OpenSendStream(2, true, true), 0) << session.api.GetErrorTextUtf8();

  struct Case {
    const char* what;
    const char* method;
    const char* parameters;
    int code;  // 0: answered "ok"
  };
  // ChangeLayout is for the streams a sender receives: a sending stream
  // refuses it by its gender, and no stream by its absence.
  const Case before[] = {
      {"layout of a sending stream", "ChangeLayout", R"({"nStreamID":2,"nLayoutAction":512})", -6529007},
      {"layout of no stream", "ChangeLayout", R"({"nStreamID":77,"nLayoutAction":1})", -6529006},
      {"full frame of no stream", "RequestFullFrame", R"({"nStreamID":77})", -6529006},
      {"stop of a sending stream", "StopRecv", R"({"nStreamID":2})", 0},
  };
  for (const Case& c : before) {
    SCOPED_TRACE(c.what);
    const Json::Value answer = session.request(c.method, c.parameters);
    ASSERT_TRUE(answer.isObject()) << session.receivers.reports();
    EXPECT_EQ(answer["result"].asInt(), c.code) << answer.toStyledString();
    if (c.code != 0) {
      EXPECT_EQ(answer["error"]["code"].asInt(), c.code) << answer.toStyledString();
    }
  }

  // A closed stream stays known as closed: its requests are refused, and a
  // second close finds nothing to close.
  ASSERT_EQ(session.api.CloseSendStream(2), 0) << session.api.GetErrorTextUtf8();
  const Case after[] = {
      {"full frame of a closed stream", "RequestFullFrame", R"({"nStreamID":2})", -6529006},
      {"layout of a closed stream", "ChangeLayout", R"({"nStreamID":2,"nLayoutAction":512})", -6529006},
      {"close of a closed stream", "CloseStream", R"({"nStreamID":2})", -6529006},
  };
  for (const Case& c : after) {
    SCOPED_TRACE(c.what);
    const Json::Value answer = session.request(c.method, c.parameters);
    ASSERT_TRUE(answer.isObject()) << session.receivers.reports();
    EXPECT_EQ(answer["result"].asInt(), c.code) << answer.toStyledString();
  }
  EXPECT_TRUE(session.api.isLoggedIn());
}
