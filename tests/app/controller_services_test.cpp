// The controller's hot keys, switches, update relays, content sharing and
// command records, over a recording engine.
#include "app/support/controller_fixture.h"

#include "app/app_paths.h"
#include "app/command_line_parser.h"
#include "engine/client_info.h"

#include <QCamera>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace app_test;

namespace {

// Drives a controller against an engine that records its calls as text, and checks the recorded
// calls, the stored settings and the emitted signals. Tests prepare the scene by giving the engine
// canned answers, by writing stream state into the engine's ClientInfo, or by reporting a log-in
// result, which makes a receiver the current one. Part of the controller's work runs on a thread
// pool, so a test waits for the pool before it reads calls made there. Calls recorded during
// preparation are cleared first where a test compares the complete list. The last tests feed
// parsed command lines through the same controller and engine.
class ControllerServices : public ControllerFixture {
protected:
    // The controller reads the stream's state from this object, so a test that writes to it puts
    // the controller into a sharing, paused or quartered state without any real stream.
    ClientInfo* info() { return engine->info(); }
};

// ---- hot keys ----

TEST_F(ControllerServices, TheTenHotKeysAndTheirDefaults)
{
    ctrl->registerHotkey();
    // The comparison covers the complete list, so the old registrations must be dropped before the
    // new ones are made, and the ids must come in ascending order from 0 to 9.
    EXPECT_EQ(engine->calls(),
              (QStringList{"unregisterHotkey()", "registerHotkey(0,Ctrl+Shift+P)", "registerHotkey(1,Ctrl+Shift+S)",
                           "registerHotkey(2,Ctrl+Alt+0)", "registerHotkey(3,Ctrl+Alt+1)", "registerHotkey(4,Ctrl+Alt+2)",
                           "registerHotkey(5,Ctrl+Alt+3)", "registerHotkey(6,Ctrl+Alt+4)", "registerHotkey(7,Ctrl+Shift+E)",
                           "registerHotkey(8,Ctrl+Shift+M)", "registerHotkey(9,Ctrl+Shift+A)"}));
    // The keyboard layout is asked again at the next registration, so changing the answer is
    // enough to switch the defaults.
    engine->setAnswer("isAZERTYKeyboard", true);
    engine->clearCalls();
    ctrl->registerHotkey();
    // Index 0 is the unregistering and indexes 1 and 2 are ids 0 and 1, so five entries from index
    // 3 are ids 2 to 6, the screen layouts, whose defaults lose the Alt on an AZERTY keyboard.
    EXPECT_EQ(engine->calls().mid(3, 5), (QStringList{"registerHotkey(2,Ctrl+0)", "registerHotkey(3,Ctrl+1)",
                                                      "registerHotkey(4,Ctrl+2)", "registerHotkey(5,Ctrl+3)",
                                                      "registerHotkey(6,Ctrl+4)"}));
    EXPECT_EQ(ctrl->getHotkeyValue("hotkey_stop"), "Ctrl+Shift+S") << "names compare ignoring case";
    EXPECT_EQ(ctrl->getHotkeyValue("HOTKEY_SPLIT1_SCREEN"), "Ctrl+1");
    // A name that is not one of the hot keys gives an empty string rather than a default.
    EXPECT_EQ(ctrl->getHotkeyValue("ENABLE_HOTKEY"), "");
    EXPECT_EQ(ctrl->transformHotkeyValue("Ctrl+Q"), "Ctrl+Q");

    // The AZERTY answer is still in force here, so the reset writes Ctrl+0 for the full screen and
    // not Ctrl+Alt+0.
    ctrl->resetHotkey();
    EXPECT_EQ(ctrl->getSettingsValue("HOTKEY_FULL_SCREEN").toString(), "Ctrl+0") << "the AZERTY defaults stored";
    // Ids run from 0 to 9; 10 and -1 lie just outside at either end, and the first must not create
    // a setting of its own.
    ctrl->setHotkey(10, "Ctrl+X");
    ctrl->setHotkey(-1, "Ctrl+X");
    EXPECT_FALSE(ctrl->getSettingsValue("HOTKEY_10").isValid());
    // Id 9 is the automatic layout, the highest valid id; its sequence is stored with the last
    // argument false as well.
    ctrl->setHotkey(9, "Alt+F9", false);
    EXPECT_EQ(ctrl->getHotkeyValue("HOTKEY_AUTO_LAYOUT"), "Alt+F9");
    ctrl->unregisterHotkey();
    EXPECT_EQ(engine->calls().last(), "unregisterHotkey()");
}

TEST_F(ControllerServices, AClashMovesTheSequenceAndLeavesTheOtherWithoutOne)
{
    QSignalSpy reload(ctrl.get(), &Controller::reloadHotkey);
    QSignalSpy refresh(ctrl.get(), &Controller::requestRefreshItems);
    // Id 3 asks for Ctrl+Shift+P, which id 0 holds by default. The change stays pending until
    // confirmHotkey, which then writes both sides: id 3 gets the sequence and id 0 gets a blank.
    ctrl->updateHotkey(3, 0, "Ctrl+Shift+P");
    EXPECT_FALSE(ctrl->getSettingsValue("HOTKEY_SPLIT1_SCREEN").isValid()) << "nothing stored before the confirmation";
    ctrl->confirmHotkey();
    EXPECT_EQ(reload.count(), 1);
    EXPECT_EQ(ctrl->getHotkeyValue("HOTKEY_SPLIT1_SCREEN"), "Ctrl+Shift+P");
    EXPECT_EQ(ctrl->getHotkeyValue("HOTKEY_PLAY_PAUSE"), " ") << "one blank: no sequence";
    ctrl->registerHotkey();
    // The blank reaches the engine as the second argument, so the key that lost its sequence is
    // still passed on under its id and does not fall back to its default.
    EXPECT_TRUE(engine->calls().contains("registerHotkey(0, )"));
    ctrl->refreshHotkeyItems();
    EXPECT_EQ(refresh.count(), 1);
}

TEST_F(ControllerServices, APressedHotKeyByTheStreamsState)
{
    QSignalSpy start(ctrl.get(), &Controller::hotkeyStartMirroring);
    QSignalSpy pause(ctrl.get(), &Controller::hotkeyPauseMirroring);
    QSignalSpy stop(ctrl.get(), &Controller::hotkeyStopMirroring);
    QSignalSpy mute(ctrl.get(), &Controller::muteAudio);
    // Id 0 is play or pause depending on the stream, id 1 is stop. With nothing shared, the first
    // emits a start and the second emits nothing.
    emit engine->hotkeyControl(0);
    emit engine->hotkeyControl(1);
    EXPECT_EQ(start.count(), 1) << "stopped: play";
    EXPECT_EQ(stop.count(), 0) << "already stopped";
    // Setting the sharing type is enough for the controller to take the stream as started, so the
    // same key now means pause.
    info()->setSharingType(ClientInfo::SCREEN_MIRROR);
    emit engine->hotkeyControl(0);
    EXPECT_EQ(pause.count(), 1) << "started: pause";
    info()->setStreamState(ClientInfo::STREAM_PAUSE);
    emit engine->hotkeyControl(0);
    emit engine->hotkeyControl(1);
    EXPECT_EQ(start.count(), 2) << "paused: play";
    EXPECT_EQ(stop.count(), 1);
    emit engine->hotkeyControl(8);
    EXPECT_EQ(mute.count(), 1);
    // The three requests emit the hot keys' signals directly: the pause count goes from 1 to 2
    // although the stream is already paused, a state in which key 0 would have emitted a start.
    ctrl->requestSenderPlay();
    ctrl->requestSenderPause();
    ctrl->requestSenderStop();
    EXPECT_EQ(start.count(), 3);
    EXPECT_EQ(pause.count(), 2);
    EXPECT_EQ(stop.count(), 2);

    engine->clearCalls();
    // Ids 2 to 6 choose a layout, 9 switches the automatic layout, and 42 belongs to no hot key
    // and must add no layout change.
    for (int id : {2, 3, 4, 5, 6, 9, 42})
        emit engine->hotkeyControl(id);
    ctrl->waitForPoolTasks();
    QStringList layouts = engine->callsOf("changeLayoutType");
    // The layout changes run as pool tasks, whose order of completion is not fixed, so the record
    // is sorted before it is compared.
    layouts.sort();
    EXPECT_EQ(layouts, (QStringList{"changeLayoutType(1)", "changeLayoutType(2)", "changeLayoutType(3)",
                                    "changeLayoutType(4)", "changeLayoutType(512)"}));
    EXPECT_EQ(engine->callsOf("switchAutoLayout").size(), 1);

    engine->clearCalls();
    // The extended display is toggled from its stored setting. With nothing stored, the first
    // press switches it on and stores that, so the second press finds it on and sends 0.
    emit engine->hotkeyControl(7);
    EXPECT_EQ(engine->calls().value(0), "activateExtendDisplay(1)") << "never stored: switch it on";
    emit engine->hotkeyControl(7);
    EXPECT_EQ(engine->callsOf("activateExtendDisplay").value(1), "activateExtendDisplay(0)");
}

// ---- switches ----

struct SwitchRow {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    std::function<void(Controller&)> call;
    // The complete expected record in order; booleans appear in it as 0 and 1.
    QStringList engineCalls;
    // Settings to compare after the call. An invalid QVariant as the value demands that nothing is
    // stored under the key, and an empty list checks no setting.
    std::vector<std::pair<const char*, QVariant>> stored;
};

class SwitchTable : public ControllerServices, public ::testing::WithParamInterface<SwitchRow> {};

// Compares the whole record, so an extra engine call fails a row just as a missing one does. There
// is no wait for the pool, so the calls in the table must be made before the controller's method
// returns.
TEST_P(SwitchTable, TheEngineFirstThenTheSetting)
{
    const SwitchRow& row = GetParam();
    row.call(*ctrl);
    EXPECT_EQ(engine->calls(), row.engineCalls);
    for (const auto& [key, value] : row.stored)
        EXPECT_EQ(ctrl->getSettingsValue(key), value) << key;
}

// Some rows hold rules that are easy to break: audio on goes through switchAudioProjection while
// audio off goes through setAudioProjecton(0), the UoIP flag reaches the engine without being
// stored, and an empty update server is dropped, so two calls leave one record.
INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchTable,
    ::testing::Values(
        SwitchRow{"MutePC", [](Controller& c) { c.mutePC(false); }, {"mutePC(0)"}, {{"MUTE_LOCAL_VOLUME", false}}},
        SwitchRow{"WebSlide", [](Controller& c) { c.setWebSlide(true); }, {"setWebSlide(1)"}, {{"ENABLE_WEB_SLIDE", true}}},
        SwitchRow{"Tabwing", [](Controller& c) { c.setTabwing(true, "4711"); }, {"setTabwing(1,4711)"},
                  {{"ENABLE_TABWING", true}, {"TABWING_CODE", "4711"}}},
        SwitchRow{"RemoteControl", [](Controller& c) { c.setRemoteControl(true, false, true); }, {"setRemoteControl(1,0,1)"},
                  {{"ENABLE_REMOTE_CONTROL", true}, {"REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH", false},
                   {"REMOTE_CONTROL_ALLOW_KEYBOARD", true}}},
        SwitchRow{"AudioOn", [](Controller& c) { c.setAudioProjecton(true); }, {"switchAudioProjection()"},
                  {{"ENABLE_AUDIO_MIRRORING", true}}},
        SwitchRow{"AudioOff", [](Controller& c) { c.setAudioProjecton(false); }, {"setAudioProjecton(0)"},
                  {{"ENABLE_AUDIO_MIRRORING", false}}},
        SwitchRow{"KeepAspectRatio", [](Controller& c) { c.setKeepAspectRatio(false); }, {"setKeepAspectRatio(0)"},
                  {{"KEEP_ASPECT_RATIO", false}}},
        SwitchRow{"UserName", [](Controller& c) { c.setUsername("Dana"); }, {"setUserName(Dana)"}, {{"LOGIN_USER_NAME", "Dana"}}},
        SwitchRow{"UoipFlag", [](Controller& c) { c.setUoIPFlag(true); }, {"setUoIPFlag(1)"}, {{"ENABLE_UOIP", QVariant()}}},
        SwitchRow{"SwitchAudio", [](Controller& c) { c.switchAudioProjection(); }, {"switchAudioProjection()"}, {}},
        SwitchRow{"UpdateCheck", [](Controller& c) { c.checkForUpdate(); }, {"checkForUpdate(1)"}, {}},
        SwitchRow{"UpdateInfo", [](Controller& c) { c.getUpdateInfo(); }, {"getUpdateInfo()"}, {}},
        SwitchRow{"UpdateApp", [](Controller& c) { c.updateApp(); c.stopDownloadApp(); }, {"updateApp()", "stopDownloadApp()"}, {}},
        SwitchRow{"UpdateServer", [](Controller& c) { c.setServerForUpdate(""); c.setServerForUpdate("10.0.0.9"); },
                  {"setServerForUpdate(10.0.0.9)"}, {}},
        SwitchRow{"DriverDownload", [](Controller& c) { c.downloadDriver(-302); }, {"downloadDriver(-302)"}, {}},
        SwitchRow{"SdkLog", [](Controller& c) { c.setLog(); }, {"setLog()"}, {}},
        SwitchRow{"Forwards", [](Controller& c) { c.showProgressDialog(); c.hideProgressDialog(); c.shareIntent(); },
                  {"showProgressDialog()", "hideProgressDialog()", "shareIntent()"}, {}}),
    [](const ::testing::TestParamInfo<SwitchRow>& info) { return std::string(info.param.name); });

