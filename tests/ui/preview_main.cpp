// lumacast_ui_preview: the main window with the stand-in controller and a
// few sample receivers, for looking at the user interface without the
// engine. Logins, mirroring and the moderator answer like a receiver would.
//
//   lumacast_ui_preview [--connected] [--mirroring] [--warning CODE] [--settings PAGE]
//                       [--moderation] [--mini] [--quick-guide] [--search TEXT] [--quit-after MS]
//                       [--warnings-from-input]
//
// With --warnings-from-input each line on standard input ("CODE" or
// "CODE TEXT") opens the warning window for that notification code, as the
// controller's notifyEvent does; "guide" opens the quick guide and "roomvia"
// the room-presence dialog.
#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>
#include <QTranslator>

#include "support/fake_controller.h"
#include "support/fake_engine_types.h"
#include "support/ui_test_context.h"

using ui_test::FakeClientInfo;
using ui_test::FakeDevice;

// Builds the application, fills a simulated controller with sample data, loads the QML window,
// then turns each command-line option into calls on the controller or on the window's root object.
// The sample data goes in before the load, so the window starts with it. Most options act through
// single-shot timers, which can fire only once app.exec() runs at the end. Their delays set an
// order that options used together rely on: panels and windows at 300 to 400 ms, the mini state at
// 1200 ms, the layout menu at 1500 ms.
int main(int argc, char** argv) {
  QCoreApplication::setOrganizationName(QStringLiteral("Velto"));
  QCoreApplication::setApplicationName(QStringLiteral("Lumacast"));
  QApplication app(argc, argv);

  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption connected(QStringLiteral("connected"), QStringLiteral("Start logged in to one receiver."));
  const QCommandLineOption mirroring(QStringLiteral("mirroring"), QStringLiteral("Start mirroring to it."));
  const QCommandLineOption video(QStringLiteral("video"), QStringLiteral("Start streaming a video to it."));
  const QCommandLineOption warning(QStringLiteral("warning"), QStringLiteral("Show the warning with this code."),
                                   QStringLiteral("code"));
  const QCommandLineOption settings(QStringLiteral("settings"), QStringLiteral("Open the settings on this page."),
                                    QStringLiteral("page"));
  const QCommandLineOption moderation(QStringLiteral("moderation"), QStringLiteral("Open the moderator window."));
  const QCommandLineOption mini(QStringLiteral("mini"), QStringLiteral("Shrink to the mini panel."));
  const QCommandLineOption guide(QStringLiteral("quick-guide"), QStringLiteral("Open the quick guide."));
  const QCommandLineOption eula(QStringLiteral("eula"), QStringLiteral("Open the licence agreement."));
  const QCommandLineOption passcode(QStringLiteral("passcode"), QStringLiteral("Ask for a login code."));
  const QCommandLineOption layoutMenu(QStringLiteral("layout-menu"), QStringLiteral("Open the layout menu."));
  const QCommandLineOption search(QStringLiteral("search"), QStringLiteral("Search the list."), QStringLiteral("text"));
  const QCommandLineOption warningsFromInput(QStringLiteral("warnings-from-input"),
                                           QStringLiteral("Show the warning of each code read on standard input."));
  const QCommandLineOption quitAfter(QStringLiteral("quit-after"), QStringLiteral("Quit after this many ms."),
                                     QStringLiteral("ms"));
  parser.addOptions({connected, mirroring, video, warning, settings, moderation, mini, guide, eula, passcode,
                     layoutMenu, search, quitAfter, warningsFromInput});
  // For --help or an unknown option process() ends the program itself, so nothing below runs in
  // those cases.
  parser.process(app);

  // installTranslator() doesn't take ownership, so the translator has to live until app.exec()
  // returns. It is installed before the QML is loaded so that texts translated during the load
  // already use it.
  QTranslator translator;
  ui_test::loadTranslation(translator, QLocale::system().name());
  app.installTranslator(&translator);

  ui_test::registerTypes();
  QQmlApplicationEngine engine;
  auto* context = new ui_test::UiTestContext(&engine);
  // This plain pointer is used by the timers and the input handler until the event loop ends, so
  // the context that hands it out must live that long.
  ui_test::FakeController* ctrl = context->controller();
  ctrl->setProperty("simulate", true);
  ctrl->setSettings({{"RESET_REMOTE_CONTROL", true}, {"ENABLE_REMOTE_CONTROL", false}, {"TABWING_CODE", "4821"},
                     {"ENABLE_TABWING", true}});
  // An answer's key is a method name, a colon and its argument. This address is that of Design
  // Studio, the receiver for which --passcode asks for a code, so the three places have to change
  // together.
  ctrl->setAnswer(QStringLiteral("loginCode:192.168.10.31"), QStringLiteral("1234"));
  // The ids 11 to 14 in these keys are the first arguments of the addModerationStream() calls
  // under --moderation; renumbering a client there means renumbering its key here.
  ctrl->setAnswer(QStringLiteral("getOSTypeByClientID:11"), 10);
  ctrl->setAnswer(QStringLiteral("getOSTypeByClientID:12"), 60);
  ctrl->setAnswer(QStringLiteral("getProtocolTypeByClientID:13"), 40);
  ctrl->setAnswer(QStringLiteral("getOSTypeByClientID:14"), 20);
  // Board Room is also among the discovered receivers below, while Training Lab 2 is not, so the
  // favourites cover both a receiver that was found and one that was not.
  ctrl->setFavorites({QVariantMap{{"name", "Board Room"}, {"ip", "192.168.10.20"}},
                      QVariantMap{{"name", "Training Lab 2"}, {"ip", "192.168.10.44"}}});
  ctrl->setHistory({QStringLiteral("meeting-1"), QStringLiteral("Media"), QStringLiteral("lobby"),
                    QStringLiteral("192.168.10.12")});
  ctrl->discover(QStringLiteral("Board Room"), QStringLiteral("192.168.10.20"), FakeDevice::PV_HW_TRUX);
  ctrl->discover(QStringLiteral("Auditorium Projector"), QStringLiteral("192.168.10.12"), FakeDevice::PV_HW_PROJECTOR);
  ctrl->discover(QStringLiteral("Cafeteria TV"), QStringLiteral("192.168.10.57"), FakeDevice::TV);
  ctrl->discover(QStringLiteral("Design Studio"), QStringLiteral("192.168.10.31"), FakeDevice::PV_SW_WINDOWS);
  ctrl->discover(QStringLiteral("Huddle Space (Mac)"), QStringLiteral("192.168.10.63"), FakeDevice::PV_SW_MAC);
  ctrl->discover(QStringLiteral("Lobby Display"), QStringLiteral("192.168.10.70"), FakeDevice::SHARP_TV);
  ctrl->discover(QStringLiteral("Reception Tablet"), QStringLiteral("192.168.10.81"), FakeDevice::PV_SW_ANDROID);

  if (parser.isSet(connected) || parser.isSet(mirroring) || parser.isSet(video) || parser.isSet(moderation))
    ctrl->addConnected(QStringLiteral("Board Room"), QStringLiteral("192.168.10.20"), FakeDevice::PV_HW_TRUX);

  engine.load(QUrl(QStringLiteral("qrc:/desktop/qml/main.qml")));
  // load() returns no result; a QML file that fails to load shows only as an empty list of root
  // objects.
  if (engine.rootObjects().isEmpty()) return 1;
  QObject* root = engine.rootObjects().first();

  // An invalid QVariant, the default, stands for "no argument". QML functions take their
  // parameters as QVariant, hence the Q_ARG type, whatever the value holds.
  auto call = [root](const char* function, QVariant argument = QVariant()) {
    if (argument.isValid())
      QMetaObject::invokeMethod(root, function, Q_ARG(QVariant, argument));
    else
      QMetaObject::invokeMethod(root, function);
  };
  if (parser.isSet(mirroring)) ctrl->startMirroring(QStringLiteral("192.168.10.20"));
  // The video and its displayed name are set before the playing state changes, so whatever reacts
  // to that change finds both in place.
  if (parser.isSet(video)) {
    ctrl->setDlnaVideo(QStringLiteral("192.168.10.20"), QStringLiteral("file:///home/user/Videos/Product Launch.mp4"));
    root->setProperty("sharingVideoName", QStringLiteral("Product Launch"));
    ctrl->setVideoPlayingState(FakeClientInfo::STREAM_START);
  }
  if (parser.isSet(mirroring) || parser.isSet(video) || parser.isSet(mini))
    QTimer::singleShot(300, root, [root] {
      QObject* panel = root->property("devicePanel").value<QObject*>();
      if (panel) QMetaObject::invokeMethod(panel, "hidePanel");
    });
  // Runs 900 ms after the timer above has hidden the device panel, which --mini also triggers.
  if (parser.isSet(mini))
    QTimer::singleShot(1200, root, [root] {
      QObject* panel = root->property("controlPanel").value<QObject*>();
      if (panel) panel->setProperty("state", QStringLiteral("mini"));
    });
  if (parser.isSet(warning)) {
    // Text that is not a number gives 0, and the notification is still sent with that code.
    const int code = parser.value(warning).toInt();
    QTimer::singleShot(400, ctrl, [ctrl, code] { emit ctrl->notifyEvent(code, QStringLiteral("Board Room")); });
  }
  if (parser.isSet(settings)) {
    const int page = parser.value(settings).toInt();
    QTimer::singleShot(300, root, [call, page] { call("showPreference", page); });
  }
  if (parser.isSet(guide)) QTimer::singleShot(300, root, [call] { call("showQuickGuideWindow"); });
  if (parser.isSet(eula)) QTimer::singleShot(300, root, [call] { call("showEULAWindow"); });
  if (parser.isSet(passcode))
    QTimer::singleShot(300, ctrl, [ctrl] {
      emit ctrl->lackCode(QStringLiteral("192.168.10.31"), QStringLiteral("Design Studio"), false);
    });
  if (parser.isSet(moderation)) {
    // The second argument is the key that setThumbnail() uses: only 101 and 102 get a picture.
    // Client 7 is the one that moderationClientID names below.
    ctrl->addModerationStream(11, 101, QStringLiteral("Anna's Laptop"), 1, 0);
    ctrl->addModerationStream(12, 102, QStringLiteral("MacBook of Ben"), 1, 0);
    ctrl->addModerationStream(13, 103, QStringLiteral("Carla's iPad"), 0, 0);
    ctrl->addModerationStream(14, 104, QStringLiteral("Dev Phone"), 0, 0);
    ctrl->addModerationStream(7, 105, QStringLiteral("Presenter (you)"), 0, 0);
    ctrl->setThumbnail(101, QStringLiteral("#2F6DB5"));
    ctrl->setThumbnail(102, QStringLiteral("#3C8D5A"));
    // The properties are set before showClientModeration is called, so the window opens with the
    // receiver and login code already there.
    QTimer::singleShot(300, root, [root, call] {
      root->setProperty("isModerating", true);
      root->setProperty("moderationClientID", 7);
      root->setProperty("currentReceiverLoginCode", QStringLiteral("8214"));
      root->setProperty("moderatingReceiver",
                        QVariantMap{{"name", QStringLiteral("Board Room")}, {"ip", QStringLiteral("192.168.10.20")}});
      call("showClientModeration");
    });
  }
  // Later than the 1200 ms step, so with --mini the panel has already been switched. Either lookup
  // may give null, and then nothing opens.
  if (parser.isSet(layoutMenu))
    QTimer::singleShot(1500, root, [root] {
      QObject* control = root->property("controlPanel").value<QObject*>();
      QObject* mini = control ? control->property("miniPanel").value<QObject*>() : nullptr;
      if (mini) QMetaObject::invokeMethod(mini, "showLayoutSettingWindow");
    });
  if (parser.isSet(search)) {
    const QString text = parser.value(search);
    QTimer::singleShot(300, root, [root, text] {
      QObject* panel = root->property("devicePanel").value<QObject*>();
      if (!panel) return;
      QMetaObject::invokeMethod(panel, "setSearchBarVisible", Q_ARG(QVariant, true));
      QObject* field = panel->property("searchField").value<QObject*>();
      if (field) field->setProperty("text", text);
    });
  }
  if (parser.isSet(warningsFromInput)) {
    // The names the warnings quote, as a running program would have them.
    ctrl->setAnswer(QStringLiteral("getModertorName"), QStringLiteral("Tom"));
    ctrl->setAnswer(QStringLiteral("getModertorType"), QStringLiteral("Web"));
    ctrl->setDisconnectAudioDeviceName(QStringLiteral("Training Lab 2"));
    if (!parser.isSet(connected))
      ctrl->addConnected(QStringLiteral("Board Room"), QStringLiteral("192.168.10.20"), FakeDevice::PV_HW_TRUX);
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    // Each activation does one read of at most 511 bytes; if more is waiting, the notifier fires
    // again.
    QObject::connect(input, &QSocketNotifier::activated, ctrl, [ctrl, input, root, &app] {
      char buffer[512];
      const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
      // Zero is end of input and a negative value an error. A closed input stays readable, so the
      // notifier is switched off to keep it from firing again before the loop ends.
      if (got <= 0) {
        input->setEnabled(false);
        app.quit();
        return;
      }
      // Keeps an unfinished line between activations: reading "12\n1" and then "3 Lab\n" yields
      // the lines "12" and "13 Lab". Decoding waits for the whole line, so a UTF-8 character split
      // across two reads survives. A last line without a newline is never handled.
      static QByteArray pending;
      pending.append(buffer, static_cast<int>(got));
      for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(pending.left(end)).trimmed();
        pending.remove(0, end + 1);
        if (line == QLatin1String("guide")) {
          QMetaObject::invokeMethod(root, "showQuickGuideWindow");
          continue;
        }
        if (line == QLatin1String("roomvia")) {
          emit ctrl->roomviaDevice(QStringLiteral("Training Lab 2"), QStringLiteral("192.168.10.44"));
          continue;
        }
        const int space = line.indexOf(QLatin1Char(' '));
        bool number = false;
        // "12" has no space, so all of it is the code and the text falls back to Board Room; "12
        // Lab A" gives code 12 and text "Lab A". A blank line or a first word that isn't a number
        // leaves number false and is skipped.
        const int code = line.left(space < 0 ? line.size() : space).toInt(&number);
        if (number) emit ctrl->notifyEvent(code, space < 0 ? QStringLiteral("Board Room") : line.mid(space + 1));
      }
    });
  }
  if (parser.isSet(quitAfter)) QTimer::singleShot(parser.value(quitAfter).toInt(), &app, &QCoreApplication::quit);
  return app.exec();
}
