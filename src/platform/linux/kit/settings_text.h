#pragma once
// The settings file's text as the registry layer reads and writes it:
// "[ROOT\key\path]" lines, each followed by "name"=dword:XXXXXXXX,
// "name"=hex:xx,xx,... or "name"="text" lines (names and texts with \\, \"
// and \n escapes). Exposed for the fuzz target of the parser.

#include <cstddef>
#include <string>

namespace lumacast::platform::registry::detail {

// The text as the layer would write it back after reading it; *values
// counts the values it kept.
std::string NormalizeSettingsText(const std::string& text, size_t* values);

} // namespace lumacast::platform::registry::detail
