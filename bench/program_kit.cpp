/*
 * Sets up isolated surroundings for programs under measurement and drives them as child processes.
 * A caller enters the network namespace first, since children inherit the one in force when they
 * are forked, then makes a scratch folder, starts a Display and passes its name through
 * programEnvironment to a Child. A Child's output travels through a log file into text_, which
 * grows as pump runs; waitFor and reap call pump themselves. The pid_ field decides who may still
 * signal or wait: once the process is reaped it becomes -1, and later stop or reap calls return -1
 * at once.
 */
#include "program_kit.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace programkit {

// unshare moves the calling thread, so this belongs before other threads start; those already
// running would stay in the old namespace.
bool ownNetwork(std::string* why)
{
    if (unshare(CLONE_NEWNET) != 0) {
        if (why)
            *why = std::string("no network namespace of its own: ") + std::strerror(errno);
        return false;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = false;
    // A new namespace starts with loopback down. The flags are read first so that setting IFF_UP
    // keeps the others.
    if (ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
        request.ifr_flags |= IFF_UP;
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    if (!up && why)
        *why = "loopback cannot be brought up";
    return up;
}

std::string makeScratch(const std::string& label)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumacast-bench-" + label + "-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated
    // copy.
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
    // Running rm without a shell keeps spaces and special characters in the path literal, and "--"
    // stops a leading dash from being read as an option.
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("rm", "rm", "-rf", "--", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
}

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& logPath, int passFd)
{
    int out[2], in[2];
    // The log is opened twice to get two file offsets: the child's writes do not move the position
    // the parent reads from.
    out[1] = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    out[0] = open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (out[0] < 0 || out[1] < 0 || pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make " + logPath);
    std::vector<std::string> envText;
    for (const auto& [key, value] : env)
        envText.push_back(key + "=" + value);
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The pointers are taken once envText is complete, because growing the vector could move the
    // strings.
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        // A process group of its own lets reap kill the child's descendants along with it.
        setpgid(0, 0);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        // dup2 clears close-on-exec on the new descriptor, but does nothing when source and target
        // are both 3, so that case clears the flag by hand.
        if (passFd >= 0 && passFd != 3)
            dup2(passFd, 3);
        else if (passFd == 3)
            fcntl(3, F_SETFD, 0);
        // execve searches no PATH and passes on nothing from the parent's environment: args[0]
        // must be a path and env must be complete.
        execve(args[0], args.data(), envp.data());
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    close(out[1]);
    close(in[0]);
    pid_ = pid;
    output_ = out[0];
    input_ = in[1];
}

Child::~Child()
{
    if (pid_ > 0)
        stop(std::chrono::seconds(10));
    if (output_ >= 0)
        close(output_);
    if (input_ >= 0)
        close(input_);
}

Child::Child(Child&& other) noexcept { *this = std::move(other); }

// Swapping hands this object's former child to other, whose destructor then stops it.
Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        std::swap(pid_, other.pid_);
        std::swap(output_, other.output_);
        std::swap(input_, other.input_);
        std::swap(text_, other.text_);
    }
    return *this;
}

void Child::pump(int waitMs)
{
    if (output_ < 0)
        return;
    char buffer[16384];
    bool got = false;
    for (;;) {
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got = true;
        text_.append(buffer, static_cast<size_t>(n));
    }
    // Reading a regular file at its end returns 0 instead of blocking, so waiting is a sleep,
    // capped at 5 ms; what arrives meanwhile is read by the next call.
    if (!got && waitMs > 0)
        usleep(static_cast<useconds_t>(std::min(waitMs, 5)) * 1000);
}

bool Child::waitFor(const std::string& marker, std::size_t from, std::chrono::milliseconds limit, std::size_t* at)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Each pass searches again from `from`, so a marker split across two reads is still found.
        // With the text "ready 80\nnext" and the marker "ready", *at becomes 9, the start of
        // "next".
        const size_t found = text_.find(marker, std::min(from, text_.size()));
        if (found != std::string::npos) {
            if (at) {
                const size_t end = text_.find('\n', found);
                *at = end == std::string::npos ? text_.size() : end + 1;
            }
            return true;
        }
        if (Clock::now() >= deadline)
            return false;
        pump(5);
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // Output written just before the exit may still be unread, so it is collected before
            // the last search.
            pump(0);
            return text_.find(marker, std::min(from, text_.size())) != std::string::npos;
        }
    }
}

bool Child::writeLine(const std::string& line)
{
    if (input_ < 0)
        return false;
    const std::string text = line + "\n";
    return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Returns the status as waitpid encodes it: an exit code of 3 comes back as 768 on Linux.
int Child::reap(std::chrono::milliseconds limit)
{
    if (pid_ <= 0)
        return -1;
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            // The negative pid addresses the whole process group, whereas stop sends SIGTERM to
            // the child alone.
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        pump(10);
    }
    pid_ = -1;
    pump(0);
    return status;
}

int Child::stop(std::chrono::milliseconds grace)
{
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    return reap(grace);
}

Display::Display(const std::string& screen)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    std::map<std::string, std::string> env {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"}};
    // -displayfd: Xvfb picks a free display and writes its number on fd 3.
    server_ = Child({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, env,
                    "/dev/null", fds[1]);
    // With the parent's write end closed, an Xvfb that dies early ends the read at once instead of
    // leaving poll to its 20 second limit. That limit applies to each character, not to the whole
    // number.
    close(fds[1]);
    std::string number;
    char c;
    pollfd p {fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty())
        name_ = ":" + number;
}

Display::~Display() = default;

std::map<std::string, std::string> programEnvironment(const std::string& home, const std::string& display)
{
    // mkdir makes one level, so the parent of home must exist; a home left from an earlier start
    // is used again.
    mkdir(home.c_str(), 0700);
    const std::string runtime = home + "/run";
    mkdir(runtime.c_str(), 0700);
    return {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
            {"HOME", home},
            {"XDG_CONFIG_HOME", home + "/.config"},
            {"XDG_DATA_HOME", home + "/.local/share"},
            {"XDG_CACHE_HOME", home + "/.cache"},
            {"XDG_RUNTIME_DIR", runtime},
            {"DISPLAY", display},
            {"QT_QPA_PLATFORM", "xcb"},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"LANG", "C.UTF-8"},
            {"LC_ALL", "C.UTF-8"},
            // A bus that is not there: without any, the D-Bus library would
            // start a session bus for the display at every start.
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/no-session-bus"}};
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Sorted values 1, 2, 3, 4 give n = 4 and (values[1] + values[2]) / 2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace programkit
