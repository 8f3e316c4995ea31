// A stand-in for the program in the application tests: it runs the parts of
// the start-up that these tests look at in a process of its own (with the
// environment the test gives it) and prints what it did, one line each.
//
//   app_probe startup          construction steps, migration, loadDefaultSetting
//   app_probe migrate          the migration pass alone
//   app_probe set KEY VALUE    one setSettingsValue
//   app_probe mime FILE        the MIME type the shared database gives FILE
//   app_probe list-writer FILE add and remove favourites in FILE until killed
//   app_probe instance ARGS... the single-instance flow with ARGS as the command line
//   app_probe scale            the display scale the start-up gives the windows ("ratio R")
//
// Engine answers for `startup` come from the environment: PROBE_TOKEN,
// PROBE_EXTEND_OK, PROBE_UOIP_DRIVER ("1" or "0"), PROBE_ENGINE_USER.

#include "app/app_paths.h"
#include "app/command_dispatcher.h"
#include "app/command_line_parser.h"
#include "app/favorites_history.h"
#include "app/ipc_for_command_line.h"
#include "app/settings_migration.h"
#include "app/settings_store.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "app/startup_defaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QScreen>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Runs one piece of the program per process, chosen by the first argument, and reports it as lines
// on standard output. Start-up and migration work on real settings with PrintingTarget behind
// them, while the single-instance mode hands command records to PrintingExecutor; both classes
// print "call" lines in place of doing the work. The favourites writer loops until it is killed.
// Output is flushed line by line, so a test can follow a process that is still running and loses
// nothing printed before a kill.
void say(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

// Unset and empty both give the fallback. Otherwise only the exact text "1" is true, so "0" and
// "true" both read as false.
bool envFlag(const char* name, bool fallback)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : value == "1";
}

// The order of the printed calls is part of the result. The answers that steer the caller come
// from the environment, so one binary can be led down different branches.
class PrintingTarget : public StartupSettingsTarget {
public:
    QString getUserName() override
    {
        say("call engine.getUserName");
        const QByteArray name = qgetenv("PROBE_ENGINE_USER");
        return name.isEmpty() ? QStringLiteral("probe-user") : QString::fromUtf8(name);
    }
    void setUserName(const QString& name) override { say("call setUserName " + name); }
    void setAudioProjecton(bool enable) override { say("call setAudioProjecton " + flag(enable)); }
    void setWebSlide(bool enable) override { say("call setWebSlide " + flag(enable)); }
    // Prints the length in place of the code itself: "1234" shows as code-length 4.
    void setTabwing(bool enable, const QString& code) override
    {
        say("call setTabwing " + flag(enable) + " code-length " + QString::number(code.size()));
    }
    void setRemoteControl(bool remote, bool mouseAndTouch, bool keyboard) override
    {
        say("call setRemoteControl " + flag(remote) + " " + flag(mouseAndTouch) + " " + flag(keyboard));
    }
    void getUpdateInfo() override { say("call getUpdateInfo"); }
    // The favourites lists in startup() ask through this method too, so the line it prints need
    // not come from loadDefaultSetting.
    bool isToken() override
    {
        say("call isToken");
        return envFlag("PROBE_TOKEN", false);
    }
    void checkForUpdate(bool asked) override { say("call checkForUpdate " + flag(asked)); }
    // Succeeds unless told otherwise, while the other two environment answers default to false.
    bool activateExtendDisplay(bool enable) override
    {
        say("call activateExtendDisplay " + flag(enable));
        return envFlag("PROBE_EXTEND_OK", true);
    }
    void mutePC(bool mute) override { say("call mutePC " + flag(mute)); }
    void setKeepAspectRatio(bool keep) override { say("call setKeepAspectRatio " + flag(keep)); }
    void setUoIPFlag(bool enable) override { say("call setUoIPFlag " + flag(enable)); }
    void registerHotkey() override { say("call registerHotkey"); }
    bool haveUoIPDriver() override
    {
        say("call haveUoIPDriver");
        return envFlag("PROBE_UOIP_DRIVER", false);
    }
    void enableRoomvia(bool enable) override { say("call enableRoomvia " + flag(enable)); }
};

