#pragma once

#include "unifiedprotocol/auth/crypto_provider.h"

#include <memory>

namespace unifiedprotocol {

class Signer;
class PeerCertificate;
class KeyedDigestHelper;

// Answers every request before it returns, on the caller's thread. Holds
// this end's certificate and key (read once, from the given files) and a
// base64 key text for the keyed digest without an explicit key.
class SynchronousCryptoProvider : public CryptoProvider {
public:
    SynchronousCryptoProvider(std::string filePath, std::string privateKeyPath, std::string certificatePath,
                              std::string keyText);
    ~SynchronousCryptoProvider() override;

    bool isCertificateLoaded() override;
    std::string getCertificate() override;
    std::string getFileText() override;
    void stopRecordingReceivedData() override {}
    std::string getReceivedData() override { return std::string(); }
    void stopRecordingSentData() override {}
    std::string getSentData() override { return std::string(); }
    void computeKeyedDigest(const uint8_t* data, int32_t length, int32_t requestCode) override;
    void computeKeyedDigestWithKey(std::string key, const uint8_t* data, int32_t length,
                                   int32_t requestCode) override;
    void sign(const uint8_t* data, int32_t length, int32_t requestCode) override;
    std::string getKey() override;
    void computeDigest(const uint8_t* first, const uint8_t* second, int32_t requestCode) override;
    bool setPeerCertificate(std::string pem) override;
    void setListener(CryptoProviderListener* listener) override;

    bool hasPeerCertificate() const;

private:
    bool certificateLoaded_ = false;
    std::string filePath_;
    std::string privateKeyPath_;
    std::string certificatePath_;
    std::string keyText_;
    std::string fileText_;
    std::unique_ptr<Signer> signer_;
    std::unique_ptr<PeerCertificate> peerCertificate_;
    std::unique_ptr<KeyedDigestHelper> helper_;
    CryptoProviderListener* listener_ = nullptr;
};

}  // namespace unifiedprotocol
