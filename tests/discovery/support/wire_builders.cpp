/*
 * Builds discovery replies byte by byte, including ones that are cut short or contradict
 * themselves. v1Reply fills a record of fixed offsets, while dnsResponse assembles a whole message
 * from records whose data can be made with srvData or txtData. Numbers wider than a byte go out
 * high byte first.
 */
#include "discovery/support/wire_builders.h"

#include <algorithm>
#include <cstring>

namespace discoverytest {

std::vector<uint8_t> v1Reply(const V1Record& record, size_t size)
{
    // At least 128 bytes are allocated so that the fixed offsets, up to 119, stay in range for a
    // smaller size. The resize at the end does the cutting: size 20 keeps just four bytes of the
    // name.
    std::vector<uint8_t> bytes(std::max<size_t>(size, 128), 0);
    std::memcpy(bytes.data(), "QVYR", 4);
    std::memcpy(bytes.data() + 4, record.address, 4);
    bytes[8] = static_cast<uint8_t>(record.port >> 8);
    bytes[9] = static_cast<uint8_t>(record.port);
    std::memcpy(bytes.data() + 16, record.name.data(), std::min<size_t>(record.name.size(), 40));
    std::memcpy(bytes.data() + 98, record.modelName.data(), std::min<size_t>(record.modelName.size(), 16));
    bytes[118] = record.subModel;
    bytes[119] = record.family;
    bytes.resize(size);
    return bytes;
}

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

std::vector<uint8_t> dnsResponse(const std::vector<DnsRecord>& answers, uint8_t flags2, int answerCountOverride)
{
    // ID 0, flags2 as the high flag byte, a zero low byte and no questions; the answer, authority
    // and additional counts complete the twelve-byte header.
    std::vector<uint8_t> out = {0, 0, flags2, 0, 0, 0};
    put16(out, static_cast<uint16_t>(answerCountOverride >= 0 ? answerCountOverride : answers.size()));
    put16(out, 0);
    put16(out, 0);
    for (const DnsRecord& r : answers) {
        // No terminator is added to rawName, so it has to bring its own zero octet or compression
        // pointer.
        if (!r.rawName.empty()) {
            out.insert(out.end(), r.rawName.begin(), r.rawName.end());
        } else {
            for (const std::string& label : r.labels) {
                out.push_back(static_cast<uint8_t>(label.size()));
                out.insert(out.end(), label.begin(), label.end());
            }
            out.push_back(0);
        }
        put16(out, r.type);
        put16(out, 0x8001);  // class IN with the cache-flush bit, as responders send it
        put16(out, static_cast<uint16_t>(r.ttl >> 16));
        put16(out, static_cast<uint16_t>(r.ttl));
        put16(out, static_cast<uint16_t>(r.dataLengthOverride >= 0 ? r.dataLengthOverride : r.data.size()));
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    return out;
}

std::vector<uint8_t> srvData(uint16_t port, const std::string& target)
{
    // Priority and weight, both zero, come before the port.
    std::vector<uint8_t> out = {0, 0, 0, 0};
    put16(out, port);
    size_t start = 0;
    // "host.local" becomes 4 "host" 5 "local" 0. A trailing dot adds no empty label, because start
    // then equals the size and the loop ends.
    while (start < target.size()) {
        size_t dot = target.find('.', start);
        if (dot == std::string::npos)
            dot = target.size();
        out.push_back(static_cast<uint8_t>(dot - start));
        out.insert(out.end(), target.begin() + static_cast<long>(start), target.begin() + static_cast<long>(dot));
        start = dot + 1;
    }
    out.push_back(0);
    return out;
}

std::vector<uint8_t> txtData(const std::vector<std::string>& strings)
{
    std::vector<uint8_t> out;
    for (const std::string& s : strings) {
        out.push_back(static_cast<uint8_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

}  // namespace discoverytest
