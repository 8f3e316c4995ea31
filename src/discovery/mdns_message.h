#pragma once

#include "discovery/base_unit_properties.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devicediscovery {

inline constexpr char kLmc2ServiceType[] = "_lumacast2s._tcp.local";
inline constexpr char kUpcServiceType[] = "_lumacast2upc._tcp.local";

// The PTR question for one service type, as a one-question DNS query with
// ID 0 and the unicast-response bit clear.
std::vector<uint8_t> buildMdnsQuery(std::string_view serviceType);

// Reads an mDNS response (flags 0x84 0x00) into one record from the SRV, A and
// TXT records of its answer section. TXT records count only when their name
// contains one of activeServiceTypes. Nothing when the datagram is not a
// response; a response without a known SRV record gives discoveryType 0.
// A record whose name or data runs past the datagram, or whose name points
// outside it, forward, or round in a loop, ends the reading; what was read
// before it still counts. Lines for the debug log go to diagnostics.
std::optional<tuapi::BaseUnitProperties> parseMdnsResponse(
    const uint8_t* data, size_t size, const std::vector<std::string>& activeServiceTypes,
    std::vector<std::string>* diagnostics = nullptr);

}  // namespace devicediscovery
