#pragma once
#include "unifiedprotocol/dataplane/salsa_encryption.h"

#include <array>
#include <memory>

namespace unifiedprotocoldataplane {

// Salsa20/20 with a 256-bit key; message k is processed under the 8-byte
// nonce BE64(k) with the keystream block counter at 0.
class CryptoPPSalsaEncryption : public SalsaEncryption {
public:
    CryptoPPSalsaEncryption();
    ~CryptoPPSalsaEncryption() override;
    CryptoPPSalsaEncryption(const CryptoPPSalsaEncryption&) = delete;
    CryptoPPSalsaEncryption& operator=(const CryptoPPSalsaEncryption&) = delete;

    bool importKey(const std::string& base64Key) override;
    bool exportKey(std::string& base64Key) const override;
    void setCounter(uint64_t counter) override;
    uint64_t getCounter() const override;
    bool process(const uint8_t* input, uint32_t length, uint8_t* output) override;

    const std::array<uint8_t, 8>& nonce() const { return nonce_; }

private:
    void resynchronize();

    struct Engine;
    std::unique_ptr<Engine> engine_;
    bool keySet_ = false;
    std::array<uint8_t, 32> key_{};
    std::array<uint8_t, 8> nonce_{};
    uint64_t counter_ = 0;
};

} // namespace unifiedprotocoldataplane
