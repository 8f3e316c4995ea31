/*
 * Makes throwaway certificates with the openssl command line and runs openssl s_server as a TLS
 * peer for tests. The certificates are made at the first testPki() call and shared by later ones.
 * A TlsServer takes a port from freeLoopbackPort, starts the server process on it and returns once
 * waitForListening finds that port in the kernel's socket table; otherwise it stops the process
 * and tries another port.
 */
#include "unifiedprotocol/support/test_pki.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace uptest {

namespace {

// d opens a single quote that the text after each file name closes, so dir and name must not
// contain one: name "receivers" gives '<dir>/receivers-ca.key'. The && chain stops at the first
// failing step, since later steps read the files of earlier ones.
void makeAuthority(const std::string& dir, const std::string& name, const std::string& cn)
{
    std::string d = "'" + dir + "/";
    if (!runCommand("openssl ecparam -name prime256v1 -genkey -noout -out " + d + name + "-ca.key' 2>/dev/null && "
                    "openssl req -x509 -new -sha256 -key " + d + name + "-ca.key' -subj '/CN=" + cn +
                    "' -days 2 -out " + d + name + "-ca.pem' 2>/dev/null && "
                    "openssl ecparam -name prime256v1 -genkey -noout -out " + d + name + "-srv.key' 2>/dev/null && "
                    "openssl req -new -sha256 -key " + d + name + "-srv.key' -subj '/CN=" + cn +
                    " receiver' -out " + d + name + "-srv.csr' 2>/dev/null && "
                    "openssl x509 -req -sha256 -in " + d + name + "-srv.csr' -CA " + d + name + "-ca.pem' -CAkey " +
                    d + name + "-ca.key' -CAcreateserial -days 2 -out " + d + name + "-srv.pem' 2>/dev/null"))
        throw std::runtime_error("openssl could not make the test certificates");
}

}  // namespace

const TestPki& testPki()
{
    // Static like pki, so the directory outlives the call that hands out paths into it. If a step
    // throws, pki stays uninitialised and the next call tries again.
    static TempDir dir;
    static const TestPki pki = [] {
        makeAuthority(dir.path(), "receivers", "Test Receivers CA");
        makeAuthority(dir.path(), "other", "Unrelated CA");
        TestPki p;
        p.dir = dir.path();
        p.caPem = dir.file("receivers-ca.pem");
        p.serverCert = dir.file("receivers-srv.pem");
        p.serverKey = dir.file("receivers-srv.key");
        p.otherCaPem = dir.file("other-ca.pem");
        p.otherServerCert = dir.file("other-srv.pem");
        p.otherServerKey = dir.file("other-srv.key");
        return p;
    }();
    return pki;
}

int freeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose. The socket is closed before the return, so another process
    // may take the port in between; TlsServer copes by retrying.
    a.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

bool waitForListening(int port, std::chrono::milliseconds limit)
{
    char needle[16];
    // Port 8080 gives ":1F90 ". The closing space, also appended to the local address below, ties
    // the match to the end of the field.
    std::snprintf(needle, sizeof needle, ":%04X ", port);
    auto end = std::chrono::steady_clock::now() + limit;
    do {
        std::ifstream in("/proc/net/tcp");
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            // 0A is the kernel's code for a listening socket, so connected sockets on the same
            // port do not count.
            if (state == "0A" && (local + " ").find(needle) != std::string::npos)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

TlsServer::TlsServer(const std::string& cert, const std::string& key, const std::string& options)
{
    out_ = dir_.file("received.bin");
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port_),
                                         "-cert", cert, "-key", key, "-naccept", "1", "-quiet"};
        // Options are split at whitespace, so a single option cannot contain a space.
        std::istringstream extra(options);
        for (std::string o; extra >> o;)
            argv.push_back(o);
        process_ = std::make_unique<ChildProcess>(argv, out_, dir_.file("stderr.txt"), true);
        if (waitForListening(port_, std::chrono::milliseconds(5000)))
            return;
        process_->stop();
    }
    throw std::runtime_error("openssl s_server did not start");
}

}  // namespace uptest
