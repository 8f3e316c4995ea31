/*
 * Converts 16- and 32-bit unsigned integers to and from bytes in a fixed order by shifting, so the
 * result depends neither on the host's byte order nor on alignment. The Append functions grow a
 * string, the Put functions write into the caller's buffer and the readers take a raw pointer.
 * Lengths are not checked: the caller must provide the 2 or 4 bytes.
 */
#pragma once
// Big- and little-endian fields of the first-generation wire formats.
#include <cstddef>
#include <cstdint>
#include <string>

namespace lmc1wire {

inline void AppendBE16(std::string& out, std::uint16_t v) {
  // The narrowing cast keeps the low 8 bits: 0x1234 appends 0x12, then 0x34.
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}
inline void AppendBE32(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}
inline void AppendLE16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v);
  out += static_cast<char>(v >> 8);
}
inline void AppendLE32(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 24);
}
inline void PutBE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void PutBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
inline std::uint16_t BE16(const void* data) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t BE32(const void* data) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Bytes are widened before the shift, because a byte of 0x80 or more shifted by 24 does not fit
  // a signed int.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline std::uint16_t LE16(const void* data) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LE32(const void* data) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace lmc1wire
