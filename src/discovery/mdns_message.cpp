/*
 * Builds multicast DNS queries and reads the responses from raw bytes. The parser walks the
 * answers with one shared position, which each parsed record moves on to the next. All answers
 * fill the same device record, so a later one overrides fields set by an earlier one. A malformed
 * or cut-off answer ends the walk, but what was gathered until then is still returned.
 */
#include "discovery/mdns_message.h"

#include "discovery/json_text.h"
#include "discovery/text_fields.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace devicediscovery {

namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxNameLength = 255;  // wire length of a DNS name, labels and length bytes
// The two top bits set mark a compression pointer; the other 14 bits are an offset into the
// message.
constexpr uint8_t kPointerMark = 192;

enum RecordType : uint16_t { kTypeA = 1, kTypePtr = 12, kTypeTxt = 16, kTypeAaaa = 28, kTypeSrv = 33 };

// DNS numbers are big-endian: the bytes 0x14 0xE9 read as 5353.
uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t read32(const uint8_t* p)
{
    // Widened before shifting, because a promoted int shifted by 24 could run into its sign bit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Reads the name at pos into its labels and moves pos past it. Every pointer
// must lead strictly before the start of the labels it ends, so the walk
// always moves backwards and ends; the decoded name is held to the DNS limit.
bool readName(const uint8_t* data, size_t size, size_t& pos, std::vector<std::string>& labels)
{
    size_t p = pos;
    size_t segmentStart = pos;
    size_t endOfName = 0;  // where the record goes on, once known
    size_t length = 1;     // the final zero byte
    for (;;) {
        if (p >= size)
            return false;
        const uint8_t b = data[p];
        if (b == 0) {
            if (!endOfName)
                endOfName = p + 1;
            break;
        }
        if (b >= kPointerMark) {
            if (p + 1 >= size)
                return false;
            // The bytes 0xC0 0x0C give 12, the first byte after the header.
            const size_t target = (static_cast<size_t>(b & 0x3F) << 8) | data[p + 1];
            if (target >= segmentStart)
                return false;
            // Only the first pointer fixes where the record goes on; later ones are met in earlier
            // data. Zero can mean "not known" because a real end is at least 1.
            if (!endOfName)
                endOfName = p + 2;
            segmentStart = p = target;
            continue;
        }
        if (p + 1 + b > size)
            return false;
        // Each label counts with its length byte: "_tcp" and "local" add 5 and 6 to the initial 1,
        // making 12.
        length += 1u + b;
        if (length > kMaxNameLength)
            return false;
        labels.emplace_back(reinterpret_cast<const char*>(data + p + 1), b);
        p += 1u + b;
    }
    // Moved only on success; a failed read leaves pos as it was, though labels may already hold
    // some entries.
    pos = endOfName;
    return true;
}

std::string joinLabels(const std::vector<std::string>& labels)
{
    std::string name;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i)
            name += '.';
        name += labels[i];
    }
    return name;
}

// Splits TXT data into its length-prefixed strings. Every key=value pair goes into the JSON text,
// and a few known keys also set fields of the record.
void readTxt(const uint8_t* rdata, size_t length, tuapi::BaseUnitProperties& record)
{
    JsonStringObject properties;
    size_t i = 0;
    while (i < length) {
        const size_t stringLength = rdata[i];
        if (i + 1 + stringLength > length)
            break;  // a string that runs past the record's data is not read
        const std::string entry(reinterpret_cast<const char*>(rdata + i + 1), stringLength);
        i += 1 + stringLength;
        // Split at the first equals sign, so "a=b=c" gives key "a" and value "b=c".
        const size_t equals = entry.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = entry.substr(0, equals);
        const std::string value = entry.substr(equals + 1);
        properties.set(key, value);
        uint32_t number = 0;
        // Names under "vendor" and "prodname" are mapped to codes, while "VendorId" and
        // "ProductId" carry numbers. Both forms write the same fields, so the later entry wins,
        // and an unknown name changes nothing.
        if (key == "vendor") {
            if (value == "Velto")
                record.vendorId = 0x10000000;
        } else if (key == "prodname") {
            if (value == "VBK-210")
                record.productId = 0x2000;
            else if (value == "VBK-810")
                record.productId = 0x8000;
        } else if (key == "WiFiSSID") {
            record.name = value;
        } else if (key == "VendorId") {
            if (leadingDecimal32(value, number))
                record.vendorId = number;
        } else if (key == "ProductId") {
            if (leadingDecimal32(value, number))
                record.productId = number;
        }
    }
    // Replaces the text of an earlier TXT record as a whole; with no pairs it is {}.
    record.commonProperty = properties.text();
}

