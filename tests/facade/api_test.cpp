// The sender API object's own rules: the login gate, stream bookkeeping,
// sizes, thumbnail rates, the connection-close path, the SDK log and the
// stream objects' status.
#include <QSignalSpy>
#include <QSize>
#include <gtest/gtest.h>

#include <thread>

#include "facade/api/lumacast2_client_api.h"
#include "support/fake_client.h"
#include "support/support.h"

using namespace Lumacast2;
using facadetest::FakeClient;
using facadetest::Scripted;

namespace {

using Api = Scripted<Lumacast2ClientAPI>;

TEST(Api, StreamOperationsWaitForALogin) {
  Api api;
  ASSERT_EQ(api.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV1, 5), 0);
  VideoFrame frame;
  AudioFrame audio;
  int width = 10, height = 10;
  EXPECT_EQ(api.OpenSendStream(0, true, true), -1);
  EXPECT_EQ(api.OpenRecvStream(1, true, true), -1);
  EXPECT_EQ(api.StartSend(0, 1920, 1080, 7), -1);
  EXPECT_EQ(api.Pause(0), -1);
  EXPECT_EQ(api.StartRecv(1, &width, &height, 7), -1);
  EXPECT_EQ(api.SendVideo(0, &frame, 3, 100), -1);
  EXPECT_EQ(api.SendAudio(0, &audio), -1);
  EXPECT_EQ(api.SendThumbnail(0, &frame), -1);
  EXPECT_FALSE(api.IsReadyToRecvVideo(1));
  EXPECT_EQ(api.GetSendVideoQueueUsed(0), -1);
  // Without a login check, but without a stream.
  EXPECT_EQ(api.getSendStreamStatus(0), 200);
  EXPECT_EQ(api.getRecvStreamStatus(1), 200);
  EXPECT_TRUE(api.isMuteByReceiver(0));
  EXPECT_FALSE(api.WaitSendVideoQueue(0, 3, 10));
  EXPECT_EQ(api.setWebSlide(0, true), -1);
  EXPECT_EQ(api.calcPreferredSizeByStream(0, 1366, 768), QSize(1366, 768));
  EXPECT_EQ(api.CloseSendStream(0), -1);
}

TEST(Api, LoginFailureKeepsTheGateClosed) {
  Api api([](FakeClient& c) { c.loginResult = -6528302; });
  ASSERT_EQ(api.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV2, 5), 0);
  EXPECT_EQ(api.Login("u", "c"), -6528302);
  EXPECT_FALSE(api.isLoggedIn());
}

TEST(Api, OpenedStreamsAreKeptUnderTheirIdUntilClosed) {
  Api api;
  ASSERT_EQ(api.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV1, 5), 0);
  ASSERT_EQ(api.Login("u", ""), 0);
  EXPECT_EQ(api.OpenSendStream(0, true, true), 0);
  EXPECT_EQ(api.OpenSendStream(0, true, true), -1);
  EXPECT_EQ(api.getSendStreamStatus(0), 200);
  EXPECT_FALSE(api.isMuteByReceiver(0));
  EXPECT_EQ(api.CloseSendStream(0), 0);
  EXPECT_EQ(api.CloseSendStream(0), -1);
  EXPECT_EQ(api.OpenSendStream(0, true, true), 0) << "the id is free again";
}

// The stream object of a failed OpenStream is freed (the leak checker of
// the sanitizer build would report it otherwise).
TEST(Api, AFailedOpenFreesTheStream) {
  Api api([](FakeClient& c) { c.openResult = -6528001; });
  ASSERT_EQ(api.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV2, 5), 0);
  ASSERT_EQ(api.Login("u", ""), 0);
  EXPECT_EQ(api.OpenSendStream(0, true, true), -1);
  EXPECT_EQ(api.OpenRecvStream(1, true, true), -1);
  EXPECT_EQ(api.getSendStreamStatus(0), 200);
}

TEST(Api, DisconnectWithoutStreamsStillDisconnects) {
  Api api;
  ASSERT_EQ(api.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV2, 5), 0);
  ASSERT_EQ(api.Login("u", ""), 0);
  api.Disconnect();
  EXPECT_EQ(api.last()->disconnects.load(), 1);
  EXPECT_FALSE(api.isLoggedIn());
}