TEST_F(ControllerServices, TheUserNameStoredOrTheEngines)
{
    EXPECT_EQ(ctrl->getUserName(), "engine-user");
    ctrl->setUsername("Dana");
    EXPECT_EQ(ctrl->getUserName(), "Dana");
    // An empty name counts as no name, so the engine's answer takes over again instead of an empty
    // string being returned.
    ctrl->setUsername("");
    EXPECT_EQ(ctrl->getUserName(), "engine-user");
}

TEST_F(ControllerServices, AspectRatioRestartsAScreenStreamOnce)
{
    loginResult(device("R", "10.0.0.5"), LOGIN_SUCCESS);
    // The restart needs a screen stream and a current receiver. Without them the same setter makes
    // just the one engine call, as its row in the switch table shows.
    info()->setSharingType(ClientInfo::SCREEN_MIRROR);
    engine->clearCalls();
    ctrl->setKeepAspectRatio(true);
    ctrl->waitForPoolTasks();
    // The new ratio must reach the engine before the stream is stopped and started, so that the
    // restarted stream begins with it.
    EXPECT_EQ(engine->calls(), (QStringList{"setKeepAspectRatio(1)", "stopMirroring(10.0.0.5)", "startMirroring(10.0.0.5)"}));
}

TEST_F(ControllerServices, TheExtendedDisplayRestartsMirroringAsItWas)
{
    QSignalSpy switched(ctrl.get(), &Controller::switchExtendDisplay);
    EXPECT_TRUE(ctrl->setExtendDisplay(true));
    ctrl->waitForPoolTasks();
    EXPECT_EQ(engine->calls(), (QStringList{"activateExtendDisplay(1)", "reInitializMirroringResources()"}))
        << "nothing shared: only the resources";
    EXPECT_EQ(ctrl->getSettingsValue("ENABLE_EXTEND_DISPLAY"), QVariant(true));

    loginResult(device("R", "10.0.0.5"), LOGIN_SUCCESS);
    info()->setSharingType(ClientInfo::SCREEN_MIRROR);
    // A paused stream has to come back paused, which takes one more call than restarting a running
    // one.
    info()->setStreamState(ClientInfo::STREAM_PAUSE);
    engine->clearCalls();
    EXPECT_TRUE(ctrl->setExtendDisplay(false));
    ctrl->waitForPoolTasks();
    // The resources are rebuilt between stop and start, while no stream uses them. The pause comes
    // last because it applies to the stream that was just started.
    EXPECT_EQ(engine->calls(), (QStringList{"activateExtendDisplay(0)", "stopMirroring(10.0.0.5)",
                                            "reInitializMirroringResources()", "startMirroring(10.0.0.5)",
                                            "pauseMirroring(10.0.0.5)"}));
    // When the engine refuses, the method returns false and goes no further: no stop, no rebuilt
    // resources and no restart.
    engine->setAnswer("activateExtendDisplay", false);
    engine->clearCalls();
    EXPECT_FALSE(ctrl->setExtendDisplay(true));
    EXPECT_EQ(engine->calls(), QStringList{"activateExtendDisplay(1)"});
    EXPECT_EQ(ctrl->getSettingsValue("ENABLE_EXTEND_DISPLAY"), QVariant(false)) << "a failed switch-on is stored as off";
    // One signal for each of the three calls, the failed one included.
    EXPECT_EQ(switched.count(), 3);
    EXPECT_TRUE(ctrl->supportExtendDisplay());
}

