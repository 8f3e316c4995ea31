// The logging run's groundwork: Log.ini, the folders shared with lumacast,
// the "LogFile" entry in lumacast's settings, the sender's program path, the
// sender as our child, and the copy of the application log.
#include "kipworth/support/kipworth_support.h"
#include "logtool/log_paths.h"
#include "logtool/log_tool_config.h"
#include "logtool/logging_run.h"
#include "logtool/sender_process.h"

#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace kipworth_test;
using namespace std::chrono_literals;
using testsupport::ScratchDir;

// lstat does not follow a link, so a link is judged by its own mode and not by its target's. The
// mask drops the file type: a folder's 040700 becomes 0700. If the path is missing, info stays
// zeroed and the result is 0, which matches none of the modes expected below.
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Reads the Log.ini of the build tree, so the tests see the values the tool is built with. A
// change to that file shows up in the expectations of the first test.
logtool::LogToolConfig shippedConfig()
{
    return logtool::LogToolConfig::load(QStringLiteral(LUMACAST_BINARY_DIR "/src/logtool/Log.ini"));
}

TEST(LogToolConfig, ReadsTheLogSectionAndNamesWhatIsMissing)
{
    ScratchDir dir("kipworth");
    const logtool::LogToolConfig shipped = shippedConfig();
    EXPECT_EQ(shipped.appTempFolderName, QStringLiteral("lumacast"));
    EXPECT_EQ(shipped.iniName, QStringLiteral("lumacast.conf"));
    EXPECT_EQ(shipped.sectionName, QStringLiteral("General"));
    EXPECT_EQ(shipped.appName, QStringLiteral("lumacast"));
    EXPECT_TRUE(shipped.problem().isEmpty());

    // A file that does not exist is no failure of load itself: the fields stay empty and problem()
    // names the key that is missing.
    const logtool::LogToolConfig missing = logtool::LogToolConfig::load(QString::fromStdString(dir.file("none.ini")));
    EXPECT_TRUE(missing.appName.isEmpty());
    EXPECT_TRUE(missing.problem().contains(QStringLiteral("AppTempFolderName")));

    // Values that are awkward for an ini reader. QSettings would take an unquoted comma as a list
    // separator, yet "Foo,Bar" must come back as one text. The section name of 300 characters must
    // be cut to kMaxIniValue, and the program name holds slashes.
    testsupport::writeFile(dir.file("Log.ini"),
                           "[LOG]\nAppTempFolderName=Foo,Bar\nININame=foo.conf\nAppName=../../bin/sh\n"
                           "SupportMail=help@example.com\nSectionName=" + std::string(300, 's') + "\n");
    const logtool::LogToolConfig odd = logtool::LogToolConfig::load(QString::fromStdString(dir.file("Log.ini")));
    EXPECT_EQ(odd.appTempFolderName, QStringLiteral("Foo,Bar"));
    EXPECT_EQ(odd.sectionName.size(), logtool::kMaxIniValue);
    EXPECT_EQ(odd.supportMail, QStringLiteral("help@example.com"));
    EXPECT_TRUE(odd.problem().contains(QStringLiteral("AppName"))) << odd.problem().toStdString();

    // Each of these, joined to a folder, would name the folder itself, its parent, something
    // deeper or another place altogether, so none may pass as a file name.
    for (const char* name : {"", ".", "..", "a/b", "/abs"})
        EXPECT_FALSE(logtool::isPlainFileName(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(logtool::isPlainFileName(QStringLiteral("lumacast")));
}

// Runs prepareRun twice in the same home. The first run must add "LogFile" to settings that exist
// already and create the folders with mode 0700. The second must write to a named section and
// tighten a folder that was opened up in between.
TEST(LoggingRun, FoldersArePrivateAndTheSenderLearnsWhereItsSdkLogGoes)
{
    ScratchDir dir("kipworth");
    UserFolders user(dir);
    user.apply();
    ASSERT_EQ(logtool::senderLogFolder().toStdString(), user.logFolder());
    ASSERT_EQ(logtool::localAppDataFolder().toStdString(), user.localAppData());

    // lumacast has settings of its own already: they stay.
    std::filesystem::create_directories(user.config + "/Velto");
    // This key must survive prepareRun, which shows that the settings are added to and not
    // replaced.
    testsupport::writeFile(user.senderSettings(), "[General]\nLOGIN_USER_NAME=Ann\n");

    logtool::RunPaths paths;
    QString error;
    // The scratch folder stands for the tool's folder here. It holds no lumacast.conf, so there is
    // nothing to seed the settings from.
    ASSERT_TRUE(logtool::prepareRun(shippedConfig(), QString::fromStdString(dir.path()), &paths, &error))
        << error.toStdString();
    EXPECT_EQ(paths.logFolder.toStdString(), user.logFolder());
    // The SDK log lumacast writes (its name is lumacast's, not the tool's).
    EXPECT_EQ(paths.sdkLogPath.toStdString(), user.logFolder() + "/LumacastSDK_.log");
    EXPECT_EQ(paths.settingsFile.toStdString(), user.senderSettings());
    EXPECT_EQ(modeOf(user.logFolder()), 0700u);
    EXPECT_EQ(modeOf(user.cache + "/Velto/lumacast"), 0700u);
    EXPECT_EQ(modeOf(user.localAppData()), 0700u);

    // Read back the way lumacast reads its settings.
    QSettings sender(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velto"), QStringLiteral("lumacast"));
    // QSettings reads the [General] section of an ini file without a group prefix, so "LogFile" is
    // found only if prepareRun wrote it into that section.
    EXPECT_EQ(sender.value(QStringLiteral("LogFile")).toString(), paths.sdkLogPath);
    EXPECT_EQ(sender.value(QStringLiteral("LOGIN_USER_NAME")).toString(), QStringLiteral("Ann"));

    // A named section receives the key there; an existing log folder that
    // allows more than its owner is made private again.
    ::chmod(user.logFolder().c_str(), 0755);
    logtool::LogToolConfig config = shippedConfig();
    // Any section but General becomes a group, so the key is read back below as "Logging/LogFile".
    config.sectionName = QStringLiteral("Logging");
    ASSERT_TRUE(logtool::prepareRun(config, QString::fromStdString(dir.path()), &paths, &error));
    EXPECT_EQ(modeOf(user.logFolder()), 0700u);
    QSettings again(paths.settingsFile, QSettings::IniFormat);
    EXPECT_EQ(again.value(QStringLiteral("Logging/LogFile")).toString(), paths.sdkLogPath);
}

// With neither settings of the user nor shipped ones, prepareRun has to create the file itself,
// and the mode must then be its own doing.
TEST(LoggingRun, SettingsTheToolMakesArePrivate)
{
    ScratchDir dir("kipworth");
    UserFolders user(dir);
    user.apply();
    logtool::RunPaths paths;
    QString error;
    // The folder "nothing-shipped" is never created. The run must succeed all the same.
    ASSERT_TRUE(logtool::prepareRun(shippedConfig(), QString::fromStdString(dir.file("nothing-shipped")), &paths,
                                    &error))
        << error.toStdString();
    EXPECT_EQ(paths.settingsFile.toStdString(), user.senderSettings());
    EXPECT_EQ(modeOf(user.senderSettings()), 0600u) << "they will hold the tablet pairing code";
    EXPECT_EQ(QSettings(paths.settingsFile, QSettings::IniFormat).value(QStringLiteral("LogFile")).toString(),
              paths.sdkLogPath);
}

// The shipped lumacast.conf is a starting point only: it is taken when the user has no settings,
// and a later run must not overwrite what is there by then.
TEST(LoggingRun, ShippedSettingsSeedTheSenderOnlyOnce)
{
    ScratchDir dir("kipworth");
    UserFolders user(dir);
    user.apply();
    const std::string tool = dir.file("tool");
    std::filesystem::create_directories(tool);
    testsupport::writeFile(tool + "/lumacast.conf", "[General]\nSOFTWARE_UPDATE=false\n");

    logtool::RunPaths paths;
    QString error;
    ASSERT_TRUE(logtool::prepareRun(shippedConfig(), QString::fromStdString(tool), &paths, &error));
    QSettings seeded(paths.settingsFile, QSettings::IniFormat);
    EXPECT_EQ(seeded.value(QStringLiteral("SOFTWARE_UPDATE")).toString(), QStringLiteral("false"));
    // The seeded file receives the log entry too, in the same run.
    EXPECT_EQ(seeded.value(QStringLiteral("LogFile")).toString(), paths.sdkLogPath);
    EXPECT_EQ(modeOf(paths.settingsFile.toStdString()), 0600u);

    // The shipped file now says "true" while the user's settings say "false" from the first run.
    // The user's value must win.
    testsupport::writeFile(tool + "/lumacast.conf", "[General]\nSOFTWARE_UPDATE=true\n");
    ASSERT_TRUE(logtool::prepareRun(shippedConfig(), QString::fromStdString(tool), &paths, &error));
    // The object may still answer from what it read before the second run. Without sync the check
    // below could pass even if the file had been overwritten.
    seeded.sync();
    EXPECT_EQ(seeded.value(QStringLiteral("SOFTWARE_UPDATE")).toString(), QStringLiteral("false"));
}

// Tightening the mode through a link would change a folder somewhere else, so makePrivateFolder
// must fail on a link and leave the target's 0755 as it was.
TEST(LoggingRun, PrivateFolderRefusesALink)
{
    ScratchDir dir("kipworth");
    const std::string elsewhere = dir.file("elsewhere");
    ::mkdir(elsewhere.c_str(), 0755);
    ::symlink(elsewhere.c_str(), dir.file("log").c_str());
    QString error;
    EXPECT_FALSE(logtool::makePrivateFolder(QString::fromStdString(dir.file("log")), &error));
    EXPECT_EQ(modeOf(elsewhere), 0755u);
    // None of the three levels exists. They are created in one call, and the outermost must be as
    // private as the innermost, or others could enter above it.
    EXPECT_TRUE(logtool::makePrivateFolder(QString::fromStdString(dir.file("a/b/c")), &error)) << error.toStdString();
    EXPECT_EQ(modeOf(dir.file("a")), 0700u);
    EXPECT_EQ(modeOf(dir.file("a/b/c")), 0700u);
}

// Checks both halves of the rule: senderProgram yields an absolute path or an empty text with an
// error, and SenderProcess refuses a bare name even if it is handed one.
TEST(LoggingRun, SenderIsStartedByAbsolutePathOnly)
{
    // Installed, the sender is beside the tool; built, a link to it is.
    ScratchDir dir("kipworth");
    const std::string bin = dir.file("prefix/bin");
    // copyProgram names its result "lumacast" whatever the source is called, so it matches the
    // appName of the shipped configuration.
    copyProgram(KIPWORTH_STANDIN, bin);
    // Only a build that has the real sender puts it beside the tool. isExecutable follows a link,
    // so a link whose target is gone fails here too.
    if (KIPWORTH_SENDER_IS_STANDIN == 0) {
        EXPECT_TRUE(QFileInfo(QStringLiteral(LUMACAST_BINARY_DIR "/src/logtool/lumacast")).isExecutable())
            << "the build puts lumacast beside kipworth";
    }
    logtool::LogToolConfig config = shippedConfig();
    QString error;
    ::unsetenv("LUMACAST_PROGRAM");
    EXPECT_EQ(logtool::senderProgram(config, QString::fromStdString(bin), &error).toStdString(), bin + "/lumacast");
    // The ".." is resolved before the path is returned: "prefix/bin/../bin" gives
    // "prefix/bin/lumacast". Both spellings must yield the same text, since running copies are
    // looked up by their path.
    EXPECT_EQ(logtool::senderProgram(config, QString::fromStdString(bin + "/../bin"), &error).toStdString(),
              bin + "/lumacast");
    // "prefix" holds only the folder "bin" and no program, so the lookup must fail there and not
    // search further.
    EXPECT_TRUE(logtool::senderProgram(config, QString::fromStdString(dir.file("prefix")), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("does not exist"))) << error.toStdString();
    ::setenv("LUMACAST_PROGRAM", "/build/src/app/lumacast", 1);
    // An absolute path in the variable takes precedence over the program beside the tool, which
    // does exist here.
    EXPECT_EQ(logtool::senderProgram(config, QString::fromStdString(bin), &error),
              QStringLiteral("/build/src/app/lumacast"));
    ::setenv("LUMACAST_PROGRAM", "lumacast", 1);
    // A relative override is an error. It neither falls back to the program in bin nor leads to a
    // search of PATH.
    EXPECT_TRUE(logtool::senderProgram(config, QString::fromStdString(bin), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    ::unsetenv("LUMACAST_PROGRAM");
    // The variable is unset again before this, so the name in the configuration counts. It would
    // climb out of bin and must be refused.
    config.appName = QStringLiteral("../../usr/bin/evil");
    EXPECT_TRUE(logtool::senderProgram(config, QString::fromStdString(bin), &error).isEmpty());

    // Two starts that must fail, a name without a folder and a path that does not exist. After
    // them there is no child, so running() and end() both answer false.
    logtool::SenderProcess process;
    EXPECT_FALSE(process.start(QStringLiteral("lumacast"), {}));
    EXPECT_FALSE(process.start(QStringLiteral("/no/such/folder/lumacast"), {}));
    EXPECT_FALSE(process.error().isEmpty());
    EXPECT_FALSE(process.running());
    EXPECT_FALSE(process.end(false));
}

// Three processes run at once: our child, a second copy of the same program, and a program of the
// same name elsewhere. The poll must list the first two and end() must reach only the first.
TEST(LoggingRun, StopEndsOnlyTheChildItStartedAndThePollSeesEveryCopy)
{
    ScratchDir dir("kipworth");
    UserFolders user(dir);
    user.apply();
    const std::string record = dir.file("record");
    ::setenv("LUMACAST_STANDIN_RECORD", record.c_str(), 1);
    // The sender program in a folder of this test's own (no other test runs
    // it), and a program of the same name in another folder, which is
    // another program.
    const std::string program = copyProgram(KIPWORTH_STANDIN, dir.file("bin"));
    // copyProgram makes hard links where it can, so both programs may be one and the same file on
    // disk. Only the path they were started by tells them apart.
    const std::string other = copyProgram(KIPWORTH_STANDIN, dir.file("other"));

    // Copies not started by us: one of the same program, one of the other.
    testsupport::PeerOptions options;
    // The peers get the same folders and the same record file as our child, so all three report in
    // one place.
    options.env = user.env();
    options.env["LUMACAST_STANDIN_RECORD"] = record;
    testsupport::PeerProcess copy({program, "copy"}, options);
    testsupport::PeerProcess namesake({other, "namesake"}, options);
    ASSERT_TRUE(copy.started()) << copy.error();
    ASSERT_TRUE(namesake.started()) << namesake.error();
    ASSERT_TRUE(testsupport::waitForLine(record, "\tcopy", 30s, &copy));
    ASSERT_TRUE(testsupport::waitForLine(record, "\tnamesake", 30s, &namesake));

    logtool::SenderProcess sender;
    ASSERT_TRUE(sender.start(QString::fromStdString(program), {QStringLiteral("Logger")}))
        << sender.error().toStdString();
    ASSERT_TRUE(testsupport::waitForLine(record, std::to_string(sender.pid()) + "\tLogger", 30s));
    EXPECT_TRUE(sender.poll());

    QList<qint64> running = logtool::processesRunning(QString::fromStdString(program));
    EXPECT_TRUE(running.contains(sender.pid()));
    EXPECT_TRUE(running.contains(copy.pid()));
    EXPECT_FALSE(running.contains(namesake.pid()));
    EXPECT_EQ(logtool::processesRunning(QString::fromStdString(other)), QList<qint64>{namesake.pid()});
    // Paths are compared with their case: "Lumacast" is not "lumacast".
    EXPECT_TRUE(logtool::processesRunning(QString::fromStdString(dir.file("bin/Lumacast"))).isEmpty());

    // Kept for the check after the end, when the child's pid must be gone from the list.
    const pid_t child = sender.pid();
    ASSERT_TRUE(sender.end(false));
    // end() asks the child to stop and need not wait for it, so the child is polled until it is
    // gone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sender.poll(); }, 30s));
    EXPECT_EQ(sender.exitCode(), 128 + SIGTERM);
    EXPECT_TRUE(copy.running());
    EXPECT_TRUE(namesake.running());
    running = logtool::processesRunning(QString::fromStdString(program));
    EXPECT_FALSE(running.contains(child));
    EXPECT_EQ(running, QList<qint64>{copy.pid()});
    // Nothing of ours is left to end: the others stay.
    EXPECT_FALSE(sender.end(true));
    EXPECT_TRUE(copy.running());
    EXPECT_TRUE(namesake.running());
}

// The lumacast a run hands over to may run from anywhere: it is the process
// that holds lumacast's single-instance mark in the user's runtime folder.
TEST(LoggingRun, TheRunningLumacastIsTheHolderOfItsInstanceMark)
{
    // The test process plays the sender: it takes the lock itself and asks for its own program
    // name, so the expected holder is simply getpid().
    ScratchDir dir("kipworth");
    UserFolders user(dir);
    user.apply();
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString selfName = QFileInfo(self).fileName();
    // Zero means that no instance runs.
    EXPECT_EQ(logtool::senderInstance(selfName), 0) << "no mark";
    {
        // QLockFile writes the pid of its process into the file, along with the program's name and
        // the host. The inner block ends the lock before a stale mark is written under the same
        // name.
        QLockFile mark(QString::fromStdString(user.runtime + "/Lumacast_Orlund.lock"));
        ASSERT_TRUE(mark.tryLock(0));
        EXPECT_EQ(logtool::senderInstance(selfName), ::getpid());
        EXPECT_EQ(logtool::senderInstance(QStringLiteral("lumacast")), 0) << "another program holds it";
        // A runtime folder others may enter is not lumacast's: it uses its
        // own under /tmp then, which holds no mark of this test.
        ::chmod(user.runtime.c_str(), 0755);
        EXPECT_EQ(logtool::senderInstance(selfName), 0);
        ::chmod(user.runtime.c_str(), 0700);
    }
    // A mark left by a process that has ended names nobody.
    testsupport::writeFile(user.runtime + "/Lumacast_Orlund.lock", "999999999\nlumacast\nhost\n");
    // The mark has the right program name, but 999999999 lies above the highest pid Linux hands
    // out, so no process can hold it.
    EXPECT_EQ(logtool::senderInstance(QStringLiteral("lumacast")), 0);

    // Whether a process logs: "Logger" in its last argument, case included.
    const std::string program = copyProgram(KIPWORTH_STANDIN, dir.file("bin"));
    // The position matters as much as the word: {"Logger", "-F"} is no match, because "-F" comes
    // last. With no arguments the last entry is the program path itself, which does not hold the
    // word.
    const struct {
        std::vector<std::string> arguments;
        bool logging;
    } rows[] = {{{"Logger"}, true}, {{"-F", "xLoggerx"}, true}, {{"Logger", "-F"}, false}, {{"logger"}, false},
                {{}, false}};
    for (const auto& row : rows) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
        testsupport::PeerProcess process(argv);
        ASSERT_TRUE(process.started()) << process.error();
        // Until the new program is loaded, the child's cmdline is still that of the test. Reading
        // the last argument earlier would judge the wrong command line.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return testsupport::readFile("/proc/" + std::to_string(process.pid()) + "/cmdline").find(program) == 0; },
            30s));
        EXPECT_EQ(logtool::lastArgumentHas(process.pid(), "Logger"), row.logging) << argv.back();
    }
    // No process has this pid, so there is no command line to read, and the answer is no.
    EXPECT_FALSE(logtool::lastArgumentHas(999999999, "Logger"));
}

// Covers a missing source, which must be reported as a failure, and a copy left over from before,
// which must be replaced.
TEST(LoggingRun, ApplicationLogIsCopiedBesideItself)
{
    ScratchDir dir("kipworth");
    const QString folder = QString::fromStdString(dir.path());
    QString error;
    EXPECT_FALSE(logtool::copyApplicationLog(folder, &error));
    testsupport::writeFile(dir.file("log.dat"), "[APP] new\n");
    // The old copy is longer than the new log. Writing over it without cutting it would leave its
    // tail behind, which the comparison of the whole content would show.
    testsupport::writeFile(dir.file("Lumacast_app.log"), "an older, longer copy\n");
    ASSERT_TRUE(logtool::copyApplicationLog(folder, &error)) << error.toStdString();
    EXPECT_EQ(testsupport::readFile(dir.file("Lumacast_app.log")), "[APP] new\n");
}

}  // namespace
