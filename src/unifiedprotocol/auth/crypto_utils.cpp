/*
 * Wraps OpenSSL digests, HMAC, random bytes and memory clearing for byte strings, and implements
 * base64 by hand. The helpers keep no state of their own; only the random functions touch
 * OpenSSL's shared generator. Failure shows in two ways: the plain digests return an empty string,
 * while decoding, HMAC and random bytes return nullopt.
 */
#include "unifiedprotocol/auth/crypto_utils.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>

namespace unifiedprotocol {
namespace crypto {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kAlphabet: 0 to 63 for its characters and -1 for others, including '=', which
// base64Decode handles itself.
int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::string digest(const EVP_MD* md, const std::string& bytes)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // An empty result marks failure, since a real digest is never empty.
    if (EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr) != 1)
        return std::string();
    return std::string(reinterpret_cast<char*>(out), len);
}

}  // namespace

std::string base64Encode(const std::string& bytes)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Without the unsigned cast, a byte above 127 could be sign-extended and spoil the higher bits
    // of v.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left: "M" is 0x4D, so v is 0x4D0000, the sextets are 19 and 16, and the output is
    // "TQ==".
    if (i + 1 == bytes.size()) {
        unsigned v = byte(i) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        unsigned v = byte(i) << 16 | byte(i + 1) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(const std::string& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            int s = sextet(c);
            if (s < 0) {
                // Padding is accepted only in the last positions counted above: "TQ==" passes,
                // while "T=Q=" has padding 1 and fails at k = 1.
                if (!(c == '=' && last && k >= 4 - padding))
                    return std::nullopt;
                s = 0;
            }
            v = v << 6 | static_cast<unsigned>(s);
        }
        out += static_cast<char>(v >> 16);
        out += static_cast<char>((v >> 8) & 0xff);
        out += static_cast<char>(v & 0xff);
    }
    // Padding was decoded as zero bits, so the extra bytes go: "TQ==" yields three bytes and keeps
    // one. Empty text gives an empty string, not nullopt.
    out.resize(out.size() - padding);
    return out;
}

std::string sha256(const std::string& bytes)
{
    return digest(EVP_sha256(), bytes);
}

std::string sha1(const std::string& bytes)
{
    return digest(EVP_sha1(), bytes);
}

std::optional<std::string> hmacSha256(const std::string& key, const std::string& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len))
        return std::nullopt;
    return std::string(reinterpret_cast<char*>(out), len);
}

std::optional<std::string> randomBytes(std::size_t count)
{
    std::string out(count, '\0');
    // A count of 0 skips the generator and returns an empty string.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(&out[0]), static_cast<int>(count)) != 1)
        return std::nullopt;
    return out;
}

void addRandomSeed(const std::string& bytes)
{
    RAND_seed(bytes.data(), static_cast<int>(bytes.size()));
}

bool constantTimeEquals(const std::string& a, const std::string& b)
{
    // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both sides.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipe(std::string& secret)
{
    // OPENSSL_cleanse is used because a compiler may drop an ordinary overwrite of memory that is
    // not read again.
    if (!secret.empty())
        OPENSSL_cleanse(&secret[0], secret.size());
    secret.clear();
}

}  // namespace crypto
}  // namespace unifiedprotocol
