#include "unifiedprotocol/dataplane/crypto_pp_salsa_encryption.h"

#include "unifiedprotocol/dataplane/base64_key.h"

#include <cryptopp/misc.h>
#include <cryptopp/salsa.h>

namespace unifiedprotocoldataplane {

struct CryptoPPSalsaEncryption::Engine {
    CryptoPP::Salsa20::Encryption cipher;
};

CryptoPPSalsaEncryption::CryptoPPSalsaEncryption() : engine_(std::make_unique<Engine>()) {}

CryptoPPSalsaEncryption::~CryptoPPSalsaEncryption()
{
    CryptoPP::SecureWipeArray(key_.data(), key_.size());
}

bool CryptoPPSalsaEncryption::importKey(const std::string& base64Key)
{
    std::string key = base64DecodeKey(base64Key);
    if (key.size() != key_.size()) {
        CryptoPP::SecureWipeArray(&key[0], key.size());
        return false;
    }
    std::copy(key.begin(), key.end(), key_.begin());
    CryptoPP::SecureWipeArray(&key[0], key.size());
    // A new key needs the full key schedule; later messages only change the nonce.
    keySet_ = true;
    CryptoPP::PutWord(false, CryptoPP::BIG_ENDIAN_ORDER, nonce_.data(), counter_);
    engine_->cipher.SetKeyWithIV(key_.data(), key_.size(), nonce_.data(), nonce_.size());
    return true;
}

bool CryptoPPSalsaEncryption::exportKey(std::string& base64Key) const
{
    if (!keySet_)
        return false;
    base64Key = base64EncodeKey(key_.data(), key_.size());
    return true;
}

void CryptoPPSalsaEncryption::setCounter(uint64_t counter)
{
    counter_ = counter;
    resynchronize();
}

uint64_t CryptoPPSalsaEncryption::getCounter() const
{
    return counter_;
}

bool CryptoPPSalsaEncryption::process(const uint8_t* input, uint32_t length, uint8_t* output)
{
    if (length > kMaxInputLength || !keySet_)
        return false;
    if (length > 0)
        engine_->cipher.ProcessData(output, input, length);
    ++counter_;
    resynchronize();
    return true;
}

void CryptoPPSalsaEncryption::resynchronize()
{
    CryptoPP::PutWord(false, CryptoPP::BIG_ENDIAN_ORDER, nonce_.data(), counter_);
    // Same keystream as keying afresh with (key, nonce): Salsa20's key setup
    // only loads words, and a new nonce restarts the block counter at 0.
    if (keySet_)
        engine_->cipher.Resynchronize(nonce_.data(), static_cast<int>(nonce_.size()));
}

} // namespace unifiedprotocoldataplane
