// SendInput records injected through XTest. Absolute positions map 0..65535
// onto the primary monitor (or, with kMouseVirtualDesk, onto the union of all
// monitors); key codes are Linux key numbers + 8; characters without a key in
// the current layout are typed through a spare key code mapped to them.

#include "platform/send_input.h"

#include "x_connection.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace lumacast::platform {
namespace {

// How a keysym is typed: the key code to strike and whether Shift must be held around it.
struct TypedKey {
    KeyCode keycode = 0;
    bool shift = false;
};

// Plays input records into the X server over its own connection. SendInput takes the lock and
// hands each record to SendMouse or SendKey. Scan codes go straight to a key code, while virtual
// keys and characters become keysyms for TypeKeysym, which lets Resolve look for a key in the
// layout and MapSpare borrow an unused one. The state kept between calls pairs each release with
// its press.
class XTestInjector : public InputInjector {
public:
    explicit XTestInjector(const std::string& displayName)
        : display_(x11::OpenDisplay(displayName))
    {
        // Without a connection xtest_ stays false and SendInput returns 0.
        if (!display_)
            return;
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        xtest_ = XTestQueryExtension(display_.get(), &eventBase, &errorBase, &major, &minor);
        FindSpareKeycodes();
    }

    uint32_t SendInput(const Input* inputs, uint32_t count) override
    {
        // One lock covers the connection as well as the surrogate, held and remapped state, so the
        // records of one call are not mixed with those of another.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!display_ || !xtest_ || !inputs)
            return 0;
        uint32_t sent = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const bool ok = inputs[i].type == Input::Type::Mouse ? SendMouse(inputs[i].mouse)
                                                                  : SendKey(inputs[i].keyboard);
            // A record that cannot be sent is left out of the count but does not stop the ones
            // after it.
            if (ok)
                ++sent;
        }
        XSync(display_.get(), False);
        return sent;
    }

private:
    bool SendMouse(const MouseInput& in)
    {
        Display* d = display_.get();
        // The pointer moves before any button acts, so a record carrying both clicks at the new
        // place.
        if (in.flags & kMouseMove) {
            if (in.flags & kMouseAbsolute) {
                const x11::Rect area = AbsoluteArea(in.flags & kMouseVirtualDesk);
                const int64_t nx = std::clamp<int64_t>(in.dx, 0, 65535);
                const int64_t ny = std::clamp<int64_t>(in.dy, 0, 65535);
                // Dividing by 65536 keeps the result inside the area: at width 1920, 32768 gives
                // 960 and 65535 gives 1919. The product is 64 bits wide so that it cannot
                // overflow.
                const int x = area.left + static_cast<int>(nx * area.width / 65536);
                const int y = area.top + static_cast<int>(ny * area.height / 65536);
                // Screen -1 means the one the pointer is on.
                XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
            } else {
                XTestFakeRelativeMotionEvent(d, in.dx, in.dy, CurrentTime);
            }
        }
        static constexpr struct {
            uint32_t flag;
            unsigned button;
            bool press;
        } kButtons[] = {
            {kMouseLeftDown, 1, true},    {kMouseLeftUp, 1, false},
            {kMouseRightDown, 3, true},   {kMouseRightUp, 3, false},
            {kMouseMiddleDown, 2, true},  {kMouseMiddleUp, 2, false},
        };
        // Each down entry stands before its up entry, so a record with both flags makes a full
        // click.
        for (const auto& b : kButtons)
            if (in.flags & b.flag)
                XTestFakeButtonEvent(d, b.button, b.press ? True : False, CurrentTime);
        if ((in.flags & kMouseWheel) && in.mouseData != 0) {
            // Button 4 scrolls up (away from the user), 5 down; one click per notch.
            const unsigned button = in.mouseData > 0 ? 4 : 5;
            // Widened before the sign changes, so that the most negative value has a positive
            // counterpart.
            const int64_t amount = in.mouseData > 0 ? int64_t{in.mouseData} : -int64_t{in.mouseData};
            // Movement smaller than one notch still gives one click, and a huge value stops at
            // 100.
            const int64_t clicks = std::clamp<int64_t>(amount / kWheelDelta, 1, 100);
            for (int64_t i = 0; i < clicks; ++i) {
                XTestFakeButtonEvent(d, button, True, CurrentTime);
                XTestFakeButtonEvent(d, button, False, CurrentTime);
            }
        }
        return true;
    }

