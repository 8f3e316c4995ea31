/*
 * Reads and writes big-endian integers byte by byte, so neither host byte order nor alignment
 * matters; callers must supply enough bytes, as no length is checked.
 */
#pragma once
// Big-endian fields of data-plane messages.
#include <cstdint>

namespace unifiedprotocoldataplane {

inline uint16_t get16(const uint8_t* b)
{
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

inline uint32_t get32(const uint8_t* b)
{
    // Widened before shifting: a byte of 0x80 or more moved up 24 bits would not fit a signed int.
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

inline uint64_t get64(const uint8_t* b)
{
    return (uint64_t(get32(b)) << 32) | get32(b + 4);
}

inline void put16(uint8_t* b, uint16_t v)
{
    b[0] = static_cast<uint8_t>(v >> 8);
    b[1] = static_cast<uint8_t>(v);
}

inline void put32(uint8_t* b, uint32_t v)
{
    b[0] = static_cast<uint8_t>(v >> 24);
    b[1] = static_cast<uint8_t>(v >> 16);
    b[2] = static_cast<uint8_t>(v >> 8);
    b[3] = static_cast<uint8_t>(v);
}

inline void put64(uint8_t* b, uint64_t v)
{
    put32(b, static_cast<uint32_t>(v >> 32));
    put32(b + 4, static_cast<uint32_t>(v));
}

} // namespace unifiedprotocoldataplane
