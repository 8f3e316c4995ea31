#pragma once
// Network namespaces for tests whose peers need fixed ports, broadcast or
// multicast: a client "host" joined to receiver "hosts", each receiver by its
// own veth pair, so that nothing leaves the namespaces the test made. Their
// names carry this process's owner tag; a lab sweeps away the namespaces of
// test processes that died before deleting theirs. Needs root.
#include "support/peer_process.h"
#include "support/scratch_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class NetnsLab {
public:
    // Receiver k (1..receivers) is 10.200.k.1/24 on "vr<k>"; the client's
    // end of that link is 10.200.k.2/24 on "vc<k>". With no receivers the
    // client namespace has only its loopback.
    explicit NetnsLab(int receivers);
    ~NetnsLab();
    NetnsLab(const NetnsLab&) = delete;
    NetnsLab& operator=(const NetnsLab&) = delete;

    // Why the namespaces could not be made (not root, no `ip`); empty when they were.
    const std::string& skipReason() const { return skipReason_; }

    const std::string& client() const { return client_; }
    std::string receiver(int k) const;
    static std::string receiverAddress(int k);
    static std::string clientAddress(int k);
    static std::string receiverInterface(int k);
    static std::string clientInterface(int k);
    // The lab's scratch folder (removed with it).
    const std::string& dir() const { return dir_.path(); }
    // The folder bound over /etc/<name> for programs run in namespace ns.
    std::string etcOverlay(const std::string& ns, const std::string& name);

    // Runs argv inside namespace ns (stdout and stderr to logName in dir());
    // stopped with the lab at the latest.
    PeerProcess& spawn(const std::string& ns, const std::vector<std::string>& argv, const std::string& logName);
    // Runs `ip -n ns ARGS...` to its end; true on success.
    bool ip(const std::string& ns, const std::vector<std::string>& args);

private:
    std::string skipReason_;
    std::string prefix_;
    std::string client_;
    ScratchDir dir_{"netns"};
    std::vector<std::string> namespaces_;
    std::vector<std::string> overlays_;
    std::vector<std::unique_ptr<PeerProcess>> peers_;
};

// While it lives, the calling thread is inside namespace ns; sockets and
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

// Deletes the namespaces (and their /etc/netns overlays) of test processes
// that are gone, ending what still runs in them; returns how many.
int sweepStaleNamespaces();

}  // namespace testsupport
