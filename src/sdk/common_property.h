#pragma once
// What every peer says about itself, whatever its generation, and the two
// records built on it for the sender: SenderProperty (given to a generation
// client before Connect) and SenderInfo (what the second-generation client
// tells a receiver that asks about this sender).
//
// The records derive virtually from CommonProperty so that a record
// combining several property parts holds one CommonProperty.
#include <array>
#include <cstdint>
#include <string>

namespace Lumacast2 {

// The agreed stream security. On the JSON wire it travels as one 32-bit
// number (enable flag in the top byte, key type next, key length below).
struct ActiveCipherPropType {
  std::uint8_t bEnable = 0;       // 1 once a cipher was agreed
  std::uint8_t ucKeyType = 0;     // the stream cipher's key type
  std::uint16_t usKeyLength = 0;  // key length in bits

  bool operator==(const ActiveCipherPropType& o) const {
    return bEnable == o.bEnable && ucKeyType == o.ucKeyType && usKeyLength == o.usKeyLength;
  }
  bool operator!=(const ActiveCipherPropType& o) const { return !(*this == o); }
};

using VersionQuad = std::array<std::uint16_t, 4>;

struct CommonProperty {
  // Every number 0 and both texts empty, except OSType (10) and ProductID,
  // which gets a pseudo-random value from a generator of this library's own:
  // the process-wide rand() sequence is neither reseeded nor drawn from.
  CommonProperty();

  std::int32_t EndpointType = 0;  // a receiver record sets 100
  std::int32_t ProtocolType = 0;  // 10, 20 or 30 (Lumacast2::ProtocolType)
  VersionQuad ProtoVer{};
  std::uint32_t ProductID = 0;
  std::uint32_t VendorID = 0;
  std::int32_t OSType = 10;
  std::string VendorName;
  VersionQuad ProductVer{};
  std::string OSName;
  VersionQuad SdkVer{};
  std::array<std::uint8_t, 4> IpAddress{};  // IPv4, first octet first
  std::uint32_t SupportedCiphers = 0;       // bit 1 (value 2): the stream cipher
  ActiveCipherPropType ActiveCipherProp;

  // Bit of SupportedCiphers for the second generation's stream cipher.
  static constexpr std::uint32_t kStreamCipherBit = 2;
  // EndpointType of a receiver record and of the sender information record.
  static constexpr std::int32_t kEndpointTypeReceiver = 100;
  static constexpr std::int32_t kEndpointTypeSender = 30;

  // A fresh pseudo-random product id in the range rand() would give
  // (0..2147483647), drawn from this library's own generator.
  static std::uint32_t NewProductId();
};

// Field-by-field equality of the common part (tests and change checks).
bool SameCommonProperty(const CommonProperty& a, const CommonProperty& b);

// The sender's description handed to SetSenderProperty.
struct SenderProperty : virtual CommonProperty {
  SenderProperty() = default;
  SenderProperty(const SenderProperty&) = default;
  // The shared common part is assigned once, then the pointer (not the text).
  SenderProperty& operator=(const SenderProperty& other) {
    CommonProperty::operator=(other);
    UserName = other.UserName;
    return *this;
  }

  // The sender's user name (NUL-terminated), or null for none. Not owned: a
  // copy of the record points at the same text, which must outlive every
  // copy (the facade's default points at the USERNAME environment value).
  const char* UserName = nullptr;
};

// The second-generation client's answer to a receiver asking for this
// sender's properties.
struct SenderInfo : virtual CommonProperty {
  SenderInfo() { EndpointType = kEndpointTypeSender; }
  SenderInfo(const SenderInfo&) = default;
  SenderInfo& operator=(const SenderInfo& other) {
    CommonProperty::operator=(other);
    AppType = other.AppType;
    UserID = other.UserID;
    return *this;
  }

  std::int32_t AppType = 0;
  std::string UserID;  // the user name of the last login
};

}  // namespace Lumacast2
