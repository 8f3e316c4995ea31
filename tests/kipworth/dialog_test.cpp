// The program itself under Xvfb, driven with xdotool as a user would:
// "Start and Log" starts the sender with "Logger", "Stop Logging" ends that
// process and no other, the run waits for every copy of the sender program,
// then the mail dialog packs and uploads the logs (or shows why not).
#include "kipworth/support/kipworth_support.h"
#include "logtool/dialog_layout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace kipworth_test;
using namespace std::chrono_literals;
using testsupport::PeerOptions;
using testsupport::PeerProcess;
using testsupport::ScratchDir;

constexpr bool kStandIn = KIPWORTH_SENDER_IS_STANDIN != 0;
const char kTitle[] = "lumacast Kipworth Tool";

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

class KipworthDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::toolAvailable("xdotool"))
            GTEST_SKIP() << "xdotool is not installed (package xdotool)";
        if (x_.display().empty())
            GTEST_SKIP() << x_.whyNot();
        sender_ = copyProgram(KIPWORTH_SENDER, dir_.file("sender"));
        namesakeProgram_ = copyProgram(KIPWORTH_STANDIN, dir_.file("other"));
    }

    std::map<std::string, std::string> toolEnv() const
    {
        auto env = user_.env();
        env["DISPLAY"] = x_.display();
        env["PATH"] = xdgOpen_.path();
        env["QT_QPA_PLATFORM"] = "xcb";
        env["LUMACAST_PROGRAM"] = sender_;
        env["LUMACAST_STANDIN_RECORD"] = record_;
        env["LANG"] = "C.UTF-8";
        env["LC_ALL"] = "C.UTF-8";
        env["LANGUAGE"] = "";
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"})
            env[name] = "";
        return env;
    }

    void startTool(const std::map<std::string, std::string>& extra = {})
    {
        PeerOptions options;
        options.env = toolEnv();
        for (const auto& [name, value] : extra)
            options.env[name] = value;
        options.logPath = toolLog_;
        tool_ = std::make_unique<PeerProcess>(std::vector<std::string>{KIPWORTH_PROGRAM}, options);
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

    std::string waitForWindow(const std::string& title, std::chrono::milliseconds limit = 60s) const
    {
        std::string window;
        testsupport::waitUntil([&] { return !(window = findWindow(title)).empty(); }, limit, tool_.get());
        return window;
    }

    void click(const std::string& window, const QRect& units) const
    {
        const QPoint centre = logtool::layout::toPixels(units).center();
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

    void pressReturn(const std::string& window) const
    {
        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", "Return"});
    }

    // Waits for a line of the tool's log holding prefix; the text after it up
    // to suffix (or the line's end), from the latest such line.
    std::string waitForLog(const std::string& prefix, const std::string& suffix = {},
                           std::chrono::milliseconds limit = 60s) const
    {
        std::string value;
        testsupport::waitUntil(
            [&] {
                bool found = false;
                for (const std::string& line : testsupport::readLines(toolLog_)) {
                    const size_t at = line.find(prefix);
                    if (at == std::string::npos)
                        continue;
                    const std::string rest = line.substr(at + prefix.size());
                    value = suffix.empty() ? rest : rest.substr(0, rest.find(suffix));
                    found = true;
                }
                return found;
            },
            limit, tool_.get());
        return value;
    }

    // Presses "Start and Log" and returns the sender the tool started.
    pid_t startAndLog()
    {
        const std::string main = waitForWindow(kTitle);
        EXPECT_FALSE(main.empty()) << testsupport::readFile(toolLog_);
        if (main.empty())
            return -1;
        click(main, logtool::layout::kStartAndLogButton);
        const std::string pid = waitForLog("Started " + sender_ + " Logger (pid ", ")");
        EXPECT_FALSE(pid.empty()) << testsupport::readFile(toolLog_);
        return pid.empty() ? -1 : std::stoi(pid);
    }

    // The sender starts with "Logger" and its log appears.
    void expectLoggingSender(pid_t sender) const
    {
        EXPECT_EQ(commandLine(sender), (std::vector<std::string>{sender_, "Logger"}));
        const std::string appLog = user_.logFolder() + "/log.dat";
        EXPECT_TRUE(testsupport::waitForFile(appLog, 60s)) << "lumacast wrote no application log";
        if (kStandIn) {
            EXPECT_TRUE(testsupport::waitForLine(record_, std::to_string(sender) + "\tLogger", 30s));
            EXPECT_TRUE(testsupport::waitForLine(user_.logFolder() + "/lumacast_SDK.log", "SDK log on", 30s));
        }
    }

    std::vector<std::string> zipsIn(const std::string& folder) const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".zip")
                found.push_back(entry.path().string());
        return found;
    }

    ScratchDir dir_{"kipworth"};
    Xvfb x_;
    UserFolders user_{dir_};
    RecordingXdgOpen xdgOpen_{dir_};
    std::string record_ = dir_.file("record");
    std::string toolLog_ = dir_.file("kipworth.log");
    std::string sender_, namesakeProgram_;
    std::unique_ptr<PeerProcess> tool_;
};

