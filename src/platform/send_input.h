#pragma once
// Synthesised mouse and keyboard input in place of the system's SendInput:
// the same records and flags, injected on Linux through XTest.

#include <cstdint>
#include <memory>
#include <string>

namespace lumacast::platform {

// Mouse flags.
constexpr uint32_t kMouseMove = 0x0001;
constexpr uint32_t kMouseLeftDown = 0x0002;
constexpr uint32_t kMouseLeftUp = 0x0004;
constexpr uint32_t kMouseRightDown = 0x0008;
constexpr uint32_t kMouseRightUp = 0x0010;
constexpr uint32_t kMouseMiddleDown = 0x0020;
constexpr uint32_t kMouseMiddleUp = 0x0040;
constexpr uint32_t kMouseWheel = 0x0800;
constexpr uint32_t kMouseVirtualDesk = 0x4000;  // absolute over all displays
constexpr uint32_t kMouseAbsolute = 0x8000;     // dx, dy normalised to 0..65535

// One notch of a wheel.
constexpr int32_t kWheelDelta = 120;

// Keyboard flags.
constexpr uint32_t kKeyExtended = 0x0001;  // scan code with the E0 prefix
constexpr uint32_t kKeyUp = 0x0002;
constexpr uint32_t kKeyUnicode = 0x0004;   // scan holds a UTF-16 code unit
constexpr uint32_t kKeyScanCode = 0x0008;  // scan holds a set-1 scan code

struct MouseInput {
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t mouseData = 0;  // wheel amount, multiples of kWheelDelta, positive away from the user
    uint32_t flags = 0;
};

struct KeyboardInput {
    uint16_t virtualKey = 0;
    uint16_t scan = 0;
    uint32_t flags = 0;
};

struct Input {
    enum class Type { Mouse, Keyboard };
    Type type = Type::Mouse;
    MouseInput mouse;
    KeyboardInput keyboard;
};

class InputInjector {
public:
    virtual ~InputInjector() = default;
    // Injects the inputs in order; returns how many were injected.
    virtual uint32_t SendInput(const Input* inputs, uint32_t count) = 0;
};

// The XTest injector on X display `displayName` (empty: $DISPLAY). When the
// display cannot be opened it injects nothing and returns 0.
std::unique_ptr<InputInjector> CreateInputInjector(const std::string& displayName = {});

// Key translation used by the XTest injector, exposed for tests.
// Linux input key number for a set-1 scan code (extended: with the E0 prefix);
// 0 when there is none.
int ScanCodeToLinuxKey(uint16_t scan, bool extended);
// X keysym for a virtual-key code; 0 when there is none.
uint32_t VirtualKeyToKeysym(uint16_t virtualKey);
// X keysym for a Unicode code point.
uint32_t CodePointToKeysym(uint32_t codePoint);

} // namespace lumacast::platform
