#pragma once
// Remote mouse, keyboard, text and touch input through the platform's input
// injection (XTest on Linux). Touch goes through a touch-injection library
// when there is one; otherwise one finger at a time drives the left button.

#include "capture/control_input_base.h"

#include "platform/send_input.h"

#include <array>
#include <memory>

namespace Lumacast2 {

// Entry points of a touch-injection library; null when missing (always on
// Linux, where touch is emulated with the mouse).
struct TouchInjectionLibrary {
    int32_t (*StartKTTouchInject)(int32_t screen) = nullptr;
    // state: 1 down, 2 move, 3 up, 0 other.
    void (*KTSetFingerInfo)(int32_t index, int32_t x, int32_t y, int32_t state) = nullptr;
    void (*StopKTTouchInject)() = nullptr;
};

// The display library's query: true when display `index` exists.
using DesktopConfigFunction = bool (*)(int index, int* width, int* height, int* bitsPerPixel,
                                       int* left, int* top);

class ControlInputImp : public ControlInputBase {
public:
    static constexpr int kContacts = 10;
    static constexpr int kKeyTableSize = 174;

    // XTest on $DISPLAY, displays from XRandR, no touch library.
    ControlInputImp();
    ControlInputImp(std::unique_ptr<lumacast::platform::InputInjector> injector,
                    DesktopConfigFunction desktopConfig, TouchInjectionLibrary touch = {});
    ~ControlInputImp() override;
    ControlInputImp(const ControlInputImp&) = delete;
    ControlInputImp& operator=(const ControlInputImp&) = delete;

    int32_t Init(int32_t screen) override;
    void ControlTouch(int32_t id, int32_t x, int32_t y, int32_t state) override;
    void ControlMouse(int32_t x, int32_t y, uint32_t buttons, int32_t wheel) override;
    uint32_t ControlMouseMove(int32_t x, int32_t y) override;
    void ControlKey(uint16_t code, int32_t state, int32_t unused) override;
    void ControlString(const std::string& text) override;

    // The key table entry of a Linux key number below 174: a set-1 scan
    // code, 0xE0nn for the extended scan code nn, 0xF0nn for virtual key nn.
    static uint16_t KeyTableEntry(uint16_t code);

    struct Rect {
        int32_t left = -1, top = -1, width = -1, height = -1;
    };
    int32_t boundScreen() const { return boundScreen_; }
    const Rect& desktop() const { return desktop_; }
    const Rect& screen() const { return screen_; }

private:
    struct Contact {
        int32_t id = 0, x = 0, y = 0, state = kTouchFree;
    };
    bool ReadDisplay(int index, Rect* rect) const;
    uint32_t Send(const lumacast::platform::Input* inputs, uint32_t count);
    void ReleaseContact(int index);

    std::unique_ptr<lumacast::platform::InputInjector> injector_;
    DesktopConfigFunction desktopConfig_;
    TouchInjectionLibrary touch_;
    Rect desktop_{0, 0, 0, 0};
    Rect screen_;
    int32_t boundScreen_ = 0;
    int32_t lastX_ = 0, lastY_ = 0, lastWheel_ = 0;
    uint8_t lastButtons_[3] = {0, 0, 0};  // left, right, middle
    std::array<Contact, kContacts> contacts_{};
};

} // namespace Lumacast2
