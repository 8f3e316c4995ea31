// The program itself under Xvfb, driven with xdotool as a user would:
// "Start and Log" starts the sender with "Logger" and its logs appear (the
// application log, the receiver SDK's log and the system report), "Stop
// Logging" ends that process and no other, the run waits for every copy of
// the sender program, then the mail dialog packs and uploads the logs (or
// shows why not). With the real lumacast (whenever it is built) the tool
// runs in a network namespace of the test's, where discovery finds nothing
// and sends nothing out and test receivers listen on their own ports:
// - a whole run: lumacast logs in to a first-generation test receiver and
//   mirrors, "Stop Logging", and the archive uploaded over TLS holds the
//   application log, an SDK log with the session and the system report;
// - a run that hands over to a lumacast already running, which "Stop
//   Logging" ends through its command relay;
// - kipworth and lumacast installed with `cmake --install` into a prefix.
#include "kipworth/support/kipworth_support.h"
#include "logtool/dialog_layout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace kipworth_test;
using namespace std::chrono_literals;
using testsupport::PeerOptions;
using testsupport::PeerProcess;
using testsupport::ScratchDir;

constexpr bool kStandIn = KIPWORTH_SENDER_IS_STANDIN != 0;
const char kTitle[] = "lumacast Kipworth Tool";
// Bounds for what must come: a sanitized lumacast on a busy machine takes
// seconds to start and to quit.
constexpr auto kStartLimit = 120s;
constexpr auto kEventLimit = 60s;

std::string receiverPath() { return std::string(LUMACAST_BINARY_DIR) + "/tests/peers/lmc1_test_receiver"; }

