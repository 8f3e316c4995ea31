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

// Adds every certificate of the PEM file to the store; at least one must be there.
bool addAuthorities(X509_STORE* store, const std::string& path)
{
    if (path.empty())
        return false;
    BIO* bio = BIO_new_file(path.c_str(), "r");
    if (!bio)
        return false;
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1)
            ++added;
        X509_free(cert);
    }
    BIO_free(bio);
    ERR_clear_error();  // the end of the file reads as an error
    return added > 0;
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
    if (!addAuthorities(SSL_CTX_get_cert_store(raw), receiverAuthorityFile()))
        raise("add_certificate_authority");
    return context;
}

}  // namespace unifiedprotocol
