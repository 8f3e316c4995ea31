// Quitting the real `lumacast` (a process of its own under Xvfb, in a
// network namespace of the test's) in every state it can be in: idle,
// logging in to an address where every receiver port listens but nothing
// answers, logging in where nothing listens, mirroring to the
// first-generation test receiver, and mirroring to that receiver once it
// stopped acknowledging the images. Each state is left by "-X", by "CLOSE",
// by SIGTERM and by the window's close (its manager's WM_DELETE_WINDOW).
//
// The program's stall probe marks on its own clock when quitting began and
// when its shut-down was done (all but the process's exit itself, which the
// sanitizers lengthen): that window must stay under a second. The window's
// thread must not be held for a second at any time either, and the process
// must then end with code 0.

#include "app/support/app_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using namespace app_test;
using namespace std::chrono_literals;
using testsupport::PeerOptions;
using testsupport::PeerProcess;
using testsupport::readFile;
using testsupport::waitForLine;
using testsupport::waitUntil;

constexpr auto kStartLimit = 120s;
constexpr auto kEventLimit = 60s;
constexpr long kQuitBoundMs = 1000;

const char* const kReceiver = "127.0.0.5";  // the first-generation test receiver
const char* const kSilent = "127.0.0.7";    // every receiver port listens, nothing answers
const char* const kNothing = "127.0.0.8";   // nothing listens

std::string programPath() { return std::string(LUMACAST_BINARY_DIR) + "/src/app/lumacast"; }
std::string receiverPath() { return std::string(LUMACAST_BINARY_DIR) + "/tests/peers/lmc1_test_receiver"; }

enum class State { Idle, LoggingInSilent, LoggingInNothing, Mirroring, MirroringUnacknowledged };
enum class How { DashX, Close, Terminate, WindowClose };

struct Case {
    State state;
    How how;
};

std::string nameOf(State state)
{
    switch (state) {
    case State::Idle: return "Idle";
    case State::LoggingInSilent: return "LoggingInToASilentListener";
    case State::LoggingInNothing: return "LoggingInWhereNothingListens";
    case State::Mirroring: return "Mirroring";
    case State::MirroringUnacknowledged: return "MirroringUnacknowledged";
    }
    return "?";
}

std::string nameOf(How how)
{
    switch (how) {
    case How::DashX: return "DashX";
    case How::Close: return "Close";
    case How::Terminate: return "Sigterm";
    case How::WindowClose: return "WindowClose";
    }
    return "?";
}

// A number after `"key":` in a JSON line; -1 when absent.
long long numberAfter(const std::string& line, const std::string& key)
{
    const std::string pattern = "\"" + key + "\":";
    const size_t at = line.find(pattern);
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + pattern.size());
}

// What the stall probe's report says: the marks and the longest gap
// between the first and the last of them.
struct ProbeReport {
    long long quit = -1;
    long long down = -1;
    long long longestGap = 0;
};

ProbeReport readProbe(const std::string& path)
{
    ProbeReport report;
    std::istringstream lines(readFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("\"mark\":\"quit\"") != std::string::npos && report.quit < 0)
            report.quit = numberAfter(line, "at");
        else if (line.find("\"mark\":\"down\"") != std::string::npos)
            report.down = numberAfter(line, "at");
        else if (line.find("\"gap_ms\"") != std::string::npos)
            report.longestGap = std::max(report.longestGap, numberAfter(line, "gap_ms"));
    }
    return report;
}

// The id of the main window ("Lumacast", 410 wide) as xwininfo lists it.
std::optional<unsigned long> mainWindowId(const std::string& display)
{
    const testsupport::RunResult tree =
        testsupport::runTool({"xwininfo", "-root", "-tree"}, 20s, {{"DISPLAY", display}});
    std::istringstream lines(tree.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("\"Lumacast\": (\"") == std::string::npos || line.find(" 410x") == std::string::npos)
            continue;
        const size_t at = line.find("0x");
        if (at != std::string::npos)
            return std::strtoul(line.c_str() + at, nullptr, 16);
    }
    return std::nullopt;
}

// What a window manager's close button sends: WM_PROTOCOLS with
// WM_DELETE_WINDOW.
bool askWindowToClose(const std::string& display, unsigned long window)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return false;
    }
    auto atom = [connection](const char* name) -> xcb_atom_t {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Checked: the round trip makes sure the server has taken the request
    // before this connection goes (a request still unread when a client
    // disconnects may be dropped).
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, static_cast<xcb_window_t>(window), XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char*>(&event)));
    const bool sent = error == nullptr;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}

// TCP listeners on the receivers' ports at an address of the namespace that
// never accept: connections complete in the kernel and hear nothing.
class SilentReceiver {
public:
    SilentReceiver(const std::string& ns, const std::string& address)
    {
        testsupport::NetnsEntry inside(ns);
        if (!inside.entered())
            return;
        for (int port : {3268, 6542, 1234}) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in where {};
            where.sin_family = AF_INET;
            where.sin_port = htons(static_cast<uint16_t>(port));
            ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
            const int one = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 && ::listen(fd, 8) == 0)
                fds_.push_back(fd);
            else if (fd >= 0)
                ::close(fd);
        }
    }
    ~SilentReceiver()
    {
        for (int fd : fds_)
            ::close(fd);
    }
    bool ready() const { return fds_.size() == 3; }

