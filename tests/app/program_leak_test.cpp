// The program as a user starts it, under the sanitizers: no LSAN_OPTIONS,
// the scene graph the OpenGL probe chooses (Mesa on Xvfb), in a network
// namespace of the test's. Quit by a second start's -X, it ends with code 0
// and without a LeakSanitizer report: Qt's own leaks are suppressed by
// function in the program itself, and no library is unloaded before the leak
// check (src/app/lsan_suppressions.cpp).
#include "app/support/app_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::readFile;

// Under the sanitizers on a busy machine a start takes seconds; these bound
// waits for something that must come, never how fast it comes.
constexpr auto kStartLimit = 120s;

std::string programPath() { return std::string(LUMACAST_BINARY_DIR) + "/src/app/lumacast"; }

TEST(ProgramLeakCheck, QuitByASecondStartEndsWithCodeZeroWithoutSuppressionsFromOutside)
{
    if (access(programPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "lumacast is not built";
    testsupport::NetnsLab lab(0);
    if (!lab.skipReason().empty())
        GTEST_SKIP() << lab.skipReason();
    app_test::ScratchHome home("leak-check");
    app_test::XvfbServer xvfb("1280x800x24");
    if (xvfb.display().empty())
        GTEST_SKIP() << xvfb.whyNot();

    std::map<std::string, std::string> env = home.environment();
    env["DISPLAY"] = xvfb.display();
    env["QT_QPA_PLATFORM"] = "xcb";
    env["LC_ALL"] = "C.UTF-8";
    env["LANG"] = "C.UTF-8";
    env["LSAN_OPTIONS"] = "";      // none: what the program brings must do
    env["QT_QUICK_BACKEND"] = "";  // the OpenGL probe decides
    env["LIBGL_ALWAYS_SOFTWARE"] = "1";
    // A bus that is not there: without any, the D-Bus library would start a
    // session bus of its own for the display and leave it running.
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + home.file("no-session-bus");
    const std::vector<std::string> inNamespace{"ip", "netns", "exec", lab.client(), programPath()};

    testsupport::PeerOptions options;
    options.env = env;
    options.logPath = home.file("first.log");
    testsupport::PeerProcess first(inNamespace, options);
    ASSERT_TRUE(first.started()) << first.error();
    // The terminal stays quiet: the start is read in the application log.
    const std::string appLog = home.environment().at("XDG_CACHE_HOME") + "/Velto/lumacast/log/log.dat";
    ASSERT_TRUE(testsupport::waitForLine(appLog, "listen ret:1", kStartLimit, &first))
        << readFile(options.logPath) << readFile(appLog);
    // Mapped: its scene graph has rendered.
    const bool mapped = testsupport::waitUntil(
        [&] {
            return testsupport::runTool({"xdotool", "search", "--onlyvisible", "--name", "^Lumacast$"}, 20s,
                                        {{"DISPLAY", xvfb.display()}})
                       .exitCode == 0;
        },
        kStartLimit, &first);
    ASSERT_TRUE(mapped) << readFile(options.logPath);

    std::vector<std::string> quit(inNamespace);
    quit.push_back("-X");
    const testsupport::RunResult second = testsupport::runTool(quit, kStartLimit, env);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // A LeakSanitizer report fails the test here too (the peer's log is checked).
    EXPECT_EQ(first.finish(kStartLimit), 0) << readFile(options.logPath).substr(0, 200000);
}

}  // namespace
