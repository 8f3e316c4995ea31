// The engine base's own rules: what its SDK event slots do and answer, its
// fixed answers, the codec a start asks for and the result a refused start
// reports, camera sharing without a login, the receive stream, and an
// engine going away while connected.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <string>
#include <vector>

#include "engine/receiver_type.h"
#include "engine/support/engine_kit.h"
#include "engine/usage_report_client.h"
#include "support/facade_kit.h"
#include "support/support.h"

using namespace enginetest;
using facadetest::ReceiverSet;

namespace {

// One case of a sender start: action is the layout the event carries, shown is the one expected in
// the client info afterwards. With 128 the client info shows 512, while 3 stays 3.
struct StartRow {
  int action;
  int shown;  // the state record's layout
};

class SenderStartEvent : public ::testing::TestWithParam<StartRow> {};

// A start the receiver asks for: its layout becomes the engine's; the state
// record shows a quarter as it is and anything else as full screen.
TEST_P(SenderStartEvent, LayoutTakenAndShown) {
  TestEngine engine;
  Recorder recorder(engine);
  Lumacast2::ScreenParamType param;
  // emit expands to nothing, so the signal call is an expression whose value is what the connected
  // slot returned. With no slot connected it would be a default false, so a true answer also
  // proves the connection.
  const bool answer = emit engine.sdkClient()->sgOnSenderStart(
      0, &param, static_cast<Lumacast2::LayoutActionTypeEnum>(GetParam().action));
  EXPECT_TRUE(answer) << "the slot's answer goes back to the SDK";
  // The engine keeps the raw action while the state record gets the reduced value: for 1280
  // layoutType() is 1280 here and 512 on the next line. Code that needs the exact layout has to
  // ask the engine.
  EXPECT_EQ(engine.layoutType(), GetParam().action);
  EXPECT_EQ(engine.getClientInfo()->layoutType(), GetParam().shown);
  EXPECT_EQ(recorder.senderStarts(), 1);
}

// 1, 3 and 4 pass through unchanged; 128 and 1280 both turn into 512, which itself stays 512.
INSTANTIATE_TEST_SUITE_P(Layouts, SenderStartEvent,
                         ::testing::Values(StartRow{1, 1}, StartRow{3, 3}, StartRow{4, 4}, StartRow{128, 512},
                                           StartRow{512, 512}, StartRow{1280, 512}),
                         [](const ::testing::TestParamInfo<StartRow>& info) {
                           // Test names must be unique within the suite and made of letters,
                           // digits and underscores; the action differs in each row, giving names
                           // such as Action128.
                           return "Action" + std::to_string(info.param.action);
                         });

TEST(EngineEvents, AnswersAndRelaysOfTheSdkSlots) {
  TestEngine engine;
  Recorder recorder(engine);
  Lumacast2::Lumacast2ClientAPI* api = engine.sdkClient();
  int stops = 0, disconnects = 0;
  // A connection to a lambda without a context object is direct, so the counter changes inside the
  // engine's own emit. The counts can be read below without running an event loop.
  QObject::connect(&engine, &ClientEngine::receiveSenderStopEvent, [&] { ++stops; });
  QObject::connect(&engine, &ClientEngine::receiveSenderDisconnectEvent, [&] { ++disconnects; });
  EXPECT_TRUE(emit api->sgOnSenderRequestMute(0, true));
  EXPECT_TRUE(emit api->sgOnSenderRequestFullFrame(0));
  EXPECT_TRUE(emit api->sgOnSenderRequestChangeScreenParam(0, Lumacast2::ScreenParamType()));
  EXPECT_EQ(emit api->sgOnSenderRequestThumbnail(0, Lumacast2::VideoParamType()), 0);
  EXPECT_FALSE(emit api->sgOnSenderPeerGenderChanged(0));
  emit api->sgOnSenderStop(0);
  emit api->sgOnSenderDisconnect(0);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(disconnects, 1);
  // A lost connection before any login: only a log line.
  emit api->sgOnConnectClose();
  EXPECT_TRUE(recorder.closed().empty());
}

TEST(EngineEvents, ConnectCloseNamesTheCurrentReceiverEachTime) {
  ReceiverSet receivers(20);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  TestEngine engine;
  // The ports of the receivers just started have to be in the engine before loginByIP uses them.
  engine.setPorts(receivers.ports());
  Recorder recorder(engine);
  OnPoolThread([&] { engine.loginByIP("127.0.0.1", ""); });
  ASSERT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS);
  // The close is raised twice without a new login in between. The first one must not clear the
  // receiver's address, or the second entry would be missing or empty.
  emit engine.sdkClient()->sgOnConnectClose();
  emit engine.sdkClient()->sgOnConnectClose();
  EXPECT_EQ(recorder.closed(), (std::vector<QString>{"127.0.0.1", "127.0.0.1"}));
  // The Device from the login result belongs to the test, which frees it after its last use.
  delete recorder.lastLogin().device;
}

