#pragma once
// The PC's own speakers switched off, in place of the Core Audio endpoint
// volume's mute. The sound capture must hear what the PC plays whatever the
// speakers do, and a muted PulseAudio sink also silences its monitor, which
// the capture records. So muting here never mutes the user's sink:
// what the PC plays is led to a sink of ours that plays nowhere, and the
// capture records that one (PipeWire's PulseAudio service answers the same
// way). The user's sink, its mute and volume are never touched; ending the
// mute, quitting, or the next start after a crash puts every stream and the
// default sink back where they were.
//
// Every call returns at once (RestoreSpeakers within its bound): the sound
// server is talked to on a thread of the layer's own, so that no caller
// waits on it. The first call of any of them starts that thread, which then
// undoes what an earlier run of the program left in place.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace lumacast::platform {

// Whether what the PC plays is silent on its speakers: our mute is in place,
// or the user's default sink is muted. nullopt while no sound server
// answers (or before the first answer).
std::optional<bool> SpeakersMuted();

// Asks for the speakers to be silenced or to play again; done shortly
// after on the layer's thread. Without a sound server nothing is muted
// (and it is tried again while the mute is wanted).
void SetSpeakersMuted(bool muted);

// Ends the mute and waits at most `limit` for the user's set-up to be back;
// true when it is (or nothing was in place). What is not done in time is
// done at the next start.
bool RestoreSpeakers(std::chrono::milliseconds limit);

// Where the layer's diagnostics go (level 0 for what happened, 3 for what
// went wrong); none when unset. Also used by the sound capture.
void SetSoundServerLog(std::function<void(int level, const std::string& text)> log);

} // namespace lumacast::platform
