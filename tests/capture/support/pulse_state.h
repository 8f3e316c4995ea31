#pragma once
// What a PulseAudio server's sound set-up is, as pactl shows it, and what a
// source records: for tests that change the set-up and must find it back.

#include "capture/audio_encoder_imp.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace capture_test {

struct PulseState {
    bool read = false;  // false when pactl could not ask
    std::string defaultSink;
    std::map<std::string, uint32_t> sinks;       // name -> index
    std::map<uint32_t, std::string> placement;   // sink input -> the name of its sink
    std::map<std::string, std::string> levels;   // sink -> its mute and volume, as pactl prints them
};

PulseState ReadPulseState(const std::string& server);
// Default sink, sinks, the placement of these sink inputs (all when empty),
// and every sink's mute and volume, for a failure message.
std::string Describe(const PulseState& state);

// `seconds` of a source as 16-bit stereo at 44100 Hz (parec); its left
// channel. Empty when it could not be recorded.
std::vector<double> RecordSource(const std::string& server, const std::string& source, double seconds,
                                 const std::string& scratchFile);

double Rms(const std::vector<double>& samples);
// Power of one frequency in a block of samples (Goertzel).
double PowerAt(const std::vector<double>& samples, double frequency, double rate);
// Whether the block is a tone of that frequency: far more power there than
// half an octave either side.
bool IsToneOf(const std::vector<double>& samples, double frequency, double rate);

// The left channel of interleaved 16-bit stereo (or the only channel of mono).
std::vector<double> FirstChannel(const std::string& pcm, int channels);

// The next chunks a running capture delivers after those it holds now, as
// one block of their first channel; empty when they did not come.
std::vector<double> CapturedSound(Lumacast2::AudioEncoderImp& encoder, int chunks);

} // namespace capture_test
