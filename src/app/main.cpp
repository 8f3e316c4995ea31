// lumacast: the sender a person starts. One process per user runs the
// windows; a later start hands its command line to it and ends.
//
//   lumacast                                  start (or, when running, nothing)
//   lumacast -L|-F|-P|-S|-X|-O ... -IP addr   a command, carried out by the running instance
//   lumacast START|CLOSE [first addr code path]
//   lumacast room.LMC                         log in to the receiver a connection file names
//   lumacast -Update <address>                the update server to ask
//   lumacast ... -debuglogging -filelogging -logfile NAME -consolelogging -syslogging
//   lumacast ... Logger                       with the receiver SDK's log (the log tool)
//
// Environment: LUMACAST_QUIT_ON_FIRST_FRAME=1 quits as soon as the main
// window has drawn its first frame (start-up timing); LUMACAST_STALL_PROBE
// names a file that gets every moment the window's thread was held (see
// gui_stall_probe.h); QT_QUICK_BACKEND, when set, is taken as it is instead
// of probing OpenGL.

#include "app/app_log.h"
#include "app/app_paths.h"
#include "app/brisolt_application.h"
#include "app/command_line_parser.h"
#include "app/controller.h"
#include "app/file_proxy.h"
#include "app/file_save_dialog.h"
#include "app/gui_stall_probe.h"
#include "app/ipc_for_command_line.h"
#include "app/log_routing.h"
#include "app/items/annotation.h"
#include "app/items/receiver_image.h"
#include "app/items/ui_resources.h"
#include "app/moderation_stream.h"
#include "app/quit_signals.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "app/window_close.h"
#include "engine/engine_qml_types.h"
#include "foundation/applog/log_manager.h"
#include "foundation/applog/qt_message_pump.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QTextCodec>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <QtQml>

#include <cstdio>
#include <cstring>
#include <memory>

using app_detail::AppLog;

