#pragma once
#include "unifiedprotocol/dataplane/counter_nonce_keying.h"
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

    bool importKey(const std::string& base64Key) override { return keying_.importKey(base64Key); }
    bool exportKey(std::string& base64Key) const override { return keying_.exportKey(base64Key); }
    void setCounter(uint64_t counter) override { keying_.setCounter(counter); }
    uint64_t getCounter() const override { return keying_.counter(); }
    bool process(const uint8_t* input, uint32_t length, uint8_t* output) override;

    const std::array<uint8_t, 8>& nonce() const { return keying_.nonce(); }

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
    CounterNonceKeying<32, 8> keying_;  // keys engine_
};

} // namespace unifiedprotocoldataplane