    x11::Rect AbsoluteArea(bool wholeDesktop)
    {
        // Read again for each absolute move, so a changed layout counts at once. The list is never
        // empty, which makes front() valid below.
        const std::vector<x11::Monitor> monitors = x11::Monitors(display_.get());
        if (!wholeDesktop) {
            for (const x11::Monitor& m : monitors)
                if (m.primary)
                    return m.rect;
            return monitors.front().rect;
        }
        // Starts from a real monitor rather than from 0, so a desktop that begins elsewhere is not
        // stretched to the origin. Monitors at 0 and 1920, each 1920 wide, give a width of 3840.
        int left = monitors.front().rect.left, top = monitors.front().rect.top;
        int right = left + monitors.front().rect.width, bottom = top + monitors.front().rect.height;
        for (const x11::Monitor& m : monitors) {
            left = std::min(left, m.rect.left);
            top = std::min(top, m.rect.top);
            right = std::max(right, m.rect.left + m.rect.width);
            bottom = std::max(bottom, m.rect.top + m.rect.height);
        }
        return {left, top, right - left, bottom - top};
    }

    bool SendKey(const KeyboardInput& in)
    {
        const bool press = !(in.flags & kKeyUp);
        if (in.flags & kKeyUnicode)
            return SendCodeUnit(in.scan, press);
        if (in.flags & kKeyScanCode) {
            const int key = ScanCodeToLinuxKey(in.scan, in.flags & kKeyExtended);
            // X key codes end at 255, so Linux key 247 is the last that fits after adding 8.
            if (key <= 0 || key + 8 > 255)
                return false;
            XTestFakeKeyEvent(display_.get(), static_cast<unsigned>(key + 8), press ? True : False,
                              CurrentTime);
            return true;
        }
        const uint32_t keysym = VirtualKeyToKeysym(in.virtualKey);
        return keysym != 0 && TypeKeysym(keysym, press);
    }

