/*
 * Writes SSDP search requests and turns answers and announcements into receiver records. Parsing
 * first checks the start line, then looks for an active search target, and then walks the header
 * lines to fill the record. The discovery type starts from the matched target and may be replaced
 * by a PROTOCOL line. Work that depends on several headers waits until the walk is over, because
 * headers may come in any order.
 */
#include "discovery/ssdp_message.h"

#include "lmc1/family_table.h"
#include "discovery/json_text.h"
#include "discovery/text_fields.h"

#include <cctype>

namespace devicediscovery {

namespace {

std::string_view trimmed(std::string_view text)
{
    // The cast matters because isspace() is undefined for negative char values, which bytes above
    // 127 can be.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// On an empty or unreadable value the field keeps what it had, and only the unreadable one gives a
// warning. Text after the digits is ignored: "12ab" reads as 12.
void readIdentifier(std::string_view value, const char* header, uint32_t& field,
                    std::vector<std::string>* warnings)
{
    if (value.empty())
        return;
    std::string error;
    uint32_t number = 0;
    if (leadingDecimal32(value, number, &error))
        field = number;
    else if (warnings)
        warnings->push_back(std::string("Exception during parsing ") + header + ": " + error);
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string buildSsdpSearch(std::string_view searchTarget)
{
    std::string request;
    request += "M-SEARCH * HTTP/1.1\r\n";
    request += "HOST: " + std::string(kSsdpGroup) + ":" + std::to_string(kSsdpPort) + "\r\n";
    request += "MAN: \"ssdp:discover\"\r\n";
    // Asks receivers to spread their answers over at most one second.
    request += "MX: 1\r\n";
    request += "ST: " + std::string(searchTarget) + "\r\n";
    request += "USER-AGENT: OS/version UPnP/2.0 Lumacast/2.0\r\n";
    request += "CPFN.UPNP.ORG: Varnelle\r\n";
    // The empty line ends the request's headers.
    request += "\r\n";
    return request;
}

std::optional<tuapi::BaseUnitProperties> parseSsdpMessage(const uint8_t* data, size_t size,
                                                          const std::vector<std::string>& activeTargets,
                                                          std::vector<std::string>* warnings)
{
    if (!data || size == 0)
        return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!startsWith(text, "HTTP/1.1 200 OK") && !startsWith(text, "NOTIFY * HTTP/1.1"))
        return std::nullopt;

    tuapi::BaseUnitProperties record;
    const std::string* target = nullptr;
    // The target may stand anywhere in the message, whatever header carries it. The first match in
    // the order of activeTargets decides, even if the message names a second one.
    for (const std::string& candidate : activeTargets) {
        if (!candidate.empty() && text.find(candidate) != std::string_view::npos) {
            target = &candidate;
            break;
        }
    }
    if (!target)
        return std::nullopt;
    // The base unit target alone settles the type. With another target the type stays none until a
    // PROTOCOL line names a known one, and a record still without a type is dropped at the end.
    record.discoveryType = *target == kBaseUnitSearchTarget ? tuapi::kDiscoveryLmc2 : tuapi::kDiscoveryNone;

    JsonStringObject properties;
    // lineStart rests on the line break before the next line, and the loop steps over its two
    // characters. With a break at 15, the line starts at 17; if it ends at 30, the next one starts
    // at 32.
    size_t lineStart = text.find("\r\n");  // the start line is not a header
    while (lineStart != std::string_view::npos) {
        lineStart += 2;
        const size_t lineEnd = text.find("\r\n", lineStart);
        if (lineEnd == std::string_view::npos)
            break;  // text after the last line break is not a line
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd;
        const size_t colon = line.find(':');
        // Skips lines without a header name, including the empty line after the headers, so the
        // walk does not stop there.
        if (colon == std::string_view::npos || colon == 0)
            continue;
        // Header names are compared in upper case because HTTP ignores their case; values such as
        // "LMC1" must match exactly.
        const std::string header = upper(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (header == "HOSTNAME") {
            // HOSTNAME fills only an empty name while ROOMNAME overwrites, so a non-empty room
            // name wins in either order.
            if (record.hostName.empty())
                record.hostName = std::string(value);
        } else if (header == "ROOMNAME") {
            record.hostName = std::string(value);
        } else if (header == "SSID") {
            record.name = std::string(value);
        } else if (header == "PROTOCOL") {
            if (value == "LMC1")
                record.discoveryType = tuapi::kDiscoveryLmc1;
            else if (value == "UPC")
                record.discoveryType = tuapi::kDiscoveryUpc;
        } else if (header == "VID") {
            readIdentifier(value, "VID", record.vendorId, warnings);
        } else if (header == "PID") {
            readIdentifier(value, "PID", record.productId, warnings);
        } else if (header == "SERVER") {
            if (!value.empty())
                properties.set("prodname", std::string(value));
        } else if (header == "SERIALNUMBER") {
            if (!value.empty())
                properties.set("serialnumber", std::string(value));
        } else if (header == "NTS") {
            // A receiver that says goodbye gives no record, whatever was read before.
            if (value == "ssdp:byebye")
                return std::nullopt;
        }
    }

    // Needs the final type and both identifiers, hence its place after the walk. The table takes
    // one byte of each, so a VID of 300 is looked up as 44.
    if (record.discoveryType == tuapi::kDiscoveryLmc1) {
        const DeviceIds ids = familyTable(static_cast<uint8_t>(record.vendorId & 0xFF),
                                          static_cast<uint8_t>(record.productId & 0xFF));
        record.vendorId = ids.vendorId;
        record.productId = ids.productId;
    }
    if (record.discoveryType == tuapi::kDiscoveryNone)
        return std::nullopt;
    if (!properties.empty())
        record.commonProperty = properties.text();
    return record;
}

}  // namespace devicediscovery
