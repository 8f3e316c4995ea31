#pragma once
// Remote input from a receiver, injected into the PC's input stream.
// Absolute positions are normalised: 0 to 65535 across the target screen.

#include <cstdint>
#include <string>

namespace Lumacast2 {

class ControlInputBase {
public:
    // Touch states.
    static constexpr int32_t kTouchPressed = 0;
    static constexpr int32_t kTouchMoved = 1;
    static constexpr int32_t kTouchReleased = 2;
    static constexpr int32_t kTouchFree = 3;

    // screen: the display input goes to (the extended one), 0 the primary.
    virtual int32_t Init(int32_t screen) = 0;
    virtual void ControlTouch(int32_t id, int32_t x, int32_t y, int32_t state) = 0;
    // x, y: relative movement (positive y moves up); buttons: left, right and
    // middle in bytes 0, 1 and 2, non-zero when pressed; wheel: notches.
    virtual void ControlMouse(int32_t x, int32_t y, uint32_t buttons, int32_t wheel) = 0;
    virtual uint32_t ControlMouseMove(int32_t x, int32_t y) = 0;
    // code: a Linux input key number; state 1 releases, anything else presses.
    virtual void ControlKey(uint16_t code, int32_t state, int32_t unused) = 0;
    // text: UTF-16LE code units.
    virtual void ControlString(const std::string& text) = 0;
    virtual ~ControlInputBase() = default;
};

} // namespace Lumacast2
