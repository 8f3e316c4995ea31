/*
 * Computes digests and signatures inside the call and passes the result to the listener with the
 * caller's request code. A request that cannot be served yields an empty string rather than no
 * answer; without a listener the result is dropped. The constructor loads the certificate and
 * private key into a Signer. One KeyedDigestHelper is shared by both keyed-digest methods, so each
 * sets its own key before use.
 */
#include "unifiedprotocol/auth/synchronous_crypto_provider.h"

#include "unifiedprotocol/auth/crypto_utils.h"
#include "unifiedprotocol/auth/keyed_digest_helper.h"
#include "unifiedprotocol/auth/signer.h"

#include <fstream>
#include <iterator>

namespace unifiedprotocol {

namespace {
constexpr std::size_t kValueBytes = 32;
}

SynchronousCryptoProvider::SynchronousCryptoProvider(std::string filePath, std::string privateKeyPath,
                                                     std::string certificatePath, std::string keyText)
    : filePath_(std::move(filePath)),
      privateKeyPath_(std::move(privateKeyPath)),
      certificatePath_(std::move(certificatePath)),
      keyText_(std::move(keyText)),
      signer_(new Signer),
      peerCertificate_(new PeerCertificate),
      helper_(new KeyedDigestHelper)
{
    helper_->setKey(keyText_);
    // The flag tells that the certificate file could be opened, not that it held a certificate.
    // The private key is not even tried when that file is missing.
    certificateLoaded_ = signer_->loadCertificate(certificatePath_);
    if (certificateLoaded_)
        signer_->loadPrivateKey(privateKeyPath_);
}

SynchronousCryptoProvider::~SynchronousCryptoProvider()
{
    crypto::wipe(keyText_);
}

bool SynchronousCryptoProvider::isCertificateLoaded()
{
    return certificateLoaded_;
}

std::string SynchronousCryptoProvider::getCertificate()
{
    return signer_->getCertificate();
}

std::string SynchronousCryptoProvider::getFileText()
{
    // The text is read on first use and then kept. While it is empty, after a failed open or for
    // an empty file, the next call tries again.
    if (fileText_.empty()) {
        std::ifstream in(filePath_, std::ios::binary);
        if (in)
            fileText_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return fileText_;
}

void SynchronousCryptoProvider::computeKeyedDigest(const uint8_t* data, int32_t length, int32_t requestCode)
{
    std::string result;
    if (!keyText_.empty()) {
        // The helper may still hold the key of an earlier computeKeyedDigestWithKey, so the stored
        // one is set again.
        helper_->setKey(keyText_);
        result = helper_->digest(data, length);
    }
    if (listener_)
        listener_->keyedDigestResult(requestCode, result);
}

void SynchronousCryptoProvider::computeKeyedDigestWithKey(std::string key, const uint8_t* data, int32_t length,
                                                          int32_t requestCode)
{
    std::string result;
    if (!key.empty()) {
        helper_->setKey(key);
        result = helper_->digest(data, length);
    }
    // The key is this method's own parameter object, so wiping it leaves no copy here once the
    // digest is done.
    crypto::wipe(key);
    if (listener_)
        listener_->keyedDigestResult(requestCode, result);
}

void SynchronousCryptoProvider::sign(const uint8_t* data, int32_t length, int32_t requestCode)
{
    std::string result = signer_->sign(data, length);
    if (listener_)
        listener_->signatureResult(requestCode, result);
}

std::string SynchronousCryptoProvider::getKey()
{
    return keyText_;
}

// Hashes the decoded key followed by kValueBytes bytes from each pointer, so both must have at
// least 32 readable bytes. With a 32-byte key that is SHA-256 over 96 bytes.
void SynchronousCryptoProvider::computeDigest(const uint8_t* first, const uint8_t* second, int32_t requestCode)
{
    std::string result;
    std::optional<std::string> key = crypto::base64Decode(keyText_);
    if (key && first && second) {
        std::string bytes = *key;
        bytes.append(reinterpret_cast<const char*>(first), kValueBytes);
        bytes.append(reinterpret_cast<const char*>(second), kValueBytes);
        result = crypto::base64Encode(crypto::sha256(bytes));
        crypto::wipe(bytes);
        crypto::wipe(*key);
    }
    if (listener_)
        listener_->digestResult(requestCode, result);
}

bool SynchronousCryptoProvider::setPeerCertificate(std::string pem)
{
    return peerCertificate_->set(pem);
}

bool SynchronousCryptoProvider::hasPeerCertificate() const
{
    return peerCertificate_->hasKey();
}

void SynchronousCryptoProvider::setListener(CryptoProviderListener* listener)
{
    listener_ = listener;
}

}  // namespace unifiedprotocol