// A controller as the commands see it: a log-in makes the address the
// current receiver, mirroring moves the stream through its states.
class PrintingExecutor : public CommandExecutor {
public:
    // The queries print nothing, so the output holds only the actions a command caused.
    QString currentReceiverIp() override { return current_; }
    int sharingType() override { return sharing_; }
    int streamState() override { return state_; }
    QString getUserName() override { return QStringLiteral("probe-user"); }
    void setUserName(const QString& name) override { say("call setUserName " + name); }
    // Takes effect at once, so a command that logs in and then looks at the current receiver finds
    // the address without waiting.
    void loginByIP(const QString& ip, const QString& code) override
    {
        say("call loginByIP " + ip + " code-length " + QString::number(code.size()));
        current_ = ip;
    }
    void setLayoutType(int layout) override { say("call setLayoutType " + QString::number(layout)); }
    void startMirroring(const QString& ip) override
    {
        say("call startMirroring " + ip);
        sharing_ = kScreenMirror;
        state_ = kStreamStart;
    }
    // Leaves sharing_ alone: a paused stream still counts as screen mirroring, and only the state
    // tells the difference.
    void pauseMirroring(const QString& ip) override
    {
        say("call pauseMirroring " + ip);
        state_ = kStreamPause;
    }
    void resumeMirroring(const QString& ip) override
    {
        say("call resumeMirroring " + ip);
        state_ = kStreamStart;
    }
    // Puts both values back to what they are initialised with. The current receiver stays, since
    // only a log-out clears it.
    void stopMirroring(const QString& ip) override
    {
        say("call stopMirroring " + ip);
        sharing_ = 401;
        state_ = kStreamStop;
    }
    // Clears the current receiver whatever address is given, and does not touch the sharing type
    // or the stream state.
    void logout(const QString& ip) override
    {
        say("call logout " + ip);
        current_.clear();
    }
    void logoutAll() override
    {
        say("call logoutAll");
        current_.clear();
    }
    // Ends the event loop in instance(), where app.exec() returns this code to be printed and used
    // as the exit code.
    void quit(int code) override
    {
        say("call quit " + QString::number(code));
        QCoreApplication::exit(code);
    }

private:
    QString current_;
    int sharing_ = 401;
    int state_ = kStreamStop;
};

// Shared by two modes: with false only the migration runs, between the same "settings" and "done"
// lines.
int startup(bool everything)
{
    SettingsStore settings;
    say("settings " + settings.fileName());
    PrintingTarget target;
    // The callback holds a reference to target, which therefore has to be declared before the
    // lists and outlive them.
    FavoritesAndHistory lists(&settings, [&target] { return target.isToken(); });
    if (everything) {
        // The order matters: the version is stored before the migration runs, and
        // loadDefaultSetting comes last so that it works on the migrated settings.
        settings.storeAppVersion(QStringLiteral("9.9.9"));
        SettingsMigration(&settings, &lists).migrateOldSettings();
        say("uuid " + settings.ensureUuid());
        loadDefaultSetting(settings, &target);
    } else {
        SettingsMigration(&settings, &lists).migrateOldSettings();
    }
    say("done");
    return 0;
}

// Never returns; the process is ended from outside, possibly in the middle of a write.
int listWriter(const QString& file)
{
    SettingsStore settings;
    // Set before the lists are built on the same settings, so the path is in place whenever they
    // look it up.
    settings.setSettingsValue(QStringLiteral("FAVORITE_FILE_PATH"), file);
    FavoritesAndHistory lists(&settings);
    say("writing");
    // Seven favourites added one by one, then removed one by one, over and over.
    for (unsigned i = 0;; ++i) {
        const QString name = QStringLiteral("Room %1").arg(i % 7);
        const QString ip = QStringLiteral("10.0.0.%1").arg(i % 7);
        // i / 7 counts the rounds: i = 0 to 6 adds Room 0 to Room 6, i = 7 to 13 removes them in
        // the same order, and 14 starts adding again.
        if ((i / 7) % 2 == 1)
            lists.removeFavoriteDevice(name, ip);
        else
            lists.addFavoriteDevice(name, ip);
    }
}

