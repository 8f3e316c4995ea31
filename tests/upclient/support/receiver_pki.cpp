/*
 * Builds a small certificate chain by running the openssl tool: an authority with its own key,
 * then a receiver key, a signing request and the certificate the authority issues for it. The
 * first call to receiverPki() does all the work and later calls return the same paths. A step that
 * exits with an error throws, which leaves the static unset, so the next call starts again from
 * the beginning.
 */
#include "upclient/support/receiver_pki.h"

#include "support/peer_process.h"
#include "support/scratch_dir.h"

#include "unifiedprotocol/engine/client_tls_context.h"

#include <stdexcept>

namespace upclienttest {

namespace {

void run(const std::vector<std::string>& argv)
{
    const testsupport::RunResult result = testsupport::runTool(argv);
    if (result.exitCode != 0)
        throw std::runtime_error("openssl failed: " + result.err);
}

} // namespace

const ReceiverPki& receiverPki()
{
    static testsupport::ScratchDir dir("upclient-pki");
    static const ReceiverPki pki = [] {
        ReceiverPki p;
        const std::string caKey = dir.file("ca.key");
        p.authority = dir.file("ca.pem");
        p.key = dir.file("receiver.key");
        p.certificate = dir.file("receiver.pem");
        const std::string request = dir.file("receiver.csr");
        run({"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", caKey});
        run({"openssl", "req", "-x509", "-new", "-sha256", "-key", caKey, "-subj", "/CN=Test receivers", "-days", "2",
             "-out", p.authority});
        run({"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", p.key});
        run({"openssl", "req", "-new", "-sha256", "-key", p.key, "-subj", "/CN=Test receiver", "-out", request});
        run({"openssl", "x509", "-req", "-sha256", "-in", request, "-CA", p.authority, "-CAkey", caKey,
             "-CAcreateserial", "-days", "2", "-out", p.certificate});
        // Registered last, once every file exists; a failed command throws before the control
        // channel is given an authority.
        unifiedprotocol::setReceiverAuthorityFile(p.authority);
        return p;
    }();
    return pki;
}

} // namespace upclienttest
