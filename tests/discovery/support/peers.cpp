/*
 * Starts real programs in receiver namespaces to play devices for the discovery code, and records
 * datagrams that reach a namespace. What a program needs, such as a configuration, reply or
 * script, is written to disk before it is spawned through the lab, which also ends it. Only the
 * minissdpd start waits until its daemon accepts a connection; after the others a test must wait
 * for the effect it needs. For captures, a script writes one file per datagram, and the reading
 * functions rebuild the list from the file names and contents.
 */
#include "discovery/support/peers.h"

#include "support/files.h"
#include "support/readiness.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace discoverytest {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// minissdpd's length prefix: seven bits a byte, most significant first.
void appendWithLength(std::string& out, const std::string& text)
{
    // A length of 300 is 2 * 128 + 44 and becomes 0x82 0x2C: the high bit says that another byte
    // follows. Three bytes carry 21 bits, so the text must be shorter than 2097152 bytes.
    const size_t n = text.size();
    if (n >= 16384)
        out += static_cast<char>(0x80 | (n >> 14));
    if (n >= 128)
        out += static_cast<char>(0x80 | ((n >> 7) & 0x7F));
    out += static_cast<char>(n & 0x7F);
    out += text;
}

}  // namespace

// Every socat here waits up to 10 s (-t) for its script after the datagram
// came in: on a busy machine starting a shell can take longer than socat's
// default half second, and socat would kill the script before it answers.

