/*
 * Grabs global hotkeys on the root window of one X screen and maps key press events back to the
 * ids they were grabbed under. A grab turns a keysym into the keycodes of the current mapping,
 * then asks the server for each keycode with each combination of lock modifiers, because X matches
 * the modifier state exactly. The result is kept in grabs_, which match searches and the ungrab
 * methods empty again. The lock bits in numLock_ and scrollLock_ are found during grab and reach
 * release through lockCombinations.
 */
#include "platform/global_hotkeys.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>

namespace lumacast::platform {
namespace {

xcb_connection_t* Connection(void* connection) { return static_cast<xcb_connection_t*>(connection); }

struct KeySymbolsFree {
    void operator()(xcb_key_symbols_t* symbols) const
    {
        if (symbols)
            xcb_key_symbols_free(symbols);
    }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsFree>;

// The keycodes that give keysym in the current mapping, each once.
std::vector<uint8_t> KeycodesOf(xcb_key_symbols_t* symbols, uint32_t keysym)
{
    std::vector<uint8_t> out;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    if (!codes)
        return out;
    for (xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c)
        if (std::find(out.begin(), out.end(), *c) == out.end())
            out.push_back(*c);
    std::free(codes);
    return out;
}

// The modifier bit the key of keysym is mapped to (0: none).
uint16_t ModifierOf(xcb_connection_t* c, xcb_key_symbols_t* symbols, uint32_t keysym)
{
    const std::vector<uint8_t> keycodes = KeycodesOf(symbols, keysym);
    if (keycodes.empty())
        return 0;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (!reply)
        return 0;
    uint16_t mask = 0;
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    // The map holds eight rows of perModifier keycodes, in the order Shift, Lock, Control, Mod1 to
    // Mod5, with 0 in unused slots. A key found in row 4 (Mod2) gives 1 << 4 = 16.
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier)
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = map[modifier * perModifier + k];
            if (code != 0 && std::find(keycodes.begin(), keycodes.end(), code) != keycodes.end()) {
                mask = static_cast<uint16_t>(1u << modifier);
                break;
            }
        }
    std::free(reply);
    return mask;
}

uint16_t XModifiers(unsigned modifiers)
{
    uint16_t mask = 0;
    if (modifiers & kHotkeyShift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kHotkeyControl)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kHotkeyAlt)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & kHotkeyMeta)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// The modifiers that tell hotkeys apart. It must cover each bit XModifiers can return, or match
// would not find that grab.
constexpr uint16_t kHotkeyMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

} // namespace

HotkeyGrabber::HotkeyGrabber(void* connection, int screen) : connection_(connection)
{
    xcb_connection_t* c = Connection(connection_);
    if (!c || xcb_connection_has_error(c))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem > 0 && i < screen; ++i)
        xcb_screen_next(&it);
    if (it.rem > 0)
        root_ = it.data->root;
}

HotkeyGrabber::~HotkeyGrabber() { ungrabAll(); }

std::vector<uint16_t> HotkeyGrabber::lockCombinations() const
{
    const uint16_t locks[] = {XCB_MOD_MASK_LOCK, numLock_, scrollLock_};
    // Starts with no lock held and doubles with each distinct lock bit. With Lock = 2, Num Lock =
    // 16 and no Scroll Lock, the list grows from {0} to {0, 2} to {0, 2, 16, 18}.
    std::vector<uint16_t> out{0};
    for (uint16_t lock : locks) {
        // An unmapped lock adds nothing, and one that shares its bit with a hotkey modifier would
        // turn the grab into a different hotkey.
        if (lock == 0 || (lock & kHotkeyMask))
            continue;
        const size_t n = out.size();
        for (size_t i = 0; i < n; ++i)
            if (std::find(out.begin(), out.end(), static_cast<uint16_t>(out[i] | lock)) == out.end())
                out.push_back(static_cast<uint16_t>(out[i] | lock));
    }
    return out;
}

bool HotkeyGrabber::grab(int id, uint32_t keysym, unsigned modifiers, std::string* why)
{
    // The id loses its old hotkey first, so a failed grab leaves it with none.
    ungrab(id);
    xcb_connection_t* c = Connection(connection_);
    if (!c || root_ == 0) {
        if (why)
            *why = "no X connection";
        return false;
    }
    // The mapping may have changed since the last grab (another layout).
    KeySymbols symbols(xcb_key_symbols_alloc(c));
    if (!symbols) {
        if (why)
            *why = "no keyboard mapping";
        return false;
    }
    numLock_ = ModifierOf(c, symbols.get(), XK_Num_Lock);
    scrollLock_ = ModifierOf(c, symbols.get(), XK_Scroll_Lock);

    Grab grab;
    grab.keycodes = KeycodesOf(symbols.get(), keysym);
    grab.modifiers = XModifiers(modifiers);
    if (grab.keycodes.empty()) {
        if (why)
            *why = "no key gives it in the current keyboard layout";
        return false;
    }
    // The requests are all sent before the first answer is awaited, which saves a round trip per
    // combination.
    std::vector<xcb_void_cookie_t> cookies;
    for (uint8_t keycode : grab.keycodes)
        for (uint16_t lock : lockCombinations())
            cookies.push_back(xcb_grab_key_checked(c, 1, root_, static_cast<uint16_t>(grab.modifiers | lock), keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool ok = true;
    // The loop goes on after an error, since the unread result of a checked request would stay
    // queued in the connection.
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            ok = false;
            std::free(error);
        }
    }
    if (!ok) {
        // Some combinations may have succeeded; they are given back so that a hotkey is held whole
        // or not at all. Ungrabbing what this client does not hold has no effect.
        release(grab);
        if (why)
            *why = "another program holds it";
        return false;
    }
    grabs_[id] = grab;
    return true;
}

void HotkeyGrabber::release(const Grab& grab)
{
    xcb_connection_t* c = Connection(connection_);
    if (!c || root_ == 0)
        return;
    for (uint8_t keycode : grab.keycodes)
        for (uint16_t lock : lockCombinations())
            xcb_ungrab_key(c, keycode, root_, static_cast<uint16_t>(grab.modifiers | lock));
    // Ungrab requests get no reply, so without the flush they could wait in the output buffer with
    // the keys still grabbed.
    xcb_flush(c);
}

void HotkeyGrabber::ungrab(int id)
{
    const auto it = grabs_.find(id);
    if (it == grabs_.end())
        return;
    release(it->second);
    grabs_.erase(it);
}

void HotkeyGrabber::ungrabAll()
{
    while (!grabs_.empty())
        ungrab(grabs_.begin()->first);
}

int HotkeyGrabber::match(const void* xcbEvent) const
{
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    if (!event || (event->response_type & ~0x80) != XCB_KEY_PRESS)
        return -1;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (key->root != root_)
        return -1;
    // Lock and mouse button bits are dropped: Control with Num Lock on arrives as 4 | 16 = 20 and
    // is compared as 4.
    const uint16_t state = key->state & kHotkeyMask;
    for (const auto& [id, grab] : grabs_)
        if (grab.modifiers == state &&
            std::find(grab.keycodes.begin(), grab.keycodes.end(), key->detail) != grab.keycodes.end())
            return id;
    return -1;
}

} // namespace lumacast::platform
