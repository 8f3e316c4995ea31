// The state record's setter rules, as the user interface sees them: which
// change signals come, in which order, for each step from a given state.
#include <gtest/gtest.h>

#include <QMetaEnum>
#include <memory>
#include <QMetaType>
#include <string>
#include <vector>

#include "engine/client_engine.h"
#include "engine/client_info.h"
#include "engine/device.h"
#include "engine/result_codes.h"

namespace {

// The change signals of one record, in the order they came.
class SignalLog {
 public:
  // The slots run inside the emitting setter, which is what makes the order of names the order of
  // the signals. They hold this and stay connected as long as info lives, so info must not emit
  // once the log is gone.
  explicit SignalLog(ClientInfo& info) {
    QObject::connect(&info, &ClientInfo::sharingTypeChanged, [this] { names.push_back("sharing"); });
    QObject::connect(&info, &ClientInfo::streamStateChanged, [this] { names.push_back("state"); });
    QObject::connect(&info, &ClientInfo::layoutTypeChanged, [this] { names.push_back("layout"); });
    QObject::connect(&info, &ClientInfo::videoProgressChanged, [this] { names.push_back("progress"); });
  }
  std::vector<std::string> names;
};

struct Step {
  // Becomes the test's name, so it has to be unique among the rows and use only letters and
  // digits.
  const char* what;
  ClientInfo::SharingType startSharing;
  ClientInfo::StreamState startState;
  // One of the two setters: a sharing type, or (when 0) a stream state.
  int sharing;
  // Read only when sharing is 0, so a row that sets a sharing type needs a nonzero enumerator
  // there.
  int state;
  std::vector<std::string> emitted;
  ClientInfo::SharingType endSharing;
  ClientInfo::StreamState endState;
};

class Cascade : public ::testing::TestWithParam<Step> {};

TEST_P(Cascade, SignalsAndEndState) {
  const Step& step = GetParam();
  ClientInfo info;
  // The sharing type goes first because setting one starts the stream: SCREEN_MIRROR and then
  // STREAM_PAUSE ends paused, while the other order would end in STREAM_START.
  info.setSharingType(step.startSharing);
  info.setStreamState(step.startState);
  ASSERT_EQ(info.sharingType(), step.startSharing);
  ASSERT_EQ(info.streamState(), step.startState);
  // Connected only now, so that the signals of reaching the start state are not counted as the
  // step's own.
  SignalLog log(info);
  if (step.sharing)
    info.setSharingType(static_cast<ClientInfo::SharingType>(step.sharing));
  else
    info.setStreamState(static_cast<ClientInfo::StreamState>(step.state));
  EXPECT_EQ(log.names, step.emitted);
  EXPECT_EQ(info.sharingType(), step.endSharing);
  EXPECT_EQ(info.streamState(), step.endState);
}

using S = ClientInfo;
// The rows spell out three rules. A new sharing type other than SHARE_NONE also starts the stream,
// so a paused mirror switched to VIDEO_STREAM gives "sharing", then "state". Stopping the stream
// also clears the sharing, in the order "state", "sharing". Setting the value already held gives
// no signal. SHARE_NONE by itself leaves the stream as it is.
INSTANTIATE_TEST_SUITE_P(
    Setters, Cascade,
    ::testing::Values(
        Step{"MirrorOnFreshRecord", S::SHARE_NONE, S::STREAM_STOP, S::SCREEN_MIRROR, 0, {"sharing", "state"},
             S::SCREEN_MIRROR, S::STREAM_START},
        Step{"SameSharingAgain", S::SCREEN_MIRROR, S::STREAM_PAUSE, S::SCREEN_MIRROR, 0, {}, S::SCREEN_MIRROR,
             S::STREAM_PAUSE},
        Step{"StopWhileMirroring", S::SCREEN_MIRROR, S::STREAM_START, 0, S::STREAM_STOP, {"state", "sharing"},
             S::SHARE_NONE, S::STREAM_STOP},
        Step{"StopAgain", S::SHARE_NONE, S::STREAM_STOP, 0, S::STREAM_STOP, {}, S::SHARE_NONE, S::STREAM_STOP},
        Step{"PauseKeepsSharing", S::LIVE_CAMERA, S::STREAM_START, 0, S::STREAM_PAUSE, {"state"}, S::LIVE_CAMERA,
             S::STREAM_PAUSE},
        Step{"OtherSharingWhilePaused", S::SCREEN_MIRROR, S::STREAM_PAUSE, S::VIDEO_STREAM, 0, {"sharing", "state"},
             S::VIDEO_STREAM, S::STREAM_START},
        Step{"NoneWhileRunning", S::SHARE_IMAGE, S::STREAM_START, S::SHARE_NONE, 0, {"sharing"}, S::SHARE_NONE,
             S::STREAM_START},
        Step{"StartWithNothingShared", S::SHARE_NONE, S::STREAM_STOP, 0, S::STREAM_START, {"state"}, S::SHARE_NONE,
             S::STREAM_START}),
    [](const ::testing::TestParamInfo<Step>& info) { return std::string(info.param.what); });

TEST(ClientInfoRecord, FreshRecordAndPlainSetters) {
  ClientInfo info;
  EXPECT_EQ(info.sharingType(), ClientInfo::SHARE_NONE);
  EXPECT_EQ(info.streamState(), ClientInfo::STREAM_STOP);
  EXPECT_EQ(info.layoutType(), ClientInfo::AUTO_LAYOUT);
  EXPECT_EQ(info.videoProgress(), 0);
  SignalLog log(info);
  info.setLayoutType(ClientInfo::TOP_RIGHT);
  info.setLayoutType(ClientInfo::TOP_RIGHT);
  info.setVideoProgress(12);
  info.setVideoProgress(12);
  info.setVideoProgress(0);
  // Five calls give three signals: the repeated TOP_RIGHT and the repeated 12 change nothing,
  // while going from 12 back to 0 does.
  EXPECT_EQ(log.names, (std::vector<std::string>{"layout", "progress", "progress"}));
}

// A listener that answers the end of a sharing with a new one makes the
// stream run again: the rule reads the stored value after its signal.
TEST(ClientInfoRecord, ListenerRestartingTheSharing) {
  ClientInfo info;
  info.setSharingType(ClientInfo::SCREEN_MIRROR);
  bool restarted = false;
  QObject::connect(&info, &ClientInfo::sharingTypeChanged, [&] {
    // The new sharing type emits this same signal again from inside the listener; the type is then
    // LIVE_CAMERA, so the nested call does nothing. The flag limits the restart to one.
    if (info.sharingType() == ClientInfo::SHARE_NONE && !restarted) {
      restarted = true;
      info.setSharingType(ClientInfo::LIVE_CAMERA);
    }
  });
  // The stop clears the sharing, the listener answers with LIVE_CAMERA, and that starts the stream
  // again, so the call returns with the record at STREAM_START although it asked for STREAM_STOP.
  info.setStreamState(ClientInfo::STREAM_STOP);
  EXPECT_TRUE(restarted);
  EXPECT_EQ(info.sharingType(), ClientInfo::LIVE_CAMERA);
  EXPECT_EQ(info.streamState(), ClientInfo::STREAM_START);
}

// The enums are declared to the meta-object system in the interface's order,
// and the codes are meta types under their own names.
TEST(EngineVocabulary, MetaObjectNames) {
  const QMetaObject& meta = ClientInfo::staticMetaObject;
  // Stops the test on a wrong count, since the lines below pick the enums by index.
  ASSERT_EQ(meta.enumeratorCount(), 4);
  EXPECT_STREQ(meta.enumerator(0).name(), "SharingType");
  EXPECT_STREQ(meta.enumerator(1).name(), "StreamState");
  EXPECT_STREQ(meta.enumerator(2).name(), "LayoutType");
  EXPECT_STREQ(meta.enumerator(3).name(), "NotifyType");
  // The interface's 44 and ours for a driver download that cannot be done.
  EXPECT_EQ(meta.enumerator(3).keyCount(), 45);
  // keyToValue returns -1 for a name it does not know, so these checks pin the spelling of the
  // names as well as their values.
  EXPECT_EQ(meta.enumerator(3).keyToValue("DRIVER_DOWNLOAD_UNAVAILABLE"), -304);
  EXPECT_EQ(meta.enumerator(2).keyToValue("ZOON_IN"), 1280);
  EXPECT_EQ(meta.enumerator(3).keyToValue("HOTKEY_RENEW_COMFORMATION"), -601);
  EXPECT_EQ(Device::staticMetaObject.enumerator(0).keyCount(), 10);

  // Has to run before the lookups below, because QMetaType::type finds a type by its string only
  // once it is registered.
  registerEngineMetaTypes();
  for (const char* name : {"LoginResultCode", "MirrorResultCode", "HardwareKeyCode"}) {
    const int id = QMetaType::type(name);
    ASSERT_NE(id, QMetaType::UnknownType) << name;
    EXPECT_EQ(QMetaType::sizeOf(id), 4) << name;
  }
  for (const char* name : {"Device*", "QImage*"}) EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
  EXPECT_EQ(LOGIN_PREPARE_FAILED, 106);
  EXPECT_EQ(MIRROR_NOT_CONNECTED, 202);
}

TEST(EngineVocabulary, DeviceKeepsAddressAndType) {
  Device device(QString(), "192.0.2.7", Device::SHARP_TV);
  EXPECT_EQ(device.getName(), QString());
  int changes = 0;
  QObject::connect(&device, &Device::nameChanged, [&] { ++changes; });
  device.setName("Room 4");
  device.setName("Room 4");
  // The first call changes the name and signals; the second finds "Room 4" already there and stays
  // silent.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(device.getName(), "Room 4");
  EXPECT_EQ(device.getIp(), "192.0.2.7");
  EXPECT_EQ(device.getType(), Device::SHARP_TV);
}

}  // namespace