// A process that has not ended (a zombie has).
bool alive(pid_t pid)
{
    const std::string stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::vector<std::string> commandLine(pid_t pid)
{
    std::vector<std::string> arguments;
    std::istringstream text(testsupport::readFile("/proc/" + std::to_string(pid) + "/cmdline"));
    for (std::string argument; std::getline(text, argument, '\0');)
        arguments.push_back(argument);
    return arguments;
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class KipworthDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::toolAvailable("xdotool"))
            GTEST_SKIP() << "xdotool is not installed (package xdotool)";
        if (x_.display().empty())
            GTEST_SKIP() << x_.whyNot();
        if (!kStandIn) {
            lab_ = std::make_unique<testsupport::NetnsLab>(0);
            if (!lab_->skipReason().empty())
                GTEST_SKIP() << "lumacast runs in a network namespace of the test: " << lab_->skipReason();
        }
        sender_ = copyProgram(KIPWORTH_SENDER, dir_.file("sender"));
        namesakeProgram_ = copyProgram(KIPWORTH_STANDIN, dir_.file("other"));
    }

    // The namespace the tool, lumacast and the test's servers run in (none
    // with the stand-in).
    std::string ns() const { return lab_ ? lab_->client() : std::string(); }
    std::vector<std::string> inNs(std::vector<std::string> argv) const
    {
        if (lab_)
            argv.insert(argv.begin(), {"ip", "netns", "exec", lab_->client()});
        return argv;
    }

    // What the tool and the lumacast it starts see.
    std::map<std::string, std::string> toolEnv() const
    {
        auto env = user_.env();
        env["DISPLAY"] = x_.display();
        env["PATH"] = xdgOpen_.path();
        env["QT_QPA_PLATFORM"] = "xcb";
        env["QT_QUICK_BACKEND"] = "software";
        env["LIBGL_ALWAYS_SOFTWARE"] = "1";
        // A bus that is not there: the D-Bus library would otherwise start a
        // session bus of its own for the display and leave it running.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + dir_.file("no-session-bus");
        env["LSAN_OPTIONS"] =
            "suppressions=" LUMACAST_SOURCE_DIR "/tests/app/program_lsan.supp:print_suppressions=0";
        env["LUMACAST_PROGRAM"] = sender_;
        env["LUMACAST_STANDIN_RECORD"] = record_;
        env["LANG"] = "C.UTF-8";
        env["LC_ALL"] = "C.UTF-8";
        env["LANGUAGE"] = "";
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"})
            env[name] = "";
        return env;
    }

    void startTool(const std::map<std::string, std::string>& extra = {},
                   const std::string& program = KIPWORTH_PROGRAM)
    {
        PeerOptions options;
        options.env = toolEnv();
        for (const auto& [name, value] : extra)
            options.env[name] = value;
        options.logPath = toolLog_;
        tool_ = std::make_unique<PeerProcess>(inNs({program}), options);
        ASSERT_TRUE(tool_->started()) << tool_->error();
    }

    std::string xdotool(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return testsupport::runTool(argv, 20s, {{"DISPLAY", x_.display()}}).out;
    }

    std::string findWindow(const std::string& title) const
    {
        const std::string found = xdotool({"search", "--name", "^" + title + "$"});
        return found.substr(0, found.find('\n'));
    }

    std::string waitForWindow(const std::string& title, std::chrono::milliseconds limit = kEventLimit) const
    {
        std::string window;
        testsupport::waitUntil([&] { return !(window = findWindow(title)).empty(); }, limit, tool_.get());
        return window;
    }

    // A click as a user gives it: on the window brought to the front (the
    // lumacast window may lie over the dialog).
    void click(const std::string& window, const QRect& units) const
    {
        const QPoint centre = logtool::layout::toPixels(units).center();
        xdotool({"windowraise", window});
        xdotool({"mousemove", "--window", window, std::to_string(centre.x()), std::to_string(centre.y()), "click",
                 "1"});
    }

    void typeInto(const std::string& window, const std::string& text) const
    {
        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", "--clearmodifiers", "ctrl+a"});
        xdotool({"type", "--delay", "5", text});
        xdotool({"key", "Return"});
    }

    void pressKey(const std::string& window, const std::string& key) const
    {
        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", key});
    }

    // Waits for a line of the tool's own log ("kipworth: " + prefix; the
    // sender's lines are in the same file); the text after it up to suffix
    // (or the line's end), from the latest such line.
    std::string waitForLog(const std::string& prefix, const std::string& suffix = {},
                           std::chrono::milliseconds limit = kEventLimit) const
    {
        const std::string mark = "kipworth: " + prefix;
        std::string value;
        testsupport::waitUntil(
            [&] {
                bool found = false;
                for (const std::string& line : testsupport::readLines(toolLog_)) {
                    const size_t at = line.find(mark);
                    if (at == std::string::npos)
                        continue;
                    const std::string rest = line.substr(at + mark.size());
                    value = suffix.empty() ? rest : rest.substr(0, rest.find(suffix));
                    found = true;
                }
                return found;
            },
            limit, tool_.get());
        return value;
    }

    // Presses "Start and Log" and returns the sender the tool started.
    pid_t startAndLog(const std::string& program)
    {
        const std::string main = waitForWindow(kTitle, kStartLimit);
        EXPECT_FALSE(main.empty()) << testsupport::readFile(toolLog_);
        if (main.empty())
            return -1;
        click(main, logtool::layout::kStartAndLogButton);
        const std::string pid = waitForLog("Started " + program + " Logger (pid ", ")");
        EXPECT_FALSE(pid.empty()) << testsupport::readFile(toolLog_);
        return pid.empty() ? -1 : std::stoi(pid);
    }
    pid_t startAndLog() { return startAndLog(sender_); }

    // The sender runs with "Logger" and writes its logs where the tool looks
    // for them: the application log, the receiver SDK's log (its first lines
    // once the log is switched on) and, from the tool, the system report.
    void expectLoggingSender(pid_t sender, const std::string& program) const
    {
        EXPECT_EQ(commandLine(sender), (std::vector<std::string>{program, "Logger"}));
        if (kStandIn) {
            EXPECT_TRUE(testsupport::waitForLine(record_, std::to_string(sender) + "\tLogger", 30s));
        }
        EXPECT_TRUE(testsupport::waitForFile(user_.logFolder() + "/log.dat", kStartLimit))
            << "lumacast wrote no application log";
        EXPECT_TRUE(testsupport::waitForLine(user_.logFolder() + "/LumacastSDK_.log",
                                             "======== Begin LMC2Client API Log ========", kStartLimit))
            << "lumacast wrote no SDK log where the tool looks for it\n"
            << testsupport::readFile(toolLog_);
        EXPECT_TRUE(testsupport::waitForLine(user_.logFolder() + "/System.log", "[Lumacast]", kEventLimit));
    }
    void expectLoggingSender(pid_t sender) const { expectLoggingSender(sender, sender_); }

    std::vector<std::string> zipsIn(const std::string& folder) const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".zip")
                found.push_back(entry.path().string());
        return found;
    }

    std::vector<std::string> logFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(user_.logFolder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The text of one entry of a ZIP archive.
    static std::string zipEntry(const std::string& archive, const std::string& name)
    {
        return testsupport::runTool({"unzip", "-p", archive, name}).out;
    }

    // A first-generation test receiver at 127.0.0.5 on the receivers' own
    // ports, in the test's namespace.
    PeerProcess& receiver()
    {
        PeerOptions options;
        options.stdinPipe = true;  // it ends when its input does
        options.logPath = receiverLog_;
        receiver_ = std::make_unique<PeerProcess>(
            inNs({receiverPath(), "--bind", "127.0.0.5", "--command-port", "3268", "--image-port", "515",
                  "--audio-port", "1688"}),
            options);
        return *receiver_;
    }

    // Runs lumacast again with arguments: a second start that hands them to
    // the running one.
    testsupport::RunResult secondStart(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv{sender_};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return testsupport::runTool(inNs(argv), kStartLimit, toolEnv());
    }

    ScratchDir dir_{"kipworth"};
    Xvfb x_;
    UserFolders user_{dir_};
    RecordingXdgOpen xdgOpen_{dir_};
    std::unique_ptr<testsupport::NetnsLab> lab_;
    std::string record_ = dir_.file("record");
    std::string toolLog_ = dir_.file("kipworth.log");
    std::string receiverLog_ = dir_.file("receiver.log");
    std::string sender_, namesakeProgram_;
    std::unique_ptr<PeerProcess> receiver_;
    std::unique_ptr<PeerProcess> tool_;
};

