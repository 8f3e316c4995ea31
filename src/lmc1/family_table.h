#pragma once
// The first-generation family and model-name tables: how a receiver's device
// record names its vendor and product. The broadcast and SSDP discoverers and
// the first-generation client's property conversion read the same tables.

#include <cstdint>
#include <optional>
#include <string_view>

namespace devicediscovery {

struct DeviceIds {
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    bool operator==(const DeviceIds& o) const { return vendorId == o.vendorId && productId == o.productId; }
};

// First-generation family table: family code and sub-model code, both read as
// unsigned bytes, to vendor and product identifiers. Unknown families keep
// their codes.
DeviceIds familyTable(uint8_t family, uint8_t subModel);

// First-generation model-name table: the first row whose prefix begins the
// model name; nothing when none does.
std::optional<DeviceIds> modelNameTable(std::string_view modelName);

}  // namespace devicediscovery
