#pragma once

#include "discovery/base_unit_properties.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace devicediscovery {

// The second-generation broadcast query: eight bytes, no terminator.
inline constexpr char kLumacastV2Query[] = {'l', 'm', 'c', '2', 'd', 'i', 's', 'q'};

// Reads a broadcast reply: the tag "lmc2disr" and a JSON object whose
// "BaseunitProperty" is a non-empty object. Nothing for anything else.
std::optional<tuapi::BaseUnitProperties> parseLumacastV2Reply(const uint8_t* data, size_t size);

}  // namespace devicediscovery
