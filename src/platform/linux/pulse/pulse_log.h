#pragma once
// The PulseAudio layer's diagnostics, handed to whoever asked for them
// (platform::SetSoundServerLog); dropped otherwise. Never on a terminal.

#include <functional>
#include <string>

namespace lumacast::platform::pulse {

// Level 0 for what happened, 3 for what went wrong.
void Log(int level, const std::string& text);
void SetLog(std::function<void(int level, const std::string& text)> log);

} // namespace lumacast::platform::pulse
