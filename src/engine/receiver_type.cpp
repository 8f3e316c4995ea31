/*
 * Classifies a receiver by a linear search through a constant table of id pairs. The table is
 * fixed at compile time and the search keeps no state, so it can run on any thread without a lock.
 */
#include "engine/receiver_type.h"

namespace {

// Both ids form the key, since a product id is reused across vendors: 0x10 is SHARP_TV under
// 0x20000030 but PV_SW_WINDOWS under 0x20001000.
struct Row {
  std::uint32_t productId;
  std::uint32_t vendorId;
  Device::ReceiverType type;
};

// Looked up in this order.
constexpr Row kTable[] = {
    {0x100, 0x20000000, Device::PV_SW_ANDROID},   {0x200, 0x20000000, Device::PV_SW_IOS},
    {0x300, 0x20000000, Device::PV_SW_WINDOWS},   {0x400, 0x20000000, Device::PV_SW_MAC},
    {0x9120, 0x20000050, Device::PV_HW_PROJECTOR}, {0x9610, 0x20000050, Device::PV_HW_PROJECTOR},
    {0x8880, 0x20000050, Device::PV_HW_PROJECTOR}, {0x42200, 0x20000090, Device::PV_HW_PROJECTOR},
    {0x43200, 0x20000090, Device::PV_HW_PROJECTOR}, {0x77000, 0x20000090, Device::PV_HW_PROJECTOR},
    {0x9000, 0x20000090, Device::PV_HW_PROJECTOR}, {0x3200, 0x20000090, Device::PV_HW_PROJECTOR},
    {0x5200, 0x20000090, Device::PV_HW_PROJECTOR}, {0x100, 0x200000A0, Device::PV_SW_ANDROID},
    {0x101, 0x200000A0, Device::PV_SW_ANDROID},   {0x10, 0x200000E0, Device::PV_SW_ANDROID},
    {0x10, 0x20000030, Device::SHARP_TV},         {0x10, 0x20000800, Device::PV_SW_WINDOWS},
    {0x20, 0x20000800, Device::PV_SW_WINDOWS},    {0x40, 0x20000800, Device::PV_SW_WINDOWS},
    {0x80, 0x20000800, Device::PV_SW_MAC},        {0x20, 0x20000200, Device::PV_SW_ANDROID},
    {0x40, 0x20000200, Device::PV_SW_ANDROID},    {0x80, 0x20000200, Device::PV_SW_WINDOWS},
    {0x110, 0x20000200, Device::PV_SW_WINDOWS},   {0x120, 0x20000200, Device::PV_SW_WINDOWS},
    {0x140, 0x20000200, Device::PV_SW_MAC},       {0x10, 0x20000400, Device::PV_SW_ANDROID},
    {0x20, 0x20000400, Device::PV_SW_ANDROID},    {0x40, 0x20000400, Device::PV_SW_WINDOWS},
    {0x80, 0x20000400, Device::PV_SW_WINDOWS},    {0x110, 0x20000400, Device::PV_SW_MAC},
    {0x120, 0x20000400, Device::PV_SW_MAC},       {0x10, 0x20001000, Device::PV_SW_WINDOWS},
    {0x20, 0x20001000, Device::PV_SW_WINDOWS},
};

}  // namespace

Device::ReceiverType receiverTypeOf(std::uint32_t productId, std::uint32_t vendorId) {
  // No pair occurs twice in the table, so row order does not affect the answer now; a repeated
  // pair added further down would never be reached.
  for (const Row& row : kTable)
    if (row.productId == productId && row.vendorId == vendorId) return row.type;
  // Knowing both ids separately is not enough: 0x80 with 0x20001000 has no row and ends here.
  return Device::UNKNOWN;
}
