// The controller's receiver operations and its answers to the engine's
// events, over a recording engine: which engine call each operation makes
// (and on which thread), and the signal or notification each event becomes,
// with the events raised on a worker thread as the engine raises them.
#include "app/support/controller_fixture.h"

#include "app/moderation_stream.h"
#include "app/moderation_stream_list_model.h"
#include "engine/client_info.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace app_test;

namespace {

// Gives the tests a controller over a recording engine. The table of notifications further down
// builds on it as well.
class ControllerOperations : public ControllerFixture {};

// Four decimal parts from 0 to 255, no leading zeros, no blanks around them. A single 0 is fine,
// "01" and "04" aren't. The answer matters to login(), which takes whatever fails here for a name.
TEST(ControllerAddress, DottedAddressesWithoutLeadingZeros)
{
    const std::pair<const char*, bool> rows[] = {
        {"192.168.0.10", true}, {"0.0.0.0", true},       {"255.255.255.255", true}, {"10.0.0.1", true},
        {"199.249.250.9", true}, {"256.1.1.1", false},   {"01.2.3.4", false},        {"1.2.3", false},
        {"1.2.3.4.5", false},    {" 1.2.3.4", false},    {"1.2.3.4 ", false},        {"a.b.c.d", false},
        {"", false},             {"1..2.3", false},      {"300.0.0.1", false},       {"1.2.3.04", false},
    };
    for (const auto& [text, valid] : rows)
        EXPECT_EQ(Controller::isIPv4Address(text), valid) << text;
}

// login() tries the list first, by address and by name, then a dotted address, and finally a host
// name. The returned true only means that a request was started; the engine is called later, on
// the pool.
TEST_F(ControllerOperations, LoginGoesByTheListOrByAddressOrByNameOnThePool)
{
    emit engine->deviceAppended(device("Room A", "10.0.0.5"));
    // Lets the appended device reach the list model, without which the first two rows would find
    // nothing listed.
    settle();
    ASSERT_EQ(ctrl->deviceListModel()->rowCount(), 1);
    EXPECT_FALSE(ctrl->login(""));
    EXPECT_TRUE(engine->calls().isEmpty());
    const std::pair<const char*, const char*> rows[] = {
        {"10.0.0.5", "login(10.0.0.5,)"},           // listed by address
        {"Room A", "login(10.0.0.5,)"},             // listed by name
        {"10.0.0.9", "loginByIP(10.0.0.9,)"},       // an address nobody listed
        {"projector.local", "loginByName(projector.local)"},
        {"010.0.0.9", "loginByName(010.0.0.9)"},    // not a dotted address: a name
    };
    for (const auto& [input, call] : rows) {
        // The first two rows expect the same call, so without clearing, the second would be
        // satisfied by the first one's.
        engine->clearCalls();
        EXPECT_TRUE(ctrl->login(input));
        EXPECT_TRUE(engine->waitForCall(call)) << input << ": " << show(engine->calls());
    }
    ctrl->waitForPoolTasks();
    // The five rows divide into 2 + 1 + 2 calls, and the counts show that each was made away from
    // the main thread.
    EXPECT_EQ(engine->offMainThread("login"), 2);
    EXPECT_EQ(engine->offMainThread("loginByIP"), 1);
    EXPECT_EQ(engine->offMainThread("loginByName"), 2);
}

// The main thread goes on while a log-in waits for its receiver.
TEST_F(ControllerOperations, ALoginThatTakesLongHoldsNothingUp)
{
    // Makes the engine's log-ins wait until they are released, like a receiver that doesn't
    // answer.
    engine->holdWaits(true);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ctrl->login("10.0.0.9"));
    EXPECT_TRUE(ctrl->login("10.0.0.10"));
    ctrl->setLayoutType(ClientInfo::TOP_LEFT);
    // Measured over all three requests while the log-ins are held. If one of them waited for its
    // receiver, the time would run out.
    EXPECT_LT(timer.elapsed(), 1000);
    // The second log-in must get as far as the engine while the first is still held, so the two
    // can't be queued one behind the other.
    ASSERT_TRUE(engine->waitForCall("loginByIP(10.0.0.10,)"));
    // Timers of the main thread keep firing while the log-ins wait.
    int ticks = 0;
    // An interval of 10 ms over 300 ms allows about 30 ticks. Asking for 5 leaves room for a slow
    // machine and still fails if the main thread is blocked.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    QTest::qWait(300);
    EXPECT_GE(ticks, 5);
    // The layout change may or may not have been made while the log-ins are held; both are
    // accepted here, and the exact count is checked after the release.
    EXPECT_TRUE(engine->callsOf("changeLayoutType").size() <= 1);
    // Has to come before the wait for the pool, which would otherwise wait for log-ins that nobody
    // releases.
    engine->holdWaits(false);
    ctrl->waitForPoolTasks();
    EXPECT_EQ(engine->callsOf("changeLayoutType"), QStringList{"changeLayoutType(1)"});
}

