#pragma once
// The 16-byte header that carries one JSON-RPC message (and an optional
// binary payload) inside a forwarded message: 00 10, J and B big-endian, six
// zero bytes, then J bytes of JSON and B bytes of binary.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Lumacast2 {

constexpr std::uint32_t kCarrierForwardId = 0x77446624;
constexpr std::size_t kCarrierHeaderLength = 16;

std::string BuildCarrierFrame(const std::string& json, const void* binary, std::uint32_t length);

struct CarrierFrame {
  enum Status { Ok, TooShort, NotEnough, TooLong, ZeroJson };
  Status status = TooShort;
  std::uint32_t jsonLength = 0;
  std::uint32_t binaryLength = 0;
  const char* json = nullptr;
  const unsigned char* binary = nullptr;
};

// Checks the header against the frame size (in 64 bits, each part bounded
// by what is there) and points into the frame; nothing is read past size.
CarrierFrame ParseCarrierFrame(const void* data, std::size_t size);

}  // namespace Lumacast2
