#pragma once
// Wide text (the SDK's message texts) to UTF-8 and back. wchar_t is UTF-32
// on Linux; invalid input becomes U+FFFD rather than failing.
#include <cstdint>
#include <string>
#include <string_view>

std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
// True when every byte belongs to a well-formed UTF-8 sequence (no overlong
// form, no surrogate, nothing above U+10FFFF, nothing cut off).
bool IsValidUtf8(std::string_view text);
