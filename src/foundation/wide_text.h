#pragma once
// Wide text (the SDK's message texts) to UTF-8 and back. wchar_t is UTF-32
// on Linux; invalid input becomes U+FFFD rather than failing.
#include <cstdint>
#include <string>

std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
