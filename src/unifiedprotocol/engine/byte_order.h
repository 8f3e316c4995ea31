/*
 * Converts 16- and 32-bit unsigned integers to and from bytes by shifting, so the result does not
 * depend on the host's byte order or on alignment. The caller must provide two or four accessible
 * bytes, as no length is checked.
 */
#pragma once
// Big-endian integers of the control-channel framing.
#include <cstdint>

namespace unifiedprotocol {

inline uint32_t readUInt32BE(const uint8_t* bytes)
{
    // Each byte is widened before the shift, because a promoted int of 0x80 or more shifted by 24
    // would not fit. Bytes 0, 0, 1, 2 give 258.
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

inline uint16_t readUInt16BE(const uint8_t* bytes)
{
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

inline uint8_t* writeUInt16BE(uint8_t* buffer, uint16_t value)
{
    buffer[0] = static_cast<uint8_t>(value >> 8);
    buffer[1] = static_cast<uint8_t>(value);
    return buffer;
}

inline uint8_t* writeUInt32BE(uint8_t* buffer, uint32_t value)
{
    buffer[0] = static_cast<uint8_t>(value >> 24);
    buffer[1] = static_cast<uint8_t>(value >> 16);
    buffer[2] = static_cast<uint8_t>(value >> 8);
    buffer[3] = static_cast<uint8_t>(value);
    return buffer;
}

} // namespace unifiedprotocol
