/*
 * Packs a JSON text and optional bytes behind a fixed header, and reads such a block back into
 * pointers and lengths without copying, so a parsed frame is usable only while the caller's buffer
 * lives.
 */
#include "sdk/lmc2/carrier_frame.h"

namespace Lumacast2 {

namespace {

std::uint32_t Be32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

void PutBe32(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v >> 24);
  s += static_cast<char>(v >> 16);
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v);
}

}  // namespace

std::string BuildCarrierFrame(const std::string& json, const void* binary, std::uint32_t length) {
  std::string frame;
  frame.reserve(kCarrierHeaderLength + json.size() + length);
  frame += '\0';
  frame += static_cast<char>(kCarrierHeaderLength);
  PutBe32(frame, static_cast<std::uint32_t>(json.size()));
  // A null binary is declared as zero bytes whatever length says, which keeps the header in step
  // with what is appended below.
  PutBe32(frame, binary ? length : 0);
  frame.append(6, '\0');
  frame += json;
  if (binary && length) frame.append(static_cast<const char*>(binary), length);
  return frame;
}

CarrierFrame ParseCarrierFrame(const void* data, std::size_t size) {
  CarrierFrame f;
  const auto* p = static_cast<const unsigned char*>(data);
  if (!p || size < kCarrierHeaderLength) return f;
  f.jsonLength = Be32(p + 2);
  f.binaryLength = Be32(p + 6);
  // Summed in 64 bits, since two lengths near 4 GiB would wrap a 32-bit sum and could match a
  // small size. The pointers are set only when the total equals size exactly.
  const std::uint64_t declared = static_cast<std::uint64_t>(kCarrierHeaderLength) + f.jsonLength +
                                 f.binaryLength;
  if (declared < size) {
    f.status = CarrierFrame::NotEnough;
  } else if (declared > size) {
    f.status = CarrierFrame::TooLong;
  } else if (f.jsonLength == 0) {
    f.status = CarrierFrame::ZeroJson;
  } else {
    f.status = CarrierFrame::Ok;
    f.json = reinterpret_cast<const char*>(p + kCarrierHeaderLength);
    f.binary = f.binaryLength ? p + kCarrierHeaderLength + f.jsonLength : nullptr;
  }
  return f;
}

}  // namespace Lumacast2
