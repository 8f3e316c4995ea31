#pragma once
// One received command frame, queued by a transport's network thread for
// its dispatcher thread.
#include <cstdint>
#include <string>
#include <utility>

struct CommandEvent {
  CommandEvent() = default;
  CommandEvent(std::uint8_t code, std::string parameters)
      : code(code), parameters(std::move(parameters)) {}

  std::uint8_t code = 0;   // the command byte
  std::string parameters;  // the frame's parameter bytes
};
