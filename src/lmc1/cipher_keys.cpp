/*
 * Turns hexadecimal settings into fixed-size key arrays and keeps one process-wide set of them
 * behind a mutex. Parsing fills a separate object first, so a bad text leaves the target
 * untouched, and readers of the shared set get their own copy.
 */
#include "lmc1/cipher_keys.h"

#include <mutex>

namespace {

std::mutex gKeysLock;
Lmc1CipherKeys gKeys;

template <std::size_t N>
bool ParseKey(const std::string& hex, std::optional<std::array<std::uint8_t, N>>* out) {
  if (hex.empty()) {
    out->reset();
    return true;
  }
  if (hex.size() != 2 * N) return false;
  std::array<std::uint8_t, N> key{};
  for (std::size_t i = 0; i < 2 * N; ++i) {
    const char c = hex[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    // The high nibble comes first: for "3f" the byte is 0x03 after the first digit, then 0x03 << 4
    // | 15 = 0x3F.
    key[i / 2] = static_cast<std::uint8_t>(key[i / 2] << 4 | digit);
  }
  *out = key;
  return true;
}

}  // namespace

bool Lmc1CipherKeys::ParseHex(const std::string& loginKeyHex, const std::string& fullModeKeyHex,
                              const std::string& fullModeIvHex) {
  Lmc1CipherKeys parsed;
  if (!ParseKey(loginKeyHex, &parsed.loginKey) || !ParseKey(fullModeKeyHex, &parsed.fullModeKey) ||
      !ParseKey(fullModeIvHex, &parsed.fullModeIv))
    return false;
  *this = parsed;
  return true;
}

void SetLmc1CipherKeys(const Lmc1CipherKeys& keys) {
  std::lock_guard<std::mutex> guard(gKeysLock);
  gKeys = keys;
}

Lmc1CipherKeys GetLmc1CipherKeys() {
  std::lock_guard<std::mutex> guard(gKeysLock);
  return gKeys;
}