// The prompt, the entered code and the cancel all refer to the current receiver, which the last
// login result has set. Before there is one, both operations return false.
TEST_F(ControllerOperations, ACodePromptAndTheCodeForTheSameReceiver)
{
    QSignalSpy lack(ctrl.get(), &Controller::lackCode);
    EXPECT_FALSE(ctrl->loginWithCode("1234")) << "no receiver asked for one";
    EXPECT_FALSE(ctrl->disconnectByIP("10.0.0.7"));
    Device* room = device("Room", "10.0.0.7");
    // The two result codes lead to the same signal and differ in its last argument: false for this
    // one, true for the alphanumeric code further down.
    loginResult(room, LOGIN_CODE_REQUIRED);
    ASSERT_EQ(lack.count(), 1);
    EXPECT_EQ(lack.at(0), (QVariantList{"10.0.0.7", "Room", false}));
    EXPECT_EQ(ctrl->currentDevice(), room);
    // An empty code is refused although a receiver is waiting for one, so the prompt can't be
    // answered by accident.
    EXPECT_FALSE(ctrl->loginWithCode(""));
    EXPECT_TRUE(ctrl->loginWithCode("1234"));
    EXPECT_TRUE(engine->waitForCall("login(10.0.0.7,1234)")) << show(engine->calls());
    loginResult(room, LOGIN_ALPHANUMERIC_CODE_REQUIRED);
    EXPECT_EQ(lack.at(1), (QVariantList{"10.0.0.7", "Room", true}));
    // Cancelling the code dialog disconnects the receiver that asked.
    EXPECT_TRUE(ctrl->disconnectByIP("10.9.9.9"));
    EXPECT_TRUE(engine->waitForCall("disconnectByIP(10.0.0.7)")) << show(engine->calls());
}

// Logging out has two halves. The list of current receivers changes within the call, so the
// windows see it at once, and the engine's calls follow on the pool.
TEST_F(ControllerOperations, LogOutOfOneOrEveryReceiver)
{
    Device* a = device("A", "10.0.0.1");
    Device* b = device("B", "10.0.0.2");
    loginResult(a, LOGIN_SUCCESS);
    loginResult(b, LOGIN_SUCCESS);
    ASSERT_EQ(ctrl->currentReceivers()->rowCount(), 2);
    EXPECT_FALSE(ctrl->logout(""));
    // With this setting on, logging out also gives back the USB devices, which adds the third call
    // expected below.
    ctrl->setSettingsValue("ENABLE_UOIP", true);
    engine->clearCalls();
    EXPECT_TRUE(ctrl->logout("10.0.0.1"));
    EXPECT_EQ(ctrl->currentReceivers()->rowCount(), 1) << "at once; the engine's part runs on the pool";
    ctrl->waitForPoolTasks();
    // The order counts: mirroring is stopped while the receiver is still logged in, and the USB
    // devices are released last.
    EXPECT_EQ(engine->calls(), (QStringList{"stopMirroring(10.0.0.1)", "logout(10.0.0.1)", "setUoIP(0,10.0.0.1)"}));
    EXPECT_EQ(engine->offMainThread("logout"), 1);
    EXPECT_TRUE(ctrl->logout("10.0.0.3")) << "an address not listed logs out all the same";
    EXPECT_EQ(ctrl->currentReceivers()->rowCount(), 1);
    ctrl->waitForPoolTasks();
    EXPECT_TRUE(engine->calls().contains("logout(10.0.0.3)"));

    // Lists the first receiver again, so that logoutAll() has two to deal with.
    loginResult(a, LOGIN_SUCCESS);
    // The USB setting is still on from above, so only this answer can account for the missing
    // setUoIP calls.
    engine->setAnswer("isToken", true);
    engine->clearCalls();
    EXPECT_TRUE(ctrl->logoutAll());
    EXPECT_EQ(ctrl->currentReceivers()->rowCount(), 0);
    ctrl->waitForPoolTasks();
    // Each receiver's calls in order; the two receivers' side by side.
    for (const QString ip : {"10.0.0.2", "10.0.0.1"}) {
        QStringList own;
        for (const QString& call : engine->calls())
            if (call.contains(ip))
                own << call;
        EXPECT_EQ(own, (QStringList{"stopMirroring(" + ip + ")", "logout(" + ip + ")"}))
            << "a token launch keeps the USB devices";
    }
    // Two receivers with two calls each. It also catches a call without an address, which the loop
    // above would pass over.
    EXPECT_EQ(engine->calls().size(), 4) << show(engine->calls());
}