TEST_F(KipworthDialog, StartAndLogStartsTheSenderAndStopLoggingEndsOnlyThatProcess)
{
    FtpServer server(dir_.path(), "support", "test-password", ns());
    if (!server.started())
        GTEST_SKIP() << server.whyNot();
    std::filesystem::create_directories(server.root() + "/incoming");
    writeUploadSettings(user_, {{"HOST", "127.0.0.1"}, {"PORT", std::to_string(server.port())}, {"USER", "support"},
                                {"PASSWORD", "test-password"}, {"TLS", "false"}, {"DIRECTORY", "incoming"}});

    // Processes the tool did not start: a program of the same name elsewhere
    // and (with the stand-in) another copy of the sender program itself.
    PeerOptions options;
    options.env = user_.env();
    options.env["LUMACAST_STANDIN_RECORD"] = record_;
    PeerProcess namesake({namesakeProgram_, "namesake"}, options);
    ASSERT_TRUE(namesake.started()) << namesake.error();
    std::unique_ptr<PeerProcess> copy;
    if (kStandIn) {
        copy = std::make_unique<PeerProcess>(std::vector<std::string>{sender_, "copy"}, options);
        ASSERT_TRUE(testsupport::waitForLine(record_, "\tcopy", 30s, copy.get()));
    }

    startTool();
    const pid_t sender = startAndLog();
    ASSERT_GT(sender, 0);
    expectLoggingSender(sender);

    click(findWindow(kTitle), logtool::layout::kStopLoggingButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !alive(sender); }, kEventLimit)) << testsupport::readFile(toolLog_);
    EXPECT_TRUE(namesake.running());
    if (copy) {
        // The run goes on while another copy of the sender program runs.
        EXPECT_TRUE(copy->running());
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return waitForLog("Waiting for " + sender_ + ": ") == std::to_string(copy->pid()); }, 30s))
            << testsupport::readFile(toolLog_);
        EXPECT_TRUE(findWindow("Mail").empty());
        copy->stop();
    }

    const std::string mail = waitForWindow("Mail");
    ASSERT_FALSE(mail.empty()) << testsupport::readFile(toolLog_);
    const std::vector<std::string> files = logFiles();
    for (const char* name : {"log.dat", "LumacastSDK_.log", "System.log"})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    typeInto(mail, "a/../../evil@example.com");

    const std::string sent = waitForLog("Sent ", " to 127.0.0.1");
    ASSERT_FALSE(sent.empty()) << testsupport::readFile(toolLog_) << server.log();
    EXPECT_EQ(sent.rfind("a_.._.._evil@example.com_lumacast_", 0), 0u) << sent;
    EXPECT_EQ(sent.substr(sent.size() - 4), ".zip");
    const std::string local = user_.localAppData() + "/" + sent;
    std::string output;
    EXPECT_EQ(testsupport::runCommand({"cmp", local, server.root() + "/incoming/" + sent}, &output), 0) << output;
    EXPECT_EQ(testsupport::runCommand({"unzip", "-t", local}, &output), 0) << output;
    std::vector<std::string> entries = zipEntries(local);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, files);
    const std::string serverLog = server.log();
    EXPECT_TRUE(has(serverLog, "<- EPSV") || has(serverLog, "<- PASV"));

    // Afterwards the application log is copied and the log folder shown.
    EXPECT_TRUE(testsupport::waitForFile(user_.logFolder() + "/Lumacast_app.log", 30s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !xdgOpen_.recorded().empty(); }, 30s));
    EXPECT_EQ(xdgOpen_.recorded().front(), (std::vector<std::string>{"file://" + user_.logFolder()}));
    EXPECT_TRUE(namesake.running());
    EXPECT_FALSE(findWindow(kTitle).empty());
    EXPECT_TRUE(tool_->running());
}

