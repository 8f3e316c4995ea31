#pragma once

#include "discovery/base_unit_properties.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace devicediscovery {

// The first-generation discovery query: four bytes, no terminator.
inline constexpr char kLumacastV1Query[] = {'V', 'Y', 'R', 'S'};
// The device record that answers it; longer datagrams are read over this size only.
inline constexpr size_t kLumacastV1RecordSize = 128;

// Reads a first-generation reply (the 128-byte device record). Nothing when
// the datagram is shorter than a record or lacks the magic "QVYR". The record's
// ipAddress holds the address bytes of the record (empty when all zero); the
// discoverer replaces it with the datagram's source address.
std::optional<tuapi::BaseUnitProperties> parseLumacastV1Reply(const uint8_t* data, size_t size);

}  // namespace devicediscovery