TEST_F(KipworthDialog, StartAndLogStartsTheSenderAndStopLoggingEndsOnlyThatProcess)
{
    FtpServer server(dir_.path(), "support", "test-password");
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
    ASSERT_TRUE(testsupport::waitUntil([&] { return !alive(sender); }, 30s)) << testsupport::readFile(toolLog_);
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
    const std::vector<std::string> logFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(user_.logFolder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }();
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
    EXPECT_EQ(entries, logFiles);
    const std::string serverLog = server.log();
    EXPECT_TRUE(serverLog.find("<- EPSV") != std::string::npos || serverLog.find("<- PASV") != std::string::npos);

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
    FtpServer server(dir_.path(), "support", "test-password");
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

    const std::string mail = waitForWindow("Mail");
    ASSERT_FALSE(mail.empty()) << testsupport::readFile(toolLog_);
    // An address that fails the check only warns; the dialog stays.
    typeInto(mail, "not an address");
    const std::string warning = waitForWindow("Warning");
    ASSERT_FALSE(warning.empty()) << testsupport::readFile(toolLog_);
    pressReturn(warning);
    ASSERT_TRUE(testsupport::waitUntil([&] { return findWindow("Warning").empty(); }, 30s));
    EXPECT_FALSE(findWindow("Mail").empty());
    EXPECT_TRUE(zipsIn(user_.localAppData()).empty());

    typeInto(mail, "name@example.com");
    const std::string failed = waitForWindow("Log upload failed");
    ASSERT_FALSE(failed.empty()) << testsupport::readFile(toolLog_);
    const std::vector<std::string> kept = zipsIn(user_.localAppData());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testsupport::runCommand({"unzip", "-t", kept[0]}), 0);
    EXPECT_NE(testsupport::readFile(toolLog_).find("They are kept in this file:\n" + kept[0]), std::string::npos)
        << testsupport::readFile(toolLog_);
    EXPECT_EQ(testsupport::readFile(toolLog_).find("test-password"), std::string::npos);

    pressReturn(failed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !xdgOpen_.recorded().empty(); }, 30s));
    EXPECT_TRUE(findWindow("Mail").empty());
}

TEST_F(KipworthDialog, TextsFollowTheUsersLanguage)
{
    const testsupport::RunResult locales = testsupport::runTool({"locale", "-a"});
    if (locales.out.find("de_DE.utf8") == std::string::npos)
        GTEST_SKIP() << "no German locale (de_DE.UTF-8) on this machine";
    startTool({{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}});
    EXPECT_FALSE(waitForWindow("lumacast Kipworth-Werkzeug").empty()) << testsupport::readFile(toolLog_);
}

}  // namespace