private:
    std::vector<int> fds_;
};

class QuitTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        if (access(programPath().c_str(), X_OK) != 0)
            GTEST_SKIP() << "lumacast is not built";
        if (!lab_.skipReason().empty())
            GTEST_SKIP() << lab_.skipReason();
        xvfb_ = std::make_unique<XvfbServer>("1280x800x24");
        if (xvfb_->display().empty())
            GTEST_SKIP() << xvfb_->whyNot();
    }

    std::map<std::string, std::string> environment() const
    {
        auto env = home_.environment();
        env["DISPLAY"] = xvfb_->display();
        env["QT_QPA_PLATFORM"] = "xcb";
        env["QT_QUICK_BACKEND"] = "software";
        env["LC_ALL"] = "C.UTF-8";
        env["LANG"] = "C.UTF-8";
        env["LIBGL_ALWAYS_SOFTWARE"] = "1";
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + home_.file("no-session-bus");
        env["LSAN_OPTIONS"] =
            "suppressions=" LUMACAST_SOURCE_DIR "/tests/app/program_lsan.supp:print_suppressions=0";
        env["LUMACAST_STALL_PROBE"] = probeFile();
        env["XDG_CACHE_HOME"] = home_.file("cache");
        return env;
    }
    std::string probeFile() const { return home_.file("stall-probe.jsonl"); }
    // The program's application log (its terminal stays quiet) and its
    // terminal (a sanitizer's report).
    std::string log() const { return home_.file("cache") + "/Velto/lumacast/log/log.dat"; }
    std::string terminal() const { return home_.file("lumacast.terminal"); }

    std::vector<std::string> inNamespace(std::vector<std::string> argv) const
    {
        argv.insert(argv.begin(), {"ip", "netns", "exec", lab_.client()});
        return argv;
    }

    std::unique_ptr<PeerProcess> start(const std::vector<std::string>& arguments)
    {
        PeerOptions options;
        options.env = environment();
        options.logPath = terminal();
        std::vector<std::string> argv{programPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<PeerProcess>(inNamespace(argv), options);
    }

    PeerProcess& receiver()
    {
        PeerOptions options;
        options.stdinPipe = true;
        options.logPath = receiverLog();
        receiver_ = std::make_unique<PeerProcess>(
            inNamespace({receiverPath(), "--bind", kReceiver, "--command-port", "3268", "--image-port", "515",
                         "--audio-port", "1688"}),
            options);
        return *receiver_;
    }
    std::string receiverLog() const { return home_.file("receiver.log"); }

    // Brings the program into the state; false (with a failure) when it
    // cannot be reached.
    void reach(State state, std::unique_ptr<PeerProcess>& program)
    {
        std::vector<std::string> arguments;
        switch (state) {
        case State::Idle: break;
        case State::LoggingInSilent: arguments = {"-L", "-IP", kSilent}; break;
        case State::LoggingInNothing: arguments = {"-L", "-IP", kNothing}; break;
        case State::Mirroring:
        case State::MirroringUnacknowledged: arguments = {"-F", "-IP", kReceiver}; break;
        }
        if (state == State::LoggingInSilent) {
            silent_ = std::make_unique<SilentReceiver>(lab_.client(), kSilent);
            ASSERT_TRUE(silent_->ready());
        }
        if (state == State::Mirroring || state == State::MirroringUnacknowledged) {
            PeerProcess& room = receiver();
            ASSERT_TRUE(waitForLine(receiverLog(), "\"ready\":true", kEventLimit, &room));
        }
        program = start(arguments);
        ASSERT_TRUE(waitForLine(log(), "listen ret:1", kStartLimit, program.get())) << readFile(log());
        ASSERT_TRUE(waitUntil([&] { return mainWindowId(xvfb_->display()).has_value(); }, kEventLimit,
                              program.get()));
        switch (state) {
        case State::Idle: break;
        case State::LoggingInSilent:
        case State::LoggingInNothing:
            ASSERT_TRUE(waitForLine(log(), "Connect IP: " + std::string(state == State::LoggingInSilent ? kSilent
                                                                                                         : kNothing),
                                    kEventLimit, program.get()));
            break;
        case State::Mirroring:
        case State::MirroringUnacknowledged:
            ASSERT_TRUE(waitForLine(receiverLog(), "\"ev\":\"image\"", kEventLimit, receiver_.get()))
                << readFile(log()).substr(0, 100000);
            if (state == State::MirroringUnacknowledged) {
                ASSERT_TRUE(receiver_->writeStdin("image-ack hold\naudio-ack hold\n"));
                // The sender's images now wait for acknowledgements that never come.
                std::this_thread::sleep_for(1500ms);
            }
            break;
        }
    }

    void quit(How how, PeerProcess& program)
    {
        switch (how) {
        case How::DashX:
        case How::Close: {
            std::vector<std::string> argv{programPath(), how == How::DashX ? "-X" : "CLOSE"};
            const testsupport::RunResult second = testsupport::runTool(inNamespace(argv), kStartLimit, environment());
            EXPECT_EQ(second.exitCode, 0) << second.err;
            break;
        }
        case How::Terminate: ASSERT_EQ(::kill(program.pid(), SIGTERM), 0); break;
        case How::WindowClose: {
            const std::optional<unsigned long> window = mainWindowId(xvfb_->display());
            ASSERT_TRUE(window.has_value());
            ASSERT_TRUE(askWindowToClose(xvfb_->display(), *window));
            if (!waitForLine(probeFile(), "\"mark\":\"quit\"", 10s, &program)) {
                const testsupport::RunResult tree =
                    testsupport::runTool({"xwininfo", "-root", "-tree"}, 20s, {{"DISPLAY", xvfb_->display()}});
                ADD_FAILURE() << "the close of window " << std::hex << *window << " was not taken\n" << tree.out;
            }
            break;
        }
        }
    }

    testsupport::NetnsLab lab_{0};
    ScratchHome home_{"quit"};
    std::unique_ptr<XvfbServer> xvfb_;
    std::unique_ptr<PeerProcess> receiver_;
    std::unique_ptr<SilentReceiver> silent_;
};