void startAvahi(NetnsLab& lab, int k, const std::string& hostName, const std::string& serviceXml)
{
    const std::string ns = lab.receiver(k);
    // The overlay hides the machine's whole /etc/avahi, so every file the daemon reads there is
    // written below, before the spawn.
    const std::string etc = lab.etcOverlay(ns, "avahi");
    fs::create_directories(etc + "/services");
    // The daemon is held to the receiver's end of the veth pair, and without D-Bus it needs no
    // system bus.
    writeFile(etc + "/avahi-daemon.conf", "[server]\nhost-name=" + hostName +
                                              "\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=no\n"
                                              "allow-interfaces=" + NetnsLab::receiverInterface(k) +
                                              "\nenable-dbus=no\n"
                                              "[wide-area]\nenable-wide-area=no\n"
                                              "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
    writeFile(etc + "/hosts", "");
    writeFile(etc + "/services/" + ns + ".service", serviceXml);
    // `ip netns exec` gives the daemon a mount namespace of its own: a private
    // /run keeps its pid file and socket apart from any other avahi-daemon.
    lab.spawn(ns,
              {"sh", "-c",
               "mount -t tmpfs tmpfs /run && exec avahi-daemon -f /etc/avahi/avahi-daemon.conf "
               "--no-drop-root --no-chroot --no-rlimits"},
              "avahi-" + std::to_string(k) + ".log");
}

bool startMinissdpd(NetnsLab& lab, int k, const std::string& searchTarget, const std::string& server,
                    std::string* why)
{
    const std::string socketPath = lab.dir() + "/minissdpd-" + std::to_string(k) + ".sock";
    PeerProcess& daemon = lab.spawn(lab.receiver(k),
                                    {"minissdpd", "-d", "-i", NetnsLab::receiverInterface(k), "-s", socketPath, "-p",
                                     lab.dir() + "/minissdpd-" + std::to_string(k) + ".pid"},
                                    "minissdpd-" + std::to_string(k) + ".log");
    // After the request byte come four length-prefixed strings in a fixed order: service type,
    // unique name, server and location.
    std::string request(1, '\x04');  // submit a service
    appendWithLength(request, searchTarget);
    // The digit k fills the last place of the UUID, so it is well formed for k from 1 to 9 and
    // differs per receiver.
    appendWithLength(request, "uuid:4c756d61-6361-7374-0000-00000000000" + std::to_string(k) + "::" + searchTarget);
    appendWithLength(request, server);
    appendWithLength(request, "http://" + NetnsLab::receiverAddress(k) + ":8080/description.xml");

    // The socket file appears at bind(), before the daemon listens.
    const int fd = testsupport::connectUnixSocket(socketPath, std::chrono::seconds(10), &daemon);
    // The daemon's log goes into the reason, so that a failed test shows why it did not come up.
    if (fd < 0) {
        *why = "minissdpd did not accept on its socket: " + readFile(lab.dir() + "/minissdpd-" + std::to_string(k) + ".log");
        return false;
    }
    // A short write counts as a failure. No reply is read, so true means that the request was
    // handed over, not that the daemon took it in.
    const bool sent = ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
    ::close(fd);
    if (!sent)
        *why = "could not hand the service to minissdpd";
    return sent;
}

void startSsdpResponder(NetnsLab& lab, int k, const std::string& reply)
{
    const std::string base = lab.dir() + "/ssdp-" + std::to_string(k);
    // The reply sits in a file of its own, so its quotes and line breaks need no shell escaping.
    writeFile(base + ".txt", reply);
    // The script first takes the query off its input and then prints the reply, which socat sends
    // back to the asker. The query is not looked at: any datagram on port 1900 gets this reply.
    writeFile(base + ".sh", "dd bs=65536 count=1 of=/dev/null 2>/dev/null\ncat " + base + ".txt\n");
    // With fork, each datagram gets a child of its own while the parent goes on listening. The
    // group membership names the interface, because searches go to the multicast address.
    lab.spawn(lab.receiver(k),
              {"socat", "-t", "10",
               "UDP4-RECVFROM:1900,reuseaddr,ip-add-membership=239.255.255.250:" + NetnsLab::receiverInterface(k) +
                   ",fork",
               "SYSTEM:sh " + base + ".sh"},
              "ssdp-" + std::to_string(k) + ".log");
}

PeerProcess& startGmediarender(NetnsLab& lab, int k)
{
    // The fake sinks let the renderer run without sound or video hardware, and sync=true makes
    // them keep to the stream's clock. Its own log and its console output go to separate files.
    return lab.spawn(lab.receiver(k),
              {"gmediarender", "-I", NetnsLab::receiverInterface(k), "-f", "LabRenderer", "-u",
               "01234567-89ab-cdef-0123-45678900000" + std::to_string(k), "-p", "49494",
               "--gstout-audiopipe=fakesink sync=true", "--gstout-videopipe=fakesink sync=true",
               "--logfile=" + lab.dir() + "/gmediarender-" + std::to_string(k) + ".log"},
              "gmediarender-" + std::to_string(k) + ".out");
}

void startCapture(NetnsLab& lab, const std::string& ns, const std::string& interface, uint16_t port,
                  const std::string& group, const std::string& folder)
{
    fs::create_directories(folder);
    // The script ends the name with its shell's pid, so two datagrams from one port do not
    // collide. It writes to .part and then renames, so a .bin file is complete whenever a reader
    // sees it.
    const std::string script = folder + ".sh";
    // One file per datagram, named by its source port, destination and TTL.
    writeFile(script, "f=" + folder + "/$SOCAT_PEERPORT-$SOCAT_IP_DSTADDR-$SOCAT_IP_TTL-$$\n"
                      "dd bs=65536 count=1 of=$f.part 2>/dev/null && mv $f.part $f.bin\n");
    // The two ip options make socat hand the destination address and TTL to the script, which puts
    // them in the file name.
    std::string address = "UDP4-RECVFROM:" + std::to_string(port) + ",reuseaddr,ip-pktinfo,ip-recvttl,fork";
    // Without a group, only datagrams sent to the host itself or by broadcast are expected here.
    if (!group.empty())
        address += ",ip-add-membership=" + group + ":" + interface;
    // With -u data flows one way, from the socket to the script, so nothing is sent back to the
    // sender.
    lab.spawn(ns, {"socat", "-t", "10", "-u", address, "SYSTEM:sh " + script},
              "capture-" + ns + "-" + std::to_string(port) + ".log");
}

std::vector<CapturedDatagram> capturedDatagrams(const std::string& folder)
{
    std::vector<CapturedDatagram> result;
    std::error_code ignored;
    // A folder that does not exist yet gives an empty list instead of an exception. Entries come
    // in no fixed order, so the result does not tell which datagram arrived first.
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        if (entry.path().extension() != ".bin")
            continue;
        const std::string name = entry.path().stem().string();
        CapturedDatagram d;
        const size_t a = name.find('-');
        const size_t b = name.find('-', a + 1);
        const size_t c = name.find('-', b + 1);
        // All three are checked because after a miss npos + 1 wraps to 0, and the next search
        // would start from the front and may find a dash again.
        if (a == std::string::npos || b == std::string::npos || c == std::string::npos)
            continue;
        d.sourcePort = name.substr(0, a);
        d.destination = name.substr(a + 1, b - a - 1);
        d.ttl = name.substr(b + 1, c - b - 1);
        d.bytes = readFile(entry.path());
        result.push_back(d);
    }
    return result;
}

bool waitForCaptured(const std::string& folder,
                     const std::function<bool(const std::vector<CapturedDatagram>&)>& condition,
                     std::chrono::milliseconds limit)
{
    // Each try reads the folder anew, so the condition sees everything captured so far, not just
    // what is new, and may be called many times.
    return testsupport::waitUntil([&] { return condition(capturedDatagrams(folder)); }, limit);
}

}  // namespace discoverytest
