#pragma once
#include <cstdint>
#include <string>

namespace unifiedprotocoldataplane {

// Message authentication of the media data plane: a 16-byte tag per message
// under a per-message nonce made from the message counter.
class VMACAuthentication {
public:
    // Longest input one call accepts (the largest data-plane message body).
    static constexpr uint32_t kMaxInputLength = 0x100000;
    static constexpr uint32_t kTagSize = 16;

    virtual ~VMACAuthentication() = default;
    // Base64 text of a 16-byte key; false (and nothing changed) otherwise.
    virtual bool importKey(const std::string& base64Key) = 0;
    virtual bool exportKey(std::string& base64Key) const = 0;
    virtual void setCounter(uint64_t counter) = 0;
    virtual uint64_t getCounter() const = 0;
    virtual bool calculate(const uint8_t* input, uint32_t length, uint8_t* tag) = 0;
};

} // namespace unifiedprotocoldataplane
