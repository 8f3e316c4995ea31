/*
 * Converts text between wchar_t and UTF-8 one code point at a time. Utf8ToWide() and IsValidUtf8()
 * share DecodeUtf8() and so agree on what is well formed; the first puts U+FFFD for a bad sequence
 * and goes on, while the second stops there.
 */
#include "foundation/wide_text.h"

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<std::uint32_t>(wc);
    // Values that UTF-8 cannot carry are replaced first, so the branches below see only encodable
    // code points.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {

// Decodes the sequence at p[i]; its length, or 0 when it is not well formed
// (then *bad tells how many bytes it spans: the lead and the continuations seen).
std::size_t DecodeUtf8(const unsigned char* p, std::size_t n, std::size_t i, std::uint32_t* c, std::size_t* bad) {
  const unsigned char b = p[i];
  std::size_t extra = 0;
  std::uint32_t minimum = 0;
  if (b < 0x80) {
    *c = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    *c = b & 0x1F; extra = 1; minimum = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    *c = b & 0x0F; extra = 2; minimum = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    *c = b & 0x07; extra = 3; minimum = 0x10000;
  } else {
    *bad = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k <= extra && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k) *c = (*c << 6) | (p[i + k] & 0x3F);
  // minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80. For E2 82 41 the loop
  // stops at k = 2, so the caller skips two bytes and 41 is still read as a character of its own.
  if (k != extra + 1 || *c < minimum || *c > 0x10FFFF || (*c >= 0xD800 && *c <= 0xDFFF)) {
    *bad = k;
    return 0;
  }
  return k;
}

}  // namespace

std::wstring Utf8ToWide(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    std::uint32_t c = 0;
    std::size_t bad = 0;
    // On failure bad is at least 1, so the loop still moves on.
    const std::size_t length = DecodeUtf8(p, n, i, &c, &bad);
    if (length == 0) {
      out += L'\uFFFD';
      i += bad;  // skip the bad lead byte and the continuation bytes seen
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += length;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t bad = 0;
  std::uint32_t c = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = DecodeUtf8(p, text.size(), i, &c, &bad);
    if (length == 0) return false;
    i += length;
  }
  return true;
}
