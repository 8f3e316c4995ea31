#pragma once
// How the Wi-Fi layers (the simulated service, the NetworkManager client)
// read a profile they are given: the few elements they act on, with
// character references resolved. A profile whose
// text holds a stray '&' or an unknown reference is refused, as the real
// service refuses XML that is not well formed.
#include <optional>
#include <string>

namespace lumacast::platform::wlansim {

struct ProfileFields {
    std::string name;            // the profile's name (first <name>)
    std::string ssid;            // <SSIDConfig><SSID><name>, else the profile name
    std::string connectionMode;  // "auto", "manual" or empty
    std::string keyMaterial;     // empty for an open profile
    std::string authentication;  // "open", "WPA2PSK", ... or empty
    std::string encryption;      // "none", "AES", "WEP", ... or empty
    std::string keyType;         // "passPhrase", "networkKey" or empty
};

std::optional<ProfileFields> readProfile(const std::string& xml);

// Resolves &amp; &lt; &gt; &quot; &apos; and numeric references (to UTF-8);
// nullopt for a stray '&' or an unknown reference.
std::optional<std::string> resolveReferences(const std::string& text);

}  // namespace lumacast::platform::wlansim
