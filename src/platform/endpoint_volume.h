#pragma once
// The mute switch of the default playback device, in place of the Core
// Audio endpoint volume: on Linux the default sink of the PulseAudio server
// (PipeWire's PulseAudio service answers the same way). Each call connects,
// does its one request and disconnects, within a bounded wait.

#include <optional>

namespace lumacast::platform {

// The default playback device's mute state; nullopt when there is no sound
// server or no default device.
std::optional<bool> DefaultPlaybackMuted();

// Mutes or unmutes it; false when there is no sound server or no default
// device, or the server refused.
bool SetDefaultPlaybackMuted(bool muted);

} // namespace lumacast::platform
