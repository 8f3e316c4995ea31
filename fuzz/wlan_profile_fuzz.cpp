// SSIDs and keys come from receiver profile files: whatever they hold, the
// profile is refused or escapes them so that a reader gets them back
// unchanged and the document stays one US-ASCII line.
#include "discovery/services/wlan_profile_xml.h"
#include "platform/linux/wlan/profile_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t cut = text.find('\xff');
    const std::string ssid = text.substr(0, cut);
    const std::string key = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    const auto xml = wlan::buildProfileXml(ssid, key, "WPA2PSK", "AES", "passPhrase");
    if (!xml)
        return 0;
    for (const unsigned char c : *xml)
        if (c >= 0x80 || c == '\n' || c == '\r')
            std::abort();
    const auto fields = lumacast::platform::wlansim::readProfile(*xml);
    if (ssid.empty())
        return 0;  // a profile without a name is refused by the service
    if (!fields || fields->name != ssid || fields->ssid != ssid || fields->connectionMode != "manual" ||
        fields->keyMaterial != key)
        std::abort();
    return 0;
}
