#pragma once

#include "discovery/base_unit_properties.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devicediscovery {

// Search target of second-generation receivers (discovery type 3).
inline constexpr char kBaseUnitSearchTarget[] = "urn:velto-com:baseunit";
// Search target of the maker's device type; its answers name their protocol
// in a PROTOCOL line (discovery type 2 selects it).
inline constexpr char kDeviceSearchTarget[] = "urn:velto-com:device:Lumacast:1";

inline constexpr char kSsdpGroup[] = "239.255.255.250";
inline constexpr uint16_t kSsdpPort = 1900;

// The M-SEARCH request for one search target.
std::string buildSsdpSearch(std::string_view searchTarget);

// Reads an SSDP answer ("HTTP/1.1 200 OK") or announcement ("NOTIFY * HTTP/1.1")
// that names one of the active search targets into a record. Nothing when it is
// not a receiver (no target, no known protocol, or a byebye). Warnings for the
// log go to warnings.
std::optional<tuapi::BaseUnitProperties> parseSsdpMessage(const uint8_t* data, size_t size,
                                                          const std::vector<std::string>& activeTargets,
                                                          std::vector<std::string>* warnings = nullptr);

}  // namespace devicediscovery
