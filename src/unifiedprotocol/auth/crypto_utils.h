#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Small cryptographic helpers of the authentication over OpenSSL. Byte
// strings travel as std::string.
namespace unifiedprotocol {
namespace crypto {

// RFC 4648 base64 with padding and no line breaks.
std::string base64Encode(const std::string& bytes);
// Strict decoding: the standard alphabet, whole groups of four, at most two
// padding characters at the end; anything else gives nothing.
std::optional<std::string> base64Decode(const std::string& text);

std::string sha256(const std::string& bytes);
std::string sha1(const std::string& bytes);
// Nothing when the digest library fails.
std::optional<std::string> hmacSha256(const std::string& key, const std::string& data);
// Nothing when the random generator fails.
std::optional<std::string> randomBytes(std::size_t count);
// Mixes bytes into the random generator's pool.
void addRandomSeed(const std::string& bytes);

// Equal length and content, in time that does not depend on where they differ.
bool constantTimeEquals(const std::string& a, const std::string& b);

// Overwrites the text's bytes before it is dropped.
void wipe(std::string& secret);

}  // namespace crypto
}  // namespace unifiedprotocol
