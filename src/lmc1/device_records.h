#pragma once
// The records a first-generation receiver describes itself with: the
// 128-byte device record (discovery reply and answer of the device query)
// and the device capability record. Both keep the bytes as they came off the
// wire; the accessors read the big-endian fields, so nothing is swapped in
// place, and every text is read within its own field.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Lmc1DeviceRecord {
  static constexpr std::size_t kSize = 128;
  std::array<std::uint8_t, kSize> bytes{};

  // "QVYR" at offset 0.
  bool HasMagic() const;
  // The IPv4 address at offset 4, as four bytes in dotted order.
  std::uint32_t Ipv4NetworkOrder() const;
  void SetIpv4NetworkOrder(std::uint32_t address);
  std::uint16_t Port() const { return U16(8); }
  // The third port of the image-block connection.
  std::uint16_t ImageBlockPort() const { return U16(10); }
  std::uint16_t Value12() const { return U16(12); }
  std::uint16_t Value14() const { return U16(14); }
  // Receiver name (offset 16, 40 bytes).
  std::string Name() const { return Text(16, 40); }
  // Second text (offset 56, 12 bytes), only logged.
  std::string SecondText() const { return Text(56, 12); }
  bool PartialEncryption() const { return (bytes[79] & 0x20) != 0; }
  bool FullEncryption() const { return (bytes[79] & 0x80) != 0; }
  std::uint16_t ProtocolVersion() const { return U16(88); }
  // Byte 97 is 0 when the receiver asks for a login code.
  bool RequestsLoginCode() const { return bytes[97] == 0; }
  // Model or custom name (offset 98, 16 bytes).
  std::string CustomName() const { return Text(98, 16); }
  std::uint8_t ProductCode() const { return bytes[118]; }
  std::uint8_t VendorCode() const { return bytes[119]; }

  // Receivers of protocol versions 294 to 297 never get an enciphered login:
  // bit 7 of byte 78 and bytes 79 to 87 are cleared before use.
  void ClearEncryptionOfOldReceivers();

  std::uint16_t U16(std::size_t offset) const {
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
  }
  // The text of a field: up to its first NUL, never beyond its width.
  std::string Text(std::size_t offset, std::size_t width) const;
};

// Answer of the capability query. The first 41 bytes are fixed; the lists
// that follow are counted by single bytes, so the record is bounded.
struct Lmc1DeviceCapability {
  static constexpr std::size_t kFixedSize = 41;
  std::array<std::uint8_t, kFixedSize> fixed{};
  // The image codecs the receiver accepts (the list counted by byte 41).
  std::vector<std::uint8_t> codecs;
  std::uint8_t afterCodecs = 0;
  // M entries of 20 bytes, kept as they came.
  std::vector<std::array<std::uint8_t, 20>> entries;
  std::array<std::uint8_t, 256> tail{};

  std::uint16_t w() const { return U16(0); }
  std::uint16_t h() const { return U16(2); }
  std::uint8_t bpp() const { return fixed[4]; }
  std::uint16_t iw() const { return U16(8); }
  std::uint16_t ih() const { return U16(10); }
  std::uint8_t iabpp() const { return fixed[12]; }
  std::uint8_t fbf() const { return fixed[13]; }
  std::uint8_t abpp() const { return fixed[14]; }
  std::uint8_t byte15() const { return fixed[15]; }
  std::uint8_t fbf2() const { return fixed[16]; }
  std::uint8_t fps() const { return fixed[17]; }
  std::uint8_t fbf3() const { return fixed[18]; }
  std::uint8_t maxVol() const { return fixed[37]; }
  std::uint8_t curVol() const { return fixed[38]; }
  void SetFrameBufferSize(std::uint16_t width, std::uint16_t height);

  std::uint16_t U16(std::size_t offset) const {
    return static_cast<std::uint16_t>((fixed[offset] << 8) | fixed[offset + 1]);
  }
};
