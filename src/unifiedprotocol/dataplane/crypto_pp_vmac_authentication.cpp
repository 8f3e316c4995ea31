#include "unifiedprotocol/dataplane/crypto_pp_vmac_authentication.h"

#include "unifiedprotocol/dataplane/base64_key.h"

#include <cryptopp/aes.h>
#include <cryptopp/misc.h>
#include <cryptopp/vmac.h>

namespace unifiedprotocoldataplane {

struct CryptoPPVMACAuthentication::Engine {
    CryptoPP::VMAC<CryptoPP::AES, 128> mac;
};

CryptoPPVMACAuthentication::CryptoPPVMACAuthentication() : engine_(std::make_unique<Engine>()) {}

CryptoPPVMACAuthentication::~CryptoPPVMACAuthentication()
{
    CryptoPP::SecureWipeArray(key_.data(), key_.size());
}

bool CryptoPPVMACAuthentication::importKey(const std::string& base64Key)
{
    std::string key = base64DecodeKey(base64Key);
    if (key.size() != key_.size()) {
        CryptoPP::SecureWipeArray(&key[0], key.size());
        return false;
    }
    std::copy(key.begin(), key.end(), key_.begin());
    CryptoPP::SecureWipeArray(&key[0], key.size());
    keySet_ = true;
    // The key schedule (AES plus the derived hash keys) is the costly part of
    // VMAC; it runs once per key, and each message only renews the pad.
    CryptoPP::PutWord(false, CryptoPP::BIG_ENDIAN_ORDER, nonce_.data(), counter_);
    engine_->mac.SetKeyWithIV(key_.data(), key_.size(), nonce_.data(), nonce_.size());
    return true;
}

bool CryptoPPVMACAuthentication::exportKey(std::string& base64Key) const
{
    if (!keySet_)
        return false;
    base64Key = base64EncodeKey(key_.data(), key_.size());
    return true;
}

void CryptoPPVMACAuthentication::setCounter(uint64_t counter)
{
    counter_ = counter;
    resynchronize();
}

uint64_t CryptoPPVMACAuthentication::getCounter() const
{
    return counter_;
}

bool CryptoPPVMACAuthentication::calculate(const uint8_t* input, uint32_t length, uint8_t* tag)
{
    if (length > kMaxInputLength || !keySet_)
        return false;
    if (length > 0)
        engine_->mac.Update(input, length);
    engine_->mac.TruncatedFinal(tag, kTagSize);
    ++counter_;
    resynchronize();
    return true;
}

void CryptoPPVMACAuthentication::resynchronize()
{
    CryptoPP::PutWord(false, CryptoPP::BIG_ENDIAN_ORDER, nonce_.data(), counter_);
    // The last eight nonce bytes stay zero.
    if (keySet_)
        engine_->mac.Resynchronize(nonce_.data(), static_cast<int>(nonce_.size()));
}

} // namespace unifiedprotocoldataplane
