// Key translation for the XTest injector: set-1 scan codes to Linux input key
// numbers (the X server's key code is that number + 8), virtual-key codes and
// Unicode code points to keysyms.

#include "platform/send_input.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <cstddef>

namespace lumacast::platform {
namespace {

struct Pair {
    uint16_t from;
    uint32_t to;
};

// Scan codes whose Linux key number differs from the code; the others in
// 1..127 equal it.
constexpr Pair kPlainScanExceptions[] = {
    {0x70, 93},   // KATAKANAHIRAGANA
    {0x73, 89},   // RO
    {0x79, 92},   // HENKAN
    {0x7B, 94},   // MUHENKAN
    {0x7D, 124},  // YEN
};

constexpr Pair kExtendedScan[] = {
    {0x10, 165},  // PREVIOUSSONG
    {0x19, 163},  // NEXTSONG
    {0x1C, 96},   // KPENTER
    {0x1D, 97},   // RIGHTCTRL
    {0x20, 113},  // MUTE
    {0x22, 164},  // PLAYPAUSE
    {0x24, 166},  // STOPCD
    {0x2E, 114},  // VOLUMEDOWN
    {0x30, 115},  // VOLUMEUP
    {0x32, 172},  // HOMEPAGE
    {0x35, 98},   // KPSLASH
    {0x37, 99},   // SYSRQ
    {0x38, 100},  // RIGHTALT
    {0x47, 102},  // HOME
    {0x48, 103},  // UP
    {0x49, 104},  // PAGEUP
    {0x4B, 105},  // LEFT
    {0x4D, 106},  // RIGHT
    {0x4F, 107},  // END
    {0x50, 108},  // DOWN
    {0x51, 109},  // PAGEDOWN
    {0x52, 110},  // INSERT
    {0x53, 111},  // DELETE
    {0x5B, 125},  // LEFTMETA
    {0x5C, 126},  // RIGHTMETA
    {0x5D, 127},  // COMPOSE
    {0x5E, 116},  // POWER
    {0x5F, 142},  // SLEEP
    {0x65, 217},  // SEARCH
    {0x66, 156},  // BOOKMARKS
    {0x67, 173},  // REFRESH
    {0x69, 159},  // FORWARD
    {0x6A, 158},  // BACK
    {0x6C, 155},  // MAIL
};

constexpr Pair kVirtualKeys[] = {
    {0x08, XK_BackSpace}, {0x09, XK_Tab}, {0x0C, XK_Clear}, {0x0D, XK_Return},
    {0x10, XK_Shift_L}, {0x11, XK_Control_L}, {0x12, XK_Alt_L}, {0x13, XK_Pause},
    {0x14, XK_Caps_Lock}, {0x1B, XK_Escape}, {0x20, XK_space}, {0x21, XK_Prior},
    {0x22, XK_Next}, {0x23, XK_End}, {0x24, XK_Home}, {0x25, XK_Left}, {0x26, XK_Up},
    {0x27, XK_Right}, {0x28, XK_Down}, {0x2C, XK_Print}, {0x2D, XK_Insert},
    {0x2E, XK_Delete}, {0x5B, XK_Super_L}, {0x5C, XK_Super_R}, {0x5D, XK_Menu},
    {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add}, {0x6D, XK_KP_Subtract}, {0x6E, XK_KP_Decimal},
    {0x6F, XK_KP_Divide}, {0x90, XK_Num_Lock}, {0x91, XK_Scroll_Lock}, {0xA0, XK_Shift_L},
    {0xA1, XK_Shift_R}, {0xA2, XK_Control_L}, {0xA3, XK_Control_R}, {0xA4, XK_Alt_L},
    {0xA5, XK_Alt_R}, {0xA6, XF86XK_Back}, {0xA7, XF86XK_Forward}, {0xA8, XF86XK_Refresh},
    {0xA9, XF86XK_Stop}, {0xAA, XF86XK_Search}, {0xAB, XF86XK_Favorites},
    {0xAC, XF86XK_HomePage}, {0xAD, XF86XK_AudioMute}, {0xAE, XF86XK_AudioLowerVolume},
    {0xAF, XF86XK_AudioRaiseVolume}, {0xB0, XF86XK_AudioNext}, {0xB1, XF86XK_AudioPrev},
    {0xB2, XF86XK_AudioStop}, {0xB3, XF86XK_AudioPlay}, {0xB4, XF86XK_Mail},
    {0xB5, XF86XK_AudioMedia}, {0xB6, XF86XK_MyComputer}, {0xB7, XF86XK_Calculator},
    {0xBA, XK_semicolon}, {0xBB, XK_equal}, {0xBC, XK_comma}, {0xBD, XK_minus},
    {0xBE, XK_period}, {0xBF, XK_slash}, {0xC0, XK_grave}, {0xDB, XK_bracketleft},
    {0xDC, XK_backslash}, {0xDD, XK_bracketright}, {0xDE, XK_apostrophe},
};

template <size_t N>
uint32_t Find(const Pair (&table)[N], uint16_t from)
{
    for (const Pair& p : table)
        if (p.from == from)
            return p.to;
    return 0;
}

} // namespace

int ScanCodeToLinuxKey(uint16_t scan, bool extended)
{
    if (extended)
        return static_cast<int>(Find(kExtendedScan, scan));
    if (uint32_t key = Find(kPlainScanExceptions, scan))
        return static_cast<int>(key);
    // Beyond the set-1 range the receiver's key number came through unchanged.
    return scan;
}

uint32_t VirtualKeyToKeysym(uint16_t vk)
{
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= 0x60 && vk <= 0x69)
        return XK_KP_0 + (vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87)
        return XK_F1 + (vk - 0x70);
    return Find(kVirtualKeys, vk);
}

uint32_t CodePointToKeysym(uint32_t cp)
{
    switch (cp) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0A:
    case 0x0D: return XK_Return;
    case 0x1B: return XK_Escape;
    case 0x7F: return XK_Delete;
    default: break;
    }
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF))
        return cp;
    return 0x01000000u | cp;
}

} // namespace lumacast::platform
