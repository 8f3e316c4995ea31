#pragma once
// Builders for the receivers' discovery replies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace discoverytest {

struct V1Record {
    uint8_t family = 0;
    uint8_t subModel = 0;
    std::string name;       // at byte 16, up to 40 bytes (no NUL when 40)
    std::string modelName;  // at byte 98, up to 16 bytes
    uint16_t port = 0;
    uint8_t address[4] = {0, 0, 0, 0};
};

// A first-generation device record, cut or padded to size.
std::vector<uint8_t> v1Reply(const V1Record& record, size_t size = 128);

// One resource record of a DNS answer section: labels, or rawName written as is.
struct DnsRecord {
    std::vector<std::string> labels;
    std::vector<uint8_t> rawName;
    uint16_t type = 0;
    uint32_t ttl = 120;
    std::vector<uint8_t> data;
    int dataLengthOverride = -1;  // written instead of data.size() when set
};

std::vector<uint8_t> dnsResponse(const std::vector<DnsRecord>& answers, uint8_t flags2 = 0x84,
                                 int answerCountOverride = -1);
std::vector<uint8_t> srvData(uint16_t port, const std::string& target);
std::vector<uint8_t> txtData(const std::vector<std::string>& strings);

}  // namespace discoverytest