// Qt is the reference: the largest size of the same aspect ratio inside the
// boundary, then odd dimensions made even.
TEST(Api, ScaleSizeFollowsKeepAspectRatio) {
  Api api;
  struct Case {
    int sw, sh, bw, bh, ew, eh;
  };
  const Case cases[] = {{1920, 1080, 1280, 800, 1280, 720}, {1366, 768, 1920, 1080, 1366, 768},
                        {1365, 767, 0, 0, 1364, 766},      {1, 1, 0, 0, 1, 1},
                        {3840, 2160, 1920, 1200, 1920, 1080}, {1080, 1920, 1920, 1080, 606, 1080},
                        {2560, 1600, 1366, 768, 1228, 768},  {1024, 768, 1000, 1000, 1000, 750}};
  for (const Case& c : cases)
    EXPECT_EQ(api.getScaleSize(c.sw, c.sh, c.bw, c.bh), QSize(c.ew, c.eh)) << c.sw << "x" << c.sh;
  auto even = [](QSize s) {
    return QSize(s.width() > 1 && s.width() % 2 ? s.width() - 1 : s.width(),
                 s.height() > 1 && s.height() % 2 ? s.height() - 1 : s.height());
  };
  std::uint32_t seed = 12345;
  auto next = [&](int limit) {
    seed = seed * 1103515245u + 12345u;
    return 1 + static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(limit));
  };
  for (int i = 0; i < 2000; ++i) {
    const QSize source(next(7680), next(4320)), boundary(next(3840), next(2160));
    const QSize scaled = source.width() > boundary.width() || source.height() > boundary.height()
                             ? source.scaled(boundary, Qt::KeepAspectRatio)
                             : source;
    ASSERT_EQ(api.getScaleSize(source.width(), source.height(), boundary.width(), boundary.height()), even(scaled))
        << source.width() << "x" << source.height() << " in " << boundary.width() << "x" << boundary.height();
  }
}

TEST(Api, ThumbnailIntervalsBecomeFrameRates) {
  struct Case {
    std::int64_t interval;
    int num, den;
  };
  const Case cases[] = {{0, 1, 1},       {-5, 1, 1},      {1, 255, 1},          {3, 255, 1},      {4, 250, 1},
                        {500, 2, 1},     {1000, 1, 1},    {1001, 1, 1},         {1999, 1, 1},     {5000, 1, 5},
                        {255000, 1, 255}, {300000, 1, 255}, {4294967295LL, 1, 255}};
  for (const Case& c : cases) {
    std::uint8_t num = 0, den = 0;
    Lumacast2ClientAPI::ThumbnailRate(c.interval, &num, &den);
    EXPECT_EQ(num, c.num) << c.interval;
    EXPECT_EQ(den, c.den) << c.interval;
  }
  Api api;
  QSignalSpy request(&api, &Lumacast2ClientAPI::sgOnSenderRequestThumbnail);
  QSignalSpy stop(&api, &Lumacast2ClientAPI::sgOnSenderStopThumbnail);
  api.OnThumbnailRegistered(true, 320, 180, 500);
  api.OnThumbnailRegistered(true, 320, 180, 0);
  api.OnThumbnailRegistered(false, 0, 0, 0);
  ASSERT_EQ(request.count(), 2);
  ASSERT_EQ(stop.count(), 1);
  EXPECT_EQ(request[0][0].toInt(), 0);
  const auto first = request[0][1].value<VideoParamType>();
  EXPECT_EQ(first.usWidth, 320);
  EXPECT_EQ(first.usHeight, 180);
  EXPECT_EQ(first.ucFpsNum, 2);
  EXPECT_EQ(first.ucFpsDen, 1);
  const auto second = request[1][1].value<VideoParamType>();
  EXPECT_EQ(second.ucFpsNum, 1) << "an interval of 0 means one a second";
  EXPECT_EQ(stop[0][0].toInt(), 0);
}

// The connection-close signal comes on the client's thread with no lock
// held, so a directly connected slot may disconnect at once.
TEST(Api, ASlotMayDisconnectInsideTheConnectionCloseSignal) {
  Api api;
  ASSERT_EQ(api.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV1, 5), 0);
  ASSERT_EQ(api.Login("u", ""), 0);
  ASSERT_EQ(api.OpenSendStream(0, true, true), 0);
  std::thread::id slotThread;
  QObject::connect(
      &api, &Lumacast2ClientAPI::sgOnConnectClose, &api,
      [&] {
        slotThread = std::this_thread::get_id();
        EXPECT_EQ(api.getSendStreamStatus(0), 200) << "closed, still in the map";
        api.Disconnect();
      },
      Qt::DirectConnection);
  QSignalSpy closed(&api, &Lumacast2ClientAPI::sgOnConnectClose);
  api.last()->RaiseConnectClose();
  ASSERT_EQ(closed.count(), 1);
  EXPECT_EQ(slotThread, api.last()->callbackThread());
  EXPECT_NE(slotThread, std::this_thread::get_id());
  EXPECT_FALSE(api.isLoggedIn());
  EXPECT_EQ(api.CloseSendStream(0), -1) << "the slot's Disconnect freed it";
  EXPECT_EQ(api.last()->disconnects.load(), 1);
}