int instance(QCoreApplication& app, const std::vector<const char*>& argv, const QElapsedTimer& started)
{
    const QString folder = QString::fromLocal8Bit(qgetenv("PROBE_RUNTIME_FOLDER"));
    // Lives until the function returns, so the first instance holds its guard for as long as its
    // event loop runs.
    SingleInstanceGuard guard(folder);
    IPCForCommandLine relay(folder);
    CCommandLineParser parser;
    const int argc = static_cast<int>(argv.size());
    bool hasCommand = parser.Parse(argv.data(), argc, false) != 0;
    // The second parse, with the last argument true, happens only when the first one found no
    // command.
    if (!hasCommand)
        hasCommand = parser.Parse(argv.data(), argc, true) != 0;
    CCommandLineParser::SParserData record;
    parser.GetParserData(&record);

    // A later instance passes on its command, if it has one, prints its running time and leaves
    // without an event loop. It exits with 0 even when sending failed; only the printed "not sent"
    // tells.
    if (!guard.isFirstInstance()) {
        if (hasCommand)
            say(relay.sendDataToPreviousInstance(CCommandLineParser::toBytes(record)) ? "sent" : "not sent");
        say("second elapsed-ms " + QString::number(started.elapsed()));
        return 0;
    }
    PrintingExecutor executor;
    // Both handlers are connected before listening starts, so no record can arrive without a
    // receiver.
    QObject::connect(&relay, &IPCForCommandLine::sgOnRecvDataFromIPC, &app,
                     [&executor](const QByteArray& bytes) {
                         say("record");
                         executeRelayedCommand(bytes, executor);
                     });
    QObject::connect(&relay, &IPCForCommandLine::sgRefused, &app,
                     [](const QString& why) { say("refused " + why); });
    // A failure to listen is only reported; the process still carries out its own command and
    // enters the event loop.
    if (!relay.startRecvIPCMessage())
        say("not listening");
    else
        say("listening " + relay.serverPath());
    // The first instance's own command skips the byte form but uses the same executor, so a log-in
    // made here is seen by commands relayed later.
    if (hasCommand)
        executeCommandRecord(record, executor);
    const int code = app.exec();
    say("exit " + QString::number(code));
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer started;
    // Started before anything else, so the elapsed time of a second instance includes building the
    // application object.
    started.start();
    // The command line of `instance` is everything after the word, with the
    // program in front as the parser expects.
    std::vector<const char*> commandLine;
    commandLine.push_back(argv[0]);
    for (int i = 2; i < argc; ++i)
        commandLine.push_back(argv[i]);
    // Qt is told of the program name only, so it cannot interpret or remove arguments meant for
    // the probe. It keeps a reference to this variable, which has to outlive the application
    // object.
    int qtArgc = 1;
    if (argc > 1 && std::strcmp(argv[1], "scale") == 0) {
        // Has to run before the QGuiApplication is built, because Qt takes up its scaling settings
        // then. This mode returns before the QCoreApplication below, as a process may have only
        // one application object at a time.
        Startup::prepareDisplayScale();
        QGuiApplication gui(qtArgc, argv);
        QScreen* screen = QGuiApplication::primaryScreen();
        say(QStringLiteral("ratio ") + QString::number(screen ? screen->devicePixelRatio() : 0.0, 'g', 6));
        return 0;
    }
    QCoreApplication app(qtArgc, argv);
    // Done before any mode opens a SettingsStore.
    AppPaths::applyApplicationIdentity();

    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (command == QLatin1String("startup"))
        return startup(true);
    if (command == QLatin1String("migrate"))
        return startup(false);
    // The argument count has to match exactly: "set KEY" without a value falls through to the
    // usage text and exit code 2, like an unknown word or none at all.
    if (command == QLatin1String("set") && argc == 4) {
        SettingsStore settings;
        settings.setSettingsValue(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        return 0;
    }
    if (command == QLatin1String("mime") && argc == 3) {
        say(QMimeDatabase().mimeTypeForFile(QString::fromLocal8Bit(argv[2])).name());
        return 0;
    }
    if (command == QLatin1String("list-writer") && argc == 3)
        return listWriter(QString::fromLocal8Bit(argv[2]));
    if (command == QLatin1String("instance"))
        return instance(app, commandLine, started);
    std::fprintf(stderr, "usage: app_probe startup|migrate|set K V|mime FILE|list-writer FILE|instance ARGS...|scale\n");
    return 2;
}
