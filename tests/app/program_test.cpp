// The real `lumacast` as processes of their own on an X server (Xvfb), each
// run in a network namespace of the test's (only its loopback: discovery
// finds nothing and sends nothing out) with first-generation test receivers
// at 127.0.0.5 and 127.0.0.6 on the receivers' own ports:
// - a second start hands its command to the first and ends at once; the
//   first logs in and mirrors; "-X" ends the first with code 0;
// - a first instance killed with SIGKILL leaves a lock and a socket that the
//   next start takes over; SIGTERM ends the program the orderly way;
// - another user's process does not reach the relay;
// - connection files name the receiver to log in to, at start and handed
//   over by a second start; a file of another kind is "Incorrect file";
// - mouse movement over the window restarts the 5 s idle count;
// - start and quit are clean under the sanitizers with OpenGL, with the
//   software scene graph, and where no OpenGL exists (the program
//   falls back to the software scene graph by itself);
// - without a display the program says so and ends with an error code;
// - a whole session (start, log in, mirror, stop, quit) prints nothing on
//   the terminal: its diagnostics, Qt's and the QML's included, are in the
//   application log, in our own words.
//
// Each program started keeps its application log in a cache folder of its
// own; what it writes on its terminal goes to a file of its own.

#include "app/support/app_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace app_test;
using namespace std::chrono_literals;
using testsupport::PeerOptions;
using testsupport::PeerProcess;
using testsupport::readFile;
using testsupport::waitForLine;
using testsupport::waitUntil;

// Under the sanitizers on a busy machine a start takes seconds; these bound
// waits for something that must come, never how fast it comes.
constexpr auto kStartLimit = 120s;
constexpr auto kEventLimit = 60s;

std::string programPath() { return std::string(LUMACAST_BINARY_DIR) + "/src/app/lumacast"; }
std::string receiverPath() { return std::string(LUMACAST_BINARY_DIR) + "/tests/peers/lmc1_test_receiver"; }

