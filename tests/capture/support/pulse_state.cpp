/*
 * Asks a sound server about itself through pactl and judges recorded sound by its level and its
 * frequency. ReadPulseState() gathers a snapshot that tests can compare or print with Describe().
 * RecordSource() and CapturedSound() get 16-bit sound from two different ends, the server and the
 * encoder, and both pass it through FirstChannel(). The resulting samples keep their 16-bit scale,
 * on which the threshold in IsToneOf() depends.
 */
#include "capture/support/pulse_state.h"

#include "support/files.h"
#include "support/peer_process.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace capture_test {
namespace {

using testsupport::runTool;

testsupport::RunResult Pactl(const std::string& server, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runTool(argv, std::chrono::seconds(20), {{"PULSE_SERVER", server}});
}

// pactl ends its output with a newline, which would break up the one-line texts built from it and
// make the default sink's name unequal to the listed one.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

PulseState ReadPulseState(const std::string& server)
{
    PulseState state;
    const auto defaultSink = Pactl(server, {"get-default-sink"});
    const auto sinks = Pactl(server, {"list", "short", "sinks"});
    const auto inputs = Pactl(server, {"list", "short", "sink-inputs"});
    // One failed query gives up the whole snapshot: read stays false and the rest empty, so no
    // half-filled state is taken for a real one.
    if (defaultSink.exitCode != 0 || sinks.exitCode != 0 || inputs.exitCode != 0)
        return state;
    state.defaultSink = Trimmed(defaultSink.out);
    // The reverse of state.sinks, needed because the sink input list names a sink by its index
    // alone.
    std::map<uint32_t, std::string> names;
    std::istringstream sinkLines(sinks.out);
    std::string line;
    while (std::getline(sinkLines, line)) {
        std::istringstream fields(line);
        uint32_t index = 0;
        std::string name;
        // Only the first two columns matter; a line that does not begin with a number and a name
        // is skipped.
        if (fields >> index >> name) {
            state.sinks[name] = index;
            names[index] = name;
        }
    }
    std::istringstream inputLines(inputs.out);
    while (std::getline(inputLines, line)) {
        std::istringstream fields(line);
        uint32_t index = 0, sink = 0;
        // An input whose sink is not in the list, for instance one that came between the two
        // queries, keeps the bare index, such as "#7".
        if (fields >> index >> sink)
            state.placement[index] = names.count(sink) ? names[sink] : "#" + std::to_string(sink);
    }
    for (const auto& [name, index] : state.sinks) {
        (void)index;
        const auto mute = Pactl(server, {"get-sink-mute", name});
        const auto volume = Pactl(server, {"get-sink-volume", name});
        state.levels[name] = Trimmed(mute.out) + "; " + Trimmed(volume.out);
    }
    state.read = true;
    return state;
}

std::string Describe(const PulseState& state)
{
    if (!state.read)
        return "(pactl could not ask the server)\n";
    std::string text = "default sink: " + state.defaultSink + "\n";
    for (const auto& [name, level] : state.levels)
        text += "sink " + name + " #" + std::to_string(state.sinks.at(name)) + ": " + level + "\n";
    for (const auto& [input, sink] : state.placement)
        text += "sink input " + std::to_string(input) + " on " + sink + "\n";
    return text;
}

std::vector<double> RecordSource(const std::string& server, const std::string& source, double seconds,
                                 const std::string& scratchFile)
{
    // Four bytes make one stereo frame. The frame count is cut to a whole number before the
    // multiplication, so the size never splits a frame: 0.5 seconds give 22050 frames, or 88200
    // bytes.
    const long bytes = static_cast<long>(seconds * 44100) * 4;
    // parec records without end; head closes the pipe after the wanted bytes, and parec then fails
    // on its next write.
    const std::string command = "parec -d '" + source +
                                "' --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 | head -c " +
                                std::to_string(bytes) + " > '" + scratchFile + "'";
    // The limit grows with the length: 2 seconds of sound get 38 seconds.
    const auto run = runTool({"sh", "-c", command}, std::chrono::seconds(30) + std::chrono::seconds(long(seconds) * 4),
                             {{"PULSE_SERVER", server}});
    if (run.timedOut)
        return {};
    const std::string pcm = testsupport::readFile(scratchFile);
    // The shell reports head's exit code, not parec's, so a recording that broke off shows only in
    // the file's size.
    if (static_cast<long>(pcm.size()) != bytes)
        return {};
    return FirstChannel(pcm, 2);
}

std::vector<double> FirstChannel(const std::string& pcm, int channels)
{
    std::vector<double> samples;
    // A trailing part of a frame is left out by the loop's condition. With two channels a frame is
    // 4 bytes, so 10 bytes yield 2 samples.
    const size_t frame = 2 * static_cast<size_t>(channels);
    for (size_t at = 0; at + frame <= pcm.size(); at += frame) {
        int16_t sample;
        // Copied rather than cast, since the string's bytes need not be aligned for int16_t.
        std::memcpy(&sample, pcm.data() + at, 2);
        samples.push_back(sample);
    }
    return samples;
}

double Rms(const std::vector<double>& samples)
{
    if (samples.empty())
        return 0;
    double sum = 0;
    for (double x : samples)
        sum += x * x;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

double PowerAt(const std::vector<double>& samples, double frequency, double rate)
{
    // The recurrence needs just the last two values, s1 and s2, and one cosine for the block. The
    // result is not divided by the length, so it can be compared only between blocks of equal
    // size.
    const double w = 2.0 * M_PI * frequency / rate, c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double x : samples) {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

bool IsToneOf(const std::vector<double>& samples, double frequency, double rate)
{
    // Silence or faint noise could still pass the ratios below, so a minimum level comes first. A
    // sine needs a peak of about 1414 to reach this RMS.
    if (Rms(samples) < 1000)
        return false;
    const double at = PowerAt(samples, frequency, rate);
    // 1.41 is about the square root of two, half an octave. For 440 Hz the power is compared with
    // that at about 620 and 312 Hz, and has to be more than 100 times either.
    return at > 100 * PowerAt(samples, frequency * 1.41, rate) && at > 100 * PowerAt(samples, frequency / 1.41, rate);
}

std::vector<double> CapturedSound(Lumacast2::AudioEncoderImp& encoder, int chunks)
{
    // Empties what the encoder already holds, so that the block starts with sound delivered after
    // this call.
    while (encoder.GetAudioData(0).size > 0) {
    }
    std::vector<double> sound;
    // Empty answers use up an attempt but not a chunk: for 5 chunks there are at most 20 calls.
    const int attempts = chunks * 4;
    for (int i = 0; i < attempts && chunks > 0; ++i) {
        const Lumacast2::AudioChunk chunk = encoder.GetAudioData(1000);
        if (chunk.size <= 0)
            continue;
        const std::vector<double> first =
            FirstChannel(std::string(reinterpret_cast<const char*>(chunk.data), static_cast<size_t>(chunk.size)),
                         chunk.channels);
        sound.insert(sound.end(), first.begin(), first.end());
        --chunks;
    }
    // All or nothing: a shorter block would look like a valid one to the caller.
    return chunks == 0 ? sound : std::vector<double>();
}

} // namespace capture_test
