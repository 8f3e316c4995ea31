#pragma once

#include <cstdint>
#include <string>

namespace unifiedprotocol {

// HMAC-SHA256 with a key given as base64 text; the result is base64 too.
class KeyedDigestHelper {
public:
    // Returned when the key does not decode to exactly 32 bytes or the
    // digest library fails.
    static const char* const kError;

    KeyedDigestHelper() = default;
    ~KeyedDigestHelper();
    KeyedDigestHelper(const KeyedDigestHelper&) = delete;
    KeyedDigestHelper& operator=(const KeyedDigestHelper&) = delete;

    void setKey(const std::string& base64Key);
    std::string digest(const uint8_t* data, int32_t length) const;

private:
    std::string key_;
};

}  // namespace unifiedprotocol