// Operations on a receiver run on the pool but keep the order in which they were asked. The
// questions at the end give their answer as a return value, so they are asked within the call.
TEST_F(ControllerOperations, MirroringReceivingPointingAndTheQuestions)
{
    EXPECT_FALSE(ctrl->startMirroring(""));
    // With this setting, starting to mirror first mutes the PC, which is why mutePC(1) heads the
    // list although nobody called it.
    ctrl->setSettingsValue("MUTE_LOCAL_VOLUME", true);
    EXPECT_TRUE(ctrl->startMirroring("10.0.0.1"));
    EXPECT_TRUE(ctrl->pauseMirroring("10.0.0.1"));
    EXPECT_TRUE(ctrl->resumeMirroring("10.0.0.1"));
    EXPECT_TRUE(ctrl->stopMirroring("10.0.0.1"));
    ctrl->waitForPoolTasks();
    EXPECT_EQ(engine->calls(), (QStringList{"mutePC(1)", "startMirroring(10.0.0.1)", "pauseMirroring(10.0.0.1)",
                                            "resumeMirroring(10.0.0.1)", "stopMirroring(10.0.0.1)"}))
        << "in the order asked";
    EXPECT_EQ(engine->offMainThread("stopMirroring"), 1);
    engine->clearCalls();
    ctrl->startReceive("10.0.0.1");
    ctrl->sendPoint("10.0.0.1", QPoint(3, 4));
    ctrl->waitForPoolTasks();
    EXPECT_TRUE(engine->calls().isEmpty()) << "no current receiver";
    loginResult(device("R", "10.0.0.8"), LOGIN_SUCCESS);
    ctrl->startReceive("10.0.0.1");
    // The point (0,0) isn't passed on. Of the two sends of (5,6), one of them with an empty
    // address, just one arrives, so three calls leave a single sendPoint.
    ctrl->sendPoint("10.0.0.1", QPoint(0, 0));
    ctrl->sendPoint("", QPoint(5, 6));
    ctrl->sendPoint("10.0.0.1", QPoint(5, 6));
    ctrl->stopReceive("10.0.0.1");
    ctrl->waitForPoolTasks();
    EXPECT_EQ(engine->calls(), (QStringList{"startReceive(10.0.0.8)", "sendPoint(10.0.0.8,5,6)", "stopReceive(10.0.0.8)"}))
        << "the current receiver, whatever the address given";

    // Prepares two answers and leaves the others unset, so the questions that expect false show
    // what the controller says when the engine has given no yes.
    engine->setAnswer("isConnectWithLMCv1", true);
    engine->setAnswer("isModerationSupported", true);
    EXPECT_TRUE(ctrl->isConnectWithLMCv1("10.0.0.3"));
    EXPECT_TRUE(ctrl->is4to1SplitSupported("10.0.0.3"));
    EXPECT_FALSE(ctrl->isConnectWithLMCv2("10.0.0.3"));
    EXPECT_FALSE(ctrl->isDlnaSupported("10.0.0.3"));
    EXPECT_TRUE(ctrl->isModerationSupported("10.0.0.3"));
    // Answers true even for text that is no address.
    EXPECT_TRUE(ctrl->isOneToManySupported("anything"));
    engine->clearCalls();
    EXPECT_FALSE(ctrl->isSupportCurrentOS("10.0.0.3"));
    // The tablet question comes first. Once it is answered with yes, the result is true although
    // the answer about the operating system hasn't changed.
    EXPECT_EQ(engine->calls(), (QStringList{"isTabwing(10.0.0.3)", "isSupportCurrentOS(10.0.0.3)"}));
    engine->setAnswer("isTabwing", true);
    EXPECT_TRUE(ctrl->isSupportCurrentOS("10.0.0.3")) << "a tablet's login is always supported";
    engine->setAnswer("getIpByName", "10.1.1.1");
    EXPECT_EQ(ctrl->getIPbyName("room"), "10.1.1.1");
    // An empty name gives an empty address, even though the engine has an answer prepared.
    EXPECT_EQ(ctrl->getIPbyName(""), "");
    EXPECT_FALSE(ctrl->showDeviceInfo(""));
    EXPECT_TRUE(ctrl->showDeviceInfo("10.0.0.3"));
}

// Each moderation call goes to the engine with the address it was given, in the order asked.
// Stopping the moderation also empties the controller's own lists of streams and senders.
TEST_F(ControllerOperations, ModerationRoomPresenceAndDiscovery)
{
    ctrl->startModeration("10.0.0.4", "moderator-secret");
    ctrl->startStream("10.0.0.4", 7, 200);
    ctrl->stopStream("10.0.0.4", 7);
    ctrl->closeStream("10.0.0.4", 7);
    // One stream and one sender, so that there is something for stopModeration() to remove.
    emit engine->moderationStreamAdded(1, 7, "Alice", 0, 128);
    emit engine->moderationClientLoggedIn(1, 70, 20);
    // The events have to be delivered before the moderation is stopped, or they would fill the
    // lists again afterwards.
    settle();
    ASSERT_EQ(ctrl->moderationStreamListModel()->rowCount(), 1);
    ctrl->stopModeration("10.0.0.4");
    ctrl->waitForPoolTasks();
    EXPECT_EQ(engine->calls(), (QStringList{"startModeration(10.0.0.4,moderator-secret)", "startStream(10.0.0.4,7,200)",
                                            "stopStream(10.0.0.4,7)", "closeStream(10.0.0.4,7)",
                                            "stopModeration(10.0.0.4)"}));
    EXPECT_EQ(ctrl->moderationStreamListModel()->rowCount(), 0);
    // 0 is the answer for an unknown client; before the stop this one had 70.
    EXPECT_EQ(ctrl->getOSTypeByClientID(1), 0) << "the moderated senders are forgotten";

    engine->clearCalls();
    // With the setting off, the request is ignored and must not use up the single start, since the
    // request after it still has to start.
    ctrl->enableRoomvia(true);
    EXPECT_TRUE(engine->calls().isEmpty()) << "room presence is off in the settings";
    ctrl->setSettingsValue("ENABLE_ROOMVIA", true);
    ctrl->enableRoomvia(true);
    ctrl->enableRoomvia(false);
    ctrl->enableRoomvia(true);
    // On, off and on again give one start and one stop; the second start is left out.
    EXPECT_EQ(engine->calls(), (QStringList{"startRoomvia()", "stopRoomvia()"})) << "started once per process";

    emit engine->deviceAppended(device("X", "10.0.0.20"));
    settle();
    engine->clearCalls();
    ctrl->refreshDeviceList();
    EXPECT_EQ(engine->calls(), (QStringList{"stopDiscovery()", "startDiscovery()"}));
    // The list is emptied right away and fills again as the restarted discovery reports devices.
    EXPECT_EQ(ctrl->deviceListModel()->rowCount(), 0);
}

