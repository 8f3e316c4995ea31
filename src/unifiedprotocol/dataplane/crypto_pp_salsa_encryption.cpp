#include "unifiedprotocol/dataplane/crypto_pp_salsa_encryption.h"

#include <cryptopp/salsa.h>

namespace unifiedprotocoldataplane {

// Resynchronising gives the same keystream as keying afresh with (key, nonce):
// Salsa20's key setup only loads words, and a new nonce restarts the block
// counter at 0.
struct CryptoPPSalsaEncryption::Engine {
    CryptoPP::Salsa20::Encryption cipher;
};

CryptoPPSalsaEncryption::CryptoPPSalsaEncryption()
    : engine_(std::make_unique<Engine>()), keying_(engine_->cipher)
{
}

CryptoPPSalsaEncryption::~CryptoPPSalsaEncryption() = default;

bool CryptoPPSalsaEncryption::process(const uint8_t* input, uint32_t length, uint8_t* output)
{
    if (length > kMaxInputLength || !keying_.keySet())
        return false;
    if (length > 0)
        engine_->cipher.ProcessData(output, input, length);
    keying_.advance();
    return true;
}

} // namespace unifiedprotocoldataplane