// Reads one answer record at pos. Returns false when the datagram holds no
// further record to read (this one ran past its end or could not be read).
bool parseRecord(const uint8_t* data, size_t size, size_t& pos,
                 const std::vector<std::string>& activeServiceTypes, tuapi::BaseUnitProperties& record,
                 std::vector<std::string>* diagnostics)
{
    std::vector<std::string> labels;
    // Ten fixed bytes follow the name: type, class, a four-byte TTL and the data length.
    if (!readName(data, size, pos, labels) || pos + 10 > size)
        return false;
    const uint16_t type = read16(data + pos);
    const uint32_t ttl = read32(data + pos + 4);
    size_t dataLength = read16(data + pos + 8);
    const size_t dataStart = pos + 10;
    // A record running past the end is cut to what is there: in a 100-byte datagram, data starting
    // at 90 with length 20 is read as 10 bytes.
    const bool truncated = dataStart + dataLength > size;
    if (truncated)
        dataLength = size - dataStart;
    // Moved before any return below, so a skipped record does not hold up the next one.
    pos = dataStart + dataLength;
    const uint8_t* rdata = data + dataStart;

    if (ttl == 0)
        return !truncated;  // a goodbye: the service is going away
    switch (type) {
    case kTypeA:
        if (dataLength >= 4) {
            char text[16];
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", rdata[0], rdata[1], rdata[2], rdata[3]);
            record.ipAddress = text;
        }
        break;
    case kTypePtr:
    case kTypeAaaa:
        break;
    case kTypeSrv:
        // SRV data holds priority, weight and port, two bytes each, so the port is at offset 4.
        // For "Den._lumacast2s._tcp.local" the host name becomes "Den".
        if (dataLength >= 6 && labels.size() >= 2) {
            int32_t discoveryType = tuapi::kDiscoveryNone;
            if (labels[1] == "_lumacast2s")
                discoveryType = tuapi::kDiscoveryLmc2;
            else if (labels[1] == "_lumacast2upc")
                discoveryType = tuapi::kDiscoveryUpc;
            if (discoveryType != tuapi::kDiscoveryNone) {
                record.discoveryType = discoveryType;
                record.hostName = labels[0];
                record.port = read16(rdata + 4);
            }
        }
        break;
    case kTypeTxt: {
        const std::string name = joinLabels(labels);
        for (const std::string& serviceType : activeServiceTypes) {
            // The owner name has the instance in front of the service type, hence a search within
            // it and not a comparison.
            if (name.find(serviceType) != std::string::npos) {
                readTxt(rdata, dataLength, record);
                break;
            }
        }
        break;
    }
    default:
        if (diagnostics) {
            char line[80];
            std::snprintf(line, sizeof line, "parseRecord: unknown type:%u, skip %zu bytes", type, dataLength);
            diagnostics->emplace_back(line);
        }
        break;
    }
    return !truncated;
}

}  // namespace

std::vector<uint8_t> buildMdnsQuery(std::string_view serviceType)
{
    // A header with ID and flags zero and a question count of 1 in bytes 4 and 5.
    std::vector<uint8_t> packet = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    size_t start = 0;
    while (start <= serviceType.size()) {
        size_t dot = serviceType.find('.', start);
        if (dot == std::string_view::npos)
            dot = serviceType.size();
        // 63 bytes is the longest label DNS allows; start still moves past the whole label.
        const std::string_view label = serviceType.substr(start, std::min<size_t>(dot - start, 63));
        // An empty label, as from a trailing dot, is left out because its zero length byte would
        // end the name early.
        if (!label.empty()) {
            packet.push_back(static_cast<uint8_t>(label.size()));
            packet.insert(packet.end(), label.begin(), label.end());
        }
        start = dot + 1;
    }
    packet.push_back(0);
    // Asks for PTR records in class 1, the Internet class.
    const uint8_t question[] = {0, kTypePtr, 0, 1};
    packet.insert(packet.end(), std::begin(question), std::end(question));
    return packet;
}

std::optional<tuapi::BaseUnitProperties> parseMdnsResponse(const uint8_t* data, size_t size,
                                                           const std::vector<std::string>& activeServiceTypes,
                                                           std::vector<std::string>* diagnostics)
{
    // 0x84 marks an authoritative response, and the next byte must show no error. Queries, with
    // their response bit clear, stop here.
    if (!data || size < kHeaderSize || data[2] != 0x84 || data[3] != 0)
        return std::nullopt;
    tuapi::BaseUnitProperties record;
    const unsigned answers = read16(data + 6);
    size_t pos = kHeaderSize;
    // The count is only an upper limit, as the walk also ends when the data does.
    for (unsigned i = 0; i < answers; ++i) {
        if (!parseRecord(data, size, pos, activeServiceTypes, record, diagnostics))
            break;
    }
    return record;
}

}  // namespace devicediscovery