// ---- events ----

struct NotificationRow {
    // One row: an event or operation and the one notification it must lead to. The name becomes
    // part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // Gets both objects, because an event is raised on the engine and an operation is called on
    // the controller.
    std::function<void(RecordingEngine&, Controller&)> raise;
    int code;  // 0: no notification
    // The second argument of notifyEvent: a receiver's name or a version, and empty for most
    // codes.
    QString text;
    // An operation the QML calls (on the main thread) rather than an event.
    bool call = false;
};

// Joins the fixture with the parameter, so each row runs as its own test with a new controller and
// engine.
class NotificationTable : public ControllerOperations, public ::testing::WithParamInterface<NotificationRow> {};

// Each event raised as the engine raises it (off the main thread, or as the
// result of a media operation) and the notification the warning window gets.
TEST_P(NotificationTable, TheWarningWindowGetsTheCode)
{
    const NotificationRow& row = GetParam();
    Device* listed = device("Lobby", "10.0.0.30");
    loginResult(listed, LOGIN_SUCCESS);
    // This test doesn't write the file, so the driver counts as not loaded, whatever modules the
    // machine runs.
    Controller::setLoadedModulesFile(QString::fromStdString(home.file("modules")));
    // Attached after the login, so that nothing the preparation raises is counted.
    QSignalSpy notes(ctrl.get(), &Controller::notifyEvent);
    if (row.call) {
        row.raise(*engine, *ctrl);
        // A media operation reaches the renderer on the pool; its outcome
        // comes back queued.
        ctrl->waitForPoolTasks();
    } else {
        // The closure borrows the engine and the controller by reference, which holds because the
        // thread is joined before either can go. After the join each event has been raised, and
        // settle() delivers what is queued.
        std::thread worker([&] { row.raise(*engine, *ctrl); });
        worker.join();
    }
    settle();
    // Set back before the checks, since the branch for code 0 and a failed ASSERT both leave the
    // function early.
    Controller::setLoadedModulesFile("/proc/modules");
    if (row.code == 0) {
        EXPECT_EQ(notes.count(), 0);
        return;
    }
    // Exactly one: a second notification for the same event would be as wrong as none.
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toInt(), row.code);
    EXPECT_EQ(notes.at(0).at(1).toString(), row.text);
}

// A media operation's result.
std::function<void(RecordingEngine&, Controller&)> media(const char* answerName, int result,
                                                         std::function<void(Controller&)> call)
{
    // Captures by value, because the closure is stored in the table and runs long after this
    // function has returned. The answer is set before the call, so the operation meets the
    // prepared result.
    return [=](RecordingEngine& engine, Controller& ctrl) {
        engine.setAnswer(answerName, result);
        call(ctrl);
    };
}

