#pragma once
// Outside programs a test starts (peers such as Xvfb, pulseaudio, socat,
// avahi-daemon) and tools it runs to their end (ffprobe, pactl, ip).
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

struct PeerOptions {
    std::map<std::string, std::string> env;  // set on top of ours (an empty value stays set, empty)
    std::string logPath;                     // stdout and stderr appended here; empty: /dev/null
    std::string errorLogPath;                // stderr appended here instead (empty: with stdout)
    int passFd = -1;                         // handed to the program as fd 3
    bool stdinPipe = false;                  // stdin a pipe that stays open until stop()
    int deathSignal = SIGTERM;               // sent to the program when the test process dies
    // How the program may end when the test stops it (stop(), finish(), the
    // destructor): with one of these exit codes, or by a signal the test sent
    // it (stop()'s SIGTERM, sendSignal()). Any other end (a crash, a
    // sanitizer's exit, a hang that needed SIGKILL) and a sanitizer report in
    // its logs are a failure of the test (see setPeerFailureHandler).
    std::set<int> cleanExitCodes{0};
    bool checkEnd = true;                    // false: the test looks at how it ended itself
};

// Where the failures of checked peers go: test programs make each a failure
// of the running test (tests/support/gtest_peer_failures.cpp); without a
// handler they are written to stderr. Returns the handler it replaces.
using PeerFailureHandler = std::function<void(const std::string&)>;
PeerFailureHandler setPeerFailureHandler(PeerFailureHandler handler);
// Hands `text` to the handler (to stderr without one).
void reportPeerFailure(const std::string& text);

// The sanitizer reports (AddressSanitizer, LeakSanitizer, ThreadSanitizer,
// UndefinedBehaviorSanitizer) in a log, from the first one on and cut to a
// readable length; empty when there is none.
std::string sanitizerReport(const std::string& logText);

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
    // never started or already reaped). How it ended is checked (checkEnd).
    // The grace is generous: a sanitized peer on a busy machine may take
    // seconds for its exit checks, and a peer that ends at once costs nothing.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(20));
    // For a peer the test has asked to end (a quit command, closeStdin()):
    // waits up to `limit` for it to end by itself, then stops it as stop()
    // does. How it ended is checked as for stop().
    int finish(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Closes the stdin pipe: a program that reads it sees its end.
    void closeStdin();
    // Sends `signal` to the whole group; an end by that signal counts as clean.
    void sendSignal(int signal);
    // The peer ended in a way its options do not allow, or left a sanitizer
    // report: what went wrong (the text given to the failure handler); empty
    // while it runs, when it ended cleanly or was not checked.
    const std::string& endProblem() const { return endProblem_; }

private:
    bool ended(std::chrono::milliseconds limit) const;
    int reap();
    // After a reap by stop() or finish(): reports an end the options do not allow.
    void checkEnd(bool killed, std::chrono::milliseconds grace);

    pid_t pid_ = -1;
    int pidFd_ = -1;
    int stdinFd_ = -1;
    int exitCode_ = -1;
    std::string error_;
    std::string endProblem_;
    std::string name_;
    std::string logPath_;
    std::string errorLogPath_;
    std::set<int> cleanExitCodes_;
    std::set<int> sentSignals_;
    bool checkEnd_ = true;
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
// executable); empty when there is none. Like every start below, it fails
// the running test when the program is not in tests/support/programs.list
// (support/programs.h).
std::string findProgram(const std::string& name);
inline bool toolAvailable(const std::string& name) { return !findProgram(name).empty(); }

}  // namespace testsupport
