// What the QML sees of the controller: its context, the members of its
// meta-object by name (the windows call them by these names, misspellings
// included), and the settings its construction writes.
#include "app/support/controller_fixture.h"

#include "app/moderation_stream_list_model.h"
#include "engine/client_info.h"

#include <QMetaMethod>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>

#include <map>
#include <set>

using namespace app_test;

namespace {

// One expected signal or slot. The number of parameters is checked through their names, so a
// method without arguments has an empty list.
struct Member {
    const char* name;
    std::vector<const char*> parameters;
};

// The signals with the argument names the QML handlers read.
const std::vector<Member> kSignals = {
    {"loginSuccess", {"deviceIP", "deviceName"}},
    {"loginFail", {"deviceIP"}},
    {"lackCode", {"deviceIP", "deviceName", "isAlphabet"}},
    {"receiverImageRefresh", {"pImage"}},
    {"reloadHotkey", {}},
    {"volumeUp", {}},
    {"volumeDown", {}},
    {"muteAudio", {}},
    {"hotkeyStartMirroring", {}},
    {"hotkeyPauseMirroring", {}},
    {"hotkeyStopMirroring", {}},
    {"switchExtendDisplay", {}},
    {"checkFolderFinished", {"isExist"}},
    {"cloudSyncDone", {}},
    {"recvResolutionChanged", {"rect"}},
    {"requestWebviewToOpenDoc", {"documentUrl"}},
    {"requestSenderStartSend", {}},
    {"requestSenderStopSend", {}},
    {"notifyEvent", {"eventCode", "msg"}},
    {"requestProgessChange", {"ist", "max"}},
    {"moderationStartSuccess", {"clientID"}},
    {"moderationStartFail", {"errorCode"}},
    {"moderationStreamAdded", {"stream"}},
    {"moderationStreamStatusChanged", {"streamID", "status", "layoutState"}},
    {"roomviaDevice", {"deviceName", "deviceIP"}},
    {"requestSaveTestingResult", {}},
    {"requestChangeTestingResult", {}},
    {"requestShowAutotestingWindow", {}},
    {"requestSetMultiTouch", {}},
    {"requestRefreshItems", {}},
    {"requestShowRemoteControlAttackMessage", {}},
    {"quitStarted", {}},
    {"quitFinished", {"exitCode"}},
    {"dlnaVideoSet", {"deviceIp", "duration"}},
    {"dlnaVolumeChanged", {"volume"}},
};

// The order is that of the declarations, because expectMembers compares by position. A slot added
// in the middle of the class needs its row at the same place here, or the rows after it fail too.
const std::vector<Member> kSlots = {
    {"onLogin", {"deviceIP"}},
    {"onLoginResult", {"pDevice", "result"}},
    {"onSoftwareUpdateResult", {"msg", "result"}},
    {"onSoftwareUpdateProgressChange", {"ist", "max"}},
    {"onDownloadFile", {"type"}},
    {"onLoginByDefaultIP", {"IP", "loginCode", "mirroring", "tabwing"}},
    {"onRoomviaResult", {"pDevice"}},
    {"onSetUoIPResult", {"type"}},
    {"onMirrorResult", {"pDevice", "result"}},
    {"onSendImageResult", {"pDevice", "result"}},
    {"onImageReceived", {"pDevice", "pImage"}},
    {"onKeyDown", {"keyCode"}},
    {"onVideoFrameProbed", {"videoFrame"}},
    {"onCameraStatusChanged", {"cameraStatus"}},
    {"onCameraStateChanged", {"cameraState"}},
    {"onCheckFolderExist", {}},
    {"onRecvResolutionChanged", {"rect"}},
    {"onRecvHotkey", {"iID"}},
    {"onSenderStartPlay", {}},
    {"onSenderStopPlay", {}},
    {"onStopLiveCamera", {"pDevice"}},
    {"onConnectClose", {"deviceIP"}},
    {"onRecvDataFromIPC", {"data"}},
    {"onModerationClientLoggedIn", {"clientID", "osType", "protocolType"}},
    {"onModerationClientLoggedOut", {"clientID"}},
    {"onModerationStateChanged", {"isEnabled", "type", "name"}},
    {"onSaveTestingResult", {}},
    {"onChangeTestingResult", {}},
    {"onShowRemoteControlAttackMessage", {}},
    {"onModerationStartResult", {"errorCode", "clientID"}},
    {"onModerationStreamAdded", {"clientID", "streamID", "name", "status", "layout"}},
    {"onModerationStreamStatusChanged", {"streamID", "status", "layout"}},
};

// Invokable methods: name and number of arguments (setHotkey and the
// three shareImage forms are overloads).
const std::vector<std::pair<const char*, int>> kInvokables = {
    {"login", 1}, {"loginWithCode", 1}, {"logout", 1}, {"logoutAll", 0}, {"disconnectByIP", 1},
    {"showDeviceInfo", 1}, {"getIPbyName", 1}, {"startMirroring", 1}, {"pauseMirroring", 1},
    {"resumeMirroring", 1}, {"stopMirroring", 1}, {"shareImage", 3}, {"shareImage", 3}, {"shareImage", 4},
    {"stopShareImage", 1}, {"getDocFolderList", 0}, {"getDocPagesAndThumbnail", 1}, {"getDocImageByPage", 2},
    {"getVideoFolderList", 0}, {"getVideoAmount", 1}, {"getVideoIds", 1}, {"getVideoPathByIds", 1},
    {"setCameraObject", 1}, {"startLiveCamera", 1}, {"stopLiveCamera", 1}, {"saveImage", 1},
    {"getCurrentTimeStamp", 0}, {"getAppDocFileUrl", 1}, {"haveUoIPDriver", 0}, {"setUoIPFlag", 1},
    {"setUoIP", 2}, {"setExtendDisplay", 1}, {"supportExtendDisplay", 0}, {"refreshHotkeyItems", 0},
    {"startReceive", 1}, {"stopReceive", 1}, {"sendPoint", 2}, {"getSettingsValue", 1}, {"setSettingsValue", 2},
    {"getUserName", 0}, {"setUsername", 1}, {"shareIntent", 0}, {"getAppVersion", 0},
    {"getCurrentKeyFromCode", 1}, {"setHotkey", 3}, {"setHotkey", 2}, {"updateHotkey", 3}, {"confirmHotkey", 0},
    {"isOneToManySupported", 1}, {"readEULA", 0}, {"getAutoCompletionHistoryUrl", 0},
    {"updateAutoCompletionHistory", 1}, {"getFavoritesFileUrl", 0}, {"addFavoriteDevice", 2},
    {"removeFavoriteDevice", 2}, {"isDlnaSupported", 1}, {"setDlnaVideo", 2}, {"setVideoPlayingState", 1},
    {"seekDlnaVideo", 1}, {"getDlnaVolume", 0}, {"setDlnaVolume", 1}, {"showProgressDialog", 0},
    {"hideProgressDialog", 0}, {"is4to1SplitSupported", 1}, {"setLayoutType", 1}, {"enableRoomvia", 1},
    {"getLogPath", 0}, {"sendLogByEmail", 0}, {"onRecvCommandLine", 1}, {"quit", 1}, {"quit", 0},
    {"openDocumentWithWebview", 1},
    {"showiCloudView", 1}, {"isDropBoxInstalledIcloud", 0}, {"isGoogleDriveInstalledIcloud", 0},
    {"isOneDriveInstalledIcloud", 0}, {"screenShot", 1}, {"setAudioProjecton", 1}, {"setRemoteControl", 3},
    {"setTabwing", 2}, {"setWebSlide", 1}, {"mutePC", 1}, {"refreshDeviceList", 0}, {"isRemoteControl", 0},
    {"isMutePC", 0}, {"setServerForUpdate", 1}, {"getUpdateInfo", 0}, {"checkForUpdate", 0}, {"updateApp", 0},
    {"stopDownloadApp", 0}, {"setKeepAspectRatio", 1}, {"isToken", 0}, {"isSwitchAudioDevice", 0},
    {"switchAudioProjection", 0}, {"getDisconnectAudioDeviceName", 0}, {"setDisconnectAudioDeviceName", 1},
    {"getFirstDeviceName", 0}, {"downloadDriver", 1}, {"isAZERTYKeyboard", 0}, {"registerHotkey", 0},
    {"unregisterHotkey", 0}, {"resetHotkey", 0}, {"getHotkeyValue", 1}, {"transformHotkeyValue", 1},
    {"isConnectWithLMCv1", 1}, {"isConnectWithLMCv2", 1}, {"isSupportCurrentOS", 1}, {"isTabwing", 1},
    {"setLog", 0}, {"transferFavoriteFormat", 0}, {"isFileExist", 1}, {"requestSenderPlay", 0},
    {"requestSenderPause", 0}, {"requestSenderStop", 0}, {"isModerationSupported", 1}, {"startModeration", 2},
    {"stopModeration", 1}, {"startStream", 3}, {"stopStream", 2}, {"closeStream", 2},
    {"getOSTypeByClientID", 1}, {"getProtocolTypeByClientID", 1}, {"isModertaingByOthers", 0},
    {"getModertorName", 0}, {"getModertorType", 0},
};

// Collects the controller's own public methods of one kind. Starting at methodOffset leaves out
// those inherited from QObject, and moc's order is the order of declaration. moc registers a
// method with default arguments once for each callable form, so such a method takes more than one
// row in the tables.
std::vector<QMetaMethod> ownMethods(QMetaMethod::MethodType type)
{
    std::vector<QMetaMethod> methods;
    const QMetaObject& meta = Controller::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == type && meta.method(i).access() == QMetaMethod::Public)
            methods.push_back(meta.method(i));
    return methods;
}