    // Code units arrive one by one; a surrogate pair becomes one character.
    bool SendCodeUnit(uint16_t unit, bool press)
    {
        uint32_t cp = unit;
        // The first half of a pair types nothing by itself: its press is remembered and its
        // release is merely accepted.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (press)
                pendingHigh_ = unit;
            return true;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // The press consumes the pending half and keeps a copy, from which the release of the
            // second half builds the same character. A second half with no first half is refused.
            const uint16_t high = press ? pendingHigh_ : releasedHigh_;
            if (!high)
                return false;
            if (press) {
                releasedHigh_ = pendingHigh_;
                pendingHigh_ = 0;
            }
            // For D83D and DE00 this is 10000 + (3D << 10) + 200 = 1F600, all in hexadecimal.
            cp = 0x10000 + ((static_cast<uint32_t>(high) - 0xD800) << 10) + (unit - 0xDC00);
        }
        return TypeKeysym(CodePointToKeysym(cp), press);
    }

    // Sends the press or release of the key that produces the keysym. The choice made at the press
    // is kept in held_ and used again for the release, so both strike the same key code even if
    // the layout changes in between.
    bool TypeKeysym(uint32_t keysym, bool press)
    {
        Display* d = display_.get();
        TypedKey key;
        auto held = held_.find(keysym);
        if (held != held_.end()) {
            key = held->second;
        } else if (!Resolve(keysym, &key)) {
            return false;
        }
        if (press) {
            held_[keysym] = key;
            // Shift goes down before the key and, on release, comes up after it, so the key is
            // struck while shifted.
            if (key.shift && shiftKeycode_)
                XTestFakeKeyEvent(d, shiftKeycode_, True, CurrentTime);
            XTestFakeKeyEvent(d, key.keycode, True, CurrentTime);
        } else {
            held_.erase(keysym);
            XTestFakeKeyEvent(d, key.keycode, False, CurrentTime);
            if (key.shift && shiftKeycode_)
                XTestFakeKeyEvent(d, shiftKeycode_, False, CurrentTime);
        }
        return true;
    }

    bool IsSpare(KeyCode keycode) const
    {
        return std::find(spare_.begin(), spare_.end(), keycode) != spare_.end();
    }

    // Finds a way to type the keysym, cheapest first: a spare code already pointing at it, then a
    // key of the layout, then a newly mapped spare. Spare codes are looked up only through
    // remapped_, hence the IsSpare test.
    bool Resolve(uint32_t keysym, TypedKey* key)
    {
        Display* d = display_.get();
        auto mapped = remapped_.find(keysym);
        if (mapped != remapped_.end()) {
            *key = {mapped->second, false};
            return true;
        }
        const KeyCode keycode = XKeysymToKeycode(d, keysym);
        if (keycode != 0 && !IsSpare(keycode)) {
            // Only the first group's plain and shifted levels are tried. A character on another
            // level or group falls through to a spare code, as no further modifier is pressed
            // here.
            if (XkbKeycodeToKeysym(d, keycode, 0, 0) == keysym) {
                *key = {keycode, false};
                return true;
            }
            if (XkbKeycodeToKeysym(d, keycode, 0, 1) == keysym && shiftKeycode_) {
                *key = {keycode, true};
                return true;
            }
        }
        return MapSpare(keysym, key);
    }

    // Points a spare key code at the keysym; it stays so until the code is
    // needed for another keysym, so that clients reading the event later
    // still find the character.
    bool MapSpare(uint32_t keysym, TypedKey* key)
    {
        // Takes the codes in turn, so with eight spares the ninth new character reuses the first
        // one. Each code is tried once; the result is false when all are held down or there are
        // none.
        for (size_t tries = 0; tries < spare_.size(); ++tries) {
            const KeyCode keycode = spare_[nextSpare_];
            nextSpare_ = (nextSpare_ + 1) % spare_.size();
            // Remapping a code that is still down would change the character under a pressed key.
            const bool inUse = std::any_of(held_.begin(), held_.end(),
                                           [&](const auto& h) { return h.second.keycode == keycode; });
            if (inUse)
                continue;
            // The code's former keysym must be forgotten, or Resolve would go on typing it with a
            // code that now means something else.
            for (auto it = remapped_.begin(); it != remapped_.end(); ++it)
                if (it->second == keycode) {
                    remapped_.erase(it);
                    break;
                }
            // The same keysym on both levels gives the same character whether Shift is down or
            // not.
            KeySym syms[2] = {keysym, keysym};
            XChangeKeyboardMapping(display_.get(), keycode, 2, syms, 1);
            // The server has taken the new mapping before the key event is sent.
            XSync(display_.get(), False);
            remapped_[keysym] = keycode;
            *key = {keycode, false};
            return true;
        }
        return false;
    }

    // Collects up to eight key codes that have no symbol at any level, so that borrowing them
    // takes no key away from the user. If the map cannot be read the list stays empty, and only
    // characters in the layout can be typed.
    void FindSpareKeycodes()
    {
        Display* d = display_.get();
        int minKeycode = 0, maxKeycode = 0, perKeycode = 0;
        XDisplayKeycodes(d, &minKeycode, &maxKeycode);
        KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(minKeycode),
                                          maxKeycode - minKeycode + 1, &perKeycode);
        if (map) {
            // From the top down: low codes are the ones real keyboards use.
            for (int keycode = maxKeycode; keycode >= minKeycode && spare_.size() < 8; --keycode) {
                const KeySym* syms = map + (keycode - minKeycode) * perKeycode;
                if (std::all_of(syms, syms + perKeycode, [](KeySym s) { return s == NoSymbol; }))
                    spare_.push_back(static_cast<KeyCode>(keycode));
            }
            XFree(map);
        }
        shiftKeycode_ = XKeysymToKeycode(d, XK_Shift_L);
    }

    std::mutex mutex_;
    std::unique_ptr<Display, x11::DisplayCloser> display_;
    bool xtest_ = false;
    std::vector<KeyCode> spare_;
    size_t nextSpare_ = 0;
    // Keysym to the spare code now pointing at it; a code appears here at most once.
    std::map<uint32_t, KeyCode> remapped_;
    // Keysyms pressed and not yet released, with the key chosen for each.
    std::map<uint32_t, TypedKey> held_;
    KeyCode shiftKeycode_ = 0;
    // First half of a surrogate pair awaiting its second; 0 when none is.
    uint16_t pendingHigh_ = 0;
    uint16_t releasedHigh_ = 0;
};

} // namespace

// Does not return null when the server is unreachable: the injector then accepts calls and reports
// 0 records sent.
std::unique_ptr<InputInjector> CreateInputInjector(const std::string& displayName)
{
    return std::make_unique<XTestInjector>(displayName);
}

} // namespace lumacast::platform
