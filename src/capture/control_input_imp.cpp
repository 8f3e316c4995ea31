/*
 * Turns a receiver's mouse, key, text and touch messages into Input records and sends them through
 * the injector. Init picks the target display and measures the whole desktop, and ControlMouseMove
 * uses both to place absolute positions. ControlMouse compares the buttons with those of its
 * previous call and sends only the changes. Touch goes to the touch library when KTSetFingerInfo
 * is set; otherwise ControlTouch plays a single finger, kept in contact 0, through
 * ControlMouseMove and ControlMouse.
 */
#include "capture/control_input_imp.h"

#include "capture/app_log.h"

#include "platform/display_lib.h"

#include <algorithm>
#include <cstdio>

namespace Lumacast2 {

using lumacast::platform::Input;
namespace in = lumacast::platform;

namespace {

// Keys whose entry differs from the Linux key number itself.
constexpr struct {
    uint16_t code, entry;
} kKeyExceptions[] = {
    {89, 0x0073},  {92, 0x0079},  {93, 0x0070},  {94, 0x007B},  {96, 0xE01C},  {97, 0xE01D},
    {98, 0xE035},  {99, 0xE037},  {100, 0xE038}, {102, 0xE047}, {103, 0xE048}, {104, 0xE049},
    {105, 0xE04B}, {106, 0xE04D}, {107, 0xE04F}, {108, 0xE050}, {109, 0xE051}, {110, 0xE052},
    {111, 0xE053}, {113, 0xF0AD}, {114, 0xF0AE}, {115, 0xF0AF}, {119, 0xF013}, {124, 0x007D},
    {125, 0xE05B}, {126, 0xE05C}, {127, 0xE05D}, {136, 0xF0AA}, {155, 0xF0B4}, {156, 0xF0AB},
    {158, 0xF0A6}, {159, 0xF0A7}, {163, 0xF0B0}, {164, 0xF0B3}, {165, 0xF0B1}, {166, 0xF0B2},
    {171, 0xF0B5}, {172, 0xF0AC}, {173, 0xF0A8},
};

// Normalised coordinates from the receiver are clamped to their range, so
// that no hostile value overflows the arithmetic.
int64_t Normalised(int32_t value) { return std::clamp<int64_t>(value, 0, 65535); }

// Brings a 64-bit result back to 32 bits without wrapping: negating INT32_MIN gives 2147483648,
// which becomes 2147483647.
int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

Input MouseInput(int32_t dx, int32_t dy, int32_t data, uint32_t flags)
{
    Input input;
    input.type = Input::Type::Mouse;
    input.mouse = {dx, dy, data, flags};
    return input;
}

Input KeyInput(uint16_t virtualKey, uint16_t scan, uint32_t flags)
{
    Input input;
    input.type = Input::Type::Keyboard;
    input.keyboard = {virtualKey, scan, flags};
    return input;
}

} // namespace

uint16_t ControlInputImp::KeyTableEntry(uint16_t code)
{
    for (const auto& e : kKeyExceptions)
        if (e.code == code)
            return e.entry;
    return code;
}

ControlInputImp::ControlInputImp()
    : ControlInputImp(in::CreateInputInjector(), &in::GetDesktopConfig)
{
}

ControlInputImp::ControlInputImp(std::unique_ptr<in::InputInjector> injector,
                                 DesktopConfigFunction desktopConfig, TouchInjectionLibrary touch)
    : injector_(std::move(injector)), desktopConfig_(desktopConfig), touch_(touch)
{
}

// Lifts the contacts still in use, so that the PC is not left with a finger or the emulated left
// button held down. This comes before the touch library is stopped, because the lift goes through
// it.
ControlInputImp::~ControlInputImp()
{
    for (int i = 0; i < kContacts; ++i)
        if (contacts_[static_cast<size_t>(i)].state != kTouchFree)
            ReleaseContact(i);
    if (touch_.StopKTTouchInject)
        touch_.StopKTTouchInject();
}

void ControlInputImp::ReleaseContact(int index)
{
    Contact& c = contacts_[static_cast<size_t>(index)];
    if (touch_.KTSetFingerInfo) {
        touch_.KTSetFingerInfo(index, c.x, c.y, 3);
    } else {
        ControlMouseMove(c.x, c.y);
        ControlMouse(0, 0, 0, 0);
    }
    c.state = kTouchFree;
}

uint32_t ControlInputImp::Send(const Input* inputs, uint32_t count)
{
    return injector_ ? injector_->SendInput(inputs, count) : 0;
}

// A display of zero width or height counts as missing. The rectangle is written only on success.
bool ControlInputImp::ReadDisplay(int index, Rect* rect) const
{
    int width = 0, height = 0, bits = 0, left = 0, top = 0;
    if (!desktopConfig_ || !desktopConfig_(index, &width, &height, &bits, &left, &top) ||
        width == 0 || height == 0)
        return false;
    *rect = {left, top, width, height};
    return true;
}

// Screen 0 or one that is not found leaves boundScreen_ at 0, and ControlMouseMove then passes
// positions on unscaled. The result is that of the touch library's start, or 0 without one.
int32_t ControlInputImp::Init(int32_t screen)
{
    Rect read;
    const bool found = ReadDisplay(screen, &read);
    if (found)
        screen_ = read;
    if (found && screen > 0) {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        Rect display;
        // Bounded, so that a display list that never ends cannot hang us.
        for (int index = 1; index <= 64 && ReadDisplay(index, &display); ++index) {
            left = std::min(left, display.left);
            top = std::min(top, display.top);
            right = std::max(right, display.left + display.width - 1);
            bottom = std::max(bottom, display.top + display.height - 1);
        }
        // right and bottom are the last pixels inside, hence the + 1. Displays of 1920x1080 at 0,0
        // and 1280x1024 at 1920,0 give right 3199 and bottom 1079, so the desktop is 3200 by 1080.
        desktop_ = {left, top, right + 1 - left, bottom + 1 - top};
        boundScreen_ = screen;
    } else {
        boundScreen_ = 0;
    }
    if (touch_.StartKTTouchInject) {
        capture_detail::AppLog() << "StartKTTouchInject";
        return touch_.StartKTTouchInject(boundScreen_);
    }
    return 0;
}

uint32_t ControlInputImp::ControlMouseMove(int32_t x, int32_t y)
{
    Input input;
    if (boundScreen_ == 0 || desktop_.width <= 0 || desktop_.height <= 0) {
        input = MouseInput(x, y, 0, in::kMouseMove | in::kMouseAbsolute);
    } else {
        // The display's offset within the desktop plus the position scaled to the display's share.
        // For a screen 1280 wide at 1920 in a desktop 3200 wide, x = 65535 gives 39321 + 26214 =
        // 65535, the right edge. Subtracting the desktop's left matters when a display lies left
        // of the origin and that value is negative.
        const int64_t dx = (int64_t{screen_.left} - desktop_.left) * 65536 / desktop_.width +
                           Normalised(x) * screen_.width / desktop_.width;
        const int64_t dy = (int64_t{screen_.top} - desktop_.top) * 65536 / desktop_.height +
                           Normalised(y) * screen_.height / desktop_.height;
        input = MouseInput(Saturate(dx), Saturate(dy), 0,
                           in::kMouseMove | in::kMouseAbsolute | in::kMouseVirtualDesk);
    }
    return Send(&input, 1);
}

void ControlInputImp::ControlMouse(int32_t x, int32_t y, uint32_t buttons, int32_t wheel)
{
    const uint8_t now[3] = {static_cast<uint8_t>(buttons & 0xFF),
                            static_cast<uint8_t>((buttons >> 8) & 0xFF),
                            static_cast<uint8_t>((buttons >> 16) & 0xFF)};
    capture_detail::AppLog() << "Remote input: mouse at " << x << "," << y << " buttons left " << int{now[0]}
                             << " middle " << int{now[2]} << " right " << int{now[1]};
    uint32_t flags = 0;
    int32_t dx = 0, dy = 0, data = 0;
    if (x != 0 || y != 0) {
        // A positive y moves the pointer up.
        flags |= in::kMouseMove;
        dx = x;
        dy = Saturate(-int64_t{y});
    }
    static constexpr uint32_t kDown[3] = {in::kMouseLeftDown, in::kMouseRightDown, in::kMouseMiddleDown};
    static constexpr uint32_t kUp[3] = {in::kMouseLeftUp, in::kMouseRightUp, in::kMouseMiddleUp};
    // Sends changes, not states: buttons 0x0001 after 0 is left down, and 0x0100 after that is
    // left up and right down in one record. A button that stays held adds no flag.
    for (int b = 0; b < 3; ++b) {
        const bool pressed = now[b] != 0;
        if (pressed != (lastButtons_[b] != 0))
            flags |= pressed ? kDown[b] : kUp[b];
    }
    if (wheel != 0) {
        flags |= in::kMouseWheel;
        data = Saturate(int64_t{wheel} * in::kWheelDelta);
    }
    const Input input = MouseInput(dx, dy, data, flags);
    Send(&input, 1);
    lastX_ = x;
    lastY_ = y;
    // Has to follow the comparison above, as the next call is measured against these values.
    std::copy(now, now + 3, lastButtons_);
    lastWheel_ = wheel;
}

// Key 30 is not in the exception list and goes out as scan code 30; 103 becomes 0xE048, extended
// scan code 0x48; 113 becomes 0xF0AD, virtual key 0xAD. Numbers from 174 up skip the table and are
// read as entries themselves.
void ControlInputImp::ControlKey(uint16_t code, int32_t state, int32_t)
{
    const uint16_t entry = code < kKeyTableSize ? KeyTableEntry(code) : code;
    const uint32_t up = state == 1 ? in::kKeyUp : 0;
    Input input;
    // The highest range is tested first, since a 0xF0nn entry would also pass the 0xE000 test.
    if (entry >= 0xF000)
        input = KeyInput(entry & 0xFF, entry, up);
    else if (entry >= 0xE000)
        input = KeyInput(0, entry & 0xFF, in::kKeyScanCode | in::kKeyExtended | up);
    else
        input = KeyInput(0, entry, in::kKeyScanCode | up);
    Send(&input, 1);
}

// Each UTF-16 unit gets its own press and release, so a surrogate pair goes out as two. An odd
// last byte is ignored, and empty text sends nothing.
void ControlInputImp::ControlString(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        // The casts to uint8_t matter where char is signed: a low byte of 0xE9 would extend to
        // 0xFFE9 and spoil the high half.
        const auto unit = static_cast<uint16_t>(static_cast<uint8_t>(text[i]) |
                                                (static_cast<uint8_t>(text[i + 1]) << 8));
        const Input pair[2] = {KeyInput(0, unit, in::kKeyUnicode),
                               KeyInput(0, unit, in::kKeyUnicode | in::kKeyUp)};
        Send(pair, 2);
    }
}

