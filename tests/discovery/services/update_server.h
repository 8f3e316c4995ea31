#pragma once
// The update check's peers on 127.0.0.1: nginx with three servers on
// free ports (HTTPS with a certificate of a test CA, plain HTTP, HTTPS with a
// self-signed certificate), the test CA, and a signing key pair made with
// openssl for this run. Nothing of it is kept in the repository.
#include <cstdint>
#include <memory>
#include <string>

#include "support/support.h"

namespace updatetest {

class UpdateServer {
public:
    UpdateServer();
    ~UpdateServer();

    // Why the server could not be started (tool missing...); empty when it runs.
    const std::string& skipReason() const { return skipReason_; }

    std::string https(const std::string& path) const;        // CA-signed
    std::string http(const std::string& path) const;         // plain
    std::string selfSigned(const std::string& path) const;   // self-signed
    std::string plainHost() const;                           // "127.0.0.1:<port>" of the plain server
    const std::string& caFile() const { return caFile_; }
    // The publisher's public key (PEM) the installers are signed for, and another one.
    const std::string& publicKey() const { return publicKey_; }
    const std::string& otherPublicKey() const { return otherPublicKey_; }
    // The installer's bytes as served.
    const std::string& installer() const { return installer_; }
    // Requests the plain server has logged (its access log).
    std::string plainRequests() const;
    // A scratch folder for the test's downloads.
    std::string downloads() const { return dir_.file("downloads"); }
    // Serves content at path (below the servers' root) from now on.
    void addFile(const std::string& path, const std::string& content);

private:
    bool prepare();
    bool start();

    testsupport::ScratchDir dir_{"update"};
    std::unique_ptr<testsupport::PeerProcess> nginx_;
    std::string skipReason_;
    std::uint16_t httpsPort_ = 0, httpPort_ = 0, selfSignedPort_ = 0;
    std::string caFile_, publicKey_, otherPublicKey_, installer_;
};

}  // namespace updatetest
