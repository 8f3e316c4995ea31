#pragma once
// Network namespaces for the discovery tests: a client "host" joined to
// receiver "hosts", each receiver by its own veth pair, so that broadcast and
// multicast stay inside namespaces this test made. Peers run inside the
// receiver namespaces and are stopped by their PID.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace discoverytest {

// Runs a program to its end; returns its exit status (-1 when it could not run).
int runCommand(const std::vector<std::string>& argv, std::string* output = nullptr);

class PeerProcess {
public:
    PeerProcess(const std::vector<std::string>& argv, const std::string& logPath);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // SIGTERM, then SIGKILL when it has not ended after two seconds.
    void stop();

private:
    pid_t pid_ = -1;
};

class NetnsLab {
public:
    // Receiver k (1..receivers) is 10.200.k.1/24 on "vr<k>"; the client's
    // end of that link is 10.200.k.2/24 on "vc<k>".
    explicit NetnsLab(int receivers);
    ~NetnsLab();
    NetnsLab(const NetnsLab&) = delete;
    NetnsLab& operator=(const NetnsLab&) = delete;

    // Why the namespaces could not be made; empty when they were.
    const std::string& skipReason() const { return skipReason_; }

    const std::string& client() const { return client_; }
    std::string receiver(int k) const;
    static std::string receiverAddress(int k);
    static std::string clientAddress(int k);
    static std::string receiverInterface(int k);
    static std::string clientInterface(int k);
    // A scratch folder of this lab (removed with it).
    const std::string& dir() const { return dir_; }
    // The folder bound over /etc/<name> for programs run in namespace ns.
    std::string etcOverlay(const std::string& ns, const std::string& name);

    // Runs argv inside namespace ns in the background; stopped with the lab.
    PeerProcess& spawn(const std::string& ns, const std::vector<std::string>& argv, const std::string& logName);
    // Runs `ip -n ns ARGS...` to its end; true on success.
    bool ip(const std::string& ns, const std::vector<std::string>& args);

private:
    std::string skipReason_;
    std::string prefix_;
    std::string client_;
    std::vector<std::string> namespaces_;
    std::vector<std::string> overlays_;
    std::vector<std::unique_ptr<PeerProcess>> peers_;
    std::string dir_;
};

// While it lives, the calling thread is inside a namespace; sockets and
// threads it creates meanwhile stay there.
class NetnsEntry {
public:
    explicit NetnsEntry(const std::string& ns);
    ~NetnsEntry();
    NetnsEntry(const NetnsEntry&) = delete;
    NetnsEntry& operator=(const NetnsEntry&) = delete;
    bool entered() const { return entered_; }

private:
    int home_ = -1;
    bool entered_ = false;
};

// Threads of this process right now (from /proc/self/task).
size_t threadCount();

}  // namespace discoverytest
