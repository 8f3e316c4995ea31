#pragma once
// The keyboard layout's key mapping, in place of MapVirtualKey and the
// thread's keyboard layout handle.

#include <cstdint>
#include <string>
#include <vector>

namespace lumacast::platform {

// Virtual-key code of a set-1 scan code in the US layout, not telling left
// and right keys apart (shift, control and alt give their common codes);
// 0 when the scan code has no key.
uint32_t MapScanCodeToVirtualKey(uint32_t scanCode);

// The layout of the keyboard group in use, as the X server's keyboard
// extension names it ("fr", variant "" or "bepo", ...).
struct KeyboardLayout {
    std::string layout;
    std::string variant;
};

// Reads it from the display $DISPLAY names (out may be null); false without
// a display.
bool CurrentKeyboardLayout(KeyboardLayout* out);

// The keysym a set-1 scan code gives at a shift level (0: no modifier, 1:
// Shift) in the keyboard group in use (the X key code is the scan code + 8);
// 0 when the key gives none or there is no display.
uint32_t CurrentKeysymOfScanCode(uint32_t scanCode, unsigned level = 0);

// The keysyms the keys give without a modifier in the keyboard group in use,
// one for each key that gives one; empty without a display.
std::vector<uint32_t> CurrentUnshiftedKeysyms();

} // namespace lumacast::platform
