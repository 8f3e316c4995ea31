/*
 * Produces a Salsa20 key stream and XORs it over data, so the same call encrypts and decrypts. Key
 * and IV setup fill separate words of the context and may run in either order, but both must
 * precede the XOR. Each block is computed from the context, whose counter then advances, so a
 * context must not be used by two threads at once.
 */
#include "sdk/lmc2/salsa20.h"

#include <cstring>

namespace Lumacast2 {

namespace {

// c must lie between 1 and 31; 0 would shift right by 32, which is undefined for a 32-bit value.
inline std::uint32_t Rotl(std::uint32_t v, int c) { return (v << c) | (v >> (32 - c)); }

inline std::uint32_t Load32(const unsigned char* p) {
  // Bytes 01 02 03 04 load as 0x04030201 on any host. The casts come before the shifts because a
  // byte promoted to int could overflow when shifted by 24.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void Store32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

void Block(const std::uint32_t in[16], unsigned char out[64]) {
  std::uint32_t x[16];
  std::memcpy(x, in, sizeof x);
  // Ten passes of a column and a row round give the 20 rounds. Each statement uses words just
  // updated, so their order can't be changed.
  for (int i = 0; i < 10; ++i) {
    // column round
    x[4] ^= Rotl(x[0] + x[12], 7);   x[8] ^= Rotl(x[4] + x[0], 9);
    x[12] ^= Rotl(x[8] + x[4], 13);  x[0] ^= Rotl(x[12] + x[8], 18);
    x[9] ^= Rotl(x[5] + x[1], 7);    x[13] ^= Rotl(x[9] + x[5], 9);
    x[1] ^= Rotl(x[13] + x[9], 13);  x[5] ^= Rotl(x[1] + x[13], 18);
    x[14] ^= Rotl(x[10] + x[6], 7);  x[2] ^= Rotl(x[14] + x[10], 9);
    x[6] ^= Rotl(x[2] + x[14], 13);  x[10] ^= Rotl(x[6] + x[2], 18);
    x[3] ^= Rotl(x[15] + x[11], 7);  x[7] ^= Rotl(x[3] + x[15], 9);
    x[11] ^= Rotl(x[7] + x[3], 13);  x[15] ^= Rotl(x[11] + x[7], 18);
    // row round
    x[1] ^= Rotl(x[0] + x[3], 7);    x[2] ^= Rotl(x[1] + x[0], 9);
    x[3] ^= Rotl(x[2] + x[1], 13);   x[0] ^= Rotl(x[3] + x[2], 18);
    x[6] ^= Rotl(x[5] + x[4], 7);    x[7] ^= Rotl(x[6] + x[5], 9);
    x[4] ^= Rotl(x[7] + x[6], 13);   x[5] ^= Rotl(x[4] + x[7], 18);
    x[11] ^= Rotl(x[10] + x[9], 7);  x[8] ^= Rotl(x[11] + x[10], 9);
    x[9] ^= Rotl(x[8] + x[11], 13);  x[10] ^= Rotl(x[9] + x[8], 18);
    x[12] ^= Rotl(x[15] + x[14], 7); x[13] ^= Rotl(x[12] + x[15], 9);
    x[14] ^= Rotl(x[13] + x[12], 13); x[15] ^= Rotl(x[14] + x[13], 18);
  }
  // Adding the input words back keeps the rounds from simply being run backwards from the output.
  for (int i = 0; i < 16; ++i) Store32(out + 4 * i, x[i] + in[i]);
}

}  // namespace

void Salsa20KeySetup(Salsa20Context* context, const unsigned char* key, unsigned keyBits,
                     unsigned) {
  static const char kSigma[] = "expand 32-byte k";
  static const char kTau[] = "expand 16-byte k";
  std::uint32_t* s = context->input;
  s[1] = Load32(key);
  s[2] = Load32(key + 4);
  s[3] = Load32(key + 8);
  s[4] = Load32(key + 12);
  const char* constants = kTau;
  // With 256, words 11 to 14 take key bytes 16 to 31, so key must hold 32 bytes. Any other value
  // reuses bytes 0 to 15.
  if (keyBits == 256) {
    key += 16;
    constants = kSigma;
  }
  s[11] = Load32(key);
  s[12] = Load32(key + 4);
  s[13] = Load32(key + 8);
  s[14] = Load32(key + 12);
  const auto* c = reinterpret_cast<const unsigned char*>(constants);
  s[0] = Load32(c);
  s[5] = Load32(c + 4);
  s[10] = Load32(c + 8);
  s[15] = Load32(c + 12);
}

void Salsa20IvSetup(Salsa20Context* context, const unsigned char* iv) {
  context->input[6] = Load32(iv);
  context->input[7] = Load32(iv + 4);
  context->input[8] = 0;
  context->input[9] = 0;
}

void Salsa20XorBytes(Salsa20Context* context, const unsigned char* input, unsigned char* output,
                     std::size_t length) {
  unsigned char block[64];
  std::uint32_t* s = context->input;
  while (length > 0) {
    Block(s, block);
    // The low word carries into the high one: after 0xFFFFFFFF it wraps to 0 and s[9] goes up by
    // one.
    if (++s[8] == 0) ++s[9];
    // The unused tail of a block is discarded. A 100-byte call uses 64 bytes and then 36, dropping
    // 28, and the next call starts at a fresh block. Data split across calls therefore matches a
    // single call only if each piece but the last is a multiple of 64.
    const std::size_t n = length < 64 ? length : 64;
    for (std::size_t i = 0; i < n; ++i) output[i] = static_cast<unsigned char>(input[i] ^ block[i]);
    input += n;
    output += n;
    length -= n;
  }
}

}  // namespace Lumacast2
