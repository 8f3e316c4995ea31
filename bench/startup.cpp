// Start-up: the time from exec of `lumacast` to its main window's first
// frame, beside `qmlscene` showing an empty window, on one Xvfb of the run's
// own. Both report their first frame on a pipe (lumacast through
// LUMACAST_QUIT_ON_FIRST_FRAME, the reference from its QML) and quit; the
// clock stops when that line is read. Each start runs in a network namespace
// of its own (only loopback) so that the program's discovery never leaves the
// machine, and in a scratch home, so that no running Lumacast is asked.
//
//   build/release/bench/startup [--benchmark_repetitions=N]

#include "ratio_main.h"

#include <benchmark/benchmark.h>

#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLimitMs = 120000;

std::string makeScratch()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumacast-bench-startup-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("no scratch folder");
    return buffer.data();
}

void removeTree(const std::string& path)
{
    if (path.empty())
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("rm", "rm", "-rf", "--", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
}

// Loopback up in the child's fresh namespace (it starts down).
void loopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
        request.ifr_flags |= IFF_UP;
        ioctl(fd, SIOCSIFFLAGS, &request);
    }
    close(fd);
}

struct Started {
    pid_t pid = -1;
    int output = -1;  // read end of the child's stdout and stderr
};

Started spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              bool ownNetwork, int passFd = -1)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    std::vector<std::string> envText;
    for (const auto& [key, value] : env)
        envText.push_back(key + "=" + value);
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        setpgid(0, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        if (passFd >= 0 && passFd != 3) {
            dup2(passFd, 3);
        } else if (passFd == 3) {
            fcntl(3, F_SETFD, 0);
        }
        if (ownNetwork) {
            if (unshare(CLONE_NEWNET) != 0) {
                std::fprintf(stderr, "startup bench: no network namespace of its own: %s\n", std::strerror(errno));
                _exit(126);
            }
            loopbackUp();
        }
        execve(args[0], args.data(), envp.data());
        std::fprintf(stderr, "startup bench: cannot start %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    close(fds[1]);
    return Started{pid, fds[0]};
}

// Reads the output until a line holds `marker`; false at the end of the
// output or after the limit. *text collects what was read.
bool waitForMarker(int fd, const std::string& marker, std::string* text)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kLimitMs);
    char buffer[4096];
    while (Clock::now() < deadline) {
        if (text->find(marker) != std::string::npos)
            return true;
        pollfd p{fd, POLLIN, 0};
        const int left =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (poll(&p, 1, left > 0 ? left : 0) <= 0)
            continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return text->find(marker) != std::string::npos;
        text->append(buffer, static_cast<size_t>(n));
    }
    return false;
}

// Waits for the child to end by itself; ends its group past the limit.
int reap(const Started& child)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kLimitMs);
    int status = 0;
    while (waitpid(child.pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(-child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    close(child.output);
    return status;
}

class Display {
public:
    Display()
    {
        scratch_ = makeScratch();
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        // -displayfd: Xvfb picks a free display and writes its number on fd 3.
        std::map<std::string, std::string> env{{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"}};
        server_ = spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                         "-noreset"},
                        env, false, fds[1]);
        close(fds[1]);
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            throw std::runtime_error("Xvfb did not start (package xvfb)");
        name_ = ":" + number;
    }
    ~Display()
    {
        if (server_.pid > 0) {
            kill(server_.pid, SIGTERM);
            reap(server_);
        }
        removeTree(scratch_);
    }
    const std::string& name() const { return name_; }
    const std::string& scratch() const { return scratch_; }

private:
    std::string scratch_;
    std::string name_;
    Started server_;
};

Display* display = nullptr;

std::map<std::string, std::string> environment(const std::string& home)
{
    mkdir(home.c_str(), 0700);
    const std::string runtime = home + "/run";
    mkdir(runtime.c_str(), 0700);
    return {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
            {"HOME", home},
            {"XDG_CONFIG_HOME", home + "/.config"},
            {"XDG_DATA_HOME", home + "/.local/share"},
            {"XDG_CACHE_HOME", home + "/.cache"},
            {"XDG_RUNTIME_DIR", runtime},
            {"DISPLAY", display->name()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"LANG", "C.UTF-8"},
            {"LC_ALL", "C.UTF-8"},
            {"LUMACAST_QUIT_ON_FIRST_FRAME", "1"},
            // A bus that is not there: without any, the D-Bus library would
            // start a session bus for the display at every start.
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/no-session-bus"}};
}

// One start: exec to the first-frame line, timed by the caller's clock.
void timeStart(benchmark::State& state, const std::vector<std::string>& argv, const std::string& marker,
               const std::string& home)
{
    for (auto _ : state) {
        const auto env = environment(home);
        const auto begin = Clock::now();
        const Started child = spawn(argv, env, true);
        std::string output;
        const bool drawn = waitForMarker(child.output, marker, &output);
        const auto end = Clock::now();
        // Drain what remains so that the child never blocks on a full pipe.
        char sink[4096];
        while (read(child.output, sink, sizeof sink) > 0) {
        }
        const int status = reap(child);
        if (!drawn) {
            state.SkipWithError(("no first frame from " + argv[0] + ": " + output.substr(0, 2000)).c_str());
            return;
        }
        (void)status;
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
}

void BM_Lumacast(benchmark::State& state)
{
    timeStart(state, {LUMACAST_PROGRAM}, "lumacast: first frame after", display->scratch() + "/lumacast");
}

void BM_Qmlscene(benchmark::State& state)
{
    const std::string qml = display->scratch() + "/empty.qml";
    std::ofstream(qml) << "import QtQuick 2.15\n"
                          "import QtQuick.Window 2.15\n"
                          "Window {\n"
                          "    visible: true; width: 410; height: 640; title: \"empty\"\n"
                          "    property bool drawn: false\n"
                          "    onFrameSwapped: if (!drawn) { drawn = true; console.log(\"first frame\"); Qt.quit() }\n"
                          "}\n";
    timeStart(state, {"/usr/lib/qt5/bin/qmlscene", qml}, "first frame", display->scratch() + "/qmlscene");
}

BENCHMARK(BM_Lumacast)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Qmlscene)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (access(LUMACAST_PROGRAM, X_OK) != 0) {
        std::fprintf(stderr, "startup: %s is not built\n", LUMACAST_PROGRAM);
        return 1;
    }
    try {
        Display xvfb;
        display = &xvfb;
        const int code = lumacast::bench::runWithRatio(argc, argv, "BM_Lumacast/iterations:5/manual_time",
                                                       "BM_Qmlscene/iterations:5/manual_time");
        display = nullptr;
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup: %s\n", e.what());
        return 1;
    }
}
