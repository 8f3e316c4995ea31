/*
 * Loads a certificate and a private key from PEM files into OpenSSL objects and uses the pair to
 * make Base64 signatures. Both loaders release the old object, read the file into a string and
 * parse that string through a memory BIO. Signing needs the private key and the public key taken
 * from the certificate, so both must have been parsed before it gives a result. PeerCertificate
 * parses PEM text it is handed in the same way. OpenSSL's error queue is emptied after use, so
 * that old errors do not surface in later, unrelated calls.
 */
#include "unifiedprotocol/auth/signer.h"

#include "unifiedprotocol/auth/crypto_utils.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace unifiedprotocol {

namespace {

bool readWholeFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

std::unique_ptr<BIO, BioFree> memoryBio(const std::string& text)
{
    // The BIO reads the string's own bytes without copying them, so the text must outlive the BIO
    // and stay unchanged while it is read.
    return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

}  // namespace

Signer::~Signer()
{
    releaseCertificate();
    releaseKey();
}

void Signer::releaseCertificate()
{
    X509_free(certificate_);
    // X509_get_pubkey hands out its own reference, so this key is freed apart from the
    // certificate.
    EVP_PKEY_free(certificateKey_);
    certificate_ = nullptr;
    certificateKey_ = nullptr;
    certificateFileText_.clear();
}

void Signer::releaseKey()
{
    EVP_PKEY_free(privateKey_);
    privateKey_ = nullptr;
    // The key text is secret, so it is wiped and not merely cleared like the certificate text.
    crypto::wipe(keyFileText_);
}

bool Signer::loadCertificate(const std::string& path)
{
    releaseCertificate();
    problem_.clear();
    if (path.empty() || !readWholeFile(path, certificateFileText_)) {
        problem_ = "Could not open the certificate file.";
        return false;
    }
    auto bio = memoryBio(certificateFileText_);
    certificate_ = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    // When parsing fails the text is still kept for getCertificate, while sign refuses because
    // there is no certificate key.
    if (certificate_)
        certificateKey_ = X509_get_pubkey(certificate_);
    ERR_clear_error();
    return true;
}

bool Signer::loadPrivateKey(const std::string& path)
{
    releaseKey();
    problem_.clear();
    if (path.empty() || !readWholeFile(path, keyFileText_)) {
        problem_ = "Could not open the key file.";
        return false;
    }
    auto bio = memoryBio(keyFileText_);
    // No pass phrase: an encrypted key is not read.
    privateKey_ = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr)
                      : nullptr;
    ERR_clear_error();
    return true;
}

std::string Signer::getCertificate() const
{
    return certificateFileText_.empty() ? std::string() : crypto::base64Encode(certificateFileText_);
}

std::string Signer::sign(const uint8_t* data, int32_t length) const
{
    problem_.clear();
    if (!privateKey_ || !certificateKey_ || EVP_PKEY_base_id(privateKey_) != EVP_PKEY_EC ||
        EVP_PKEY_base_id(certificateKey_) != EVP_PKEY_EC || length < 0 || (length > 0 && !data))
        return std::string();
    std::string hash = crypto::sha1(std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)));
    auto* digest = reinterpret_cast<const unsigned char*>(hash.data());

    // EVP_PKEY_get_size is the upper bound for a DER signature, 72 bytes for a P-256 key. The real
    // one is often shorter, so the string is cut to signatureLength afterwards.
    std::string signature(static_cast<std::size_t>(EVP_PKEY_get_size(privateKey_)), '\0');
    std::size_t signatureLength = signature.size();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(privateKey_, nullptr);
    bool ok = ctx && EVP_PKEY_sign_init(ctx) == 1 &&
              EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(&signature[0]), &signatureLength, digest,
                            hash.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!ok) {
        ERR_clear_error();
        return std::string();
    }
    signature.resize(signatureLength);

    // Verifying with the certificate's key catches a private key that belongs to another
    // certificate. Only 1 means a match: 0 is a mismatch and a negative value an error, and both
    // set problem_.
    EVP_PKEY_CTX* check = EVP_PKEY_CTX_new(certificateKey_, nullptr);
    int verified = check && EVP_PKEY_verify_init(check) == 1
                       ? EVP_PKEY_verify(check, reinterpret_cast<const unsigned char*>(signature.data()),
                                         signature.size(), digest, hash.size())
                       : -1;
    EVP_PKEY_CTX_free(check);
    ERR_clear_error();
    if (verified != 1) {
        problem_ = "failed to validate the signature";
        return std::string();
    }
    return crypto::base64Encode(signature);
}

PeerCertificate::~PeerCertificate()
{
    release();
}

void PeerCertificate::release()
{
    EVP_PKEY_free(publicKey_);
    X509_free(certificate_);
    publicKey_ = nullptr;
    certificate_ = nullptr;
}

bool PeerCertificate::set(const std::string& pem)
{
    release();
    auto bio = memoryBio(pem);
    certificate_ = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (certificate_)
        publicKey_ = X509_get_pubkey(certificate_);
    ERR_clear_error();
    return publicKey_ != nullptr;
}

}  // namespace unifiedprotocol
