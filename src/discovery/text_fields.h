#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace devicediscovery {

// The text of a fixed-width field: up to its first NUL byte, or the whole
// field when it has none, so a field is never read past its end.
std::string boundedText(const uint8_t* field, size_t width);

// The decimal number at the start of text (white space and one '+' may lead),
// as a number converter would read it. Fails when no digit comes first or the
// number does not fit 32 bits; error then tells which.
bool leadingDecimal32(std::string_view text, uint32_t& value, std::string* error = nullptr);

}  // namespace devicediscovery
