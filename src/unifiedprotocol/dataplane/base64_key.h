#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace unifiedprotocoldataplane {

// Keys travel as Base64 texts on the control channel. Decoding skips every
// character outside the Base64 alphabet (line breaks included); encoding
// breaks the text after every 72 characters and ends it with a line feed.
std::string base64DecodeKey(const std::string& text);
std::string base64EncodeKey(const uint8_t* key, size_t length);

} // namespace unifiedprotocoldataplane