void ControlInputImp::ControlTouch(int32_t id, int32_t x, int32_t y, int32_t state)
{
    // Looks first for the slot that already carries this id, so that moves and the release reach
    // the finger that was pressed, then for the first free slot.
    int index = -1;
    for (int i = 0; i < kContacts && index < 0; ++i)
        if (contacts_[static_cast<size_t>(i)].id == id)
            index = i;
    for (int i = 0; i < kContacts && index < 0; ++i)
        if (contacts_[static_cast<size_t>(i)].state == kTouchFree)
            index = i;
    if (index < 0) {
        capture_detail::AppLog(3) << "Remote input: touch ignored, all " << kContacts << " contacts are in use";
        return;
    }
    contacts_[static_cast<size_t>(index)] = {id, x, y, state};

    if (touch_.KTSetFingerInfo) {
        const int32_t libraryState = state == kTouchPressed ? 1
                                     : state == kTouchMoved ? 2
                                     : (state == kTouchReleased || state == kTouchFree) ? 3
                                                                                        : 0;
        // The library is given the slot index, 0 to 9, not the receiver's id.
        touch_.KTSetFingerInfo(index, x, y, libraryState);
    } else {
        // One pointer: the newest finger takes it over from the first.
        if (index != 0) {
            Contact& first = contacts_[0];
            // A first finger in the pressed state is lifted at its own position, so that the new
            // press starts a fresh click there instead of carrying the button along.
            if (first.state == kTouchPressed) {
                ControlMouseMove(first.x, first.y);
                ControlMouse(0, 0, 0, 0);
            }
            // Gives back the slot picked above and moves the finger to contact 0, so emulation
            // occupies no other slot.
            contacts_[static_cast<size_t>(index)].state = kTouchFree;
            first = {id, x, y, state};
            index = 0;
        }
        switch (state) {
        case kTouchPressed:
            ControlMouseMove(x, y);
            ControlMouse(0, 0, 1, 0);
            break;
        case kTouchMoved:
            ControlMouseMove(x, y);
            break;
        case kTouchReleased:
        case kTouchFree:
            ControlMouseMove(x, y);
            ControlMouse(0, 0, 0, 0);
            break;
        default:
            break;
        }
    }
    Contact& contact = contacts_[static_cast<size_t>(index)];
    // A released contact becomes free only after its release has been sent; the slot can then take
    // another id.
    if (contact.state == kTouchReleased)
        contact.state = kTouchFree;
}

} // namespace Lumacast2
