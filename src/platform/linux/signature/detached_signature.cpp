/*
 * Hashes a file with SHA-256 while reading it and checks the digest against a raw signature with a
 * PEM public key, all through OpenSSL. Every step that fails ends the check with a reason, and
 * valid is set only after the last one has passed. The OpenSSL objects and the file sit in
 * unique_ptrs, so the early returns release them too.
 */
#include "platform/code_signature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>

namespace lumacast::platform {
namespace {

constexpr size_t kMaxSignatureBytes = 16 * 1024;

// Reports the oldest queued OpenSSL error and empties the queue, so that a later check on this
// thread does not pick up a stale one.
std::string opensslError(const char* what)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return what;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

}  // namespace

SignatureCheck verifyDetachedSignature(const std::string& filePath, const std::string& signature,
                                       const std::string& publicKeyPem)
{
    SignatureCheck result;
    if (publicKeyPem.empty()) {
        result.reason = "no publisher key is configured";
        return result;
    }
    if (signature.empty() || signature.size() > kMaxSignatureBytes) {
        result.reason = "the signature is empty or too long";
        return result;
    }
    // The BIO reads the string's own memory without a copy, so publicKeyPem must stay alive until
    // the key is parsed.
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(
        BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        keyBio ? PEM_read_bio_PUBKEY(keyBio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key) {
        result.reason = opensslError("the publisher key cannot be read");
        return result;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
        result.reason = opensslError("the publisher key cannot check SHA-256 signatures");
        return result;
    }
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(filePath.c_str(), "rb"), std::fclose);
    if (!file) {
        result.reason = "the file cannot be read";
        return result;
    }
    unsigned char buffer[64 * 1024];
    size_t n;
    // fread returns 0 at the end of the file and on a read error alike; ferror below tells them
    // apart.
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        if (EVP_DigestVerifyUpdate(context.get(), buffer, n) != 1) {
            result.reason = opensslError("hashing failed");
            return result;
        }
    if (std::ferror(file.get())) {
        result.reason = "the file cannot be read";
        return result;
    }
    // The result is 1 for a match, 0 for a mismatch and may be negative for other errors, hence
    // the comparison with 1.
    const int verdict = EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                              signature.size());
    if (verdict != 1) {
        result.reason = opensslError("the signature does not match the file");
        return result;
    }
    result.valid = true;
    return result;
}

}  // namespace lumacast::platform