TEST_F(KipworthDialog, FailedUploadIsShownAndTheArchiveKept)
{
    FtpServer server(dir_.path(), "support", "test-password", ns());
    if (!server.started())
        GTEST_SKIP() << server.whyNot();
    writeUploadSettings(user_, {{"HOST", "127.0.0.1"}, {"PORT", std::to_string(server.port())}, {"USER", "support"},
                                {"PASSWORD", "test-password"}, {"TLS", "false"}});
    server.stop();

    startTool();
    const pid_t sender = startAndLog();
    ASSERT_GT(sender, 0);
    expectLoggingSender(sender);
    click(findWindow(kTitle), logtool::layout::kStopLoggingButton);

    const std::string mail = waitForWindow("Mail", kStartLimit);
    ASSERT_FALSE(mail.empty()) << testsupport::readFile(toolLog_);
    // An address that fails the check only warns; the dialog stays.
    typeInto(mail, "not an address");
    const std::string warning = waitForWindow("Warning");
    ASSERT_FALSE(warning.empty()) << testsupport::readFile(toolLog_);
    pressKey(warning, "Return");
    ASSERT_TRUE(testsupport::waitUntil([&] { return findWindow("Warning").empty(); }, 30s));
    EXPECT_FALSE(findWindow("Mail").empty());
    EXPECT_TRUE(zipsIn(user_.localAppData()).empty());

    typeInto(mail, "name@example.com");
    const std::string failed = waitForWindow("Log upload failed");
    ASSERT_FALSE(failed.empty()) << testsupport::readFile(toolLog_);
    const std::vector<std::string> kept = zipsIn(user_.localAppData());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testsupport::runCommand({"unzip", "-t", kept[0]}), 0);
    EXPECT_TRUE(has(testsupport::readFile(toolLog_), "They are kept in this file:\n" + kept[0]))
        << testsupport::readFile(toolLog_);
    EXPECT_FALSE(has(testsupport::readFile(toolLog_), "test-password"));

    pressKey(failed, "Return");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !xdgOpen_.recorded().empty(); }, 30s));
    EXPECT_TRUE(findWindow("Mail").empty());
}