TEST(EngineAnswers, FixedAndKeptAnswers) {
  TestEngine engine;
  EXPECT_TRUE(engine.isMutePC());
  engine.mutePC(false);
  EXPECT_TRUE(engine.isMutePC()) << "nothing changes it";
  EXPECT_FALSE(engine.isRemoteControl());
  engine.setRemoteControl(true, false, true);
  EXPECT_TRUE(engine.isRemoteControl());
  EXPECT_EQ(engine.getAppVersion(), "Lumacast v0.0.0.1");
  EXPECT_FALSE(engine.isToken());
  EXPECT_TRUE(engine.isSupportCurrentOS(nullptr));
  EXPECT_TRUE(engine.isSwitchAudioDevice());
  EXPECT_FALSE(engine.isAZERTYKeyboard());
  // DesktopClient answers A for this same code 30 in the hot key tests; the base engine answers an
  // empty string.
  EXPECT_EQ(engine.getCurrentKeyFromCode(30), QString());
  EXPECT_TRUE(engine.getVideoFolderList().isEmpty());
  EXPECT_EQ(engine.getVideoAmount("x"), 0);
  EXPECT_EQ(engine.saveImageToAlbum("x"), QString());
  EXPECT_FALSE(engine.isConnectWithLMCv1(nullptr));
  EXPECT_FALSE(engine.isConnectWithLMCv2(nullptr));
  EXPECT_FALSE(engine.isConnected("127.0.0.1"));
  engine.setUserName("Ada");
  EXPECT_EQ(engine.getUserName(), "Ada");
  // Without a receiver, moderation and the media push answer failure, never success.
  EXPECT_LT(engine.startModeration(nullptr, "pw"), 0);
  // The two failures have different bounds: startModeration must answer below 0, whereas
  // setDlnaVideo may also answer 0, since only 1 and above would count as success.
  EXPECT_LT(engine.setDlnaVideo("127.0.0.1", "file:///nothing.mp4"), 1);
  EXPECT_FALSE(engine.isDlnaSupported(nullptr));
  EXPECT_FALSE(engine.isModerationSupported(nullptr));
  // No usage report: the client only keeps its identifier.
  UsageReportClient tracker;
  EXPECT_EQ(tracker.trackingId(), UsageReportClient::defaultTrackingId());
  tracker.sendEvent("a", "b");
  EXPECT_EQ(tracker.sentCount(), 0);
}

TEST(EngineAnswers, RoomPresenceProposalOnlyWhileNotLoggedIn) {
  TestEngine engine;
  int proposed = 0;
  QObject::connect(&engine, &ClientEngine::roomviaResult, [&](Device*) { ++proposed; });
  // The address comes from a range reserved for documentation, so it names no real host. The
  // Device lives on the stack and outlasts the call that uses it.
  Device device("Room", "192.0.2.1", Device::UNKNOWN);
  engine.closestRoomvia(nullptr);
  engine.closestRoomvia(&device);
  // Two calls, one proposal in total: the null device must not add to the count.
  EXPECT_EQ(proposed, 1);
}

// Not logged in: no stream starts; camera sharing marks itself and ends at
// once with stopLiveCamera; receiving does not start.
TEST(EngineStreams, NothingStartsWithoutALogin) {
  TestEngine engine;
  Recorder recorder(engine);
  // This size is also the answer when the SDK refuses a start, as StartCodec shows. The difference
  // is in the results: here neither mirrorResult nor sendImageResult may go out.
  EXPECT_EQ(engine.startSendVideo(nullptr, 1920, 1080, 128), QSize(-1, -1));
  int stopped = 0;
  // Connected before startCameraSharing, because the signal is raised during that call.
  QObject::connect(&engine, &ClientEngine::stopLiveCamera, [&](Device*) { ++stopped; });
  engine.startCameraSharing(nullptr, QSize(640, 480));
  EXPECT_EQ(engine.getClientInfo()->sharingType(), ClientInfo::LIVE_CAMERA);
  EXPECT_EQ(stopped, 1);
  // The stopLiveCamera signal leaves the LIVE_CAMERA mark in the client info; it takes this call
  // to set it back to SHARE_NONE.
  engine.stopCameraSharing(nullptr);
  EXPECT_EQ(engine.getClientInfo()->sharingType(), ClientInfo::SHARE_NONE);
  engine.startReceive(nullptr);
  EXPECT_TRUE(recorder.resolutions().empty());
  engine.sendPoint(nullptr, 10, 20);
  EXPECT_TRUE(recorder.mirrorResults().empty());
  EXPECT_TRUE(recorder.imageResults().empty());
}

