#pragma once
// Salsa20/20 with the eSTREAM state layout: constants in words 0, 5, 10, 15,
// key in 1-4 and 11-14, IV in 6-7, 64-bit little-endian block counter in 8-9.
// The first generation's image-block sender uses these primitives directly.
#include <cstddef>
#include <cstdint>

namespace Lumacast2 {

struct Salsa20Context {
  std::uint32_t input[16] = {};
};

// keyBits 128 or 256 (a 128-bit key fills both key halves); ivBits unused.
void Salsa20KeySetup(Salsa20Context* context, const unsigned char* key, unsigned keyBits,
                     unsigned ivBits);
// 8-byte IV; the block counter restarts at 0.
void Salsa20IvSetup(Salsa20Context* context, const unsigned char* iv);
// XORs the key stream over length bytes (input and output may be the same);
// consecutive calls continue the stream from the next 64-byte block.
void Salsa20XorBytes(Salsa20Context* context, const unsigned char* input, unsigned char* output,
                     std::size_t length);

}  // namespace Lumacast2