// Compares names and parameter names pairwise by index, so a swap of two members fails although
// both still exist.
void expectMembers(const std::vector<Member>& expected, QMetaMethod::MethodType type)
{
    const std::vector<QMetaMethod> methods = ownMethods(type);
    // The sizes must agree before the loop indexes both lists. A failure here leaves only this
    // helper; the calling test goes on with its next table.
    ASSERT_EQ(methods.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(methods[i].name(), expected[i].name) << "in declaration order";
        // Copied into QByteArray so that the comparison is by content and not by pointer.
        std::vector<QByteArray> names;
        for (const char* parameter : expected[i].parameters)
            names.emplace_back(parameter);
        const QList<QByteArray> actual = methods[i].parameterNames();
        EXPECT_EQ(std::vector<QByteArray>(actual.begin(), actual.end()), names);
    }
}

TEST(ControllerInterface, SignalsSlotsAndInvokablesByName)
{
    expectMembers(kSignals, QMetaMethod::Signal);
    expectMembers(kSlots, QMetaMethod::Slot);
    const std::vector<QMetaMethod> methods = ownMethods(QMetaMethod::Method);
    // Invokables are compared by name and number of arguments alone, so the two shareImage forms
    // with three arguments can't be told apart here.
    ASSERT_EQ(methods.size(), kInvokables.size());
    for (size_t i = 0; i < kInvokables.size(); ++i) {
        EXPECT_EQ(methods[i].name(), kInvokables[i].first);
        EXPECT_EQ(methods[i].parameterCount(), kInvokables[i].second) << kInvokables[i].first;
    }
    // The counts are held apart from the tables, so adding or removing a member takes both a
    // changed row and a changed number.
    EXPECT_EQ(kSignals.size(), 35u);
    EXPECT_EQ(kSlots.size(), 32u);
    EXPECT_EQ(kInvokables.size(), 125u);
}