// Builds closures only; the engine and the controller they act on don't exist until a row's test
// runs. The devices of the login rows are likewise created when the row is raised.
std::vector<NotificationRow> notificationRows()
{
    // The login rows show that a failure without a device gives the same -102 as a failed
    // preparation. Mirroring and sending an image translate the same two engine codes alike. Rows
    // with 0 hold codes that must stay silent, such as a start that went well or an error without
    // a message of its own.
    std::vector<NotificationRow> rows = {
        {"LoginWithoutDevice", [](RecordingEngine& e, Controller&) { emit e.loginResult(nullptr, LOGIN_FAILED); }, -102, ""},
        {"LoginPrepareFailed",
         [](RecordingEngine& e, Controller&) { emit e.loginResult(new Device("R", "10.0.0.40"), LOGIN_PREPARE_FAILED); },
         -102, ""},
        {"LoginConnectFailed",
         [](RecordingEngine& e, Controller&) { emit e.loginResult(new Device("R", "10.0.0.40"), LOGIN_CONNECT_FAILED); },
         -106, ""},
        {"LoginUnknownCode",
         [](RecordingEngine& e, Controller&) { emit e.loginResult(new Device("R", "10.0.0.40"), LoginResultCode(107)); },
         0, ""},
        {"MirrorCompositionFull", [](RecordingEngine& e, Controller&) { emit e.mirrorResult(nullptr, -6529002); }, -107, ""},
        {"MirrorConference", [](RecordingEngine& e, Controller&) { emit e.mirrorResult(nullptr, -6528316); }, -101, ""},
        {"MirrorStarted", [](RecordingEngine& e, Controller&) { emit e.mirrorResult(nullptr, 201); }, 0, ""},
        {"MirrorNotConnected", [](RecordingEngine& e, Controller&) { emit e.mirrorResult(nullptr, 202); }, 0, ""},
        {"MirrorOtherError", [](RecordingEngine& e, Controller&) { emit e.mirrorResult(nullptr, -6528301); }, 0, ""},
        {"ImageCompositionFull", [](RecordingEngine& e, Controller&) { emit e.sendImageResult(nullptr, -6529002); }, -107, ""},
        {"ImageConference", [](RecordingEngine& e, Controller&) { emit e.sendImageResult(nullptr, -6528316); }, -101, ""},
        {"ImageOther", [](RecordingEngine& e, Controller&) { emit e.sendImageResult(nullptr, 0); }, 0, ""},
        {"ConnectionLostListed", [](RecordingEngine& e, Controller&) { emit e.connectClose("10.0.0.30"); }, -103, "Lobby"},
        {"ConnectionLostUnlisted", [](RecordingEngine& e, Controller&) { emit e.connectClose("10.0.0.99"); }, -103, ""},
        {"ConnectionLostNoAddress", [](RecordingEngine& e, Controller&) { emit e.connectClose(""); }, 0, ""},
        {"UoipDriverMissing", [](RecordingEngine&, Controller& c) { c.haveUoIPDriver(); }, -303, "", true},
    };
    // These codes pass through unchanged, and the version that came with the result becomes the
    // text. The two loops below do the same with an empty text.
    for (int code = -201; code >= -207; --code)
        rows.push_back({"SoftwareUpdate", [code](RecordingEngine& e, Controller&) { emit e.softwareUpdateResult("2.6.0", code); },
                        code, "2.6.0"});
    for (int code = -301; code >= -303; --code)
        rows.push_back({"DriverDownload", [code](RecordingEngine& e, Controller&) { emit e.downloadFile(code); }, code, ""});
    for (int code = -401; code >= -407; --code)
        rows.push_back({"UsbOverIp", [code](RecordingEngine& e, Controller&) { emit e.setUoIPResult(code); }, code, ""});
    // Engine code on the left, the window's code on the right. The two orders don't match, for
    // instance -6528907 gives -704 and -6528906 gives -705 but -6528905 gives -707, so the
    // translation can't be replaced by adding an offset.
    const std::pair<int, int> dlna[] = {{-6528907, -704}, {-6528906, -705}, {-6528905, -707}, {-6528904, -703},
                                        {-6528903, -706}, {-6528902, -702}, {-6528901, -701}};
    // Five operations for each of the 7 codes give 35 rows, so each way of reaching the player has
    // to use the same translation.
    for (const auto& [sdk, code] : dlna) {
        rows.push_back({"DlnaVideo", media("setDlnaVideo", sdk, [](Controller& c) { c.setDlnaVideo("10.0.0.30", "/v.mp4"); }), code, "", true});
        rows.push_back({"DlnaState", media("setDlnaPlayingState", sdk, [](Controller& c) { c.setVideoPlayingState(501); }), code, "", true});
        rows.push_back({"DlnaSeek", media("seekDlnaVideo", sdk, [](Controller& c) { c.seekDlnaVideo(30); }), code, "", true});
        rows.push_back({"DlnaGetVolume", media("getDlnaVolume", sdk, [](Controller& c) { c.getDlnaVolume(); }), code, "", true});
        rows.push_back({"DlnaSetVolume", media("setDlnaVolume", sdk, [](Controller& c) { c.setDlnaVolume(40); }), code, "", true});
    }
    // A positive result is no error, and -1 in the next row is negative but not among the
    // translated codes. Neither may raise a notification.
    rows.push_back({"DlnaSuccess", media("setDlnaVideo", 120, [](Controller& c) { c.setDlnaVideo("10.0.0.30", "/v.mp4"); }), 0, "", true});
    rows.push_back({"DlnaOtherNegative", media("getDlnaVolume", -1, [](Controller& c) { c.getDlnaVolume(); }), 0, "", true});
    return rows;
}

// Test names must be unique and can't contain a minus sign, so the code is negated and the row's
// index added. The first row becomes "LoginWithoutDevice_102_0".
std::string rowName(const ::testing::TestParamInfo<NotificationRow>& info)
{
    return std::string(info.param.name) + "_" + std::to_string(-info.param.code) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Codes, NotificationTable, ::testing::ValuesIn(notificationRows()), rowName);

