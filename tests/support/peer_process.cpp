/*
 * Starts programs in process groups of their own, waits for them and judges how they ended. Both
 * PeerProcess, for long-lived peers, and runTool, for commands run to their end, start through the
 * internal spawn(), which reports a failed exec back over a pipe. Each looks for the end without
 * reaping, then kills the group, and only then reaps the leader, because the unreaped leader keeps
 * the group id from being reused. stop() and finish() pass the result to checkEnd(), which sends
 * problems to the one handler shared by the process. Running groups are also registered with
 * cleanup, in case the test itself is halted.
 */
#include "support/peer_process.h"

#include "support/cleanup.h"
#include "support/files.h"
#include "support/programs.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Everything exec needs, built before fork: the child of a threaded process
// may only make async-signal-safe calls.
struct ExecPlan {
    std::string path;
    std::vector<std::string> argStrings;
    std::vector<char*> argv;
    std::vector<std::string> envStrings;
    std::vector<char*> envp;

    ExecPlan(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra)
        : argStrings(args)
    {
        // argv and envp point into the string vectors beside them. Each pointer list is filled
        // only when its strings are complete, since growing the vector could move them; a copied
        // plan would still point into the source.
        for (std::string& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            // An inherited variable is dropped when extra names it, so the name appears once: with
            // extra {"LANG": "C"}, an inherited "LANG=de" gives way to "LANG=C".
            if (!extra.count(entry.substr(0, entry.find('='))))
                envStrings.push_back(entry);
        }
        for (const auto& [name, value] : extra)
            envStrings.push_back(name + "=" + value);
        for (std::string& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // An empty path means not found; spawn() checks for it before it forks.
        if (!args.empty())
            path = findProgram(args[0]);
    }
};

// Holds the fds for the child without owning them: whoever opened them closes them after spawn().
// passFd arrives in the program as fd 3.
struct Stdio {
    int in = -1, out = -1, err = -1;  // -1: /dev/null
    int passFd = -1;
};

// Follows the shell's convention: an exit with 3 gives 3, death by SIGKILL (9) gives 137. A
// program that itself exits with 137 looks the same.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

[[noreturn]] void execChild(const ExecPlan& plan, const Stdio& stdio, int deathSignal, pid_t parent,
                            int reportFd)
{
    // Blocked and ignored signals survive exec. Without this reset a program could inherit the
    // test's mask and never see the SIGTERM that stop() sends.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM})
        sigaction(sig, &byDefault, nullptr);
    // A group of its own: stop() reaches the helpers it forks, and a ^C to
    // the test's terminal does not skip the test's own clean-up.
    setpgid(0, 0);
    // The kernel sends this signal when the thread that forked ends, so a peer started from a
    // short-lived thread does not outlive that thread.
    prctl(PR_SET_PDEATHSIG, deathSignal);
    if (getppid() != parent)
        _exit(127);  // the test died before the line above
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    // The copies dup2 makes do not carry close-on-exec, so 0 to 2 stay open in the program
    // although the originals close.
    dup2(stdio.in >= 0 ? stdio.in : devNull, 0);
    dup2(stdio.out >= 0 ? stdio.out : devNull, 1);
    dup2(stdio.err >= 0 ? stdio.err : devNull, 2);
    // dup2 from 3 to 3 would do nothing and leave close-on-exec set, so the flag is cleared by
    // hand.
    if (stdio.passFd == 3)
        fcntl(3, F_SETFD, 0);
    else if (stdio.passFd >= 0)
        dup2(stdio.passFd, 3);
    // Every other inherited fd closes at exec (the report pipe works until then).
    syscall(SYS_close_range, stdio.passFd >= 0 ? 4u : 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
    // Returns only on failure; errno is saved at once, before another call can change it, and sent
    // to the waiting parent.
    execve(plan.path.c_str(), plan.argv.data(), plan.envp.data());
    const int error = errno;
    [[maybe_unused]] ssize_t ignored = write(reportFd, &error, sizeof error);
    _exit(127);
}

// Starts the program; its pid once exec succeeded, else -1 with *error set.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const Stdio& stdio, int deathSignal, std::string* error)
{
    if (argv.empty()) {
        *error = "no program given";
        return -1;
    }
    checkProgramsListed(argv);
    const ExecPlan plan(argv, env);
    if (plan.path.empty()) {
        *error = argv[0] + " is not on PATH";
        return -1;
    }
    // Close-on-exec makes this pipe tell the two outcomes apart: a successful exec closes it and
    // the parent reads end of file, a failed one sends its errno first.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    // Above the fds the child rearranges (0 to 3).
    const int reportFd = fcntl(report[1], F_DUPFD_CLOEXEC, 10);
    close(report[1]);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        execChild(plan, stdio, deathSignal, parent, reportFd);
    // The parent's own write end must go before the read below, which would otherwise never see
    // end of file.
    close(reportFd);
    if (pid < 0) {
        close(report[0]);
        *error = std::string("fork: ") + std::strerror(errno);
        return -1;
    }
    int childError = 0;
    ssize_t n;
    while ((n = read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n > 0) {
        // The child has already failed and is exiting; it is reaped here because the caller gets
        // no pid to do it with.
        waitpid(pid, nullptr, 0);
        *error = "cannot run " + plan.path + ": " + std::strerror(childError);
        return -1;
    }
    return pid;
}

// A pidfd becomes readable when its process ends, so poll can wait for that with a time limit. The
// result is -1 where the kernel has no such call, and callers then fall back to waitid.
int openPidFd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

struct FailureHandler {
    std::mutex lock;
    PeerFailureHandler handler;
};

FailureHandler& failureHandler()
{
    static FailureHandler* h = new FailureHandler;  // peers may stop during exit
    return *h;
}

}  // namespace

void reportPeerFailure(const std::string& text)
{
    PeerFailureHandler handler;
    {
        // The handler is copied under the lock but called outside it, so it may itself call
        // setPeerFailureHandler() without a deadlock.
        std::lock_guard<std::mutex> hold(failureHandler().lock);
        handler = failureHandler().handler;
    }
    if (handler)
        handler(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

PeerFailureHandler setPeerFailureHandler(PeerFailureHandler handler)
{
    std::lock_guard<std::mutex> hold(failureHandler().lock);
    // The swap hands the previous handler back, so a caller can put it in for a while and restore
    // the old one.
    std::swap(failureHandler().handler, handler);
    return handler;
}

std::string sanitizerReport(const std::string& logText)
{
    // The first line of any report: ASan and LSan ("==PID==ERROR: ..."),
    // a signal ASan caught, TSan's warnings, UBSan's runtime errors.
    static const char* const kMarks[] = {"==ERROR: ", "Sanitizer:DEADLYSIGNAL", "WARNING: ThreadSanitizer:",
                                         ": runtime error: "};
    // npos is the largest size_t, so the minimum ignores marks that are not found and leaves the
    // earliest one that is.
    size_t first = std::string::npos;
    for (const char* mark : kMarks)
        first = std::min(first, logText.find(mark));
    if (first == std::string::npos)
        return {};
    // A mark can sit in mid-line, as in "==71==ERROR: ", so the report is taken from the start of
    // that line.
    const size_t lineStart = logText.rfind('\n', first);
    const size_t begin = lineStart == std::string::npos ? 0 : lineStart + 1;
    // Enough for a report's stacks; the whole log stays on disk.
    constexpr size_t kMaxLines = 80, kMaxBytes = 12000;
    size_t end = begin;
    // Takes whole lines until a limit is met. The line that crosses the byte limit is cut by the
    // substr below, and "[...]" shows that the log goes on.
    for (size_t lines = 0; lines < kMaxLines && end < logText.size() && end - begin < kMaxBytes; ++lines) {
        const size_t next = logText.find('\n', end);
        end = next == std::string::npos ? logText.size() : next + 1;
    }
    std::string report = logText.substr(begin, std::min(end - begin, kMaxBytes));
    if (begin + report.size() < logText.size())
        report += "[...]\n";
    return report;
}

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const PeerOptions& options)
    : name_(argv.empty() ? std::string() : argv[0]), logPath_(options.logPath),
      errorLogPath_(options.errorLogPath), cleanExitCodes_(options.cleanExitCodes), checkEnd_(options.checkEnd)
{
    // A program run through a wrapper ("ip netns exec NS program") is named by the program.
    if (argv.size() > 4 && argv[0] == "ip" && argv[1] == "netns" && argv[2] == "exec")
        name_ = argv[4];
    Stdio stdio;
    stdio.passFd = options.passFd;
    auto openLog = [this](const std::string& path) {
        // Appending keeps what is already in the file and lets several writers share one log
        // without overwriting each other.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            error_ = "cannot open " + path + ": " + std::strerror(errno);
        return fd;
    };
    int log = -1, errorLog = -1;
    if (!options.logPath.empty()) {
        log = openLog(options.logPath);
        if (log < 0)
            return;
        // Both streams go to the one log unless an error log is given, which then takes over
        // stderr.
        stdio.out = stdio.err = log;
    }
    if (!options.errorLogPath.empty()) {
        errorLog = openLog(options.errorLogPath);
        if (errorLog < 0) {
            if (log >= 0)
                close(log);
            return;
        }
        stdio.err = errorLog;
    }
    int input[2] = {-1, -1};
    // The child reads from input[0] and this object keeps input[1]. If no pipe was asked for or
    // could be made, stdin is /dev/null and writeStdin() returns false.
    if (options.stdinPipe && pipe2(input, O_CLOEXEC) == 0)
        stdio.in = input[0];
    pid_ = spawn(argv, options.env, stdio, options.deathSignal, &error_);
    if (log >= 0)
        close(log);
    if (errorLog >= 0)
        close(errorLog);
    // The read end must not stay open here: with a reader left, writing to a program that has
    // ended would not fail with EPIPE.
    if (input[0] >= 0)
        close(input[0]);
    if (pid_ <= 0) {
        if (input[1] >= 0)
            close(input[1]);
        return;
    }
    stdinFd_ = input[1];
    pidFd_ = openPidFd(pid_);
    // spawn() waits for the exec, which comes after setpgid, so the started program already leads
    // the group named by its pid.
    cleanup::addGroup(pid_);
}

PeerProcess::~PeerProcess()
{
    // The program gets SIGTERM before its stdin closes, so it is not first told of an end of
    // input.
    stop();
    if (stdinFd_ >= 0)
        close(stdinFd_);
}

// Looks for the leader's end and leaves it unreaped; reap() must follow to collect the status. A
// limit of 0 just looks.
bool PeerProcess::ended(std::chrono::milliseconds limit) const
{
    if (pidFd_ >= 0) {
        pollfd p{pidFd_, POLLIN, 0};
        int r;
        while ((r = poll(&p, 1, static_cast<int>(limit.count()))) < 0 && errno == EINTR) {
        }
        return r > 0;
    }
    // Without pidfd (old kernels): look without reaping, so that the group id
    // stays ours until the leader is reaped.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // With WNOHANG waitid also returns 0 when nothing has ended, leaving si_pid at the 0 set
        // here; hence the check of both.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int PeerProcess::reap()
{
    // What is left of the group (helpers the program forked) goes with it.
    kill(-pid_, SIGKILL);
    // A leader that had already ended keeps its own status, since SIGKILL does nothing to a
    // zombie.
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    exitCode_ = r == pid_ ? exitCodeOf(status) : -1;
    cleanup::removeGroup(pid_);
    if (pidFd_ >= 0)
        close(pidFd_);
    pidFd_ = -1;
    // Pid 4321 becomes -4321. The callers' checks for pid_ <= 0 matter from here on: kill(-pid_,
    // ...) would now reach whatever process has the pid 4321.
    pid_ = -pid_;  // reaped: started() turns false, pid() stays readable as its negative
    return exitCode_;
}

bool PeerProcess::running() const
{
    return pid_ > 0 && !ended(std::chrono::milliseconds(0));
}

// Leaves a program that is still running alone. It does not call checkEnd(), and once it has
// reaped, a later stop() or finish() returns at once, so the caller has to judge the exit code.
int PeerProcess::wait(std::chrono::milliseconds limit)
{
    if (pid_ <= 0)
        return exitCode_;
    if (!ended(limit))
        return kStillRunning;
    return reap();
}

int PeerProcess::stop(std::chrono::milliseconds grace)
{
    if (pid_ <= 0)
        return exitCode_;
    // Noted before checkEnd() runs, so that a peer ended by this SIGTERM (143) does not count as
    // crashed.
    sentSignals_.insert(SIGTERM);
    kill(-pid_, SIGTERM);
    const bool endedInTime = ended(grace);
    reap();
    checkEnd(!endedInTime, grace);
    return exitCode_;
}

int PeerProcess::finish(std::chrono::milliseconds limit)
{
    if (pid_ <= 0)
        return exitCode_;
    // The limit here is for an end of its own accord; after it, stop() allows its own grace time.
    if (!ended(limit))
        return stop();
    reap();
    checkEnd(false, limit);
    return exitCode_;
}

void PeerProcess::closeStdin()
{
    if (stdinFd_ >= 0)
        close(stdinFd_);
    // The -1 keeps the destructor from closing the same number again, which might by then belong
    // to another file.
    stdinFd_ = -1;
}

void PeerProcess::sendSignal(int signal)
{
    if (pid_ <= 0)
        return;
    // Excuses just death by this signal: after SIGINT, 130 is accepted, but an exit with 1 must
    // still be among the clean exit codes.
    sentSignals_.insert(signal);
    kill(-pid_, signal);
}

void PeerProcess::checkEnd(bool killed, std::chrono::milliseconds grace)
{
    if (!checkEnd_)
        return;
    // Being killed is tested first, as the 137 it leaves would otherwise read as a crash. A peer
    // dying of SIGSEGV has 139, and 139 - 128 = 11 was not sent, so it is reported as signal 11.
    std::ostringstream why;
    if (killed)
        why << "still running " << grace.count() << " ms after SIGTERM (killed)";
    else if (exitCode_ > 128 && !sentSignals_.count(exitCode_ - 128))
        why << "ended by signal " << exitCode_ - 128 << " (" << strsignal(exitCode_ - 128) << ")";
    else if (exitCode_ >= 0 && exitCode_ <= 128 && !cleanExitCodes_.count(exitCode_))
        why << "exited with " << exitCode_;
    else if (exitCode_ < 0)
        why << "could not be reaped";
    std::string report;
    // The logs are searched even after a clean exit, since a sanitizer can report an error and let
    // the program go on. The first log with a report is the one quoted.
    for (const std::string& path : {logPath_, errorLogPath_}) {
        if (path.empty())
            continue;
        report = sanitizerReport(readFile(path));
        if (!report.empty()) {
            if (!why.str().empty())
                why << "; ";
            why << "a sanitizer report in " << path;
            break;
        }
    }
    if (why.str().empty())
        return;
    std::ostringstream text;
    text << "peer " << name_ << " (pid " << -pid_ << ") " << why.str();
    if (!logPath_.empty())
        text << "\nits log: " << logPath_;
    if (!errorLogPath_.empty())
        text << "\nits error log: " << errorLogPath_;
    if (!report.empty())
        text << "\n" << report;
    endProblem_ = text.str();
    reportPeerFailure(endProblem_);
}

// Collects stdout and stderr separately while the program runs, so neither pipe fills up and
// blocks it. If it cannot be started, err holds the reason and the exit code keeps its default.
RunResult runTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                  const std::map<std::string, std::string>& env)
{
    RunResult result;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    Stdio stdio;
    stdio.out = out[1];
    stdio.err = err[1];
    std::string error;
    const pid_t pid = spawn(argv, env, stdio, SIGKILL, &error);
    // The program has its own copies; with these left open the pipes would never reach end of
    // file.
    close(out[1]);
    close(err[1]);
    if (pid <= 0) {
        result.err = error;
        close(out[0]);
        close(err[0]);
        return result;
    }
    cleanup::addGroup(pid);
    const int pidFd = openPidFd(pid);
    // Non-blocking reads let the loop empty one pipe and go on to the other instead of waiting on
    // a silent one.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    const auto deadline = Clock::now() + timeout;
    // The output, until both pipes close or the program ends (a helper it
    // left behind may hold the pipes open).
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {pidFd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    bool leaderEnded = false;
    while (!leaderEnded && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        // Without a pidfd the end of the program is looked at every 20 ms.
        const int wait = pidFd >= 0 ? static_cast<int>(left.count()) : std::min<int>(20, static_cast<int>(left.count()));
        if (poll(fds, 3, wait) < 0 && errno != EINTR)
            break;
        siginfo_t info{};
        // The end is looked at before the pipes are emptied: what the program wrote is then
        // already in them, and this last pass picks it up.
        leaderEnded = pidFd >= 0 ? (fds[2].revents & POLLIN) != 0
                                 : waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                       info.si_pid == pid;
        for (int i = 0; i < 2; ++i) {
            for (;;) {
                if (fds[i].fd < 0)
                    break;
                char buffer[65536];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<size_t>(n));
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                // End of file or a real error retires the pipe; EAGAIN just means it is empty for
                // now.
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                }
                break;
            }
        }
    }
    // Pipes closed: the program is about to end; give it the rest of its time.
    if (!result.timedOut && !leaderEnded) {
        siginfo_t info{};
        while (!(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)) {
            if (Clock::now() >= deadline) {
                result.timedOut = true;
                break;
            }
            pollfd p{pidFd, POLLIN, 0};
            if (pidFd < 0 || poll(&p, 1, 20) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    for (int i = 0; i < 2; ++i)
        if (fds[i].fd >= 0)
            close(fds[i].fd);
    if (pidFd >= 0)
        close(pidFd);
    // Must come before waitpid: it makes the wait below finite after a time-out, and the unreaped
    // leader still holds the group id.
    kill(-pid, SIGKILL);  // on time-out, and whatever it left running in its group
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    cleanup::removeGroup(pid);
    // After a time-out the status would just show the SIGKILL sent above, so -1 is given instead.
    result.exitCode = result.timedOut ? -1 : exitCodeOf(status);
    return result;
}

int runCommand(const std::vector<std::string>& argv, std::string* output, std::chrono::milliseconds timeout)
{
    RunResult r = runTool(argv, timeout);
    // Not interleaved: all of stdout, then all of stderr. A failure to start also shows up here,
    // through err.
    if (output)
        *output = r.out + r.err;
    return r.exitCode;
}

std::string findProgram(const std::string& name)
{
    if (name.empty())
        return {};
    checkProgramsListed({name});
    // A name with a slash is taken as a path and PATH is not searched.
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path && *path ? path : "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry, as in "/bin::/usr/bin", means the current folder.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool PeerProcess::writeStdin(const std::string& text) {
    if (stdinFd_ < 0)
        return false;
    // A program that has ended closed its end of the pipe: the write fails
    // with EPIPE, and the signal that comes with it is taken here instead of
    // ending the test.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // The signal from a failed write goes to the writing thread, so blocking it in this thread is
    // enough to hold it pending.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    std::size_t done = 0;
    bool brokenPipe = false;
    while (done < text.size()) {
        // A full pipe makes this block until the program reads; one call may also take just part
        // of the text, hence the loop.
        const ssize_t n = ::write(stdinFd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            brokenPipe = errno == EPIPE;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // If the caller already had SIGPIPE blocked, it is left pending under the caller's mask.
    // Otherwise it is taken before the mask is restored, or it would be delivered at that moment.
    // The zero timeout makes this a look, not a wait.
    if (brokenPipe && !sigismember(&previous, SIGPIPE)) {
        const timespec now{};
        while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // False also when just part of the text went through; an empty text succeeds while the pipe is
    // open.
    return done == text.size();
}

}  // namespace testsupport