TEST_F(ControllerServices, UsbOverIpFollowsOnlyAWholeScreenMirror)
{
    EXPECT_FALSE(ctrl->setUoIP(true, "10.0.0.5")) << "nothing mirrored";
    info()->setSharingType(ClientInfo::SHARE_IMAGE);
    EXPECT_FALSE(ctrl->setUoIP(true, "10.0.0.5")) << "an image";
    info()->setSharingType(ClientInfo::SCREEN_MIRROR);
    // The type alone is not enough: a screen mirror confined to a quarter is refused just like an
    // image.
    info()->setLayoutType(ClientInfo::TOP_LEFT);
    EXPECT_FALSE(ctrl->setUoIP(true, "10.0.0.5")) << "a quarter";
    // The three refusals are decided in the controller, before the engine is asked.
    EXPECT_TRUE(engine->calls().isEmpty());
    info()->setLayoutType(ClientInfo::FULL_SCREEN);
    EXPECT_TRUE(ctrl->setUoIP(true, "10.0.0.5"));
    // Once the conditions are met, the result is the engine's own answer, so a failure there comes
    // back to the caller.
    engine->setAnswer("setUoIP", false);
    EXPECT_FALSE(ctrl->setUoIP(false, "10.0.0.5"));
    EXPECT_EQ(engine->calls(), (QStringList{"setUoIP(1,10.0.0.5)", "setUoIP(0,10.0.0.5)"}));
}