TEST_F(KipworthDialog, TextsFollowTheUsersLanguage)
{
    const testsupport::RunResult locales = testsupport::runTool({"locale", "-a"});
    if (!has(locales.out, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale (de_DE.UTF-8) on this machine";
    startTool({{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}});
    EXPECT_FALSE(waitForWindow("lumacast Kipworth-Werkzeug").empty()) << testsupport::readFile(toolLog_);
}

// The whole run with the real programs: lumacast logs in to a receiver and
// mirrors while the tool logs, and what reaches support over TLS holds the
// session.
TEST_F(KipworthDialog, ALoggingRunCapturesTheReceiverSessionAndSendsItOverTls)
{
    if (kStandIn)
        GTEST_SKIP() << "lumacast is not built";
    TestCa ca;
    std::string why;
    ASSERT_TRUE(ca.make(dir_.path(), "ftps", &why)) << why;
    const std::string password = "ftps-Secret-7;x";
    FtpServer server(dir_.path(), "support", password, ca, ns());
    if (!server.started())
        GTEST_SKIP() << server.whyNot();
    std::filesystem::create_directories(server.root() + "/incoming");
    writeUploadSettings(user_, {{"HOST", "127.0.0.1"}, {"PORT", std::to_string(server.port())},
                                {"USER", "support"}, {"PASSWORD", "\"" + password + "\""}, {"TLS", "true"},
                                {"CA_FILE", ca.caFile}, {"DIRECTORY", "incoming"}});
    // A pairing code in lumacast's settings: it must not reach support.
    std::filesystem::create_directories(user_.config + "/Velto");
    testsupport::writeFile(user_.senderSettings(), "[General]\nENABLE_TABWING=false\nTABWING_CODE=pairing-4711\n");
    ::chmod(user_.senderSettings().c_str(), 0600);

    PeerProcess& room = receiver();
    ASSERT_TRUE(testsupport::waitForLine(receiverLog_, "\"ready\":true", kEventLimit, &room))
        << testsupport::readFile(receiverLog_);

    startTool();
    const pid_t sender = startAndLog();
    ASSERT_GT(sender, 0);
    expectLoggingSender(sender);
    // Once lumacast takes commands, it is told to mirror to the receiver as a
    // user would from a terminal.
    ASSERT_TRUE(testsupport::waitForLine(user_.logFolder() + "/log.dat", "listen ret:1", kStartLimit))
        << testsupport::readFile(toolLog_);
    const testsupport::RunResult handed = secondStart({"-F", "-IP", "127.0.0.5"});
    EXPECT_EQ(handed.exitCode, 0) << handed.out << handed.err;
    EXPECT_TRUE(has(handed.err, "the command was handed to it")) << handed.err;
    EXPECT_TRUE(testsupport::waitForLine(receiverLog_, "\"name\":\"LoginEx\"", kEventLimit, &room))
        << testsupport::readFile(toolLog_);
    EXPECT_TRUE(testsupport::waitForLine(receiverLog_, "\"ev\":\"image\"", kEventLimit, &room))
        << testsupport::readFile(toolLog_);

    click(findWindow(kTitle), logtool::layout::kStopLoggingButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !alive(sender); }, kEventLimit)) << testsupport::readFile(toolLog_);
    // lumacast ended the orderly way: it logged out.
    EXPECT_TRUE(testsupport::waitForLine(receiverLog_, "\"ev\":\"closed\"", kEventLimit, &room));
    EXPECT_EQ(waitForLog("The sender (pid " + std::to_string(sender) + ") ended with code "), "0")
        << testsupport::readFile(toolLog_);

    const std::string mail = waitForWindow("Mail");
    ASSERT_FALSE(mail.empty()) << testsupport::readFile(toolLog_);
    typeInto(mail, "ann@example.com");
    const std::string sent = waitForLog("Sent ", " to 127.0.0.1");
    ASSERT_FALSE(sent.empty()) << testsupport::readFile(toolLog_) << server.log();
    const std::string local = user_.localAppData() + "/" + sent;
    const std::string remote = server.root() + "/incoming/" + sent;
    std::string output;
    EXPECT_EQ(testsupport::runCommand({"cmp", local, remote}, &output), 0) << output;
    EXPECT_TRUE(has(server.log(), "<- AUTH TLS")) << server.log();
    EXPECT_TRUE(has(server.log(), "<- PROT P")) << server.log();
    EXPECT_EQ(testsupport::runCommand({"unzip", "-t", remote}, &output), 0) << output;

    // What support gets: the application log, the SDK log with the session
    // (the connection to the receiver and the stream), the system report.
    std::vector<std::string> entries = zipEntries(remote);
    for (const char* name : {"log.dat", "LumacastSDK_.log", "System.log"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), name), entries.end()) << name;
    const std::string appLog = zipEntry(remote, "log.dat");
    EXPECT_TRUE(has(appLog, "commandType:2 IP:127.0.0.5")) << appLog.substr(0, 4000);
    const std::string sdkLog = zipEntry(remote, "LumacastSDK_.log");
    EXPECT_TRUE(has(sdkLog, "Connect 127.0.0.5")) << sdkLog.substr(0, 4000);
    // The file the tool names (in lumacast's settings and for the mail link)
    // is the one lumacast wrote.
    const std::string named = waitForLog("\"LogFile\" = ", " in ");
    EXPECT_EQ(named, user_.logFolder() + "/LumacastSDK_.log");
    EXPECT_TRUE(has(testsupport::readFile(named), "Connect 127.0.0.5"));
    EXPECT_TRUE(has(sdkLog, "OpenStream id:")) << sdkLog.substr(0, 4000);
    const std::string report = zipEntry(remote, "System.log");
    for (const char* part : {"[Operating system]", "Kernel: Linux", "[Processor]", "[Memory]", "[Display]",
                             "Qt platform: xcb", "Screen 1: ", "[Libraries]", "[Sound]", "[Network]",
                             "lo: up running loopback", "127.0.0.1/8", "[Lumacast]", "TABWING_CODE is set (not shown)"})
        EXPECT_TRUE(has(report, part)) << part << "\n" << report;
    EXPECT_TRUE(has(report, "Program: " + sender_)) << report;
    for (const std::string& entry : entries) {
        const std::string text = zipEntry(remote, entry);
        EXPECT_FALSE(has(text, password)) << entry;
        EXPECT_FALSE(has(text, "pairing-4711")) << entry;
    }
    EXPECT_FALSE(has(testsupport::readFile(toolLog_), password));
}

