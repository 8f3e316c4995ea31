/*
 * Reads and edits receiver records directly in their raw bytes, so a changed field is seen by the
 * next accessor call.
 */
#include "lmc1/device_records.h"

#include <cstring>

bool Lmc1DeviceRecord::HasMagic() const { return std::memcmp(bytes.data(), "QVYR", 4) == 0; }

// Copying keeps the wire order on any host, so the result fits a socket address without swapping.
std::uint32_t Lmc1DeviceRecord::Ipv4NetworkOrder() const {
  std::uint32_t address;
  std::memcpy(&address, &bytes[4], 4);
  return address;
}

void Lmc1DeviceRecord::SetIpv4NetworkOrder(std::uint32_t address) { std::memcpy(&bytes[4], &address, 4); }

void Lmc1DeviceRecord::ClearEncryptionOfOldReceivers() {
  const std::uint16_t version = ProtocolVersion();
  if (version < 294 || version > 297) return;
  bytes[78] &= 0x7F;
  // Stops at byte 87, leaving the version at 88 intact for a repeated call.
  std::memset(&bytes[79], 0, 9);
}

std::string Lmc1DeviceRecord::Text(std::size_t offset, std::size_t width) const {
  const char* start = reinterpret_cast<const char*>(&bytes[offset]);
  const void* nul = std::memchr(start, 0, width);
  return std::string(start, nul ? static_cast<const char*>(nul) - start : width);
}

// Overwrites what iw() and ih() return; width 1920 is stored as 7, 128.
void Lmc1DeviceCapability::SetFrameBufferSize(std::uint16_t width, std::uint16_t height) {
  fixed[8] = static_cast<std::uint8_t>(width >> 8);
  fixed[9] = static_cast<std::uint8_t>(width);
  fixed[10] = static_cast<std::uint8_t>(height >> 8);
  fixed[11] = static_cast<std::uint8_t>(height);
}
