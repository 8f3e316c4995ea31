#pragma once

#include <cstdint>
#include <string>

namespace unifiedprotocol {

// Receives the results of a CryptoProvider; the request code is the
// caller's, handed back unchanged.
class CryptoProviderListener {
public:
    virtual void signatureResult(int32_t requestCode, std::string signature) = 0;
    virtual void keyedDigestResult(int32_t requestCode, std::string digest) = 0;
    virtual void digestResult(int32_t requestCode, std::string digest) = 0;
    virtual ~CryptoProviderListener() = default;
};

// Digests, signatures and the recorded control-channel bytes for the
// authentication boxes. Every result goes to the listener; texts are byte
// strings.
class CryptoProvider {
public:
    virtual bool isCertificateLoaded() = 0;
    virtual std::string getCertificate() = 0;
    virtual std::string getFileText() = 0;
    virtual void stopRecordingReceivedData() = 0;
    virtual std::string getReceivedData() = 0;
    virtual void stopRecordingSentData() = 0;
    virtual std::string getSentData() = 0;
    virtual void computeKeyedDigest(const uint8_t* data, int32_t length, int32_t requestCode) = 0;
    virtual void computeKeyedDigestWithKey(std::string key, const uint8_t* data, int32_t length,
                                           int32_t requestCode) = 0;
    virtual void sign(const uint8_t* data, int32_t length, int32_t requestCode) = 0;
    virtual std::string getKey() = 0;
    // first and second point to exactly 32 bytes each.
    virtual void computeDigest(const uint8_t* first, const uint8_t* second, int32_t requestCode) = 0;
    virtual bool setPeerCertificate(std::string pem) = 0;
    virtual void setListener(CryptoProviderListener* listener) = 0;
    virtual ~CryptoProvider() = default;
};

}  // namespace unifiedprotocol
