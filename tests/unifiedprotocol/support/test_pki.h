#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "unifiedprotocol/support/child_process.h"

namespace uptest {

// Keys and certificates made with the openssl command line once per test
// run: the receivers' authority with a receiver certificate, and a second,
// unrelated authority with its own receiver certificate. EC P-256 throughout.
struct TestPki {
    std::string caPem;
    std::string serverCert;
    std::string serverKey;
    std::string otherCaPem;
    std::string otherServerCert;
    std::string otherServerKey;
    std::string dir;
};

const TestPki& testPki();

// A port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();
// Waits until something listens on 127.0.0.1:port (read from /proc, so no
// connection is spent on the check).
bool waitForListening(int port, std::chrono::milliseconds limit);

// openssl s_server on 127.0.0.1 with the given extra options; what it
// receives is written raw to the file received().
class TlsServer {
public:
    TlsServer(const std::string& cert, const std::string& key, const std::string& options);
    int port() const { return port_; }
    std::string received() const { return readFile(out_); }
    bool waitForExit(std::chrono::milliseconds limit) { return process_->waitForExit(limit); }

private:
    TempDir dir_;
    std::string out_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace uptest
