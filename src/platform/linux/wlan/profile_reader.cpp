/*
 * Pulls a handful of fields out of a Wi-Fi profile by plain text search, without building an XML
 * tree. readProfile asks elementText for one tag at a time; elementText cuts out the raw text and
 * passes it through resolveReferences, which turns references into characters. A failure travels
 * up as nullopt, and readProfile decides whether it refuses the whole profile or just leaves that
 * field empty.
 */
#include "platform/linux/wlan/profile_reader.h"

#include <cstdint>
#include <cstdlib>

namespace lumacast::platform::wlansim {
namespace {

// The lead byte tells the length of the sequence and each following byte carries six bits: 0x20AC
// gives E2 82 AC. The caller has already ruled out values above 0x10FFFF, so the last branch needs
// no upper bound.
void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Text of the first element named tag at or after `from`; `end` receives the
// position after its closing tag. nullopt when absent or malformed.
std::optional<std::string> elementText(const std::string& xml, const std::string& tag, size_t from, size_t* end)
{
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    const size_t start = xml.find(open, from);
    if (start == std::string::npos)
        return std::nullopt;
    const size_t textStart = start + open.size();
    const size_t stop = xml.find(close, textStart);
    if (stop == std::string::npos)
        return std::nullopt;
    const std::string raw = xml.substr(textStart, stop - textStart);
    // A child element, or a second opening tag before the closing one, leaves a '<' in the text
    // and makes the element malformed.
    if (raw.find('<') != std::string::npos)
        return std::nullopt;
    if (end)
        *end = stop + close.size();
    return resolveReferences(raw);
}

}  // namespace

std::optional<std::string> resolveReferences(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t semi = text.find(';', i);
        // The longest plain forms, &#x10FFFF; and &#1114111;, have their semicolon nine places
        // after the '&'. The limit also keeps the digits too few to overflow strtoul below.
        if (semi == std::string::npos || semi - i > 10)
            return std::nullopt;
        const std::string ref = text.substr(i + 1, semi - i - 1);
        if (ref == "amp")
            out += '&';
        else if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string digits = ref.substr(hex ? 2 : 1);
            // The digits are checked first because strtoul itself would accept leading blanks, a
            // sign or no digits at all.
            if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                                      std::string::npos)
                return std::nullopt;
            const unsigned long cp = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
            if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return std::nullopt;
            appendUtf8(out, static_cast<std::uint32_t>(cp));
        } else {
            return std::nullopt;
        }
        // The loop's ++i then steps past the semicolon. Resolved text is not scanned again, so
        // "&amp;lt;" becomes "&lt;" and not "<".
        i = semi;
    }
    return out;
}

std::optional<ProfileFields> readProfile(const std::string& xml)
{
    ProfileFields fields;
    size_t after = 0;
    const auto name = elementText(xml, "name", 0, &after);
    if (!name || name->empty())
        return std::nullopt;
    fields.name = *name;
    // Searching from <SSIDConfig> onwards skips the profile's own <name>, which would otherwise be
    // found first.
    const size_t ssidConfig = xml.find("<SSIDConfig>");
    if (ssidConfig != std::string::npos) {
        const auto ssid = elementText(xml, "name", ssidConfig, nullptr);
        if (!ssid)
            return std::nullopt;
        fields.ssid = *ssid;
    } else {
        fields.ssid = fields.name;
    }
    // These four are optional: absent or malformed, they stay empty and the profile is still
    // accepted.
    if (const auto mode = elementText(xml, "connectionMode", 0, nullptr))
        fields.connectionMode = *mode;
    if (const auto authentication = elementText(xml, "authentication", 0, nullptr))
        fields.authentication = *authentication;
    if (const auto encryption = elementText(xml, "encryption", 0, nullptr))
        fields.encryption = *encryption;
    if (const auto keyType = elementText(xml, "keyType", 0, nullptr))
        fields.keyType = *keyType;
    // A key that is present but unreadable refuses the profile; left empty, it would pass for an
    // open profile.
    if (xml.find("<keyMaterial>") != std::string::npos) {
        const auto key = elementText(xml, "keyMaterial", 0, nullptr);
        if (!key)
            return std::nullopt;
        fields.keyMaterial = *key;
    }
    return fields;
}

}  // namespace lumacast::platform::wlansim
