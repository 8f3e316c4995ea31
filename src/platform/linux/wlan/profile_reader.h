#pragma once
// How the simulated Wi-Fi service reads a profile it is given: the few
// elements it acts on, with character references resolved. A profile whose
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
};

std::optional<ProfileFields> readProfile(const std::string& xml);

// Resolves &amp; &lt; &gt; &quot; &apos; and numeric references (to UTF-8);
// nullopt for a stray '&' or an unknown reference.
std::optional<std::string> resolveReferences(const std::string& text);

}  // namespace lumacast::platform::wlansim