TEST_F(ControllerServices, TheUsbOverIpDriverIsTheKernelsVirtualHostController)
{
    const std::string modules = home.file("modules");
    {
        // The inner scope closes the file and so flushes it before the controller reads it.
        QFile file(QString::fromStdString(modules));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("snd_hda_intel 57344 3 - Live 0x0\nvhci_hcd 61440 0 - Live 0x0\n");
    }
    // The path is static and outlives this controller, which is why the test puts /proc/modules
    // back at its end.
    Controller::setLoadedModulesFile(QString::fromStdString(modules));
    QSignalSpy multiTouch(ctrl.get(), &Controller::requestSetMultiTouch);
    QSignalSpy notes(ctrl.get(), &Controller::notifyEvent);
    EXPECT_TRUE(ctrl->haveUoIPDriver());
    EXPECT_EQ(notes.count(), 0);
    // A list that cannot be read counts as a missing driver, the same as a list without vhci_hcd.
    Controller::setLoadedModulesFile(QString::fromStdString(home.file("absent")));
    EXPECT_FALSE(ctrl->haveUoIPDriver());
    EXPECT_FALSE(ctrl->haveUoIPDriver());
    EXPECT_EQ(multiTouch.count(), 2);
    EXPECT_EQ(notes.count(), 2) << "the download is offered at each call";
    Controller::setLoadedModulesFile("/proc/modules");
}

