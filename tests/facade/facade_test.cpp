// The generation facade over scripted generation clients: forwarding and its
// error record, named connects, the auto-detection's rules, the operations
// of one generation only, OpenStream's checks and the stream guard.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "facade/send_screen_stream_all.h"
#include "facade/stream_guard.h"
#include "support/fake_client.h"

using namespace Lumacast2;
using facadetest::FakeClient;
using facadetest::Scripted;

namespace {

using Facade = Scripted<Lumacast2ClientAll>;

TEST(Facade, WithoutAClientEveryForwardedOperationSaysSo) {
  Facade facade;
  BaseStationProperty property;
  BaseStationCapability capability;
  BaseStationStatus status;
  std::string reply;
  const std::vector<std::function<int()>> operations = {
      [&] { return facade.GetBaseStationProperty(&property); },
      [&] { return facade.GetBaseStationCapability(&capability); },
      [&] { return facade.Login("u", "c"); },
      [&] { return facade.GetBaseStationStatus(&status); },
      [&] { return facade.ForwardMessage(1, 0, nullptr); },
      [&] { return facade.ForwardMessage(1, 0, nullptr, reply); },
  };
  for (const auto& operation : operations) {
    EXPECT_EQ(operation(), -6528001);
    EXPECT_EQ(facade.GetErrorCode(), -6528001);
    EXPECT_NE(facade.GetErrorTextUtf8().find("No connection has been established"), std::string::npos);
  }
  EXPECT_FALSE(facade.IsConnected());
  std::vector<std::int32_t> ids{1, 2};
  EXPECT_EQ(facade.GetStreamIDs(ids), 0);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(facade.GetErrorCode(), 0);
}

TEST(Facade, NamedConnectGivesTheClientTenSecondsAndCopiesItsErrors) {
  Facade facade([](FakeClient& c) { c.loginResult = -6528302; });
  EXPECT_EQ(facade.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV1, 60), 0);
  EXPECT_EQ(facade.last()->lastTimeout.load(), 10);
  EXPECT_EQ(facade.GetProtocolType(), PROTOCOL_TYPE_LMCV1);
  EXPECT_TRUE(facade.IsConnected());
  EXPECT_EQ(facade.Login("u", "1234"), -6528302);
  EXPECT_EQ(facade.GetErrorCode(), -6528302);
  std::string reply;
  EXPECT_EQ(facade.ForwardMessage(5, 0, nullptr, reply), 0);
  EXPECT_EQ(reply, "answer");
  EXPECT_EQ(facade.GetErrorCode(), 0);
  std::vector<std::int32_t> ids;
  facade.GetStreamIDs(ids);
  EXPECT_EQ(ids, std::vector<std::int32_t>{7});
}

TEST(Facade, UnknownGenerationReleasesTheOldClient) {
  Facade facade;
  ASSERT_EQ(facade.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV2, 10), 0);
  std::weak_ptr<FakeClient> old = facade.last();
  EXPECT_EQ(facade.Connect("127.0.0.1", 0, 25, 10), -6528001);
  EXPECT_NE(facade.GetErrorTextUtf8().find("no protocol is compatible"), std::string::npos);
  EXPECT_EQ(facade.GetProtocolType(), 25);
  EXPECT_FALSE(facade.IsConnected());
  EXPECT_EQ(facade.created().size(), 1u);
}

TEST(Facade, AutoDetectionKeepsTheFirstConnectedInListOrder) {
  // All three connect; the first generation is first in the list.
  Facade facade([](FakeClient& c) { c.connectDelay = std::chrono::milliseconds(20); });
  EXPECT_EQ(facade.Connect("127.0.0.1", 1234, 5), 0);
  EXPECT_EQ(facade.GetProtocolType(), PROTOCOL_TYPE_LMCV1);
  ASSERT_EQ(facade.created().size(), 3u);
  for (const auto& c : facade.created()) EXPECT_EQ(c->lastTimeout.load(), 5) << "the caller's time-out";
  // The losers that connected are left connected and released.
  EXPECT_EQ(facade.created()[1]->disconnects.load(), 0);
}

TEST(Facade, AUnifiedReceiverThatRefusesStillWins) {
  Facade facade([](FakeClient& c) {
    c.connectResult = c.GetProtocolType() == PROTOCOL_TYPE_UP ? -6527009 : -6528001;
  });
  EXPECT_EQ(facade.Connect("127.0.0.1", 0, 5), -6527009);
  EXPECT_EQ(facade.GetProtocolType(), PROTOCOL_TYPE_UP);
  EXPECT_FALSE(facade.IsConnected());
}

TEST(Facade, AnUnreachableUnifiedReceiverDoesNotWin) {
  Facade facade([](FakeClient& c) {
    c.connectResult = c.GetProtocolType() == PROTOCOL_TYPE_UP ? -6527010 : -6528001;
  });
  EXPECT_EQ(facade.Connect("127.0.0.1", 0, 5), -6528001);
  EXPECT_EQ(facade.GetProtocolType(), 0);
  for (const auto& c : facade.created()) EXPECT_EQ(c->disconnects.load(), 1) << "each loser is told to stop";
}

// A candidate whose thread has not entered Connect at the first poll still
// counts as connecting: the facade marked it before starting the thread.
TEST(Facade, ACandidateSlowToStartIsNotMissed) {
  Facade facade([](FakeClient& c) {
    c.marksWhileConnecting = false;
    if (c.GetProtocolType() == PROTOCOL_TYPE_LMCV1) {
      c.connectDelay = std::chrono::milliseconds(250);
    } else {
      c.connectResult = -6527010;
    }
  });
  EXPECT_EQ(facade.Connect("127.0.0.1", 0, 5), 0) << facade.GetErrorTextUtf8();
  EXPECT_EQ(facade.GetProtocolType(), PROTOCOL_TYPE_LMCV1);
}

