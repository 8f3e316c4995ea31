/*
 * Builds network namespaces joined by veth pairs by running the ip tool, and runs background
 * programs in them. The lab's constructor stops at the first failure and keeps a reason, while
 * each namespace is noted as soon as it exists so that the destructor can delete it. Short
 * commands are waited for, and peers lead process groups that are ended as a whole; both start
 * through the same spawn helper. A separate guard object moves the calling thread into a namespace
 * and back.
 */
#include "discovery/support/netns_lab.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace discoverytest {

namespace fs = std::filesystem;

namespace {

// The result points into the given strings, so argv must outlive it and stay unchanged. The null
// at the end is what the exec family needs to find the end of the list.
std::vector<char*> argvOf(const std::vector<std::string>& argv)
{
    std::vector<char*> result;
    for (const std::string& a : argv)
        result.push_back(const_cast<char*>(a.c_str()));
    result.push_back(nullptr);
    return result;
}

// ownGroup: the program leads a process group of its own, so that the
// children it forks (socat forks one per datagram) end with it.
pid_t spawnWithOutput(const std::vector<std::string>& argv, const std::string& outputPath, bool ownGroup = false)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means the child's own pid becomes its group id, which is why PeerProcess::stop()
        // can signal the group as -pid_.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Append mode lets a second program with the same log add to it instead of overwriting it.
    // Standard error is duplicated from standard output, so this action has to come first.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    std::vector<char*> args = argvOf(argv);
    if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace

int runCommand(const std::vector<std::string>& argv, std::string* output)
{
    char path[] = "/tmp/lcd-cmd-XXXXXX";
    // Only the unique name is needed; the child opens the file by path, so this descriptor is
    // closed at once.
    const int fd = mkstemp(path);
    if (fd < 0)
        return -1;
    ::close(fd);
    const pid_t pid = spawnWithOutput(argv, path);
    int status = -1;
    // A signal can interrupt the wait, so it is repeated; otherwise the output would be read
    // before the program ended.
    if (pid > 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    if (output)
        *output = readFile(path);
    ::unlink(path);
    // A program ended by a signal has no exit status and gives -1 too, like one that was never
    // started.
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::string& logPath)
    : pid_(spawnWithOutput(argv, logPath, true))
{
}

PeerProcess::~PeerProcess()
{
    stop();
}

bool PeerProcess::running()
{
    if (pid_ <= 0)
        return false;
    // Looks without reaping: the group id stays ours until the leader is reaped.
    siginfo_t info{};
    // When the child still runs, WNOHANG also returns 0 but leaves si_pid at 0, so the pid
    // comparison is what tells an ended child from a running one.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
        return false;
    return true;
}

void PeerProcess::stop()
{
    // Makes a second call harmless. With pid_ at -1, -pid_ would be 1 and the signals would go to
    // process 1.
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Whatever is left of the group (the leader included, if it hung) goes now.
    ::kill(-pid_, SIGKILL);
    // Reaps last: after this the kernel may give the pid and group id to another process, so
    // nothing may be signalled by them any more.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

NetnsLab::NetnsLab(int receivers)
{
    if (geteuid() != 0) {
        skipReason_ = "creating network namespaces needs root";
        return;
    }
    static std::atomic<int> labs{0};
    // The pid keeps test processes apart and the counter keeps labs within one process apart: the
    // second lab of process 4321 uses lcd4321x1c for its client and lcd4321x1r2 for receiver 2.
    prefix_ = "lcd" + std::to_string(getpid()) + "x" + std::to_string(labs++);
    char dir[] = "/tmp/lcd-lab-XXXXXX";
    if (!mkdtemp(dir)) {
        skipReason_ = "no scratch folder";
        return;
    }
    dir_ = dir;

    std::string output;
    client_ = prefix_ + "c";
    if (runCommand({"ip", "netns", "add", client_}, &output) != 0) {
        skipReason_ = "ip netns add failed: " + output;
        return;
    }
    // Noted only after ip succeeded, so the destructor never deletes a namespace this lab did not
    // make.
    namespaces_.push_back(client_);
    bool ok = ip(client_, {"link", "set", "lo", "up"});
    for (int k = 1; ok && k <= receivers; ++k) {
        const std::string ns = receiver(k);
        ok = runCommand({"ip", "netns", "add", ns}, &output) == 0;
        if (!ok)
            break;
        namespaces_.push_back(ns);
        ok = ip(ns, {"link", "set", "lo", "up"}) &&
             ip(client_, {"link", "add", clientInterface(k), "type", "veth", "peer", "name", receiverInterface(k),
                          "netns", ns}) &&
             ip(client_, {"addr", "add", clientAddress(k) + "/24", "dev", clientInterface(k)}) &&
             ip(ns, {"addr", "add", receiverAddress(k) + "/24", "dev", receiverInterface(k)}) &&
             ip(client_, {"link", "set", clientInterface(k), "up"}) &&
             ip(ns, {"link", "set", receiverInterface(k), "up"}) &&
             ip(ns, {"route", "add", "224.0.0.0/4", "dev", receiverInterface(k)});
    }
    if (!ok)
        skipReason_ = "could not build the namespaces and veth links: " + output;
}

NetnsLab::~NetnsLab()
{
    // Peers go first: a process still inside a namespace would keep it alive after its name is
    // deleted. They are stopped one by one, each taking up to two seconds or so if it ignores
    // SIGTERM.
    for (auto& peer : peers_)
        peer->stop();
    peers_.clear();
    for (const std::string& ns : namespaces_)
        runCommand({"ip", "netns", "del", ns});
    // With an error code, remove_all reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    for (const std::string& overlay : overlays_)
        fs::remove_all(overlay, ignored);
    // /etc/netns itself stays: other tests may be using it at the same time.
    if (!dir_.empty() && !std::getenv("LUMACAST_KEEP_LAB"))
        fs::remove_all(dir_, ignored);
}

std::string NetnsLab::receiver(int k) const
{
    return prefix_ + "r" + std::to_string(k);
}

std::string NetnsLab::receiverAddress(int k)
{
    return "10.200." + std::to_string(k) + ".1";
}

std::string NetnsLab::clientAddress(int k)
{
    return "10.200." + std::to_string(k) + ".2";
}

std::string NetnsLab::receiverInterface(int k)
{
    return "vr" + std::to_string(k);
}

std::string NetnsLab::clientInterface(int k)
{
    return "vc" + std::to_string(k);
}

std::string NetnsLab::etcOverlay(const std::string& ns, const std::string& name)
{
    // `ip netns exec` binds what lies under /etc/netns/<ns> over /etc when it starts a program, so
    // the folder has to exist before spawn().
    const std::string root = "/etc/netns/" + ns;
    const std::string path = root + "/" + name;
    fs::create_directories(path);
    // Several overlays of one namespace share this root, which is listed once for removal.
    if (std::find(overlays_.begin(), overlays_.end(), root) == overlays_.end())
        overlays_.push_back(root);
    return path;
}

PeerProcess& NetnsLab::spawn(const std::string& ns, const std::vector<std::string>& argv, const std::string& logName)
{
    std::vector<std::string> full = {"ip", "netns", "exec", ns};
    full.insert(full.end(), argv.begin(), argv.end());
    // The pointer keeps the returned reference valid when the vector grows with later spawns; it
    // ends when the lab does.
    peers_.push_back(std::make_unique<PeerProcess>(full, dir_ + "/" + logName));
    return *peers_.back();
}

bool NetnsLab::ip(const std::string& ns, const std::vector<std::string>& args)
{
    std::vector<std::string> full = {"ip", "-n", ns};
    full.insert(full.end(), args.begin(), args.end());
    return runCommand(full) == 0;
}

NetnsEntry::NetnsEntry(const std::string& ns)
{
    // A network namespace belongs to a thread, so this uses thread-self; /proc/self would give the
    // main thread's. The way home is opened before the switch, and without it the thread does not
    // move.
    home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = home_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    // The thread stays in the namespace without this descriptor.
    if (target >= 0)
        ::close(target);
}

NetnsEntry::~NetnsEntry()
{
    // Works on the calling thread, so the object must be destroyed by the thread that made it.
    if (entered_ && ::setns(home_, CLONE_NEWNET) != 0)
        std::abort();  // never let a test go on inside a namespace by mistake
    if (home_ >= 0)
        ::close(home_);
}

size_t threadCount()
{
    size_t count = 0;
    // The folder has one entry per thread, the main thread included.
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

}  // namespace discoverytest
