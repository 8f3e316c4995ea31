/*
 * Builds a star of network namespaces with the ip tool: one client joined to each receiver by a
 * veth pair. The constructor sweeps leftovers once per process, then adds namespaces, links and
 * addresses, and at the first failure keeps a reason and stops; the destructor takes down what was
 * made. Programs enter through spawn(), which wraps them in ip netns exec, while NetnsEntry moves
 * just the calling thread. The names share one prefix, from which the sweep reads the owner.
 */
#include "support/netns_lab.h"

#include "support/owner_tag.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr char kPrefix[] = "lmc.";

}  // namespace

int sweepStaleNamespaces()
{
    int removed = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/run/netns", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0)
            continue;
        // The tag lies between the prefix and the next dot: "lmc.812-5530.0r1" gives "812-5530". A
        // name without that second dot is left alone, as is one whose owner still runs.
        const size_t start = sizeof kPrefix - 1;
        const size_t end = name.find('.', start);
        if (end == std::string::npos || ownerAlive(name.substr(start, end - start)))
            continue;
        // Deleting the name alone would leave the namespace alive for as long as a process is in
        // it, so those processes are ended first.
        std::string pids;
        runCommand({"ip", "netns", "pids", name}, &pids);
        std::istringstream list(pids);
        for (long pid; list >> pid;)
            if (pid > 1)
                kill(static_cast<pid_t>(pid), SIGKILL);
        if (runCommand({"ip", "netns", "del", name}) == 0)
            ++removed;
        std::error_code ignored;
        fs::remove_all("/etc/netns/" + name, ignored);
    }
    return removed;
}

NetnsLab::NetnsLab(int receivers)
{
    if (geteuid() != 0) {
        skipReason_ = "creating network namespaces needs root";
        return;
    }
    if (!toolAvailable("ip")) {
        skipReason_ = "the ip tool is not installed (package iproute2)";
        return;
    }
    static std::once_flag swept;
    std::call_once(swept, [] { sweepStaleNamespaces(); });
    // The counter keeps the labs of one process apart: its second lab gets a prefix like
    // "lmc.812-5530.1" and the client "lmc.812-5530.1c".
    static std::atomic<int> labs{0};
    prefix_ = kPrefix + ownerTag() + "." + std::to_string(labs++);

    std::string output;
    client_ = prefix_ + "c";
    if (runCommand({"ip", "netns", "add", client_}, &output) != 0) {
        skipReason_ = "ip netns add failed: " + output;
        return;
    }
    // Noted only once it exists, so the destructor deletes just what this lab added.
    namespaces_.push_back(client_);
    bool ok = ip(client_, {"link", "set", "lo", "up"});
    for (int k = 1; ok && k <= receivers; ++k) {
        const std::string ns = receiver(k);
        ok = runCommand({"ip", "netns", "add", ns}, &output) == 0;
        if (!ok)
            break;
        namespaces_.push_back(ns);
        // The pair is made from the client's side, with the far end put straight into the
        // receiver's namespace. The route comes last because the kernel takes none through an
        // interface that is down; it gives multicast a way out where there is no default route.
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
    // Peers go first: a process still inside would keep its namespace alive after the name is
    // gone.
    for (auto& peer : peers_)
        peer->stop();
    peers_.clear();
    for (const std::string& ns : namespaces_)
        runCommand({"ip", "netns", "del", ns});
    std::error_code ignored;
    for (const std::string& overlay : overlays_)
        fs::remove_all(overlay, ignored);
    // /etc/netns itself stays: other tests may be using it at the same time.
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
    const std::string root = "/etc/netns/" + ns;
    const std::string path = root + "/" + name;
    fs::create_directories(path);
    if (std::find(overlays_.begin(), overlays_.end(), root) == overlays_.end())
        overlays_.push_back(root);
    return path;
}

PeerProcess& NetnsLab::spawn(const std::string& ns, const std::vector<std::string>& argv, const std::string& logName)
{
    std::vector<std::string> full = {"ip", "netns", "exec", ns};
    full.insert(full.end(), argv.begin(), argv.end());
    PeerOptions options;
    options.logPath = dir_.file(logName);
    // Held by pointer, so the returned reference stays valid when the vector grows.
    peers_.push_back(std::make_unique<PeerProcess>(full, options));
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
    // A network namespace belongs to a thread, so thread-self is read; self would give the main
    // thread's.
    home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = home_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0)
        ::close(target);
}

NetnsEntry::~NetnsEntry()
{
    // setns acts on the calling thread, so the object must be destroyed on the thread that made
    // it.
    if (entered_ && ::setns(home_, CLONE_NEWNET) != 0)
        std::abort();  // never let a test go on inside a namespace by mistake
    if (home_ >= 0)
        ::close(home_);
}

}  // namespace testsupport