// googletest builds a new fixture for each test, so each gets its own ScratchHome and begins
// without the settings another test stored.
class ControllerConstruction : public ::testing::Test {
protected:
    ScratchHome home{"construction"};
    // Must name the same file the controller's own QSettings uses. With another path the tests
    // would read an empty file and not what the controller wrote.
    QString settingsFile() const { return QString::fromStdString(home.configFolder()) + "/Velto/app_controller_tests.conf"; }
};

// Two starts in the same home: the first finds no settings, the second finds those of an older
// version. In between, the stored file is edited to look as that version would have left it.
TEST_F(ControllerConstruction, FirstAndLaterStartsAndTheContextTheQmlSees)
{
    // Kept outside the first block, since the second start is compared with it after the first
    // controller is gone.
    QString uuid;
    {
        // Declared before the controller and so destroyed after it, which keeps the root context
        // valid for as long as the controller lives.
        QQmlEngine qml;
        auto* engine = new RecordingEngine;
        Controller ctrl(qml.rootContext(), engine);
        // A second QSettings on the same file sees the controller's values at once, because Qt
        // shares the unsaved state between such objects within a process.
        QSettings stored(settingsFile(), QSettings::NativeFormat);
        EXPECT_EQ(stored.value("APP_VERSION").toString(), ctrl.getSettingsValue("APP_VERSION").toString());
        EXPECT_FALSE(stored.value("APP_VERSION").toString().isEmpty());
        // Asked separately from the value: a key that was never written would also read as an
        // empty string.
        EXPECT_TRUE(stored.contains("FAVORITE_FILE_PATH")) << "a first start resets the favourites path";
        EXPECT_EQ(stored.value("FAVORITE_FILE_PATH").toString(), "");
        uuid = stored.value("Uuid").toString();
        // 32 hexadecimal digits, 4 hyphens and the 2 braces make 38 characters.
        EXPECT_EQ(uuid.size(), 38);
        EXPECT_TRUE(uuid.startsWith('{') && uuid.endsWith('}'));
        EXPECT_EQ(ctrl.uuid(), uuid);

        QQmlContext* context = qml.rootContext();
        // The context's objects are compared by address, so a copy or a second instance of a model
        // would fail.
        EXPECT_EQ(context->contextProperty("ctrl").value<QObject*>(), &ctrl);
        EXPECT_EQ(context->contextProperty("deviceListModel").value<QObject*>(), ctrl.deviceListModel());
        EXPECT_EQ(context->contextProperty("currentReceivers").value<QObject*>(), ctrl.currentReceivers());
        EXPECT_EQ(context->contextProperty("moderationStreamListModel").value<QObject*>(),
                  ctrl.moderationStreamListModel());
        EXPECT_EQ(context->contextProperty("clientInfo").value<QObject*>(), engine->getClientInfo());
        // Image URLs that name this provider resolve only if it is registered with the same QML
        // engine.
        EXPECT_NE(qml.imageProvider("thumbnails"), nullptr);
        EXPECT_NE(ctrl.deviceListModel(), ctrl.currentReceivers());
        EXPECT_TRUE(engine->calls().isEmpty()) << "the construction asks nothing of a receiver: "
                                               << show(engine->calls());
    }
    {
        // The block ends before the next controller is made, so the edited values are written out
        // by the time it reads them.
        QSettings stored(settingsFile(), QSettings::NativeFormat);
        stored.setValue("APP_VERSION", "1.0.0.1");
        stored.setValue("FAVORITE_FILE_PATH", "/somewhere/favorite.xml");
    }
    // Without a QML context, so the construction also has to work when there is nothing to publish
    // to.
    Controller again(nullptr, new RecordingEngine);
    QSettings stored(settingsFile(), QSettings::NativeFormat);
    EXPECT_EQ(stored.value("Uuid").toString(), uuid) << "a later start keeps the installation's id";
    EXPECT_EQ(stored.value("FAVORITE_FILE_PATH").toString(), "/somewhere/favorite.xml")
        << "an older version does not reset the favourites path";
    // The old number must be replaced, or each later start would again look like the first one
    // after an update.
    EXPECT_NE(stored.value("APP_VERSION").toString(), "1.0.0.1");
}

