#pragma once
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

    bool importKey(const std::string& base64Key) override;
    bool exportKey(std::string& base64Key) const override;
    void setCounter(uint64_t counter) override;
    uint64_t getCounter() const override;
    bool calculate(const uint8_t* input, uint32_t length, uint8_t* tag) override;

    const std::array<uint8_t, 16>& nonce() const { return nonce_; }

private:
    void resynchronize();

    struct Engine;
    std::unique_ptr<Engine> engine_;
    bool keySet_ = false;
    std::array<uint8_t, 16> key_{};
    std::array<uint8_t, 16> nonce_{};
    uint64_t counter_ = 0;
};

} // namespace unifiedprotocoldataplane
