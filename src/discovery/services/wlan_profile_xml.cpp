/*
 * Builds the XML of a Wi-Fi profile from the caller's strings. Each string passes through
 * escapeXmlText, which leaves only ASCII: markup characters become entities, and other characters
 * are decoded from UTF-8 and written as numeric references. This is what allows the document to
 * declare US-ASCII. A string that cannot be written this way gives nullopt, and buildProfileXml
 * then returns no document if it needed that string.
 */
#include "discovery/services/wlan_profile_xml.h"

#include <cstdint>
#include <cstdio>

namespace wlan {
namespace {

// Decodes one UTF-8 sequence at text[i]; 0 with *length 0 when it is invalid
// (overlong, surrogate, beyond U+10FFFF or cut short).
std::uint32_t decodeUtf8(const std::string& text, size_t i, size_t* length)
{
    const auto byte = [&](size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    size_t n;
    std::uint32_t cp;
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong forms, so
    // none of them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        cp = lead & 0x07;
    } else {
        *length = 0;
        return 0;
    }
    if (i + n > text.size()) {
        *length = 0;
        return 0;
    }
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            *length = 0;
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by sequence length: the smallest code point that needs that many bytes. E0 80 80
    // decodes to 0, below 0x800, and is refused as overlong.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        *length = 0;
        return 0;
    }
    *length = n;
    return cp;
}

void appendReference(std::string& out, std::uint32_t cp)
{
    // The longest reference, "&#x10FFFF;", has ten characters and fits with its closing zero.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "&#x%X;", static_cast<unsigned>(cp));
    out += buffer;
}

}  // namespace

std::optional<std::string> escapeXmlText(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c >= 0x80) {
            size_t length = 0;
            const std::uint32_t cp = decodeUtf8(text, i, &length);
            if (length == 0)
                return std::nullopt;
            appendReference(out, cp);
            i += length;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // As references these survive parsing; an XML parser would turn a literal carriage return
        // into a line feed.
        case '\t':
        case '\n':
        case '\r': appendReference(out, c); break;
        default:
            // XML 1.0 does not allow the other control characters, not even as references.
            if (c < 0x20)
                return std::nullopt;
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

std::optional<std::string> buildProfileXml(const std::string& ssid, const std::string& key,
                                           const std::string& authentication, const std::string& encryption,
                                           const std::string& keyType)
{
    // An empty key means an open network. The authentication, encryption and key type are then
    // ignored, even when they cannot be escaped.
    const bool shared = !key.empty();
    const auto s = escapeXmlText(ssid);
    const auto k = escapeXmlText(key);
    const auto a = escapeXmlText(authentication);
    const auto e = escapeXmlText(encryption);
    const auto t = escapeXmlText(keyType);
    if (!s || !k || (shared && (!a || !e || !t)))
        return std::nullopt;

    std::string xml;
    xml.reserve(1024);
    xml += "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>";
    xml += "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">";
    xml += "    <name>" + *s + "</name>";
    xml += "    <SSIDConfig>";
    xml += "        <SSID>";
    xml += "            <name>" + *s + "</name>";
    xml += "        </SSID>";
    xml += "    </SSIDConfig>";
    xml += "    <connectionType>ESS</connectionType>";
    // restoreAutoConnect looks for the auto mode, so it passes over a profile stored with this
    // text.
    xml += "    <connectionMode>manual</connectionMode>";
    xml += "    <MSM>";
    xml += "        <security>";
    xml += "            <authEncryption>";
    if (shared) {
        xml += "                <authentication>" + *a + "</authentication>";
        xml += "                <encryption>" + *e + "</encryption>";
    } else {
        xml += "                <authentication>open</authentication>";
        xml += "                <encryption>none</encryption>";
    }
    xml += "                <useOneX>false</useOneX>";
    xml += "            </authEncryption>";
    if (shared) {
        xml += "            <sharedKey>";
        xml += "                <keyType>" + *t + "</keyType>";
        // The key below is escaped but not encrypted, and this element says so.
        xml += "                <protected>false</protected>";
        xml += "                <keyMaterial>" + *k + "</keyMaterial>";
        xml += "            </sharedKey>";
    }
    xml += "        </security>";
    xml += "    </MSM>";
    xml += "</WLANProfile>";
    return xml;
}

}  // namespace wlan
