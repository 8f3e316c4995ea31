#pragma once
// Machine and user settings in place of the registry: keys with values
// (32-bit numbers, texts, binary). On Linux they are kept in one per-user
// settings file, written with mode 0600 in a folder of mode 0700, so that no
// other local user can read or change them. Key and value names compare
// without regard to case, as the registry's do.

#include <cstdint>
#include <string>
#include <vector>

namespace lumacast::platform::registry {

enum class Root { LocalMachine, CurrentUser };

constexpr uint32_t kSuccess = 0;
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidData = 13;
constexpr uint32_t kErrorWriteFault = 29;

// The file used (default: $XDG_CONFIG_HOME/lumacast/system-settings.reg, or
// ~/.config/...); tests point it elsewhere.
void SetSettingsFile(const std::string& path);
std::string SettingsFile();

uint32_t ReadDword(Root root, const std::string& key, const std::string& name, uint32_t* value);
uint32_t ReadBinary(Root root, const std::string& key, const std::string& name,
                    std::vector<uint8_t>* value);
uint32_t ReadText(Root root, const std::string& key, const std::string& name, std::string* value);

// Create the key (and its parents) when missing.
uint32_t WriteDword(Root root, const std::string& key, const std::string& name, uint32_t value);
uint32_t WriteBinary(Root root, const std::string& key, const std::string& name,
                     const std::vector<uint8_t>& value);
uint32_t WriteText(Root root, const std::string& key, const std::string& name,
                   const std::string& value);

// Deletes the key's values and sub-keys; the key itself goes too unless
// keepKey. kErrorFileNotFound when the key does not exist.
uint32_t DeleteTree(Root root, const std::string& key, bool keepKey);
bool KeyExists(Root root, const std::string& key);

} // namespace lumacast::platform::registry