// "Start and Log" while lumacast runs already: the new copy hands over and
// ends; the run follows the running one, the dialog says what is collected,
// and "Stop Logging" ends the running lumacast through its command relay
// (or, while it does not quit, says that it goes on logging).
TEST_F(KipworthDialog, StopLoggingEndsTheRunningLumacastARunHandedOverTo)
{
    if (kStandIn)
        GTEST_SKIP() << "lumacast is not built";
    PeerOptions options;
    options.env = toolEnv();
    options.logPath = dir_.file("running.log");
    PeerProcess running(inNs({sender_}), options);
    ASSERT_TRUE(running.started()) << running.error();
    ASSERT_TRUE(testsupport::waitForLine(user_.logFolder() + "/log.dat", "listen ret:1", kStartLimit, &running))
        << testsupport::readFile(dir_.file("running.log"));

    startTool();
    const pid_t sender = startAndLog();
    ASSERT_GT(sender, 0);
    EXPECT_EQ(waitForLog("The sender handed over to the running " + sender_ + " (pid ", ")"),
              std::to_string(running.pid()) + ", not logging")
        << testsupport::readFile(toolLog_);
    EXPECT_FALSE(alive(sender));
    // The run goes on while the running lumacast does.
    EXPECT_TRUE(running.running());
    EXPECT_TRUE(findWindow("Mail").empty());

    // Frozen, it takes the quit command but does not carry it out: the
    // dialog says that it goes on logging until it quits.
    running.sendSignal(SIGSTOP);
    const std::string main = waitForWindow(kTitle);
    ASSERT_FALSE(main.empty());
    click(main, logtool::layout::kStopLoggingButton);
    EXPECT_FALSE(waitForLog("Asked the running " + sender_ + " (pid " + std::to_string(running.pid()) +
                            ") to log out and quit through its command relay")
                     .empty())
        << testsupport::readFile(toolLog_);
    EXPECT_EQ(waitForLog("lumacast did not quit; it keeps logging until it quits. Your logs are collected then. (pid ",
                         ")", 90s),
              std::to_string(running.pid()))
        << testsupport::readFile(toolLog_);
    EXPECT_TRUE(findWindow("Mail").empty());
    // Going on, it quits as it was asked and the run ends.
    running.sendSignal(SIGCONT);
    EXPECT_EQ(running.wait(kEventLimit), 0) << testsupport::readFile(dir_.file("running.log"));
    EXPECT_TRUE(has(testsupport::readFile(user_.logFolder() + "/log.dat"), "commandType:257"));

    const std::string mail = waitForWindow("Mail");
    ASSERT_FALSE(mail.empty()) << testsupport::readFile(toolLog_);
    pressKey(mail, "Escape");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !xdgOpen_.recorded().empty(); }, 30s));
}