TEST_F(ControllerServices, UpdateProgressLogPathAndTheLicenceText)
{
    QSignalSpy progress(ctrl.get(), &Controller::requestProgessChange);
    // Both numbers exceed 4294967295, the largest unsigned 32-bit value, so a narrower type
    // anywhere on the way from the engine's signal to the controller's would change them.
    emit engine->softwareUpdateProgressChange(5000000000LL, 6000000000LL);
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress.at(0).at(0).toLongLong(), 5000000000LL);
    EXPECT_EQ(progress.at(0).at(1).toLongLong(), 6000000000LL);
    EXPECT_EQ(ctrl->getLogPath(), AppPaths::logFilePath());
    EXPECT_TRUE(ctrl->getLogPath().endsWith("/log.dat"));
    const QString eula = ctrl->readEULA();
    // The licence is a Qt resource that a test binary may or may not contain, so both outcomes are
    // accepted, each with its own expectation.
    if (QFile::exists(":/desktop/eula/EULA.htm"))
        EXPECT_FALSE(eula.isEmpty());
    else
        EXPECT_EQ(eula, "No EULA file found!");
}

// ---- content sharing ----

TEST_F(ControllerServices, ImagesGoToTheCurrentReceiverOnThePool)
{
    // The address passed in does not choose the receiver. Until a log-in has made one current,
    // nothing is sent, even to an address that looks valid.
    ctrl->shareImage(QUrl::fromLocalFile("/pictures/a.png"), "10.0.0.5", 0);
    ctrl->shareImage(QImage(4, 4, QImage::Format_RGB32), "10.0.0.5", 90);
    ctrl->waitForPoolTasks();
    EXPECT_TRUE(engine->calls().isEmpty()) << "no current receiver";
    loginResult(device("R", "10.0.0.5"), LOGIN_SUCCESS);
    engine->clearCalls();
    ctrl->shareImage(QUrl::fromLocalFile("/pictures/a.png"), "ignored", 0);
    // Waiting after a share keeps the record in the order of the calls, since two pool tasks could
    // otherwise finish either way round.
    ctrl->waitForPoolTasks();
    ctrl->shareImage(QUrl::fromLocalFile("/pictures/a.png"), "ignored", 0);
    ctrl->waitForPoolTasks();
    ctrl->shareImage(QUrl::fromLocalFile("/pictures/b.png"), "ignored", 0);
    ctrl->waitForPoolTasks();
    ctrl->shareImage(QUrl("image://photo/42"), "ignored", 180);
    ctrl->waitForPoolTasks();
    // The next three calls must leave no trace: a web address, an empty URL and an empty rectangle
    // are all refused.
    ctrl->shareImage(QUrl("http://elsewhere/x.png"), "ignored", 0);
    ctrl->shareImage(QUrl(), "ignored", 0);
    ctrl->shareImage(QUrl::fromLocalFile("/pictures/c.png"), QRect(), "ignored", 0);
    ctrl->shareImage(QUrl::fromLocalFile("/pictures/c.png"), QRect(1, 2, 30, 40), "ignored", 90);
    ctrl->waitForPoolTasks();
    ctrl->shareImage(QUrl("image://photo/7"), QRect(0, 0, 8, 8), "ignored", 0);
    ctrl->waitForPoolTasks();
    ctrl->shareImage(QImage(4, 3, QImage::Format_RGB32), "ignored", 270);
    ctrl->waitForPoolTasks();
    // An empty address stops nothing, so the record holds one stop for these two calls.
    ctrl->stopShareImage("");
    ctrl->stopShareImage("10.0.0.5");
    ctrl->waitForPoolTasks();
    // A whole file shared by path ends in a number that follows the picture and not the 0 passed
    // in: 1 for a.png both times, then 2 for b.png. The other forms carry the caller's last
    // argument through, here 180, 90, 0 and 270.
    EXPECT_EQ(engine->calls(),
              (QStringList{"sendImagePath(10.0.0.5,/pictures/a.png,norect,1)", "sendImagePath(10.0.0.5,/pictures/a.png,norect,1)",
                           "sendImagePath(10.0.0.5,/pictures/b.png,norect,2)", "sendImageById(10.0.0.5,42,norect,180)",
                           "sendImagePath(10.0.0.5,/pictures/c.png,1 2 30x40,90)", "sendImageById(10.0.0.5,7,0 0 8x8,0)",
                           "sendImage(10.0.0.5,4x3,norect,270)", "stopSendImage(10.0.0.5)"}));
    // The four sends by path are a.png twice, b.png and c.png; none of them may run on the main
    // thread.
    EXPECT_EQ(engine->offMainThread("sendImagePath"), 4);
}

