#pragma once
// Outside programs a test starts (peers such as Xvfb, pulseaudio, socat,
// avahi-daemon) and tools it runs to their end (ffprobe, pactl, ip).
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct PeerOptions {
    std::map<std::string, std::string> env;  // set on top of ours (an empty value stays set, empty)
    std::string logPath;                     // stdout and stderr appended here; empty: /dev/null
    int passFd = -1;                         // handed to the program as fd 3
    bool stdinPipe = false;                  // stdin a pipe that stays open until stop()
    int deathSignal = SIGTERM;               // sent to the program when the test process dies
};

// A program running in a process group of its own. It gets deathSignal when
// the thread that started it ends, so start peers from the test's own thread
// (or a thread that outlives them); it is also told to go when a sanitizer
// halts the test. Destroying the object stops it. Only fds 0-2 (and fd 3 with
// passFd) reach the program: it holds none of the test's sockets open.
class PeerProcess {
public:
    PeerProcess(const std::vector<std::string>& argv, const PeerOptions& options = {});
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // False when the program could not be started (not on PATH, exec failed); why in error().
    bool started() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    // Write end of the stdin pipe (with stdinPipe), else -1.
    int stdinFd() const { return stdinFd_; }
    // Writes all of `text` to the stdin pipe. False when there is no pipe or
    // the program has closed its end (it has ended): that raises no SIGPIPE.
    bool writeStdin(const std::string& text);

    // True until the program has ended.
    bool running() const;
    // Waits at most `limit` for the program to end by itself; its exit code,
    // 128 + signal when a signal ended it, or kStillRunning.
    static constexpr int kStillRunning = -2;
    int wait(std::chrono::milliseconds limit);
    // SIGTERM to the whole group, SIGKILL to what is left of it after `grace`;
    // reaps the program. Returns its exit code as wait() does (-1 when it was
    // never started or already reaped).
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

private:
    bool ended(std::chrono::milliseconds limit) const;
    int reap();

    pid_t pid_ = -1;
    int pidFd_ = -1;
    int stdinFd_ = -1;
    int exitCode_ = -1;
    std::string error_;
};

struct RunResult {
    int exitCode = -1;  // as PeerProcess::wait(); -1 when it could not run or ran out of time
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs a program to its end (killed after `timeout`), collecting its output.
RunResult runTool(const std::vector<std::string>& argv,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60),
                  const std::map<std::string, std::string>& env = {});
// runTool with stdout and stderr together in *output; returns the exit code.
int runCommand(const std::vector<std::string>& argv, std::string* output = nullptr,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The program's path on PATH (or the name itself when it holds a '/' and is
// executable); empty when there is none.
std::string findProgram(const std::string& name);
inline bool toolAvailable(const std::string& name) { return !findProgram(name).empty(); }

}  // namespace testsupport
