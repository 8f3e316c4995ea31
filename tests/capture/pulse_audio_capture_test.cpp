// Sound played into PulseAudio comes back through the audio chunk queue,
// from the default sink's monitor: also after another sink became the
// default, and after the sound server went away and came back.

#include "capture/audio_encoder_imp.h"

#include "capture/support/pulse_server.h"
#include "capture/support/pulse_state.h"
#include "support/readiness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace capture_test;
using namespace testsupport;
using Lumacast2::AudioChunk;
using Lumacast2::AudioEncoderImp;

// Power of one frequency in a block of samples (Goertzel).
double PowerAt(const std::vector<double>& samples, double frequency, double rate)
{
    const double w = 2.0 * M_PI * frequency / rate, c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double x : samples) {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The left channel of 16-bit stereo, and its RMS.
std::vector<double> LeftChannel(const AudioChunk& chunk, double* rms)
{
    std::vector<double> left;
    double sum = 0;
    for (int32_t i = 0; i + 3 < chunk.size; i += 4) {
        int16_t sample;
        std::memcpy(&sample, chunk.data + i, 2);
        left.push_back(sample);
        sum += static_cast<double>(sample) * sample;
    }
    *rms = left.empty() ? 0 : std::sqrt(sum / static_cast<double>(left.size()));
    return left;
}

TEST(PulseAudioCapture, ToneComesBackAsChunks)
{
    if (!toolAvailable("sox") || !toolAvailable("paplay"))
        GTEST_SKIP() << "sox/paplay not installed (packages sox, pulseaudio-utils)";
    PulseServer pulse;
    if (!pulse.running())
        GTEST_SKIP() << pulse.whyNot();
    const std::string tone = pulse.dir().file("tone.wav");
    // Silence around the second of tone: the null sink takes a moment to wake,
    // and the chunk the tone ends in is only full once more sound follows.
    ASSERT_EQ(runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "1.0", "sine",
                       "1000", "vol", "0.5", "pad", "0.4", "0.4"})
                  .exitCode,
              0);

    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    AudioEncoderImp encoder;
    ASSERT_EQ(encoder.Init(100, 44100, 2, 16, 11008), 0);
    ASSERT_EQ(encoder.Start(), 0);

    PeerOptions options;
    options.env = {{"PULSE_SERVER", pulse.server()}};
    auto player = std::make_unique<PeerProcess>(std::vector<std::string>{"paplay", "-d", "null", tone}, options);
    ASSERT_TRUE(player->started()) << player->error();
    // Until the player has drained and ended and no more sound comes. Each
    // chunk is read and let go at once: the encoder drops sound while its
    // consumer holds 16 buffers. On a busy machine the player may run dry for
    // a moment; the sink plays silence in between and the tone arrives in
    // pieces, all of it.
    std::vector<std::vector<double>> lefts;
    for (int i = 0; i < 200; ++i) {
        const bool playing = player->running();
        const AudioChunk chunk = encoder.GetAudioData(500);
        if (chunk.size <= 0) {
            if (!playing)
                break;
            continue;
        }
        EXPECT_EQ(chunk.size, 11008);
        EXPECT_EQ(chunk.codec, 100);
        EXPECT_EQ(chunk.channels, 2);
        EXPECT_EQ(chunk.bitsPerSample, 16);
        EXPECT_EQ(chunk.sampleRate, 44100);
        EXPECT_EQ(chunk.sampleCount, 2752);
        double rms = 0;
        lefts.push_back(LeftChannel(chunk, &rms));
    }
    EXPECT_EQ(player->wait(std::chrono::seconds(10)), 0);
    player.reset();
    encoder.Stop();
    unsetenv("PULSE_SERVER");

    ASSERT_GE(lefts.size(), 16u);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2).
    const double expected = 0.5 / std::sqrt(2.0) * 32767;
    double energy = 0;
    int wholeToneChunks = 0;
    for (const std::vector<double>& left : lefts) {
        double sum = 0;
        for (double x : left)
            sum += x * x;
        energy += sum;
        // Level and pitch on the chunks that are tone from end to end (every
        // millisecond of them loud).
        bool whole = !left.empty();
        for (size_t at = 0; whole && at + 44 <= left.size(); at += 44) {
            double window = 0;
            for (size_t k = at; k < at + 44; ++k)
                window += left[k] * left[k];
            whole = std::sqrt(window / 44) > 0.6 * expected;
        }
        if (!whole)
            continue;
        ++wholeToneChunks;
        EXPECT_NEAR(20 * std::log10(std::sqrt(sum / static_cast<double>(left.size())) / expected), 0.0, 0.5);
        const double at1k = PowerAt(left, 1000, 44100);
        EXPECT_GT(at1k, 1000 * PowerAt(left, 1500, 44100));
        EXPECT_GT(at1k, 1000 * PowerAt(left, 700, 44100));
    }
    // All of the second of tone came back, nothing lost and nothing twice:
    // its energy counted in samples at the tone's level.
    EXPECT_NEAR(energy / (expected * expected) / 44100, 1.0, 0.02);
    // One second of tone is 16 chunks; even in pieces most are whole.
    EXPECT_GE(wholeToneChunks, 8);
}