// init() does the work that the construction leaves out: it calls the engine according to the
// stored settings, and may correct a setting that can't be honoured.
TEST_F(ControllerConstruction, TheStartStepPushesTheStoredSettingsAndRegistersTheHotKeys)
{
    auto* engine = new RecordingEngine;
    Controller ctrl(nullptr, engine);
    // Both features are switched on beforehand, so that init() has to start the one and turn down
    // the other.
    ctrl.setSettingsValue("ENABLE_ROOMVIA", true);
    ctrl.setSettingsValue("ENABLE_UOIP", true);
    // Points the driver check at a file this test doesn't create, so no driver is found. Otherwise
    // the outcome would depend on the modules loaded on the machine.
    Controller::setLoadedModulesFile(QString::fromStdString(home.file("no-modules")));
    // Attached before init(), because the notification is raised during that call.
    QSignalSpy notes(&ctrl, &Controller::notifyEvent);
    ctrl.init();
    const QStringList calls = engine->calls();
    // Only the first two places are fixed; the later calls are looked for anywhere in the list.
    // value() gives an empty string for a missing entry, so a short list fails instead of
    // crashing.
    EXPECT_EQ(calls.value(0), "registerHotkey()");
    EXPECT_EQ(calls.value(1), "startDiscovery()");
    EXPECT_TRUE(calls.contains("mutePC(1)")) << show(calls);
    EXPECT_TRUE(calls.contains("registerHotkey(0,Ctrl+Shift+P)")) << show(calls);
    EXPECT_TRUE(calls.contains("setUoIPFlag(0)")) << "no driver: USB over IP stays off";
    EXPECT_TRUE(calls.contains("startRoomvia()"));
    // The setting was true before init(). Without a driver it is written back as false, in step
    // with the 0 sent to the engine.
    EXPECT_EQ(ctrl.getSettingsValue("ENABLE_UOIP").toBool(), false);
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toInt(), ClientInfo::DOWNLOAD_UOIP_DRIVER);
    // The path is static and outlives this controller, so it is set back for the tests that
    // follow.
    Controller::setLoadedModulesFile("/proc/modules");
}

} // namespace
