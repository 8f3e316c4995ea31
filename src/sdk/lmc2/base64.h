#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) with the
// SDK's lenient decoder: it stops at the end, at the first "=" or at the first
// character outside the alphabet, and reports nothing.
#include <string>

namespace Lumacast2 {

std::string Base64Encode(const unsigned char* data, unsigned length);
std::string Base64Decode(const std::string& text);

}  // namespace Lumacast2