// Follows the results for one receiver after another. Successes and failures with a device go out
// as signals of their own, and a result with a device makes that device the current one, whatever
// its code.
TEST_F(ControllerOperations, LoginOutcomesReachTheWindowsAndTheCurrentReceivers)
{
    QSignalSpy success(ctrl.get(), &Controller::loginSuccess);
    QSignalSpy fail(ctrl.get(), &Controller::loginFail);
    QSignalSpy notes(ctrl.get(), &Controller::notifyEvent);
    Device* room = device("Room", "10.0.0.2");
    loginResult(room, LOGIN_SUCCESS);
    // A repeated success is announced again but must not list the receiver twice.
    loginResult(room, LOGIN_SUCCESS);
    EXPECT_EQ(success.count(), 2);
    EXPECT_EQ(success.at(0), (QVariantList{"10.0.0.2", "Room"}));
    EXPECT_EQ(ctrl->currentReceivers()->rowCount(), 1) << "listed once";
    loginResult(room, LOGIN_FAILED);
    ASSERT_EQ(fail.count(), 1);
    EXPECT_EQ(fail.at(0).at(0).toString(), "10.0.0.2");
    Device* other = device("Other", "10.0.0.3");
    // A code without a meaning of its own: no signal or notification is expected, yet the device
    // still becomes the current one.
    loginResult(other, LoginResultCode(107));
    EXPECT_EQ(ctrl->currentDevice(), other) << "any code names the current receiver";
    loginResult(nullptr, LOGIN_PREPARE_FAILED);
    EXPECT_EQ(ctrl->currentDevice(), other) << "a result without a device leaves it";
    // The one notification comes from the result without a device. The failure with a device was
    // reported through loginFail instead.
    EXPECT_EQ(notes.count(), 1);
}

// The sound belongs to the first entry of the current receivers, so whether a name is kept depends
// on the position of the lost one at that moment.
TEST_F(ControllerOperations, ALostConnectionLogsOutAndNamesTheReceiverThatHadTheSound)
{
    loginResult(device("First", "10.0.0.1"), LOGIN_SUCCESS);
    loginResult(device("Second", "10.0.0.2"), LOGIN_SUCCESS);
    engine->clearCalls();
    emit engine->connectClose("10.0.0.1");
    settle();
    EXPECT_EQ(ctrl->getDisconnectAudioDeviceName(), "First");
    EXPECT_EQ(engine->calls(), (QStringList{"stopMirroring(10.0.0.1)", "logout(10.0.0.1)"}));
    EXPECT_EQ(ctrl->currentReceivers()->rowCount(), 1);
    // The second receiver has moved up and now carries the sound.
    EXPECT_EQ(ctrl->getFirstDeviceName(), "Second");
    // Listed behind "Second", so losing it doesn't touch the sound. The remembered name must then
    // become empty rather than stay "First".
    loginResult(device("Third", "10.0.0.3"), LOGIN_SUCCESS);
    emit engine->connectClose("10.0.0.3");
    settle();
    EXPECT_EQ(ctrl->getDisconnectAudioDeviceName(), "") << "only the first receiver carries the sound";
    ctrl->setDisconnectAudioDeviceName("Kept");
    EXPECT_EQ(ctrl->getDisconnectAudioDeviceName(), "Kept");
}

// Signals raised on a worker thread reach the controller on the main thread,
// after the main thread's running call, in the order they were raised.
TEST_F(ControllerOperations, WorkerThreadSignalsArriveOnTheMainThreadInOrder)
{
    // Filled by functions connected without a receiver object, which run in the thread that emits.
    // The noted thread is therefore the one on which the controller raised its signal.
    QStringList seen;
    std::vector<QThread*> threads;
    auto note = [&](const QString& what) {
        seen.append(what);
        threads.push_back(QThread::currentThread());
    };
    // Qt lets a function take fewer arguments than the signal has, so each takes just what it
    // notes.
    QObject::connect(ctrl.get(), &Controller::loginSuccess, [&](QString ip) { note("success " + ip); });
    QObject::connect(ctrl.get(), &Controller::notifyEvent, [&](int code) { note("notify " + QString::number(code)); });
    QObject::connect(ctrl.get(), &Controller::volumeUp, [&] { note("volumeUp"); });
    QObject::connect(ctrl.get(), &Controller::requestSenderStartSend, [&] { note("start"); });
    QObject::connect(ctrl.get(), &Controller::moderationStartSuccess, [&](int id) { note("moderator " + QString::number(id)); });
    Device* a = device("A", "10.0.0.1");
    // Many rounds, so that a swapped or lost event has a chance to show; 200 rounds of 6 events
    // make 1200 entries.
    const int rounds = 200;
    std::thread worker([&] {
        for (int i = 0; i < rounds; ++i) {
            emit engine->loginResult(a, LOGIN_SUCCESS);
            emit engine->mirrorResult(a, -6529002);
            emit engine->keyDown(HardwareKeyCode(301));
            emit engine->receiveSenderStartEvent();
            emit engine->moderationStartResult(0, i);
            emit engine->softwareUpdateResult("x", -203);
        }
    });
    // Joining runs no event loop, so the events raised by now are still waiting. Only settle()
    // below lets the controller handle them.
    worker.join();
    EXPECT_TRUE(seen.isEmpty()) << "nothing ran inside the main thread's running call";
    settle();
    ASSERT_EQ(seen.size(), rounds * 6);
    for (int i = 0; i < rounds; ++i) {
        const QStringList expected = {"success 10.0.0.1", "notify -107", "volumeUp", "start",
                                      "moderator " + QString::number(i), "notify -203"};
        // Round i covers the six entries from i * 6, so round 2 is entries 12 to 17. The client's
        // number, equal to i, ties the entries to their round.
        ASSERT_EQ(seen.mid(i * 6, 6), expected) << "round " << i;
    }
    for (QThread* thread : threads)
        ASSERT_EQ(thread, QThread::currentThread());
}