TEST_F(ControllerServices, DocumentsMediaFoldersAndSmallQueries)
{
    // Documents are not rendered here: the answer is zero pages with an empty thumbnail, and an
    // empty string for a page.
    EXPECT_EQ(ctrl->getDocPagesAndThumbnail(QUrl::fromLocalFile("/d/x.pdf")), (QStringList{"0", ""}));
    EXPECT_EQ(ctrl->getDocImageByPage(QUrl::fromLocalFile("/d/x.pdf"), 1), "");
    const QList<QUrl> folders = ctrl->getDocFolderList();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[1].toLocalFile(), QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0));
    // The file name is taken from the URL and decoded, the folder /x is dropped, and the name is
    // placed in the documents folder: My%20Slides.pptx becomes My Slides.pptx there.
    EXPECT_EQ(ctrl->getAppDocFileUrl(QUrl("file:///x/My%20Slides.pptx")),
              QUrl::fromLocalFile(QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0) +
                                  "/My Slides.pptx")
                  .toString());
    const QString stamp = ctrl->getCurrentTimeStamp();
    // Thirteen digits is the length of a count of milliseconds since 1970 from 2001 until 2286.
    EXPECT_TRUE(QRegularExpression("^[0-9]{13}$").match(stamp).hasMatch()) << stamp.toStdString();

    const QString existing = QString::fromStdString(home.file("present.xml"));
    // Opening for writing creates the file, and the temporary object closes it at the end of the
    // statement.
    QFile(existing).open(QIODevice::WriteOnly);
    EXPECT_TRUE(ctrl->isFileExist(QUrl::fromLocalFile(existing).toString()));
    EXPECT_TRUE(ctrl->isFileExist(existing));
    EXPECT_FALSE(ctrl->isFileExist("file:///C:/x.xml"));
    EXPECT_FALSE(ctrl->isFileExist(""));

    engine->setAnswer("getVideoFolderList", QStringList{"Videos"});
    engine->setAnswer("getVideos", QStringList{"v1", "v2"});
    engine->setAnswer("getVideoAmount", 2);
    engine->setAnswer("getVideoFileByIdentifier", "/v/1.mp4");
    engine->setAnswer("saveImageToAlbum", "/album/x.png");
    engine->setAnswer("getCurrentKeyFromCode", "A");
    EXPECT_EQ(ctrl->getVideoFolderList(), QStringList{"Videos"});
    EXPECT_EQ(ctrl->getVideoIds("Videos"), (QStringList{"v1", "v2"}));
    EXPECT_EQ(ctrl->getVideoAmount("Videos"), 2);
    EXPECT_EQ(ctrl->getVideoPathByIds("v1"), "/v/1.mp4");
    // The result is empty although the engine is set to answer /album/x.png, so an empty path
    // never gets that answer.
    EXPECT_EQ(ctrl->saveImage(""), "");
    EXPECT_EQ(ctrl->saveImage("/tmp/x.png"), "/album/x.png");
    EXPECT_EQ(ctrl->getCurrentKeyFromCode(30), "A");
    EXPECT_EQ(ctrl->getAppVersion(), "2.5.4.70");
    EXPECT_TRUE(engine->calls().contains("getVideoFileByIdentifier(v1,)"));
    EXPECT_FALSE(ctrl->isDropBoxInstalledIcloud());
    EXPECT_FALSE(ctrl->isGoogleDriveInstalledIcloud());
    EXPECT_FALSE(ctrl->isOneDriveInstalledIcloud());
}

