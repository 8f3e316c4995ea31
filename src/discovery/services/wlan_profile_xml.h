#pragma once
// The one-line profile XML the Wi-Fi manager stores for a receiver's network.
#include <optional>
#include <string>

namespace wlan {

// Text made safe for XML element content: & < > " ' become their entities;
// tab, line feed, carriage return and every non-ASCII character become
// numeric references, so the document stays one US-ASCII line. nullopt for
// text that XML cannot hold (invalid UTF-8, other control characters).
std::optional<std::string> escapeXmlText(const std::string& text);

// The profile for ssid: the shared-key form when key is not empty, the open
// form otherwise. nullopt when a value cannot be written (see escapeXmlText).
std::optional<std::string> buildProfileXml(const std::string& ssid, const std::string& key,
                                           const std::string& authentication, const std::string& encryption,
                                           const std::string& keyType);

}  // namespace wlan
