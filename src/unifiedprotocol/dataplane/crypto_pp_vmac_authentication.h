#pragma once
#include "unifiedprotocol/dataplane/counter_nonce_keying.h"
#include "unifiedprotocol/dataplane/vmac_authentication.h"

#include <array>
#include <memory>

namespace unifiedprotocoldataplane {

// VMAC over AES-128 with 16-byte tags; message k is tagged under the 16-byte
// nonce BE64(k) followed by eight zero bytes.
class CryptoPPVMACAuthentication : public VMACAuthentication {
public:
    CryptoPPVMACAuthentication();
    ~CryptoPPVMACAuthentication() override;
    CryptoPPVMACAuthentication(const CryptoPPVMACAuthentication&) = delete;
    CryptoPPVMACAuthentication& operator=(const CryptoPPVMACAuthentication&) = delete;

    bool importKey(const std::string& base64Key) override { return keying_.importKey(base64Key); }
    bool exportKey(std::string& base64Key) const override { return keying_.exportKey(base64Key); }
    void setCounter(uint64_t counter) override { keying_.setCounter(counter); }
    uint64_t getCounter() const override { return keying_.counter(); }
    bool calculate(const uint8_t* input, uint32_t length, uint8_t* tag) override;

    const std::array<uint8_t, 16>& nonce() const { return keying_.nonce(); }

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
    CounterNonceKeying<16, 16> keying_;  // keys engine_
};

} // namespace unifiedprotocoldataplane