// One case of a video start: the layout given to startSendVideo and the codec number the SDK must
// then be asked for. 128 and 512 lead to 7, the quarters 1 to 4 lead to 4.
struct CodecRow {
  int layout;
  int codec;
};

class StartCodec : public ::testing::TestWithParam<CodecRow> {};

// The codec follows the layout; a start the SDK refuses goes out as
// mirrorResult (H.264) or sendImageResult (JPEG) with the SDK's code.
TEST_P(StartCodec, CodecAndRefusal) {
  ReceiverSet receivers(20);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  // The engine is given this object and the test does not delete it. The plain pointer is kept to
  // set the scripted answer and read the recorded starts, and is used only while the engine lives.
  auto* api = new ScriptedApi;
  TestEngine engine(api);
  engine.setPorts(receivers.ports());
  Recorder recorder(engine);
  OnPoolThread([&] { engine.loginByIP("127.0.0.1", ""); });
  ASSERT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS);
  Device* device = recorder.lastLogin().device;
  // Has to be set before startSendVideo, which receives it as the SDK's answer.
  api->startSendResult = -6529002;
  EXPECT_EQ(engine.startSendVideo(device, 1920, 1080, GetParam().layout), QSize(-1, -1));
  ASSERT_EQ(api->starts().size(), 1u);
  // Each recorded start is the layout and the codec separated by a space, so layout 128 is
  // expected as "128 7" and layout 1 as "1 4".
  EXPECT_EQ(api->starts()[0], std::to_string(GetParam().layout) + " " + std::to_string(GetParam().codec));
  const std::vector<int> expected{-6529002};
  // The codec picks the one signal that may carry the refusal: 7 goes to mirrorResult, 4 to
  // sendImageResult. The code must arrive there exactly once, and the other list must stay empty.
  EXPECT_EQ(GetParam().codec == 7 ? recorder.mirrorResults() : recorder.imageResults(), expected);
  EXPECT_TRUE((GetParam().codec == 7 ? recorder.imageResults() : recorder.mirrorResults()).empty());
  delete device;
}

INSTANTIATE_TEST_SUITE_P(Layouts, StartCodec,
                         ::testing::Values(CodecRow{128, 7}, CodecRow{512, 7}, CodecRow{1, 4}, CodecRow{2, 4},
                                           CodecRow{3, 4}, CodecRow{4, 4}),
                         [](const ::testing::TestParamInfo<CodecRow>& info) {
                           return "Layout" + std::to_string(info.param.layout);
                         });

// A receive stream that does not start (these receivers send no screen) is
// not reported as running.
TEST(EngineStreams, ReceiveThatDoesNotStartIsNotReported) {
  // Receivers, engine and recorder are built anew in each round. They are destroyed in reverse
  // order, so the engine goes while its receivers are still there.
  for (int g : {10, 20, 30}) {
    ReceiverSet receivers(g);
    ASSERT_TRUE(receivers.ready()) << receivers.error();
    TestEngine engine;
    engine.setPorts(receivers.ports());
    engine.setUserName(facadetest::UserFor(g));
    Recorder recorder(engine);
    OnPoolThread([&] { engine.loginByIP("127.0.0.1", facadetest::CodeFor(g)); });
    ASSERT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS) << g;
    Device* device = recorder.lastLogin().device;
    engine.startReceive(device);
    // With status 200 no resolution may have been reported. With another status a report is
    // allowed but not required, and the latest one must fit within 1920 x 1080.
    if (engine.sdkClient()->getRecvStreamStatus(1) == 200) {
      EXPECT_TRUE(recorder.resolutions().empty()) << g;
    } else if (!recorder.resolutions().empty()) {
      const QRect rect = recorder.resolutions().back();
      EXPECT_LE(rect.width(), 1920) << g;
      EXPECT_LE(rect.height(), 1080) << g;
    }
    engine.stopReceive(device);
    delete device;
  }
}

