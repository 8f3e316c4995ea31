#pragma once
// The keys first-generation receivers share with their senders: the AES-128
// key of the login fields (which also protects the first 48 bytes of an
// image block in partial mode), and the Salsa20 key and fixed IV of the full
// image-block mode. They are settings of the system with no value in the
// repository; the application hands them in from its configuration. An
// absent key means the protection it belongs to is not offered.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The names of the three settings in the user's secrets file (the engine
// reads them there), as errors and the log name them when one is missing.
inline constexpr char kLmc1LoginKeySetting[] = "LMC1_LOGIN_KEY";
inline constexpr char kLmc1FullModeKeySetting[] = "LMC1_FULL_MODE_KEY";
inline constexpr char kLmc1FullModeIvSetting[] = "LMC1_FULL_MODE_IV";

struct Lmc1CipherKeys {
  std::optional<std::array<std::uint8_t, 16>> loginKey;
  std::optional<std::array<std::uint8_t, 32>> fullModeKey;
  std::optional<std::array<std::uint8_t, 8>> fullModeIv;

  // The login can be protected partially (the login key) or fully (the
  // login key and the full mode's key and IV).
  bool CanProtectPartially() const { return loginKey.has_value(); }
  bool CanProtectFully() const { return loginKey && fullModeKey && fullModeIv; }

  // Reads the three settings as hexadecimal text; an empty text leaves that
  // key absent. False (and nothing changed) when a text is not the key's
  // exact length in hexadecimal digits.
  bool ParseHex(const std::string& loginKeyHex, const std::string& fullModeKeyHex,
                const std::string& fullModeIvHex);
};

// The process-wide keys (none until the application sets them).
void SetLmc1CipherKeys(const Lmc1CipherKeys& keys);
Lmc1CipherKeys GetLmc1CipherKeys();