TEST(PulseAudioCapture, FollowsTheDefaultSinkAndASoundServerThatComesBack)
{
    if (!toolAvailable("sox") || !toolAvailable("paplay"))
        GTEST_SKIP() << "sox/paplay not installed (packages sox, pulseaudio-utils)";
    PulseServer pulse({"speakers", "other"});
    if (!pulse.running())
        GTEST_SKIP() << pulse.whyNot();
    const std::string tone = pulse.dir().file("tone.wav");
    ASSERT_EQ(runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "120", "sine", "1000",
                       "vol", "0.5"})
                  .exitCode,
              0);
    PeerOptions options;
    options.env = {{"PULSE_SERVER", pulse.server()}};
    const auto play = [&](const std::vector<std::string>& device) {
        std::vector<std::string> argv{"paplay"};
        argv.insert(argv.end(), device.begin(), device.end());
        argv.push_back(tone);
        return std::make_unique<PeerProcess>(argv, options);
    };
    constexpr auto kLimit = std::chrono::seconds(30);
    const auto hearsTone = [](AudioEncoderImp& encoder) { return IsToneOf(CapturedSound(encoder, 4), 1000, 44100); };

    // A microphone (a 440 Hz one) is the default source: never recorded.
    const auto microphone = [&] {
        const std::map<std::string, std::string> env{{"PULSE_SERVER", pulse.server()}};
        return runTool({"pactl", "load-module", "module-sine-source", "source_name=mic", "frequency=440"}, kLimit, env)
                       .exitCode == 0 &&
               runTool({"pactl", "set-default-source", "mic"}, kLimit, env).exitCode == 0;
    };
    ASSERT_TRUE(microphone());

    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    AudioEncoderImp encoder;
    ASSERT_EQ(encoder.Init(100, 44100, 2, 16, 11008), 0);
    ASSERT_EQ(encoder.Start(), 0);
    auto onOther = play({"-d", "other"});
    ASSERT_TRUE(onOther->started()) << onOther->error();
    ASSERT_TRUE(waitUntil([&] { return ReadPulseState(pulse.server()).placement.size() == 1; }, kLimit));
    // The default sink plays nothing.
    const std::vector<double> quiet = CapturedSound(encoder, 4);
    ASSERT_FALSE(quiet.empty());
    EXPECT_EQ(Rms(quiet), 0.0);

    // Another sink becomes the default: the capture records that one.
    ASSERT_EQ(runTool({"pactl", "set-default-sink", "other"}, kLimit, {{"PULSE_SERVER", pulse.server()}}).exitCode, 0);
    EXPECT_TRUE(waitUntil([&] { return hearsTone(encoder); }, kLimit));

    // The server goes away and comes back: the capture records again.
    onOther.reset();
    pulse.kill();
    ASSERT_TRUE(pulse.start()) << pulse.whyNot();
    ASSERT_TRUE(microphone());
    auto onDefault = play({});
    ASSERT_TRUE(onDefault->started()) << onDefault->error();
    EXPECT_TRUE(waitUntil([&] { return hearsTone(encoder); }, kLimit));
    encoder.Stop();
    onDefault.reset();
    unsetenv("PULSE_SERVER");
}

} // namespace
