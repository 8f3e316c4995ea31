#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace CryptoPP {
class SimpleKeyingInterface;
}

namespace unifiedprotocoldataplane {

// The key and message counter a data-plane primitive keeps: the key comes and
// goes as Base64 text, and the counter, written big-endian at the front of an
// otherwise zero nonce, gives the nonce of the next message. A new key runs
// the keyed object's full key schedule; a new nonce only resynchronises it.
// The key is wiped on destruction.
template <size_t KeySize, size_t NonceSize>
class CounterNonceKeying {
public:
    // The keyed object must outlive this one.
    explicit CounterNonceKeying(CryptoPP::SimpleKeyingInterface& keyed) : keyed_(keyed) {}
    ~CounterNonceKeying();
    CounterNonceKeying(const CounterNonceKeying&) = delete;
    CounterNonceKeying& operator=(const CounterNonceKeying&) = delete;

    // Base64 text of a KeySize-byte key; false (and nothing changed) otherwise.
    bool importKey(const std::string& base64Key);
    bool exportKey(std::string& base64Key) const;
    void setCounter(uint64_t counter);
    uint64_t counter() const { return counter_; }
    bool keySet() const { return keySet_; }
    // One message done: on to the next nonce.
    void advance() { setCounter(counter_ + 1); }
    const std::array<uint8_t, NonceSize>& nonce() const { return nonce_; }

private:
    void writeNonce();

    CryptoPP::SimpleKeyingInterface& keyed_;
    bool keySet_ = false;
    std::array<uint8_t, KeySize> key_{};
    std::array<uint8_t, NonceSize> nonce_{};
    uint64_t counter_ = 0;
};

// Salsa20 (256-bit key, 8-byte nonce) and VMAC over AES-128 (16-byte nonce).
extern template class CounterNonceKeying<32, 8>;
extern template class CounterNonceKeying<16, 16>;

} // namespace unifiedprotocoldataplane