TEST(Api, ModerationCallbacksBecomeSignals) {
  Api api;
  QSignalSpy loggedIn(&api, &Lumacast2ClientAPI::sgOnModerationClientLoggedIn);
  QSignalSpy state(&api, &Lumacast2ClientAPI::sgOnModerationStateChanged);
  QSignalSpy result(&api, &Lumacast2ClientAPI::sgOnModerationStartResult);
  ModerationClientInformation info;
  info.nClientID = 4;
  info.strClientName = "Room";
  api.OnModerationClientLoggedIn(info);
  ModeratorInformation moderator;
  moderator.strName = "Chair";
  api.OnModerationStateChanged(MODERATION_STATE_ENABLED, moderator);
  api.OnModerationStartResult(0, 4);
  ASSERT_EQ(loggedIn.count(), 1);
  EXPECT_EQ(loggedIn[0][0].value<ModerationClientInformation>().strClientName, "Room");
  ASSERT_EQ(state.count(), 1);
  EXPECT_EQ(state[0][1].value<ModeratorInformation>().strName, "Chair");
  ASSERT_EQ(result.count(), 1);
  EXPECT_EQ(result[0][1].toInt(), 4);
}

TEST(Api, TheSdkLogOpensOnce) {
  testsupport::ScratchDir dir("facade-log");
  Api api;
  EXPECT_EQ(api.SetLog(dir.file("missing/sdk.log").c_str(), 700, false), 0);
  EXPECT_EQ(api.SetLog(dir.file("sdk.log").c_str(), 700, false), 1);
  EXPECT_EQ(api.SetLog(dir.file("other.log").c_str(), 700, false), 0);
  const std::string text = testsupport::readFile(dir.file("sdk.log"));
  EXPECT_NE(text.find("======== Begin LMC2Client API Log ========"), std::string::npos);
  EXPECT_NE(text.find("This program is compiled on"), std::string::npos);
}

// The stream object's status as the engine reads it.
TEST(Api, SendStreamStatusFollowsStartStopPauseAndDisconnects) {
  SendScreenStreamAPI stream;
  ASSERT_EQ(stream.CreateGenerationStream(PROTOCOL_TYPE_LMCV1), 0);
  EXPECT_EQ(stream.status(), 200);
  EXPECT_EQ(stream.Stop(100), 0) << "not started: nothing forwarded";
  EXPECT_EQ(stream.status(), 200);
  ScreenParamType param = DefaultScreenParam();
  param.VideoParam.usWidth = 1280;
  param.VideoParam.usHeight = 720;
  QSignalSpy started(&stream, &SendScreenStreamAPI::sgOnStart);
  EXPECT_FALSE(stream.OnStart(&param, 128)) << "no slot: false";
  ASSERT_EQ(started.count(), 1);
  EXPECT_EQ(stream.status(), 2);
  EXPECT_EQ(stream.boundary(), QSize(1280, 720));
  // The first generation cannot tell its receiver of a pause: the stream
  // pauses at the sender all the same (the send threads hold while the
  // status says paused), and resumes.
  EXPECT_EQ(stream.Pause(), 0);
  EXPECT_EQ(stream.status(), 3);
  EXPECT_EQ(stream.Resume(), 0);
  EXPECT_EQ(stream.status(), 2);
  stream.OnPause();
  EXPECT_EQ(stream.status(), 3);
  stream.OnResolutionChanged(1920, 1200);
  EXPECT_EQ(stream.boundary(), QSize(1920, 1200));
  stream.OnRequestMute(true);
  EXPECT_TRUE(stream.mutedByReceiver());
  stream.OnVideoDisconnect();
  EXPECT_EQ(stream.status(), 200);
  stream.OnStop();
  EXPECT_EQ(stream.status(), 1);
}

// An engine slot that settles on another size inside OnStart: the stream
// layer starts with that size.
TEST(Api, OnStartHandsBackTheSizeTheEngineChose) {
  SendScreenStreamAPI stream;
  QObject::connect(
      &stream, &SendScreenStreamAPI::sgOnStart, &stream,
      [&](int, ScreenParamType*, LayoutActionTypeEnum) {
        stream.setSize(1280, 720);
        return true;
      },
      Qt::DirectConnection);
  ScreenParamType param = DefaultScreenParam();
  EXPECT_TRUE(stream.OnStart(&param, 128));
  EXPECT_EQ(param.VideoParam.usWidth, 1280);
  EXPECT_EQ(param.VideoParam.usHeight, 720);
}