TEST_F(ControllerOperations, ModerationEventsReachTheModelAndTheQueries)
{
    QSignalSpy started(ctrl.get(), &Controller::moderationStartSuccess);
    QSignalSpy failed(ctrl.get(), &Controller::moderationStartFail);
    // An error code of 0 means success and passes on the client's id. Any other value goes to the
    // failure signal, which carries the error code instead.
    emit engine->moderationStartResult(0, 42);
    emit engine->moderationStartResult(-6528301, 0);
    settle();
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).toInt(), 42);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toInt(), -6528301);

    ModerationStreamListModel* streams = ctrl->moderationStreamListModel();
    // Rows appear in the order of the events, so Bob's stream 20 is at index 1, where the checks
    // below look for it.
    emit engine->moderationStreamAdded(1, 10, "Alice", ModerationStream::STOPPED, 128);
    emit engine->moderationStreamAdded(2, 20, "Bob", ModerationStream::STOPPED, 128);
    settle();
    ASSERT_EQ(streams->rowCount(), 2);
    EXPECT_EQ(streams->get(1).value("name").toString(), "Bob");
    // A layout of 200 shows as mode 1 and 300 as mode 2. Other values, here 128 and 250, give 0,
    // including one that lies between the two.
    const std::pair<int, int> layouts[] = {{200, 1}, {300, 2}, {128, 0}, {250, 0}};
    for (const auto& [layout, mode] : layouts) {
        emit engine->moderationStreamStatusChanged(20, ModerationStream::PLAYING, layout);
        // Delivered after each event, so that the model is read for this layout and not just for
        // the last one.
        settle(0);
        EXPECT_EQ(streams->get(1).value("displayMode").toInt(), mode) << layout;
        EXPECT_EQ(streams->get(1).value("status").toInt(), 1);
    }
    QImage thumbnail(192, 108, QImage::Format_RGB32);
    thumbnail.fill(Qt::yellow);
    emit engine->moderationThumbnailReceived(10, thumbnail);
    // Removed by the stream's id, not by its row. Alice's stream 10 remains at index 0, with the
    // thumbnail that arrived for it.
    emit engine->moderationStreamRemoved(20);
    settle();
    EXPECT_EQ(streams->rowCount(), 1);
    EXPECT_EQ(streams->thumbnailAt(0).size(), QSize(192, 108));

    // Two log-ins share the id 5 and both are kept; the queries give the first. The log-out of the
    // unknown 99 must change nothing.
    emit engine->moderationClientLoggedIn(5, 70, 20);
    emit engine->moderationClientLoggedIn(5, 10, 10);
    emit engine->moderationClientLoggedOut(99);
    settle();
    EXPECT_EQ(ctrl->getOSTypeByClientID(5), 70) << "the first of a repeated id";
    EXPECT_EQ(ctrl->getProtocolTypeByClientID(5), 20);
    EXPECT_EQ(ctrl->getOSTypeByClientID(6), 0);
    // Takes away one entry, so the second log-in with its type 10 comes to light.
    emit engine->moderationClientLoggedOut(5);
    settle();
    EXPECT_EQ(ctrl->getOSTypeByClientID(5), 10);

    // The event has the kind of moderator before the name; the two queries below would show it if
    // they were swapped.
    emit engine->moderationStateChanged(true, "Web", "Ms Chair");
    settle();
    EXPECT_TRUE(ctrl->isModertaingByOthers());
    EXPECT_EQ(ctrl->getModertorName(), "Ms Chair");
    EXPECT_EQ(ctrl->getModertorType(), "Web");
}

