#pragma once
// Turns a first-generation receiver's remote-input commands into the
// remote-input notifications of a send stream.
//
// Keyboard command (19 bytes): a Linux input event with a 32-bit time stamp,
// little-endian type (offset 8), code (10) and value (12). Type 1 is a key
// (value 0 released); type 3 with code 0 or 1 is an absolute pointer axis:
// the first axis value is held, the next one raises one absolute position,
// and a repeated axis raises with the value held for the other one.
// Mouse command (7 bytes): buttons (bits 0-2), signed dx, dy and wheel.
// Touch: receiver states 1, 2, 3 become touch states 0, 1, 2.
#include <cstdint>
#include <functional>
#include <string>

#include "sdk/remote_input.h"

class Lmc1RemoteInputDecoder {
 public:
  struct Sink {
    std::function<void(const Lumacast2::KeybordNotificationParams&)> keyboard;
    std::function<void(std::int32_t x, std::int32_t y)> absoluteMouse;
    std::function<void(const Lumacast2::MouseNotificationParams&)> mouse;
    std::function<void(const Lumacast2::TouchNotificationParams&)> touch;
  };

  // No axis pending.
  static constexpr int kNothingPending = 2;

  // Each call raises at most one notification through the sink (a missing
  // handler drops it); short parameters are ignored.
  void Keyboard(const std::string& params, const Sink& sink);
  void Mouse(const std::string& params, const Sink& sink);
  void Touch(std::uint8_t id, std::uint16_t x, std::uint16_t y, std::uint8_t state, const Sink& sink);

  int PendingAxis() const { return pendingAxis_; }
  std::uint16_t AbsoluteX() const { return absoluteX_; }
  std::uint16_t AbsoluteY() const { return absoluteY_; }

 private:
  std::uint16_t absoluteX_ = 0;
  std::uint16_t absoluteY_ = 0;
  int pendingAxis_ = kNothingPending;
};