TEST_F(ControllerServices, ScreenshotsAreNamedByTheTime)
{
    // Without a current receiver the address passed in is not used as a substitute.
    ctrl->screenShot("10.0.0.5");
    EXPECT_TRUE(engine->calls().isEmpty());
    loginResult(device("R", "10.0.0.5"), LOGIN_SUCCESS);
    engine->clearCalls();
    const QDateTime before = QDateTime::currentDateTime();
    ctrl->screenShot("ignored");
    const QStringList calls = engine->callsOf("screenShot");
    ASSERT_EQ(calls.size(), 1);
    const QString desktop = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
    // The name has 19 characters because yyyy_MM_dd_hh_mm_ss is four digits for the year and five
    // groups of an underscore with two digits: 4 + 5 * 3 = 19.
    const QRegularExpressionMatch match =
        QRegularExpression("^screenShot\\(10\\.0\\.0\\.5,(.*)/([0-9_]{19})\\.jpg\\)$").match(calls[0]);
    ASSERT_TRUE(match.hasMatch()) << calls[0].toStdString();
    EXPECT_EQ(match.captured(1), desktop);
    const QDateTime named = QDateTime::fromString(match.captured(2), "yyyy_MM_dd_hh_mm_ss");
    // The name is cut to whole seconds and made slightly after the reference time, so a small
    // difference is allowed.
    EXPECT_LE(std::abs(named.secsTo(before)), 2);
}

TEST_F(ControllerServices, TheCameraIsSharedOnlyOnceTheQmlHandedOneOver)
{
    loginResult(device("R", "10.0.0.5"), LOGIN_SUCCESS);
    engine->clearCalls();
    // An object that carries no camera must be treated like a null pointer.
    QObject notACamera;
    ctrl->setCameraObject(&notACamera);
    ctrl->setCameraObject(nullptr);
    ctrl->startLiveCamera("10.0.0.5");
    EXPECT_TRUE(engine->calls().isEmpty()) << "no camera: nothing is shared";
    ctrl->stopLiveCamera("10.0.0.5");
    // The engine can ask for the stop as well; its signal leads to the same call as the method
    // does. A stop is passed on even though no camera was ever shared.
    emit engine->stopLiveCamera(ctrl->currentDevice());
    EXPECT_EQ(engine->calls(), (QStringList{"stopCameraSharing(10.0.0.5)", "stopCameraSharing(10.0.0.5)"}));
    engine->clearCalls();
    // A probed frame goes straight to the current receiver, and an empty frame is enough to show
    // the path.
    ctrl->onVideoFrameProbed(QVideoFrame());
    EXPECT_EQ(engine->calls(), QStringList{"sendCameraFrame(10.0.0.5)"});
}

// The system's own camera through QtMultimedia on a machine that has none:
// the controller says so and shares nothing, as without any camera object.
QStringList gCameraMessages;
// Qt takes a plain function pointer as its message handler, so nothing can be captured and the
// texts go into a global list. Messages without the word Camera are dropped while it is installed.
void CaptureCameraMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.contains(QLatin1String("Camera")))
        gCameraMessages << text;
}

TEST_F(ControllerServices, ACameraThatIsNotThereIsReportedAndNothingIsShared)
{
    QCamera camera;  // the default camera of this machine
    // The case can be shown only on a machine without a camera, so it is skipped elsewhere.
    if (camera.isAvailable())
        GTEST_SKIP() << "this machine has a camera";
    loginResult(device("R", "10.0.0.5"), LOGIN_SUCCESS);
    engine->clearCalls();
    QObject cameraItem;  // as the QML camera item hands its camera over
    // The controller finds the camera through the item's mediaObject property, so a plain QObject
    // with that property can stand for the QML item.
    cameraItem.setProperty("mediaObject", QVariant::fromValue<QObject*>(&camera));
    gCameraMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CaptureCameraMessage);
    ctrl->setCameraObject(&cameraItem);
    ctrl->startLiveCamera("10.0.0.5");
    // The previous handler is put back before the checks, so that their own output and later tests
    // are not filtered.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(engine->calls().isEmpty()) << show(engine->calls());
    // The text must contain both Camera, to be kept by the handler, and no camera, to pass this
    // filter; exactly one such message is expected.
    EXPECT_TRUE(gCameraMessages.filter(QStringLiteral("no camera")).size() == 1) << show(gCameraMessages);
    EXPECT_EQ(camera.state(), QCamera::UnloadedState) << "a missing camera is not touched";
}