// What a receiver can ask for by itself. Most of it is passed on as a signal, while the log-ins at
// the end lead to calls on the engine.
TEST_F(ControllerOperations, TheReceiversRequestsAndTheRelays)
{
    QSignalSpy up(ctrl.get(), &Controller::volumeUp);
    QSignalSpy down(ctrl.get(), &Controller::volumeDown);
    QSignalSpy resolution(ctrl.get(), &Controller::recvResolutionChanged);
    QSignalSpy startSend(ctrl.get(), &Controller::requestSenderStartSend);
    QSignalSpy stopSend(ctrl.get(), &Controller::requestSenderStopSend);
    QSignalSpy attack(ctrl.get(), &Controller::requestShowRemoteControlAttackMessage);
    QSignalSpy save(ctrl.get(), &Controller::requestSaveTestingResult);
    QSignalSpy change(ctrl.get(), &Controller::requestChangeTestingResult);
    QSignalSpy roomvia(ctrl.get(), &Controller::roomviaDevice);
    QSignalSpy folder(ctrl.get(), &Controller::checkFolderFinished);
    std::thread worker([&] {
        // Code 301 raises the volume and 302 lowers it. 303 must do neither, as each of the two
        // signals is counted once.
        emit engine->keyDown(HardwareKeyCode(301));
        emit engine->keyDown(HardwareKeyCode(302));
        emit engine->keyDown(HardwareKeyCode(303));
        emit engine->recvResolutionChanged(QRect(0, 0, 1920, 1080));
        emit engine->receiveSenderStartEvent();
        emit engine->receiveSenderStopEvent();
        emit engine->showRemoteControlAttackMessage();
        emit engine->saveTestingResult();
        emit engine->changeTestingResult();
    });
    worker.join();
    settle();
    EXPECT_EQ(up.count(), 1);
    EXPECT_EQ(down.count(), 1);
    ASSERT_EQ(resolution.count(), 1);
    EXPECT_EQ(resolution.at(0).at(0).toRect(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(startSend.count(), 1);
    EXPECT_EQ(stopSend.count(), 1);
    EXPECT_EQ(attack.count(), 1);
    EXPECT_EQ(save.count(), 1);
    EXPECT_EQ(change.count(), 1);
    // The start event has been handled by now, so an empty list shows that the setting decides
    // about muting.
    EXPECT_TRUE(engine->calls().isEmpty()) << "the PC is muted at a receiver's start only when the user asked";
    ctrl->setSettingsValue("MUTE_LOCAL_VOLUME", true);
    // Raised on the main thread this time, so the controller answers within the emit and no
    // settle() is needed before the check.
    emit engine->receiveSenderStartEvent();
    EXPECT_EQ(engine->calls(), QStringList{"mutePC(1)"});

    // A device on the stack is enough here: the signal is raised and handled on this thread,
    // before the device goes out of scope.
    Device room("Board room", "10.0.0.50");
    engine->clearCalls();
    emit engine->roomviaResult(&room);
    ASSERT_EQ(roomvia.count(), 1);
    EXPECT_EQ(roomvia.at(0), (QVariantList{"Board room", "10.0.0.50"}));
    // Once a room's device is found, the search is stopped.
    EXPECT_EQ(engine->calls(), QStringList{"stopRoomvia()"});

    ctrl->onCheckFolderExist();
    ASSERT_EQ(folder.count(), 1);
    EXPECT_FALSE(folder.at(0).at(0).toBool()) << "no folder check runs";

    // Log-ins the engine starts by itself (a profile's or a tablet's).
    engine->clearCalls();
    // Only the first of the three has a valid address. The other two, one with other text and one
    // empty, must not reach the engine. The last two numbers of the recorded call are the
    // mirroring and tablet flags.
    emit engine->loginByDefaultIP("10.0.0.60", "4321", true, false);
    emit engine->loginByDefaultIP("not an address", "4321", true, false);
    emit engine->loginByDefaultIP("", "", false, false);
    ctrl->waitForPoolTasks();
    EXPECT_EQ(engine->calls(), QStringList{"mirroringByIP(10.0.0.60,4321,1,0)"});
    EXPECT_EQ(engine->offMainThread("mirroringByIP"), 1);

    // A tablet's request is followed only while pairing is switched on.
    engine->clearCalls();
    ctrl->setSettingsValue("ENABLE_TABWING", false);
    emit engine->loginByDefaultIP("10.0.0.62", "", true, true);
    // Waiting first makes the empty list mean something; a call still on its way through the pool
    // would otherwise be missed.
    ctrl->waitForPoolTasks();
    EXPECT_TRUE(engine->calls().isEmpty()) << "pairing is off";
    ctrl->setSettingsValue("ENABLE_TABWING", true);
    emit engine->loginByDefaultIP("10.0.0.62", "", true, true);
    ctrl->waitForPoolTasks();
    // The same request, now accepted. The empty login code stays empty in the call, and the final
    // 1 marks the tablet.
    EXPECT_EQ(engine->calls(), QStringList{"mirroringByIP(10.0.0.62,,1,1)"});

    // A connection file's receiver.
    engine->clearCalls();
    ctrl->onLogin("10.0.0.61");
    ctrl->waitForPoolTasks();
    // The mark for a login without mirroring has to reach the engine before the login it applies
    // to.
    EXPECT_EQ(engine->calls(), (QStringList{"setDeviceProfileLoginOnly()", "loginByIP(10.0.0.61,)"}));
}

} // namespace