// The caller's time-out bounds the detection from the call on: a
// unified-protocol candidate still waiting then is told to end, while the
// first generation, whose time-out bounds only reaching the receiver, is
// still waited for in its handshake.
TEST(Facade, AtTheTimeOutTheUnifiedCandidateEndsAndTheFirstGenerationIsWaitedFor) {
  Facade facade([](FakeClient& c) {
    switch (c.GetProtocolType()) {
      case PROTOCOL_TYPE_UP:
        c.connectDelay = std::chrono::seconds(30);
        c.connectEndsOnDisconnect = true;
        break;
      case PROTOCOL_TYPE_LMCV1:
        c.connectDelay = std::chrono::milliseconds(1500);
        break;
      default:
        c.connectResult = -6528001;
    }
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(facade.Connect("127.0.0.1", 0, 1), 0) << facade.GetErrorTextUtf8();
  EXPECT_EQ(facade.GetProtocolType(), PROTOCOL_TYPE_LMCV1);
  ASSERT_EQ(facade.created().size(), 3u);
  const auto unifiedEnded = facade.created()[1]->connectEnded.load();
  EXPECT_GE(unifiedEnded - start, std::chrono::seconds(1)) << "not before the time-out";
  EXPECT_LT(unifiedEnded, facade.created()[0]->connectEnded.load()) << "not left waiting for the handshake";
}

// A unified-protocol attempt the detection ends at the time-out may come
// back with any failure (an authentication cut short), and its Disconnect
// leaves a success record: neither makes it a refusing receiver that wins.
TEST(Facade, AUnifiedCandidateEndedAtTheTimeOutDoesNotWin) {
  Facade facade([](FakeClient& c) {
    if (c.GetProtocolType() == PROTOCOL_TYPE_UP) {
      c.connectDelay = std::chrono::seconds(30);
      c.connectEndsOnDisconnect = true;
      c.disconnectedResult = -6527009;
    } else {
      c.connectResult = -6528001;
    }
  });
  EXPECT_EQ(facade.Connect("127.0.0.1", 0, 1), -6528001) << facade.GetErrorTextUtf8();
  EXPECT_EQ(facade.GetProtocolType(), 0);
  EXPECT_FALSE(facade.IsConnected());
}

TEST(Facade, ASecondDetectionWithoutWinnerKeepsTheConnectedClient) {
  int round = 0;
  Facade facade([&](FakeClient& c) {
    if (round > 0) c.connectResult = -6527010;
  });
  ASSERT_EQ(facade.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV1, 5), 0);
  round = 1;
  EXPECT_EQ(facade.Connect("127.0.0.1", 0, 5), -6528001);
  EXPECT_EQ(facade.GetProtocolType(), 0);
  EXPECT_TRUE(facade.IsConnected()) << "the earlier client stays current";
}

TEST(Facade, OperationsOfOneGenerationAnswerFixedValuesElsewhere) {
  Facade facade;
  ASSERT_EQ(facade.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV1, 5), 0);
  EXPECT_EQ(facade.ClientModerationStart("pw"), -6529001);
  EXPECT_EQ(facade.ClientModerationStopThumbnail(1), -6529001);
  EXPECT_EQ(facade.GetErrorCode(), -6529001);
  EXPECT_EQ(facade.CheckModerationMode(), -1);
  EXPECT_EQ(facade.StartModeration(), nullptr);
  testing::internal::CaptureStdout();
  facade.SendThumbnail(1, 1, 0, nullptr);
  // Said in the facade's log, never on standard output.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

class GenderedStream : public SendScreenStreamAll {
 public:
  explicit GenderedStream(GenderType gender) { SetGenderType(gender); }
};

TEST(Facade, OpenStreamChecksTheStream) {
  Facade facade;
  ASSERT_EQ(facade.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV2, 5), 0);
  EXPECT_EQ(facade.OpenStream(nullptr, 1, true, true), -6527004);
  EXPECT_NE(facade.GetErrorTextUtf8().find("pScreenStream"), std::string::npos);
  GenderedStream odd(static_cast<GenderType>(3));
  EXPECT_EQ(facade.OpenStream(&odd, 1, true, true), -6527004);
  EXPECT_NE(facade.GetErrorTextUtf8().find("pScreenStream->GetGenderType()"), std::string::npos);
  EXPECT_EQ(facade.last()->opens.load(), 0);
  SendScreenStreamAll stream;
  EXPECT_EQ(facade.OpenStream(&stream, 1, true, true), 0);
  EXPECT_NE(stream.GenerationStream(), nullptr);
  EXPECT_EQ(facade.last()->opens.load(), 1);
}

// The process-wide guard never makes a Disconnect skip its work: it waits
// for the other holder.
TEST(Facade, DisconnectWaitsForTheStreamGuard) {
  Facade facade;
  ASSERT_EQ(facade.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV1, 5), 0);
  std::atomic<bool> held{false};
  std::thread holder([&] {
    std::lock_guard<StreamGuard::Lock> guard(StreamGuard::mutex());
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  while (!held) std::this_thread::yield();
  facade.Disconnect();
  holder.join();
  EXPECT_EQ(facade.last()->disconnects.load(), 1);
  EXPECT_FALSE(facade.IsConnected());
}

}  // namespace