// ---- command records ----

CCommandLineParser::SParserData record(std::vector<const char*> arguments)
{
    // The parser expects the form of a program's arguments, with the program's name first, so
    // callers list the options alone.
    arguments.insert(arguments.begin(), "lumacast");
    CCommandLineParser parser;
    parser.Parse(arguments.data(), static_cast<int>(arguments.size()), false);
    CCommandLineParser::SParserData data;
    parser.GetParserData(&data);
    return data;
}

// A command's log-in runs on the pool; what the command does after it
// waits for its end, in order.
TEST_F(ControllerServices, ACommandsLoginDoesNotHoldTheMainThread)
{
    // Keeps the log-in waiting inside the engine, so the test can look at the controller while the
    // command is half done.
    engine->holdWaits(true);
    ctrl->onRecvCommandLine(record({"-F", "-Q", "2", "-IP", "10.0.0.70", "-C", "9876"}));
    ASSERT_TRUE(engine->waitForCall("loginByIP(10.0.0.70,9876)"));
    // Gives a mirroring that was started too early the time to show up before the check for none.
    settle(100);
    EXPECT_TRUE(engine->callsOf("startMirroring").isEmpty()) << show(engine->calls());
    engine->holdWaits(false);
    // Polls while events are processed, for at most 10 seconds, because the rest of the command
    // follows the log-in's end and not the release itself.
    QTRY_COMPARE_WITH_TIMEOUT(engine->callsOf("startMirroring").size(), 1, 10000);
    ctrl->waitForPoolTasks();
    const QStringList calls = engine->calls();
    EXPECT_EQ(engine->offMainThread("loginByIP"), 1);
    // The waits above have already proved both calls present, so neither index can be -1 and the
    // comparison really shows the order.
    EXPECT_LT(calls.indexOf("loginByIP(10.0.0.70,9876)"), calls.indexOf("startMirroring(10.0.0.70)"));
    // The 2 given with -Q arrives as the layout type.
    EXPECT_TRUE(calls.contains("changeLayoutType(2)")) << show(calls);

    // A relayed record runs the same way; a broken one is refused.
    engine->clearCalls();
    ctrl->onRecvDataFromIPC(CCommandLineParser::toBytes(record({"-L", "-IP", "10.0.0.71"})));
    // These bytes do not form a valid record, so the log-in of the valid one before it stays the
    // sole entry.
    ctrl->onRecvDataFromIPC(QByteArray(1159, 'x'));
    ctrl->waitForPoolTasks();
    EXPECT_EQ(engine->callsOf("loginByIP"), QStringList{"loginByIP(10.0.0.71,)"});
}

// A log-in that failed names its device as the current one, yet the same
// command again logs in again instead of mirroring to a receiver it never
// reached; once connected, the command goes to it without a new log-in.
TEST_F(ControllerServices, ACommandAfterAFailedLoginLogsInAgain)
{
    ctrl->onRecvCommandLine(record({"-F", "-IP", "10.0.0.72"}));
    ctrl->waitForPoolTasks();
    settle();
    ASSERT_EQ(engine->callsOf("loginByIP"), QStringList{"loginByIP(10.0.0.72,)"});
    // Reports the failure as the engine would; the device is current from here on, although no
    // connection exists.
    loginResult(device("Room", "10.0.0.72"), LOGIN_CONNECT_FAILED);

    engine->clearCalls();
    // The address is the same in all three commands. The engine's answer to isConnected is what
    // decides between a new log-in and going on with the current receiver.
    engine->setAnswer("isConnected", false);
    ctrl->onRecvCommandLine(record({"-F", "-IP", "10.0.0.72"}));
    ctrl->waitForPoolTasks();
    settle();
    EXPECT_EQ(engine->callsOf("loginByIP"), QStringList{"loginByIP(10.0.0.72,)"}) << show(engine->calls());

    engine->clearCalls();
    engine->setAnswer("isConnected", true);
    ctrl->onRecvCommandLine(record({"-F", "-IP", "10.0.0.72"}));
    ctrl->waitForPoolTasks();
    settle();
    EXPECT_TRUE(engine->callsOf("loginByIP").isEmpty()) << show(engine->calls());
}

} // namespace
