#include "unifiedprotocol/engine/client_tls_context.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/system/system_error.hpp>

#include <mutex>

#ifndef LUMACAST_RECEIVER_CA_FILE
#define LUMACAST_RECEIVER_CA_FILE ""
#endif

namespace unifiedprotocol {

const char* const ClientTlsContext::kCipherList = "ECDHE-ECDSA-AES256-GCM-SHA384";
const char* const kReceiverAuthoritySetting = "LUMACAST_RECEIVER_CA_FILE";

namespace {

std::mutex& authorityMutex()
{
    static std::mutex m;
    return m;
}

std::string& authorityOverride()
{
    static std::string path;
    return path;
}

[[noreturn]] void raise(const char* what)
{
    unsigned long err = ERR_get_error();
    ERR_clear_error();
    throw boost::system::system_error(
        boost::system::error_code(static_cast<int>(err ? err : 1), boost::system::generic_category()),
        what);
}

// Adds every certificate of the PEM file to the store (none when store is
// null, which only counts them); "" when at least one was there, else what
// is wrong, naming the setting.
std::string addAuthorities(X509_STORE* store, const std::string& path)
{
    // The user names the file as RECEIVER_CA_FILE in the [Receivers] group of
    // the receivers' secrets file; a build may name one beforehand.
    const std::string setting =
        std::string("RECEIVER_CA_FILE (receivers' secrets file) or the build's ") + kReceiverAuthoritySetting;
    if (path.empty())
        return "no receivers' certificate authority is configured: " + setting +
               " names no PEM file of the authority that signs the receivers' certificates, so no "
               "unified-protocol receiver can be verified";
    BIO* bio = BIO_new_file(path.c_str(), "r");
    if (!bio) {
        ERR_clear_error();
        return "the receivers' certificate authority file \"" + path + "\" named by " + setting + " cannot be read";
    }
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (!store || X509_STORE_add_cert(store, cert) == 1)
            ++added;
        X509_free(cert);
    }
    BIO_free(bio);
    ERR_clear_error();  // the end of the file reads as an error
    if (added == 0)
        return "the receivers' certificate authority file \"" + path + "\" named by " + setting +
               " holds no PEM certificate";
    return std::string();
}

}  // namespace

void ClientTlsContext::Free::operator()(ssl_ctx_st* ctx) const
{
    SSL_CTX_free(ctx);
}

ClientTlsContext::ClientTlsContext(ssl_ctx_st* handle) : handle_(handle) {}
ClientTlsContext::ClientTlsContext(ClientTlsContext&&) noexcept = default;
ClientTlsContext& ClientTlsContext::operator=(ClientTlsContext&&) noexcept = default;
ClientTlsContext::~ClientTlsContext() = default;

void setReceiverAuthorityFile(const std::string& pemPath)
{
    std::lock_guard<std::mutex> lock(authorityMutex());
    authorityOverride() = pemPath;
}

std::string receiverAuthorityFile()
{
    std::lock_guard<std::mutex> lock(authorityMutex());
    return authorityOverride().empty() ? std::string(LUMACAST_RECEIVER_CA_FILE) : authorityOverride();
}

ClientTlsContext createClientTlsContext()
{
    SSL_CTX* raw = SSL_CTX_new(TLS_client_method());
    if (!raw)
        raise("context");
    ClientTlsContext context(raw);
    SSL_CTX_set_options(raw, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // The receivers speak TLS 1.2; a 1.3-only peer is refused rather than
    // negotiated with suites the cipher list does not govern.
    if (SSL_CTX_set_max_proto_version(raw, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_cipher_list(raw, ClientTlsContext::kCipherList) != 1)
        raise("context");
    const std::string problem = addAuthorities(SSL_CTX_get_cert_store(raw), receiverAuthorityFile());
    if (!problem.empty())
        throw ReceiverAuthorityError(problem);
    return context;
}

std::string receiverAuthorityProblem()
{
    return addAuthorities(nullptr, receiverAuthorityFile());
}

}  // namespace unifiedprotocol
