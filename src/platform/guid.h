#pragma once
// A 16-byte GUID as the system lays it out: a 32-bit group, two 16-bit
// groups and eight bytes.

#include <cstdint>
#include <cstring>

namespace lumacast::platform {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    bool operator==(const Guid& other) const
    {
        return data1 == other.data1 && data2 == other.data2 && data3 == other.data3 &&
               std::memcmp(data4, other.data4, sizeof data4) == 0;
    }
    bool operator!=(const Guid& other) const { return !(*this == other); }
};
static_assert(sizeof(Guid) == 16);

} // namespace lumacast::platform
