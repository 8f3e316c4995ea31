#include "unifiedprotocol/dataplane/crypto_pp_vmac_authentication.h"

#include <cryptopp/aes.h>
#include <cryptopp/vmac.h>

namespace unifiedprotocoldataplane {

// The key schedule (AES plus the derived hash keys) is the costly part of
// VMAC; it runs once per key, and each message only renews the pad.
struct CryptoPPVMACAuthentication::Engine {
    CryptoPP::VMAC<CryptoPP::AES, 128> mac;
};

CryptoPPVMACAuthentication::CryptoPPVMACAuthentication()
    : engine_(std::make_unique<Engine>()), keying_(engine_->mac)
{
}

CryptoPPVMACAuthentication::~CryptoPPVMACAuthentication() = default;

bool CryptoPPVMACAuthentication::calculate(const uint8_t* input, uint32_t length, uint8_t* tag)
{
    if (length > kMaxInputLength || !keying_.keySet())
        return false;
    if (length > 0)
        engine_->mac.Update(input, length);
    engine_->mac.TruncatedFinal(tag, kTagSize);
    keying_.advance();
    return true;
}

} // namespace unifiedprotocoldataplane
