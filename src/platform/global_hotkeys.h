#pragma once
// System-wide hot keys in place of RegisterHotKey: on Linux a passive key
// grab on the X root window, made on the connection whose events the caller
// reads (the application's own), for every combination of the lock
// modifiers (Num Lock, Caps Lock, Scroll Lock) so that a hot key works
// whatever locks are on. The caller hands each key event it reads to
// match(), which names the hot key it stands for.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumacast::platform {

// Modifiers of a hot key.
constexpr unsigned kHotkeyShift = 1u << 0;
constexpr unsigned kHotkeyControl = 1u << 1;
constexpr unsigned kHotkeyAlt = 1u << 2;
constexpr unsigned kHotkeyMeta = 1u << 3;

class HotkeyGrabber {
public:
    // connection: the xcb connection (xcb_connection_t*) whose events the
    // caller reads; screen: its screen number (the root window's).
    HotkeyGrabber(void* connection, int screen);
    // Ungrabs every hot key.
    ~HotkeyGrabber();
    HotkeyGrabber(const HotkeyGrabber&) = delete;
    HotkeyGrabber& operator=(const HotkeyGrabber&) = delete;

    // Grabs keysym with the modifiers as hot key id (replacing what id had).
    // False, with nothing grabbed, when no key of the current keyboard
    // mapping gives the keysym or another client holds the combination.
    bool grab(int id, uint32_t keysym, unsigned modifiers, std::string* why = nullptr);
    void ungrab(int id);
    void ungrabAll();

    // The hot key an event of the connection stands for (a key press on a
    // grabbed key with its modifiers, locks aside); -1 for any other event.
    int match(const void* xcbEvent) const;

private:
    struct Grab {
        std::vector<uint8_t> keycodes;
        uint16_t modifiers = 0;  // X modifier mask
    };
    void release(const Grab& grab);
    std::vector<uint16_t> lockCombinations() const;

    void* connection_;
    uint32_t root_ = 0;
    uint16_t numLock_ = 0;
    uint16_t scrollLock_ = 0;
    std::map<int, Grab> grabs_;
};

} // namespace lumacast::platform