// A busy machine may hold one run up at the wrong moment: the time bounds
// must hold for the faster of two runs (a second only when the first missed
// them); everything else holds for each.
TEST_P(QuitTest, EndsWithinASecond)
{
    const Case c = GetParam();
    long long fastest = -1, leastHeld = -1;
    for (int attempt = 0; attempt < 2 && !(fastest >= 0 && fastest < kQuitBoundMs && leastHeld < 1000); ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
        receiver_.reset();
        silent_.reset();
        std::remove(probeFile().c_str());
        std::unique_ptr<PeerProcess> program;
        ASSERT_NO_FATAL_FAILURE(reach(c.state, program));
        ASSERT_NO_FATAL_FAILURE(quit(c.how, *program));
        EXPECT_EQ(program->wait(kStartLimit), 0) << readFile(terminal()).substr(0, 100000) << readFile(log()).substr(0, 100000);

        const ProbeReport report = readProbe(probeFile());
        ASSERT_GE(report.quit, 0) << "quitting never began\n" << readFile(probeFile());
        ASSERT_GE(report.down, 0) << "the shut-down never ended\n" << readFile(probeFile());
        const long long window = report.down - report.quit;
        if (fastest < 0 || window < fastest)
            fastest = window;
        if (leastHeld < 0 || report.longestGap < leastHeld)
            leastHeld = report.longestGap;
        if (c.state == State::Mirroring) {
            EXPECT_TRUE(waitForLine(receiverLog(), "\"ev\":\"closed\"", kEventLimit, receiver_.get()))
                << "the receiver saw the sender go";
        }
    }
    EXPECT_LT(fastest, kQuitBoundMs) << "ms from the quit to the end of the shut-down, by the program's clock";
    EXPECT_LT(leastHeld, 1000) << "ms the window's thread was held";
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (State state : {State::Idle, State::LoggingInSilent, State::LoggingInNothing, State::Mirroring,
                        State::MirroringUnacknowledged})
        for (How how : {How::DashX, How::Close, How::Terminate, How::WindowClose})
            cases.push_back({state, how});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(States, QuitTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return nameOf(info.param.state) + "By" + nameOf(info.param.how);
                         });

// "-X" when no instance runs: the program starts, carries the command out
// (nothing to log out of) and ends by itself instead of staying.
TEST(QuitWithoutInstance, DashXAloneEnds)
{
    if (access(programPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "lumacast is not built";
    testsupport::NetnsLab lab{0};
    if (!lab.skipReason().empty())
        GTEST_SKIP() << lab.skipReason();
    XvfbServer xvfb("1280x800x24");
    if (xvfb.display().empty())
        GTEST_SKIP() << xvfb.whyNot();
    ScratchHome home("quit-alone");
    auto env = home.environment();
    env["DISPLAY"] = xvfb.display();
    env["QT_QPA_PLATFORM"] = "xcb";
    env["QT_QUICK_BACKEND"] = "software";
    env["LC_ALL"] = "C.UTF-8";
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + home.file("no-session-bus");
    env["LSAN_OPTIONS"] = "suppressions=" LUMACAST_SOURCE_DIR "/tests/app/program_lsan.supp:print_suppressions=0";
    for (const std::string word : {"-X", "CLOSE"}) {
        SCOPED_TRACE(word);
        const std::string probe = home.file("probe" + word + ".jsonl");
        env["LUMACAST_STALL_PROBE"] = probe;
        const testsupport::RunResult run =
            testsupport::runTool({"ip", "netns", "exec", lab.client(), programPath(), word}, kStartLimit, env);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err.substr(0, 100000);
        const ProbeReport report = readProbe(probe);
        EXPECT_GE(report.quit, 0) << readFile(probe);
        EXPECT_LT(report.down - report.quit, kQuitBoundMs) << readFile(probe);
    }
}

} // namespace