// The registration the application calls before its QML engine exists: the
// three imports resolve and read the enumerators by name.
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include "engine/engine_qml_types.h"

namespace {

TEST(EngineQmlRegistration, ImportsResolveInAQmlEngine) {
  int argc = 1;
  // QCoreApplication keeps references to argc and argv, so these locals stand before app and
  // outlive it. The name is an array because argv wants writable characters.
  char name[] = "engine_vocabulary_tests";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  // Only one application object may exist in a process, so one that is already there is used.
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  registerEngineQmlTypes();
  registerEngineQmlTypes();  // again: harmless
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(R"(
      import QtQml 2.0
      import ClientInfo 1.0
      import Device 1.0
      import analytics 0.1
      QtObject {
          property int zoom: ClientInfo.ZOON_IN
          property int projecting: ClientInfo.APP_PROJECTIONG
          property int capability: ClientInfo.RECEIVER_DIFFERENT_CAPIBILITY
          property int sharp: Device.SHARP_TV
          property var info: ClientInfo {}
          property var tracker: Tracker {}
      })",
                    QUrl());
  // create() hands the object to the caller; declared last, it goes before the component and the
  // engine. A failed import yields null, and errorString then says which.
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  // Each expected number is nonzero, so an int property left at its default of 0 cannot pass for
  // an enumerator that was read.
  EXPECT_EQ(object->property("zoom").toInt(), 1280);
  EXPECT_EQ(object->property("projecting").toInt(), -108);
  EXPECT_EQ(object->property("capability").toInt(), -109);
  EXPECT_EQ(object->property("sharp").toInt(), 8);
  EXPECT_TRUE(object->property("tracker").value<QObject*>());
}

}  // namespace