int countOf(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The main window ("Lumacast", 410 wide) as xwininfo sees it: lines like
//   0x200018 "Lumacast": ("lumacast" "Lumacast")  410x670+435+43  +435+43
std::optional<Geometry> mainWindow(const std::string& display)
{
    const testsupport::RunResult tree =
        testsupport::runTool({"xwininfo", "-root", "-tree"}, 20s, {{"DISPLAY", display}});
    std::istringstream lines(tree.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t named = line.find("\"Lumacast\": (\"");
        const size_t close = named == std::string::npos ? named : line.find(')', named);
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string size, absolute;
        rest >> size >> absolute;
        Geometry g;
        char x = 0;
        if (std::sscanf(size.c_str(), "%d%c%d", &g.width, &x, &g.height) != 3 || x != 'x')
            continue;
        // "+X+Y", where X or Y may be negative ("+-5").
        const char* at = absolute.c_str();
        char* end = nullptr;
        if (*at++ != '+')
            continue;
        g.x = static_cast<int>(std::strtol(at, &end, 10));
        if (end == at || *end != '+')
            continue;
        at = end + 1;
        g.y = static_cast<int>(std::strtol(at, &end, 10));
        if (end == at)
            continue;
        if (g.width == 410)
            return g;
    }
    return std::nullopt;
}

// A namespace, an X server and a home for the programs of one test.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(programPath().c_str(), X_OK) != 0)
            GTEST_SKIP() << "lumacast is not built";
        if (!lab_.skipReason().empty())
            GTEST_SKIP() << lab_.skipReason();
    }

    // Starts Xvfb (with extra options); false (the test skipped) without it.
    bool startDisplay(const std::vector<std::string>& extra = {})
    {
        xvfb_ = std::make_unique<XvfbServer>("1280x800x24", extra);
        return !xvfb_->display().empty();
    }

    std::map<std::string, std::string> environment(const std::string& backend = "software") const
    {
        auto env = home_.environment();
        env["DISPLAY"] = xvfb_ ? xvfb_->display() : "";
        env["QT_QPA_PLATFORM"] = "xcb";
        env["LC_ALL"] = "C.UTF-8";
        env["LANG"] = "C.UTF-8";
        env["LSAN_OPTIONS"] = "suppressions=" LUMACAST_SOURCE_DIR "/tests/app/program_lsan.supp:print_suppressions=0";
        // Unset: the program probes OpenGL; Mesa renders in software either way.
        env["QT_QUICK_BACKEND"] = backend == "opengl" || backend == "probe" ? "" : backend;
        env["LIBGL_ALWAYS_SOFTWARE"] = "1";
        // A bus that is not there: without any, the D-Bus library would start
        // a session bus of its own for the display and leave it running.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + home_.file("no-session-bus");
        return env;
    }

    std::vector<std::string> inNamespace(std::vector<std::string> argv) const
    {
        argv.insert(argv.begin(), {"ip", "netns", "exec", lab_.client()});
        return argv;
    }

    // A program that stays: the first instance.
    std::unique_ptr<PeerProcess> start(const std::string& name, const std::vector<std::string>& arguments = {},
                                       const std::map<std::string, std::string>& extra = {},
                                       const std::string& backend = "software")
    {
        PeerOptions options;
        options.env = environment(backend);
        options.env["XDG_CACHE_HOME"] = cacheOf(name);
        for (const auto& [key, value] : extra)
            options.env[key] = value;
        options.logPath = terminal(name);
        std::vector<std::string> argv{programPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<PeerProcess>(inNamespace(argv), options);
    }

    // A program that is to end by itself: a second start.
    testsupport::RunResult run(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv{programPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return testsupport::runTool(inNamespace(argv), kStartLimit, environment());
    }

    // A first-generation receiver at this address on its usual ports.
    PeerProcess& receiver(const std::string& address)
    {
        PeerOptions options;
        options.stdinPipe = true;  // it ends when its input does
        options.logPath = home_.file("receiver-" + address + ".log");
        receivers_.push_back(std::make_unique<PeerProcess>(
            inNamespace({receiverPath(), "--bind", address, "--command-port", "3268", "--image-port", "515",
                         "--audio-port", "1688"}),
            options));
        return *receivers_.back();
    }
    std::string receiverLog(const std::string& address) const { return home_.file("receiver-" + address + ".log"); }

    // What the program started as `name` wrote on its terminal.
    std::string terminal(const std::string& name) const { return home_.file(name + ".terminal"); }
    std::string cacheOf(const std::string& name) const { return home_.file("cache-" + name); }
    // Its application log.
    std::string log(const std::string& name) const { return cacheOf(name) + "/Velto/lumacast/log/log.dat"; }
    bool said(const std::string& name, const std::string& text, PeerProcess* process,
              std::chrono::milliseconds limit = kEventLimit)
    {
        return waitForLine(log(name), text, limit, process);
    }
    // Its terminal (a sanitizer's report) and the end of its log, for a
    // failure's message.
    std::string whatItSaid(const std::string& name) const
    {
        const std::string appLog = readFile(log(name));
        return "terminal:\n" + readFile(terminal(name)).substr(0, 100000) + "\nlog (end):\n" +
               appLog.substr(appLog.size() > 100000 ? appLog.size() - 100000 : 0);
    }
    bool listening(const std::string& name, PeerProcess* process) { return said(name, "listen ret:1", process, kStartLimit); }

    // The milliseconds a second start reported for handing its command over.
    static long handOverMs(const std::string& output)
    {
        static const std::string said = "the command was handed to it (";
        const size_t at = output.find(said);
        if (at == std::string::npos)
            return -1;
        const char* digits = output.c_str() + at + said.size();
        char* end = nullptr;
        const long ms = std::strtol(digits, &end, 10);
        return end != digits && std::strncmp(end, " ms)", 4) == 0 ? ms : -1;
    }

    testsupport::NetnsLab lab_{0};
    ScratchHome home_{"program"};
    std::unique_ptr<XvfbServer> xvfb_;
    std::vector<std::unique_ptr<PeerProcess>> receivers_;
};

TEST_F(ProgramTest, SecondStartHandsItsCommandOverAndTheFirstLogsInMirrorsAndQuits)
{
    if (!startDisplay())
        GTEST_SKIP() << xvfb_->whyNot();
    PeerProcess& room = receiver("127.0.0.5");
    ASSERT_TRUE(waitForLine(receiverLog("127.0.0.5"), "\"ready\":true", kEventLimit, &room));
    auto first = start("first");
    ASSERT_TRUE(listening("first", first.get())) << readFile(log("first"));
    ASSERT_TRUE(waitUntil([&] { return mainWindow(xvfb_->display()).has_value(); }, kEventLimit, first.get()));

    const testsupport::RunResult second = run({"-F", "-IP", "127.0.0.5"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    const long ms = handOverMs(second.err);
    EXPECT_GE(ms, 0) << second.err;
    EXPECT_LT(ms, 1000) << "by the second start's own clock";
    EXPECT_EQ(countOf(readFile(log("first")), "Controller::onRecvDataFromIPC"), 1) << "one record, taken once";

    EXPECT_TRUE(said("first", "commandType:2 IP:127.0.0.5", first.get())) << readFile(log("first"));
    EXPECT_TRUE(waitForLine(receiverLog("127.0.0.5"), "\"name\":\"LoginEx\"", kEventLimit, &room));
    EXPECT_TRUE(waitForLine(receiverLog("127.0.0.5"), "\"ev\":\"image\"", kEventLimit, &room))
        << "full-screen mirroring started";

    const testsupport::RunResult quit = run({"-X"});
    EXPECT_EQ(quit.exitCode, 0) << quit.err;
    EXPECT_EQ(first->wait(kStartLimit), 0) << whatItSaid("first");
    EXPECT_TRUE(said("first", "commandType:257", nullptr, 1s));
    // The receiver saw the sender go.
    EXPECT_TRUE(waitForLine(receiverLog("127.0.0.5"), "\"ev\":\"closed\"", kEventLimit, &room));
}

// A first start with a command: the log-in goes ahead while the windows are
// made, and what the start says before they exist (here: the USB driver the
// stored setting wants is missing) still reaches them.
TEST_F(ProgramTest, AFirstStartsCommandMirrorsAndWhatTheStartSaysReachesTheWindow)
{
    if (!startDisplay())
        GTEST_SKIP() << xvfb_->whyNot();
    const std::string folder = home_.configFolder() + "/Velto";
    ::mkdir(home_.configFolder().c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    std::ofstream(folder + "/lumacast.conf", std::ios::trunc) << "[General]\nENABLE_UOIP=true\n";
    PeerProcess& room = receiver("127.0.0.5");
    ASSERT_TRUE(waitForLine(receiverLog("127.0.0.5"), "\"ready\":true", kEventLimit, &room));

    auto first = start("first", {"-F", "-IP", "127.0.0.5"});
    EXPECT_TRUE(waitForLine(receiverLog("127.0.0.5"), "\"ev\":\"image\"", kEventLimit, &room))
        << whatItSaid("first");
    ASSERT_TRUE(listening("first", first.get())) << whatItSaid("first");
    // The warning about the driver shows.
    EXPECT_TRUE(waitUntil(
        [&] {
            return testsupport::runTool({"xwininfo", "-root", "-tree"}, 20s, {{"DISPLAY", xvfb_->display()}})
                       .out.find("\"Warning\": (") != std::string::npos;
        },
        kEventLimit, first.get()))
        << whatItSaid("first");

    const testsupport::RunResult quit = run({"-X"});
    EXPECT_EQ(quit.exitCode, 0) << quit.err;
    EXPECT_EQ(first->wait(kStartLimit), 0) << whatItSaid("first");
}

TEST_F(ProgramTest, AKilledFirstInstanceIsTakenOverAndATerminatedOneEndsInOrder)
{
    if (!startDisplay())
        GTEST_SKIP() << xvfb_->whyNot();
    auto crashed = start("crashed");
    ASSERT_TRUE(listening("crashed", crashed.get())) << readFile(log("crashed"));
    ASSERT_EQ(kill(crashed->pid(), SIGKILL), 0);
    EXPECT_EQ(crashed->wait(kEventLimit), 128 + SIGKILL);
    // What it leaves behind.
    struct stat st {};
    EXPECT_EQ(stat((home_.runtimeFolder() + "/Lumacast_Orlund.lock").c_str(), &st), 0);
    EXPECT_EQ(stat((home_.runtimeFolder() + "/LumacastIPC").c_str(), &st), 0);

    auto next = start("next");
    ASSERT_TRUE(listening("next", next.get())) << readFile(log("next"));
    ASSERT_TRUE(waitUntil([&] { return mainWindow(xvfb_->display()).has_value(); }, kEventLimit, next.get()));
    // It is the first instance now: a later start hands over to it.
    const testsupport::RunResult later = run({"-V"});
    EXPECT_EQ(later.exitCode, 0);
    EXPECT_GE(handOverMs(later.err), 0) << later.err;
    EXPECT_TRUE(said("next", "commandType:7", next.get()));

    // SIGTERM: logged out, taken down in order, clean (the sanitizers would
    // end it otherwise), code 0.
    ASSERT_EQ(kill(next->pid(), SIGTERM), 0);
    EXPECT_EQ(next->wait(kStartLimit), 0) << whatItSaid("next");
    EXPECT_TRUE(said("next", "logging out and quitting", nullptr, 1s));
}

TEST_F(ProgramTest, AnotherUserDoesNotReachTheRelay)
{
    if (!testsupport::toolAvailable("socat") || !testsupport::toolAvailable("runuser"))
        GTEST_SKIP() << "socat or runuser is not installed";
    uid_t uid;
    gid_t gid;
    std::string why;
    if (!otherUser(&uid, &gid, &why))
        GTEST_SKIP() << why;
    if (!startDisplay())
        GTEST_SKIP() << xvfb_->whyNot();
    chmod(home_.root().c_str(), 0755);
    auto first = start("first");
    ASSERT_TRUE(listening("first", first.get())) << readFile(log("first"));
    const std::string socket = home_.runtimeFolder() + "/LumacastIPC";
    struct stat st {};
    ASSERT_EQ(stat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(home_.runtimeFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string record = home_.file("record.bin");
    ASSERT_TRUE(testsupport::writeFile(record, std::string(1160, '\0')));
    chmod(record.c_str(), 0644);
    std::string output;
    EXPECT_NE(testsupport::runCommand({"runuser", "-u", "lumacast-relay", "--", "socat", "-u", "OPEN:" + record,
                                       "UNIX-CONNECT:" + socket},
                                      &output, 30s),
              0)
        << output;
    EXPECT_EQ(countOf(readFile(log("first")), "IPCForCommandLine::onNewConnection"), 0);
    ASSERT_EQ(kill(first->pid(), SIGTERM), 0);
    EXPECT_EQ(first->wait(kStartLimit), 0) << readFile(log("first"));
}

TEST_F(ProgramTest, ConnectionFilesNameTheReceiverAtStartAndWhenHandedOver)
{
    if (!startDisplay())
        GTEST_SKIP() << xvfb_->whyNot();
    PeerProcess& five = receiver("127.0.0.5");
    PeerProcess& six = receiver("127.0.0.6");
    ASSERT_TRUE(waitForLine(receiverLog("127.0.0.5"), "\"ready\":true", kEventLimit, &five));
    ASSERT_TRUE(waitForLine(receiverLog("127.0.0.6"), "\"ready\":true", kEventLimit, &six));

    // Written by Python's own XML writer and codecs, as another program would.
    const std::string utf16 = home_.file("Room Six.LMC");
    const std::string several = home_.file("rooms.lmc");
    const std::string wrongRoot = home_.file("other.LMC");
    const testsupport::RunResult written = runPython(R"(
import sys
def document(root, ips):
    devices = "".join("<Device><Name>r</Name><IP>%s</IP></Device>" % ip for ip in ips)
    return "<%s><Lumacast>%s</Lumacast><IP>10.9.9.9</IP></%s>" % (root, devices, root)
open(sys.argv[1], "wb").write(('<?xml version="1.0" encoding="UTF-16"?>' + document("Devices", ["127.0.0.6"])).encode("utf-16"))
open(sys.argv[2], "wb").write(('<?xml version="1.0" encoding="UTF-8"?>' + document("Devices", ["10.1.1.1", "127.0.0.5"])).encode("utf-8"))
open(sys.argv[3], "wb").write(('<?xml version="1.0" encoding="UTF-8"?>' + document("devices", ["127.0.0.5"])).encode("utf-8"))
)",
                                                     {utf16, several, wrongRoot});
    ASSERT_EQ(written.exitCode, 0) << written.err;

    // At start, UTF-16: the one address.
    auto first = start("first", {utf16});
    ASSERT_TRUE(listening("first", first.get())) << readFile(log("first"));
    EXPECT_TRUE(waitForLine(receiverLog("127.0.0.6"), "\"name\":\"LoginEx\"", kEventLimit, &six))
        << readFile(log("first")).substr(0, 100000);

    // Another root: nothing handed over, the file named as incorrect.
    const testsupport::RunResult refused = run({wrongRoot});
    EXPECT_EQ(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("Incorrect file"), std::string::npos) << refused.err;
    EXPECT_EQ(handOverMs(refused.err), -1);

    // Handed over, UTF-8 with several addresses: the last one read.
    const testsupport::RunResult handed = run({several});
    EXPECT_EQ(handed.exitCode, 0);
    EXPECT_GE(handOverMs(handed.err), 0) << handed.err;
    EXPECT_TRUE(said("first", "commandType:1 IP:127.0.0.5", first.get()));
    EXPECT_TRUE(waitForLine(receiverLog("127.0.0.5"), "\"name\":\"LoginEx\"", kEventLimit, &five));
    EXPECT_EQ(countOf(readFile(log("first")), "10.1.1.1"), 0);
    EXPECT_EQ(countOf(readFile(log("first")), "10.9.9.9"), 0);

    EXPECT_EQ(run({"CLOSE"}).exitCode, 0);
    EXPECT_EQ(first->wait(kStartLimit), 0);
}

TEST_F(ProgramTest, MouseMovementOverTheWindowRestartsTheIdleCount)
{
    if (!testsupport::toolAvailable("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    if (!startDisplay())
        GTEST_SKIP() << xvfb_->whyNot();
    auto program = start("idle");
    ASSERT_TRUE(listening("idle", program.get())) << readFile(log("idle"));
    std::optional<Geometry> window;
    ASSERT_TRUE(waitUntil([&] { return (window = mainWindow(xvfb_->display())).has_value(); }, kEventLimit,
                          program.get()));
    const std::string idle = "No activity for 5000 ms";
    // Untouched, it reports idleness once.
    ASSERT_TRUE(said("idle", idle, program.get()));
    const int before = countOf(readFile(log("idle")), idle);

    // A move every second over the window, for eight seconds: the count
    // restarts each time and never reaches 5 s.
    const std::map<std::string, std::string> display{{"DISPLAY", xvfb_->display()}};
    for (int i = 0; i < 8; ++i) {
        const int x = window->x + 100 + (i % 2) * 150;
        const int y = window->y + 300 + (i % 3) * 40;
        ASSERT_EQ(testsupport::runTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, 20s, display)
                      .exitCode,
                  0);
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(countOf(readFile(log("idle")), idle), before);
    }
    // Left alone again: one more report.
    EXPECT_TRUE(waitUntil([&] { return countOf(readFile(log("idle")), idle) == before + 1; }, kEventLimit,
                          program.get()));
    ASSERT_EQ(kill(program->pid(), SIGTERM), 0);
    EXPECT_EQ(program->wait(kStartLimit), 0);
}

TEST_F(ProgramTest, ASessionPrintsNothingOnTheTerminalAndLogsInOurOwnWords)
{
    if (!startDisplay())
        GTEST_SKIP() << xvfb_->whyNot();
    PeerProcess& room = receiver("127.0.0.5");
    ASSERT_TRUE(waitForLine(receiverLog("127.0.0.5"), "\"ready\":true", kEventLimit, &room));

    // Start, log in and mirror; stop; quit.
    auto program = start("session", {"-F", "-IP", "127.0.0.5"});
    ASSERT_TRUE(waitForLine(receiverLog("127.0.0.5"), "\"name\":\"LoginEx\"", kStartLimit, &room))
        << whatItSaid("session");
    ASSERT_TRUE(waitForLine(receiverLog("127.0.0.5"), "\"ev\":\"image\"", kEventLimit, &room)) << whatItSaid("session");
    ASSERT_TRUE(said("session", "listen ret:1", program.get()));
    EXPECT_EQ(run({"-S"}).exitCode, 0);
    EXPECT_TRUE(waitForLine(receiverLog("127.0.0.5"), "\"name\":\"StopPlayImage\"", kEventLimit, &room));
    EXPECT_EQ(run({"-X"}).exitCode, 0);
    ASSERT_EQ(program->wait(kStartLimit), 0) << whatItSaid("session");
    EXPECT_TRUE(waitForLine(receiverLog("127.0.0.5"), "\"ev\":\"closed\"", kEventLimit, &room));

    // Nothing on the terminal: any line that appears there is one the user
    // did not ask for.
    EXPECT_EQ(readFile(terminal("session")), "");

    // The diagnostics are in the application log: the program's own, Qt's
    // and the early ones from before the log had its file.
    const std::string appLog = readFile(log("session"));
    for (const char* line : {"locale: ", "font: ", "Engine: made", "Engine: log-in by address asked for",
                             "commandType:2 IP:127.0.0.5", "[Controller::onLoginResult]", "DesktopClient::startMirroring",
                             "commandType:256", "commandType:257"})
        EXPECT_NE(appLog.find(line), std::string::npos) << line << "\n" << appLog.substr(0, 100000);
    // In our own words: no names of the Windows functions the lines once
    // came from.
    for (const char* windows : {"__thiscall", "__cdecl", "Win32", "WinAudioEncoder", "registry", "HKEY", "GetLastError",
                                ".dll", "FileNameParserWin", "HBITMAP"})
        EXPECT_EQ(appLog.find(windows), std::string::npos) << windows;
}

struct Backend {
    const char* name;
    const char* quickBackend;       // QT_QUICK_BACKEND as given ("probe": unset)
    bool withoutOpenGL;             // no OpenGL at all: an X server without GLX, and Qt
                                    // without its EGL way round that
    bool loadsOpenGLDriver;         // Mesa's driver is unloaded before the leak check, so its
                                    // blocks have no module to be told apart by
    const char* probeSays;          // what the OpenGL probe writes; empty when it does not run
};

class ProgramBackendTest : public ProgramTest, public ::testing::WithParamInterface<Backend> {};

TEST_P(ProgramBackendTest, StartsDrawsItsFirstFrameAndQuitsClean)
{
    const Backend& backend = GetParam();
    if (!startDisplay(backend.withoutOpenGL ? std::vector<std::string>{"-extension", "GLX"}
                                            : std::vector<std::string>{}))
        GTEST_SKIP() << xvfb_->whyNot();
    std::map<std::string, std::string> extra{{"LUMACAST_QUIT_ON_FIRST_FRAME", "1"}};
    if (backend.withoutOpenGL)
        extra["QT_XCB_GL_INTEGRATION"] = "none";
    // The program's own objects are leak-checked in the other cases.
    if (backend.loadsOpenGLDriver)
        extra["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";
    auto program = start("program", {}, extra, backend.quickBackend);
    // It ends by itself after its first frame; the sanitizers would make
    // any leak or fault a non-zero code.
    EXPECT_EQ(program->wait(kStartLimit), 0) << whatItSaid("program");
    // On the terminal only the line the environment asked for.
    const std::string output = readFile(terminal("program"));
    EXPECT_EQ(output.rfind("lumacast: first frame after", 0), 0u) << output.substr(0, 100000);
    EXPECT_EQ(countOf(output, "\n"), 1) << output.substr(0, 100000);
    // The probe's finding and the rest in the application log, in the
    // user's own folder.
    const std::string folder = cacheOf("program") + "/Velto/lumacast/log";
    EXPECT_EQ(fileMode(folder), 0700);
    const std::string appLog = readFile(folder + "/log.dat");
    if (*backend.probeSays)
        EXPECT_NE(appLog.find(backend.probeSays), std::string::npos) << appLog.substr(0, 100000);
    else
        EXPECT_EQ(appLog.find("OpenGL vendor:"), std::string::npos);
    EXPECT_NE(appLog.find("listen ret:1"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, ProgramBackendTest,
                         ::testing::Values(Backend{"OpenGL", "probe", false, true, "OpenGL vendor: Mesa"},
                                           Backend{"Software", "software", false, false, ""},
                                           Backend{"NoOpenGL", "probe", true, false,
                                                   "no OpenGL context could be made current"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramWithoutDisplay, SaysSoAndEndsWithAnErrorCode)
{
    if (access(programPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "lumacast is not built";
    ScratchHome home("no-display");
    auto env = home.environment();
    env["QT_QPA_PLATFORM"] = "";
    env["DISPLAY"] = "";
    testsupport::RunResult result = testsupport::runTool({programPath()}, kStartLimit, env);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("DISPLAY is not set"), std::string::npos) << result.err;

    env["DISPLAY"] = ":4711";
    result = testsupport::runTool({programPath()}, kStartLimit, env);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot open the X display \":4711\""), std::string::npos) << result.err;
}

} // namespace