// An engine deleted while logged in and on air: streams closed, connection
// ended, the SDK's threads joined (sanitizers watch).
TEST(EngineLifetime, DeletedWhileOnAir) {
  ReceiverSet receivers(30);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  // Held by pointer so that the test can destroy the engine at a chosen moment, while the recorder
  // and receivers still exist.
  auto engine = std::make_unique<TestEngine>();
  engine->setPorts(receivers.ports());
  engine->setUserName(facadetest::UserFor(30));
  Recorder recorder(*engine);
  OnPoolThread([&] { engine->loginByIP("127.0.0.1", facadetest::CodeFor(30)); });
  ASSERT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS);
  engine->startMirroring(recorder.lastLogin().device);
  // Fetched before the engine goes and freed only after it, so the Device stays valid for whatever
  // the engine's destructor still does with it.
  Device* device = recorder.lastLogin().device;
  engine.reset();
  delete device;
}

TEST(ReceiverTypes, EveryRowOfTheTableAndItsNeighbours) {
  struct R {
    std::uint32_t product, vendor;
    Device::ReceiverType type;
  };
  // Neither number is enough alone: product 0x20 is Windows under vendor 0x20000800 but Android
  // under 0x20000200. A lookup has to match the pair.
  const std::vector<R> rows = {
      {0x100, 0x20000000, Device::PV_SW_ANDROID},   {0x200, 0x20000000, Device::PV_SW_IOS},
      {0x300, 0x20000000, Device::PV_SW_WINDOWS},   {0x400, 0x20000000, Device::PV_SW_MAC},
      {0x9120, 0x20000050, Device::PV_HW_PROJECTOR}, {0x9610, 0x20000050, Device::PV_HW_PROJECTOR},
      {0x8880, 0x20000050, Device::PV_HW_PROJECTOR}, {0x42200, 0x20000090, Device::PV_HW_PROJECTOR},
      {0x43200, 0x20000090, Device::PV_HW_PROJECTOR}, {0x77000, 0x20000090, Device::PV_HW_PROJECTOR},
      {0x9000, 0x20000090, Device::PV_HW_PROJECTOR}, {0x3200, 0x20000090, Device::PV_HW_PROJECTOR},
      {0x5200, 0x20000090, Device::PV_HW_PROJECTOR}, {0x100, 0x200000A0, Device::PV_SW_ANDROID},
      {0x101, 0x200000A0, Device::PV_SW_ANDROID},   {0x10, 0x200000E0, Device::PV_SW_ANDROID},
      {0x10, 0x20000030, Device::SHARP_TV},         {0x10, 0x20000800, Device::PV_SW_WINDOWS},
      {0x20, 0x20000800, Device::PV_SW_WINDOWS},    {0x40, 0x20000800, Device::PV_SW_WINDOWS},
      {0x80, 0x20000800, Device::PV_SW_MAC},        {0x20, 0x20000200, Device::PV_SW_ANDROID},
      {0x40, 0x20000200, Device::PV_SW_ANDROID},    {0x80, 0x20000200, Device::PV_SW_WINDOWS},
      {0x110, 0x20000200, Device::PV_SW_WINDOWS},   {0x120, 0x20000200, Device::PV_SW_WINDOWS},
      {0x140, 0x20000200, Device::PV_SW_MAC},       {0x10, 0x20000400, Device::PV_SW_ANDROID},
      {0x20, 0x20000400, Device::PV_SW_ANDROID},    {0x40, 0x20000400, Device::PV_SW_WINDOWS},
      {0x80, 0x20000400, Device::PV_SW_WINDOWS},    {0x110, 0x20000400, Device::PV_SW_MAC},
      {0x120, 0x20000400, Device::PV_SW_MAC},       {0x10, 0x20001000, Device::PV_SW_WINDOWS},
      {0x20, 0x20001000, Device::PV_SW_WINDOWS},
  };
  // Guards the table itself: a row lost or added by accident fails here instead of silently
  // changing what is covered.
  ASSERT_EQ(rows.size(), 35u);
  for (const R& r : rows) {
    EXPECT_EQ(receiverTypeOf(r.product, r.vendor), r.type) << std::hex << r.product << " " << r.vendor;
    // The match must be exact. Every vendor in the table ends in a zero digit, so adding 1 never
    // lands on another row; adding 0x100000 takes a product past the largest one listed, 0x77000.
    EXPECT_EQ(receiverTypeOf(r.product, r.vendor + 1), Device::UNKNOWN) << std::hex << r.product << " " << r.vendor;
    EXPECT_EQ(receiverTypeOf(r.product + 0x100000, r.vendor), Device::UNKNOWN);
  }
}

}  // namespace