TEST(Api, PreferredSizeOnAFirstGenerationReceiver) {
  Api api;
  ASSERT_EQ(api.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV1, 5), 0);
  ASSERT_EQ(api.Login("u", ""), 0);
  ASSERT_EQ(api.OpenSendStream(0, true, true), 0);
  // Boundary unknown: the source, made even.
  EXPECT_EQ(api.calcPreferredSizeByStream(0, 1366, 767), QSize(1366, 766));
  api.setKeepAspectRatio(0, false);
  EXPECT_EQ(api.calcPreferredSizeByStream(0, 1366, 768), QSize(-1, -1)) << "the boundary itself";

  // A receiver family that takes multiples of 4 only.
  Api aligned([](FakeClient& c) {
    c.productId = 16;
    c.vendorId = 0x200000E0;
  });
  ASSERT_EQ(aligned.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV1, 5), 0);
  ASSERT_EQ(aligned.Login("u", ""), 0);
  ASSERT_EQ(aligned.OpenSendStream(0, true, true), 0);
  EXPECT_EQ(aligned.calcPreferredSizeByStream(0, 1366, 768), QSize(1364, 768));
}

// StartSend on a stream the receiver started already (its start callback
// stored size and codec): the same start is ignored, a new size on a
// first-generation receiver only becomes the preferred size, and another
// codec stops the stream before the change is announced.
TEST(Api, StartSendOnAStartedStream) {
  struct Case {
    int generation;
    int width, height, codec;
    int result;  // of StartSend
    int status;  // of the stream afterwards
    int storedWidth, storedHeight, storedCodec;
  };
  const Case cases[] = {
      {PROTOCOL_TYPE_LMCV1, 1920, 1080, 7, 0, 2, 1920, 1080, 7},
      {PROTOCOL_TYPE_LMCV2, 1920, 1080, 7, 0, 2, 1920, 1080, 7},
      // Scaled into the receiver's 1920 x 1080, made even.
      {PROTOCOL_TYPE_LMCV1, 2560, 1440, 7, 0, 2, 1920, 1080, 7},
      {PROTOCOL_TYPE_LMCV1, 1365, 767, 7, 0, 2, 1364, 766, 7},
      // Stopped first; the status read before the stop still sends the
      // change as an announcement, after which the new codec is kept.
      {PROTOCOL_TYPE_LMCV2, 1280, 720, 4, 0, 1, 1280, 720, 4},
  };
  for (const Case& c : cases) {
    Api api;
    ASSERT_EQ(api.Connect("127.0.0.1", 0, c.generation, 5), 0);
    ASSERT_EQ(api.Login("u", ""), 0);
    ASSERT_EQ(api.OpenSendStream(0, true, true), 0);
    auto* stream = dynamic_cast<SendScreenStreamAPI*>(api.lastOpened());
    ASSERT_NE(stream, nullptr);
    ScreenParamType param = DefaultScreenParam();
    static_cast<SendScreenStreamAll*>(stream)->OnStart(&param, LAYOUT_ACTION_AUTO);
    ASSERT_EQ(api.getSendStreamStatus(0), 2);
    EXPECT_EQ(api.StartSend(0, c.width, c.height, c.codec), c.result)
        << c.generation << ": " << c.width << "x" << c.height << " codec " << c.codec;
    EXPECT_EQ(api.getSendStreamStatus(0), c.status) << c.generation << " codec " << c.codec;
    EXPECT_EQ(stream->width(), c.storedWidth) << c.generation << ": " << c.width << "x" << c.height;
    EXPECT_EQ(stream->height(), c.storedHeight) << c.generation << ": " << c.width << "x" << c.height;
    EXPECT_EQ(stream->codec(), c.storedCodec);
  }
}

// The receiver starts the stream and the engine's slot answers with a
// StartSend of its own screen size: on a first-generation receiver the
// stream layer gets back the preferred size StartSend settled on.
TEST(Api, StartSendInsideTheStartSignalSetsTheSizeHandedBack) {
  Api api;
  ASSERT_EQ(api.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV1, 5), 0);
  ASSERT_EQ(api.Login("u", ""), 0);
  ASSERT_EQ(api.OpenSendStream(0, true, true), 0);
  auto* stream = dynamic_cast<SendScreenStreamAPI*>(api.lastOpened());
  ASSERT_NE(stream, nullptr);
  int answered = 1;
  QObject::connect(
      &api, &Lumacast2ClientAPI::sgOnSenderStart, &api,
      [&](int id, ScreenParamType*, LayoutActionTypeEnum) {
        answered = api.StartSend(id, 1365, 767, static_cast<int>(kVideoCodecH264));
        return true;
      },
      Qt::DirectConnection);
  ScreenParamType param = DefaultScreenParam();  // 1920 x 1080, H.264
  EXPECT_TRUE(static_cast<SendScreenStreamAll*>(stream)->OnStart(&param, LAYOUT_ACTION_AUTO));
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(param.VideoParam.usWidth, 1364);
  EXPECT_EQ(param.VideoParam.usHeight, 766);
}

}  // namespace
