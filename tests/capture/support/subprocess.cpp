/*
 * Starts programs with fork and exec, either to completion with their output collected (RunTool)
 * or in the background under a Process object. Both prepare arguments and environment in the
 * parent and share ExecChild() for the child's side. A Process holds its child's pid until the
 * child is reaped, by running(), Wait() or Stop(), and then sets it to -1, so that a pid the
 * system may have reused is never signalled. Each child leads its own process group, which lets a
 * kill reach its helpers as well.
 */
#include "capture/support/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace capture_test {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers borrow from the given strings, which have to outlive the exec. exec takes the list
// as ended at the null pointer.
std::vector<char*> Argv(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (const std::string& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Our environment with the given variables set, as exec wants it.
struct Environment {
    std::vector<std::string> entries;
    std::vector<char*> pointers;

    // Inherited variables that are overridden are left out rather than followed by a second entry,
    // since which of two duplicates a program sees is not certain.
    explicit Environment(const std::map<std::string, std::string>& extra)
    {
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            if (!extra.count(name))
                entries.push_back(entry);
        }
        for (const auto& [name, value] : extra)
            entries.push_back(name + "=" + value);
        // Pointers are taken only when entries is complete: growing the vector moves its strings,
        // and short ones keep their text inside the object.
        for (std::string& entry : entries)
            pointers.push_back(entry.data());
        pointers.push_back(nullptr);
    }
};

// In the child, after fork: only async-signal-safe calls until exec.
[[noreturn]] void ExecChild(const std::vector<char*>& argv, int out, int err, int passFd,
                            Environment& env)
{
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    // dup2 gives a copy without the close-on-exec flag, so the standard streams survive the exec
    // while the originals close.
    dup2(out >= 0 ? out : devNull, 1);
    dup2(err >= 0 ? err : devNull, 2);
    // dup2 of 3 onto itself does nothing and would leave close-on-exec set, so in that case the
    // flag is cleared by hand.
    if (passFd == 3)
        fcntl(3, F_SETFD, 0);
    else if (passFd >= 0)
        dup2(passFd, 3);
    // The child gets its own process group so that stopping it reaches its helpers.
    setpgid(0, 0);
    execvpe(argv[0], argv.data(), env.pointers.data());
    // Reached only when exec failed. 127 is the shell's code for a command not found, and _exit
    // skips the parent's exit handlers and unflushed buffers.
    _exit(127);
}

// An exit with 3 gives 3; an end by a signal has no exit code and gives -1.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

} // namespace

RunResult RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
              const std::map<std::string, std::string>& env)
{
    RunResult result;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return result;
    // Built before the fork, because allocating memory in the child could deadlock if another
    // thread held the allocator's lock at that moment.
    const auto args = Argv(argv);
    Environment envList(env);
    const pid_t pid = fork();
    if (pid == 0)
        ExecChild(args, outPipe[1], errPipe[1], -1, envList);
    // The parent must drop its write ends, or the reads below would never see the end of the
    // output.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    const auto deadline = Clock::now() + timeout;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    bool timedOut = false;
    // Both pipes are drained together: a child that fills one while the parent waits on the other
    // would block for good. The loop ends when both have closed, or at the deadline.
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // The time left is worked out anew each round, so steady output cannot stretch the
        // timeout.
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            } else {
                // A read of zero bytes is the end of that stream. poll skips entries with a
                // negative descriptor, so the other one can go on alone.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    // The negative pid addresses the whole group, helpers included. The waitpid that follows reaps
    // the child, so no zombie stays.
    if (timedOut)
        kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = timedOut ? -1 : ExitCode(status);
    return result;
}

bool ToolAvailable(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // Without a PATH two usual folders are searched; empty entries are skipped.
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::unique_ptr<Process> Process::Start(const std::vector<std::string>& argv, const Options& options)
{
    int out = -1;
    if (!options.stdoutPath.empty())
        out = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const auto args = Argv(argv);
    Environment envList(options.env);
    const pid_t pid = fork();
    // Standard output and error go to the same descriptor, so the file holds both in the order
    // written.
    if (pid == 0)
        ExecChild(args, out, out, options.passFd, envList);
    if (out >= 0)
        close(out);
    if (pid < 0)
        return nullptr;
    setpgid(pid, pid);  // also from here, against the race with the child's own call
    auto process = std::unique_ptr<Process>(new Process);
    process->pid_ = pid;
    return process;
}

Process::~Process() { Stop(); }

// Not a pure query: finding the child ended also reaps it, and its exit code is dropped. A later
// Wait() then returns -1.
bool Process::running()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        pid_ = -1;
        return false;
    }
    return r == 0;
}

void Process::Stop()
{
    if (pid_ <= 0)
        return;
    kill(-pid_, SIGTERM);
    // Only -2 means that the child outlived the grace period; any other result means it has been
    // reaped or was no longer there to wait for.
    if (Wait(std::chrono::seconds(3)) == -2) {
        kill(-pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

// Polls every 10 ms, as waitpid has no timeout of its own. The child is looked at before the
// clock, so even a zero timeout catches one that has already ended. On -2 the pid is kept and the
// call can be repeated.
int Process::Wait(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0)
        return -1;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return ExitCode(status);
        }
        if (r < 0) {
            pid_ = -1;
            return -1;
        }
        if (Clock::now() >= deadline)
            return -2;  // still running
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumacast-capture-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error code form does not throw on a failed removal, which in a destructor would end the
    // program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held before.
void WriteFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace capture_test
