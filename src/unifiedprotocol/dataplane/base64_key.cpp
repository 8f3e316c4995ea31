/*
 * Converts keys between raw bytes and Base64 text through Crypto++ pipelines that run to the end
 * inside the source's constructor, because its pump-all argument is true.
 */
#include "unifiedprotocol/dataplane/base64_key.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

namespace unifiedprotocoldataplane {

std::string base64DecodeKey(const std::string& text)
{
    std::string decoded;
    CryptoPP::StringSource source(text, true,
        new CryptoPP::Base64Decoder(new CryptoPP::StringSink(decoded)));
    return decoded;
}

std::string base64EncodeKey(const uint8_t* key, size_t length)
{
    // A 32-byte key becomes 44 characters and a line feed.
    std::string encoded;
    CryptoPP::StringSource source(key, length, true,
        new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded), true, 72));
    return encoded;
}

} // namespace unifiedprotocoldataplane