// As a new user would after `cmake --install`: kipworth from the prefix
// finds Log.ini, its catalogues and the lumacast installed beside it.
TEST_F(KipworthDialog, InstalledKipworthCompletesALoggingRunWithTheInstalledLumacast)
{
    if (kStandIn)
        GTEST_SKIP() << "lumacast is not built";
    const std::string prefix = dir_.file("prefix");
    const testsupport::RunResult install =
        testsupport::runTool({KIPWORTH_CMAKE, "--install", LUMACAST_BINARY_DIR, "--prefix", prefix}, 300s);
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    for (const char* file : {"bin/lumacast", "bin/kipworth", "share/kipworth/Log.ini",
                             "share/locale/de/LC_MESSAGES/Tolvane.mo", "share/applications/lumacast.desktop",
                             "share/applications/kipworth.desktop", "share/icons/hicolor/scalable/apps/lumacast.svg",
                             "share/icons/hicolor/256x256/apps/lumacast.png"})
        EXPECT_TRUE(std::filesystem::exists(prefix + "/" + file)) << file;

    FtpServer server(dir_.path(), "support", "test-password", ns());
    if (!server.started())
        GTEST_SKIP() << server.whyNot();
    writeUploadSettings(user_, {{"HOST", "127.0.0.1"}, {"PORT", std::to_string(server.port())}, {"USER", "support"},
                                {"PASSWORD", "test-password"}, {"TLS", "false"}});

    // Not told where lumacast is.
    startTool({{"LUMACAST_PROGRAM", ""}}, prefix + "/bin/kipworth");
    const pid_t sender = startAndLog(prefix + "/bin/lumacast");
    ASSERT_GT(sender, 0);
    expectLoggingSender(sender, prefix + "/bin/lumacast");
    click(findWindow(kTitle), logtool::layout::kStopLoggingButton);
    const std::string mail = waitForWindow("Mail", kStartLimit);
    ASSERT_FALSE(mail.empty()) << testsupport::readFile(toolLog_);
    typeInto(mail, "new.user@example.com");
    const std::string sent = waitForLog("Sent ", " to 127.0.0.1");
    ASSERT_FALSE(sent.empty()) << testsupport::readFile(toolLog_) << server.log();
    std::vector<std::string> entries = zipEntries(server.root() + "/" + sent);
    for (const char* name : {"log.dat", "LumacastSDK_.log", "System.log"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), name), entries.end()) << name;
    EXPECT_TRUE(has(zipEntry(server.root() + "/" + sent, "System.log"), "Program: " + prefix + "/bin/lumacast"));
    tool_->stop();

    // The installed catalogues are found.
    const testsupport::RunResult locales = testsupport::runTool({"locale", "-a"});
    if (has(locales.out, "de_DE.utf8")) {
        startTool({{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}}, prefix + "/bin/kipworth");
        EXPECT_FALSE(waitForWindow("lumacast Kipworth-Werkzeug").empty()) << testsupport::readFile(toolLog_);
    }
}

}  // namespace
