/*
 * Keeps a Crypto++ keyed object in step with a stored key and counter: importing a key sets key
 * and nonce together, while setting the counter renews the nonce alone. The counter may be set
 * before or after the key, because importKey uses the nonce that the current counter gives.
 */
#include "unifiedprotocol/dataplane/counter_nonce_keying.h"

#include "unifiedprotocol/dataplane/base64_key.h"

#include <cryptopp/cryptlib.h>
#include <cryptopp/misc.h>

#include <algorithm>

namespace unifiedprotocoldataplane {

template <size_t KeySize, size_t NonceSize>
CounterNonceKeying<KeySize, NonceSize>::~CounterNonceKeying()
{
    CryptoPP::SecureWipeArray(key_.data(), key_.size());
}

template <size_t KeySize, size_t NonceSize>
bool CounterNonceKeying<KeySize, NonceSize>::importKey(const std::string& base64Key)
{
    std::string key = base64DecodeKey(base64Key);
    // The length is checked before key_ is touched, so a refused text leaves the old key working.
    if (key.size() != key_.size()) {
        CryptoPP::SecureWipeArray(&key[0], key.size());
        return false;
    }
    std::copy(key.begin(), key.end(), key_.begin());
    CryptoPP::SecureWipeArray(&key[0], key.size());
    keySet_ = true;
    writeNonce();
    keyed_.SetKeyWithIV(key_.data(), key_.size(), nonce_.data(), nonce_.size());
    return true;
}

template <size_t KeySize, size_t NonceSize>
bool CounterNonceKeying<KeySize, NonceSize>::exportKey(std::string& base64Key) const
{
    if (!keySet_)
        return false;
    base64Key = base64EncodeKey(key_.data(), key_.size());
    return true;
}

template <size_t KeySize, size_t NonceSize>
void CounterNonceKeying<KeySize, NonceSize>::setCounter(uint64_t counter)
{
    counter_ = counter;
    writeNonce();
    // Without a key there is nothing to resynchronise yet; the nonce waits for importKey.
    if (keySet_)
        keyed_.Resynchronize(nonce_.data(), static_cast<int>(nonce_.size()));
}

// A counter of 258 starts the nonce with the bytes 0, 0, 0, 0, 0, 0, 1, 2.
template <size_t KeySize, size_t NonceSize>
void CounterNonceKeying<KeySize, NonceSize>::writeNonce()
{
    // Bytes past the counter's eight stay zero.
    CryptoPP::PutWord(false, CryptoPP::BIG_ENDIAN_ORDER, nonce_.data(), counter_);
}

// The member bodies are visible only here, so another size pair needs its own instantiation.
template class CounterNonceKeying<32, 8>;
template class CounterNonceKeying<16, 16>;

} // namespace unifiedprotocoldataplane
