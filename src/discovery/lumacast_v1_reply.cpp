#include "discovery/lumacast_v1_reply.h"

#include "lmc1/family_table.h"
#include "discovery/text_fields.h"

#include <cstdio>
#include <cstring>

namespace devicediscovery {

namespace {

constexpr size_t kAddressOffset = 4;
constexpr size_t kPortOffset = 8;
constexpr size_t kNameOffset = 16;
constexpr size_t kNameWidth = 40;
constexpr size_t kModelNameOffset = 98;
constexpr size_t kModelNameWidth = 16;
constexpr size_t kSubModelOffset = 118;
constexpr size_t kFamilyOffset = 119;

}  // namespace

std::optional<tuapi::BaseUnitProperties> parseLumacastV1Reply(const uint8_t* data, size_t size)
{
    if (!data || size < kLumacastV1RecordSize || std::memcmp(data, "QVYR", 4) != 0)
        return std::nullopt;

    tuapi::BaseUnitProperties record;
    record.name = boundedText(data + kNameOffset, kNameWidth);
    record.port = (data[kPortOffset] << 8) | data[kPortOffset + 1];
    record.discoveryType = tuapi::kDiscoveryLmc1;

    const uint8_t* address = data + kAddressOffset;
    if (address[0] || address[1] || address[2] || address[3]) {
        char text[16];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
        record.ipAddress = text;
    }

    const uint8_t family = data[kFamilyOffset];
    const uint8_t subModel = data[kSubModelOffset];
    DeviceIds ids{family, subModel};
    // Receivers that leave both codes at 0 or 1 tell their kind only by their
    // model name. Codes of 128 and above count as "not above 1" here, as they
    // always have; the tables themselves are indexed by the unsigned codes.
    if (static_cast<int8_t>(family) > 1 || static_cast<int8_t>(subModel) > 1) {
        ids = familyTable(family, subModel);
    } else if (auto byName = modelNameTable(boundedText(data + kModelNameOffset, kModelNameWidth))) {
        ids = *byName;
    }
    record.vendorId = ids.vendorId;
    record.productId = ids.productId;

    // These models put a five-character prefix in front of their name.
    if (record.vendorId == 0x20000040 && (record.productId == 768 || record.productId == 1024))
        record.name = record.name.size() > 5 ? record.name.substr(5) : std::string();

    return record;
}

}  // namespace devicediscovery
