#pragma once
#include <cstdint>
#include <string>

namespace unifiedprotocoldataplane {

// Stream cipher of the media data plane. Each object counts the messages it
// has processed; the count, written big-endian, is the nonce of the next
// message, so the two ends stay in step without a nonce on the wire.
class SalsaEncryption {
public:
    // Longest input one call accepts (the largest data-plane message body).
    static constexpr uint32_t kMaxInputLength = 0x100000;
    virtual ~SalsaEncryption() = default;
    // Base64 text of a 32-byte key; false (and nothing changed) otherwise.
    virtual bool importKey(const std::string& base64Key) = 0;
    virtual bool exportKey(std::string& base64Key) const = 0;
    virtual void setCounter(uint64_t counter) = 0;
    virtual uint64_t getCounter() const = 0;
    // XORs one message with a fresh keystream; input and output may alias.
    virtual bool process(const uint8_t* input, uint32_t length, uint8_t* output) = 0;
};

} // namespace unifiedprotocoldataplane
