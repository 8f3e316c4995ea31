#pragma once
// Module and protocol version {major, minor}, written "major.minor".
#include <cstdint>
#include <string>

namespace unifiedprotocol {

struct Version {
    uint16_t major{0};
    uint16_t minor{0};

    Version() = default;
    Version(uint16_t majorPart, uint16_t minorPart) : major{majorPart}, minor{minorPart} {}

    bool operator==(const Version& other) const { return major == other.major && minor == other.minor; }
    bool operator!=(const Version& other) const { return !(*this == other); }
    bool operator<(const Version& other) const
    {
        return major != other.major ? major < other.major : minor < other.minor;
    }
};

std::string versionToString(const Version& version);

// Splits at "." and reads both pieces as decimal numbers (leading blanks skipped,
// reading stops at the first non-digit), keeping the low 16 bits. Throws
// std::invalid_argument for a piece without leading digits or a text without a
// ".", std::out_of_range beyond the signed 32-bit range. For local texts.
Version stringToVersion(const std::string& text);

// The same reading for texts that come from a peer: never throws, returns false
// for a text stringToVersion would refuse.
bool tryStringToVersion(const std::string& text, Version& version);

} // namespace unifiedprotocol
