#pragma once
// The keyboard layout's key mapping, in place of MapVirtualKey.

#include <cstdint>

namespace lumacast::platform {

// Virtual-key code of a set-1 scan code in the US layout, not telling left
// and right keys apart (shift, control and alt give their common codes);
// 0 when the scan code has no key.
uint32_t MapScanCodeToVirtualKey(uint32_t scanCode);

} // namespace lumacast::platform