namespace {

// How long a second start waits for a first instance that holds the
// single-instance mark but does not listen yet (it is still starting).
constexpr int kForwardWaitMs = 5000;

void tell(const QString& message)
{
    std::fprintf(stderr, "lumacast: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

// A second start: the connection file alone (as a desktop opens one) asks
// for a log-in to the receiver it names.
bool connectionFileCommand(int argc, char** argv, CCommandLineParser::SParserData* record)
{
    if (argc < 2 || !Startup::namesConnectionFile(QString::fromLocal8Bit(argv[argc - 1])))
        return false;
    const QString path = AppPaths::localPathOf(QString::fromLocal8Bit(argv[argc - 1]));
    QString error;
    const QByteArray address = BrisoltApplication::parseConnectionFile(path, &error).trimmed().toLocal8Bit();
    if (address.isEmpty()) {
        tell(path + QStringLiteral(": Incorrect file"));
        return false;
    }
    if (static_cast<size_t>(address.size()) >= sizeof record->IP) {
        tell(path + QStringLiteral(": the receiver address is too long"));
        return false;
    }
    std::memset(record, 0, sizeof *record);
    record->commandType = CCommandLineParser::kLogin;
    std::memcpy(record->IP, address.constData(), static_cast<size_t>(address.size()));
    return true;
}

// A start while another instance holds the single-instance mark: hands the
// command over (or, without one, says that it runs) and returns false. An
// instance on its way out no longer listens; once it has ended this start
// takes its place and returns true, to run as the first instance.
bool runSecondInstance(int argc, char** argv, IPCForCommandLine& relay, SingleInstanceGuard& guard,
                       bool hasCommand, const CCommandLineParser::SParserData& parsed, const QElapsedTimer& started)
{
    // Qt's local socket wants an application object of its own; no
    // display, window or log is made.
    QCoreApplication core(argc, argv);
    CCommandLineParser::SParserData record = parsed;
    if (!hasCommand)
        hasCommand = connectionFileCommand(argc, argv, &record);
    const QByteArray bytes = hasCommand ? CCommandLineParser::toBytes(record) : QByteArray();
    for (;;) {
        if (hasCommand && relay.sendDataToPreviousInstance(bytes)) {
            tell(QStringLiteral("already running; the command was handed to it (%1 ms)").arg(started.elapsed()));
            return false;
        }
        if (!hasCommand && relay.previousInstanceListens()) {
            tell(QStringLiteral("already running"));
            return false;
        }
        if (guard.takeOver())
            return true;
        if (started.elapsed() >= kForwardWaitMs)
            break;
        QThread::msleep(100);
    }
    tell(hasCommand ? QStringLiteral("already running, but it did not take the command")
                    : QStringLiteral("already running"));
    return false;
}

// Set just before the main event loop starts.
bool mainLoopStarted = false;

// Quits when the window has drawn its first frame, for start-up timing.
// A quit asked for before the main event loop runs would be lost (an event
// loop of a library, a dialog's, would end instead): it waits for the main
// loop.
void quitOnceTheLoopRuns()
{
    if (mainLoopStarted)
        QCoreApplication::quit();
    else
        QTimer::singleShot(10, qApp, &quitOnceTheLoopRuns);
}

void quitOnFirstFrame(QQuickWindow* window, const QElapsedTimer& started)
{
    QObject::connect(
        window, &QQuickWindow::frameSwapped, qApp,
        [&started] {
            static bool done = false;
            if (done)
                return;
            done = true;
            std::printf("lumacast: first frame after %lld ms\n", static_cast<long long>(started.elapsed()));
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &quitOnceTheLoopRuns, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer started;
    started.start();

    // Touch input from a receiver goes through XTest, which needs no
    // preparation. The single-instance mark is a lock file in the user's
    // runtime folder; a lock left by a process that has ended is taken over.
    SingleInstanceGuard instanceGuard;
    IPCForCommandLine relay;

    CCommandLineParser parser;
    bool hasCommand = parser.Parse(argv, argc, false) != 0;
    if (!hasCommand)
        hasCommand = parser.Parse(argv, argc, true) != 0;
    CCommandLineParser::SParserData record;
    parser.GetParserData(&record);

    if (!instanceGuard.isFirstInstance() &&
        !runSecondInstance(argc, argv, relay, instanceGuard, hasCommand, record, started))
        return 0;

    // The display scale: the desktop's DPI over 96, as the rule gives it.
    Startup::prepareDisplayScale();

    const QString noDisplay = Startup::displayProblem();
    if (!noDisplay.isEmpty()) {
        tell(noDisplay);
        return 1;
    }

    // From here on Qt's messages and the lower layers' diagnostics go to the
    // application log (held until it has its file), not to the terminal.
    LogRouting logRouting;

    AppPaths::applyApplicationIdentity();
    BrisoltApplication app(argc, argv);
    installQtMessagePump();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QString ratio = Startup::scaleRatioText(screen->devicePixelRatio());
        if (!ratio.isEmpty())
            qDebug().noquote() << "\nscale ratio: " + ratio;
    }

    // The stall probe: how long the window's thread is held once the window
    // is up, and when quitting begins and ends, for tests and benchmarks
    // (the file the variable names gets them).
    GuiStallProbe stallProbe;
    const QString stallReport = qEnvironmentVariable(GuiStallProbe::kEnvironmentVariable);
    const bool stallReporting = !stallReport.isEmpty() && stallProbe.setReportFile(stallReport);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.scenegraph.general=true"));

    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE")) {
        QString renderer;
        const bool openGL = Startup::isOpenGLRenderingUsable(&renderer);
        qDebug().noquote() << "\n" + renderer;
        if (!openGL)
            qputenv("QT_QUICK_BACKEND", "software");
    }

    QTranslator translator;
    const QString translationCode = Startup::translationCodeForLocale(QLocale::system().name());
    Startup::loadTranslation(translator, translationCode);
    app.installTranslator(&translator);

    QFont font = QGuiApplication::font();
    Startup::applyLanguageFont(translationCode, font);
    qDebug().noquote() << "locale: " + translationCode;
    qDebug().noquote() << "font: " + font.family();
    QGuiApplication::setFont(font);

    // The console observer only when the command line asks for it
    // ("-consolelogging"): a release program prints nothing on its terminal
    // that its user did not ask for. The log file is there from the start,
    // so that the controller's start is in it too.
    LogManager logManager(app.arguments());
    logManager.setLevel(0);
    const QString logPath = AppPaths::logFilePath();
    if (logPath.isEmpty()) {
        AppLog(3) << "No folder of this user for the application log; it is not written to a file";
    } else {
        QFile::remove(logPath);
        QString existing;
        if (!logManager.getLogFileName(existing))
            logManager.enableFileLogging(logPath);
    }
    logRouting.logReady();
    // The instance mark and the relay were placed before the log existed:
    // a runtime folder other than the usual one is said here.
    if (!AppPaths::runtimeFolderNote().isEmpty())
        AppLog(3) << AppPaths::runtimeFolderNote();

    const QStringList arguments = app.arguments();
    const QString lastArgument = arguments.isEmpty() ? QString() : arguments.last();

    registerEngineQmlTypes();  // Tracker, ClientInfo, Device and the engine's codes
    qmlRegisterType<ReceiverImage>("ReceiverImage", 1, 0, "ReceiverImage");
    qmlRegisterType<FileSaveDialog>("FileSaveDialog", 1, 0, "FileSaveDialog");
    qmlRegisterType<ModerationStream>("ModerationStream", 1, 0, "ModerationStream");
    qmlRegisterType<Annotation>("Lumacast.Items", 1, 0, "Annotation");
    lumacast::ui::initResources();

    // Marks the end of the shut-down: made before the objects that go last.
    struct DownMark {
        GuiStallProbe& probe;
        ~DownMark() { probe.mark("down"); }
    } downMark{stallProbe};

    QQmlApplicationEngine engine;

    if (Startup::asksForLogReset(arguments) && !Startup::resetStartLogs(QString()))
        AppLog(3) << "Cannot make Lumacast2ClientAll.log in the current folder";

    Controller controller(engine.rootContext());
    QObject::connect(&app, &BrisoltApplication::login, &controller, &Controller::onLogin);

    // Ended from outside (the session, Ctrl+C, kill): the same way as "-X".
    QuitSignals quitSignals([&controller](int number) {
        AppLog() << "Signal " << number << ": logging out and quitting";
        controller.quit(0);
    });
    // Quitting: the windows go at once, and a later start no longer hands
    // its command to this instance but waits to take its place.
    QObject::connect(&controller, &Controller::quitFinished, &app, [](int exitCode) { QCoreApplication::exit(exitCode); });
    QObject::connect(&controller, &Controller::quitStarted, &app, [&relay, &stallProbe] {
        stallProbe.mark("quit");
        relay.stopRecvIPCMessage();
        for (QWindow* window : QGuiApplication::topLevelWindows())
            window->hide();
    });

    FileProxy fileProxy(engine.rootContext());
    QObject::connect(&app, &BrisoltApplication::saveDocument, &fileProxy, &FileProxy::onSaveFile);

    for (const QString& server : Startup::updateServers(arguments))
        controller.setServerForUpdate(server);

    // The window's close quits as "-X" does: watched from the moment the
    // window exists (it may be asked to close before the load returns), and
    // should a close slip through all the same, the last window's close
    // quits the same way instead of leaving a program without a window.
    std::unique_ptr<WindowCloseQuits> closeQuits;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app,
                     [&closeQuits, &controller](QObject* object, const QUrl&) {
                         auto* window = qobject_cast<QWindow*>(object);
                         if (window && !closeQuits)
                             closeQuits =
                                 std::make_unique<WindowCloseQuits>(window, [&controller] { controller.quit(0); });
                     });
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &controller, [&controller] { controller.quit(0); });
    engine.load(QUrl(QStringLiteral("qrc:/desktop/qml/main.qml")));
    QObject* root = engine.rootObjects().value(0);
    if (!root) {
        AppLog(3) << "The main window could not be loaded";
        tell(QStringLiteral("the main window could not be loaded"));
        return 1;
    }

    // Watched from the moment the window exists: what runs before the event
    // loop (the controller's start, a command to carry out) may already let
    // the window draw.
    if (qEnvironmentVariable("LUMACAST_QUIT_ON_FIRST_FRAME") == QLatin1String("1")) {
        if (auto* window = qobject_cast<QQuickWindow*>(root))
            quitOnFirstFrame(window, started);
    }


    controller.init();

    if (auto* receivedImage = root->findChild<ReceiverImage*>(QStringLiteral("receivedImage"))) {
        QObject::connect(&controller, &Controller::recvResolutionChanged, receivedImage, &ReceiverImage::OnChangeRect);
        QObject::connect(&controller, &Controller::receiverImageRefresh, receivedImage, &ReceiverImage::OnRefreshImage);
    }
    QObject::connect(&app, &BrisoltApplication::idleTimeout, root, [root] {
        AppLog() << "No activity for " << BrisoltApplication::kIdleIntervalMs << " ms";
        QMetaObject::invokeMethod(root, "onAppIdled");
    });

    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    relay.startRecvIPCMessage();
    QObject::connect(&relay, &IPCForCommandLine::sgOnRecvDataFromIPC, &controller, &Controller::onRecvDataFromIPC);

    if (hasCommand)
        controller.onRecvCommandLine(record);

    if (Startup::namesConnectionFile(lastArgument)) {
        const QString path = AppPaths::localPathOf(lastArgument);
        QString error;
        const QString address = BrisoltApplication::parseConnectionFile(path, &error).trimmed();
        if (!address.isEmpty())
            controller.login(address);
        else
            AppLog(3) << path << ": " << (error.isEmpty() ? QStringLiteral("no receiver address") : error);
    }

    if (Startup::asksForLogging(lastArgument))
        controller.setLog();

    if (stallReporting)
        stallProbe.start();

    mainLoopStarted = true;
    const int exitCode = app.exec();
    stallProbe.finish();
    AppLog() << "The event loop ended (" << exitCode << ")";

    // Down in the reverse order of the way up: the windows (made last) go
    // before the objects they show, so nothing on screen outlives the
    // controller and its models.
    closeQuits.reset();
    for (QObject* object : engine.rootObjects())
        delete object;
    return 0;
}
