#pragma once
// Pointer positions the sender shows on a receiver, and the remote input a
// receiver sends back (touch, keyboard, mouse). Plain values, copied freely.
#include <cstdint>

namespace Lumacast2 {

struct PointerParamType {
  std::uint8_t id = 0;  // every reader and writer takes the id as one byte
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

struct TouchNotificationParams {
  TouchNotificationParams(std::int32_t id = 0, std::int32_t x = 0, std::int32_t y = 0,
                          std::int32_t touchState = 0)
      : id(id), x(x), y(y), TouchState(touchState) {}

  std::int32_t id;
  std::int32_t x;
  std::int32_t y;
  std::int32_t TouchState;
};

struct KeybordNotificationParams {
  // Scan code, key state and the flag byte; the modifier bytes start clear.
  KeybordNotificationParams(std::uint16_t scanCode = 0, std::int32_t keybordState = 0,
                            std::uint8_t keyFlag = 0)
      : ScanCode(scanCode), KeybordState(keybordState), ucKeyFlag(keyFlag) {}

  std::uint16_t ScanCode;
  std::int32_t KeybordState;
  // 1 when a unified-style stream built the record from a receiver's
  // notification, 0 from the first generation's key command.
  std::uint8_t ucKeyFlag;
  std::uint8_t bShiftKeyDown = 0;
  std::uint8_t bCtlKeyDown = 0;
  std::uint8_t bAltKeyDown = 0;
};

struct MouseNotificationParams {
  MouseNotificationParams(std::int32_t x = 0, std::int32_t y = 0, std::uint8_t button1 = 0,
                          std::uint8_t button2 = 0, std::uint8_t button3 = 0,
                          std::int32_t wheel = 0)
      : x(x), y(y), bMouseButtonDown1(button1), bMouseButtonDown2(button2),
        bMouseButtonDown3(button3), MouseWheel(wheel) {}

  std::int32_t x;
  std::int32_t y;
  std::uint8_t bMouseButtonDown1;
  std::uint8_t bMouseButtonDown2;
  std::uint8_t bMouseButtonDown3;
  std::int32_t MouseWheel;
};

}  // namespace Lumacast2
