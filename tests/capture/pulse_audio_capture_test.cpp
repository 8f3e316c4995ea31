// Sound played into PulseAudio comes back through the audio chunk queue.

#include "capture/audio_encoder_imp.h"

#include "capture/support/pulse_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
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
    ASSERT_EQ(runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "1.0", "sine",
                       "1000", "vol", "0.5"})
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
    // Until the tone has come and gone (paplay itself lingers to drain). The
    // null sink's monitor delivers only while something plays.
    std::vector<AudioChunk> chunks;
    bool toneSeen = false;
    for (int i = 0; i < 100; ++i) {
        AudioChunk chunk = encoder.GetAudioData(500);
        if (chunk.size <= 0) {
            if (toneSeen)
                break;
            continue;
        }
        double rms = 0;
        LeftChannel(chunk, &rms);
        chunks.push_back(chunk);
        if (rms > 0.3 * 32767)
            toneSeen = true;
        else if (toneSeen && rms < 100)
            break;
    }
    player.reset();
    encoder.Stop();
    unsetenv("PULSE_SERVER");

    ASSERT_GE(chunks.size(), 10u);
    int toneChunks = 0;
    for (const AudioChunk& chunk : chunks) {
        EXPECT_EQ(chunk.size, 11008);
        EXPECT_EQ(chunk.codec, 100);
        EXPECT_EQ(chunk.channels, 2);
        EXPECT_EQ(chunk.bitsPerSample, 16);
        EXPECT_EQ(chunk.sampleRate, 44100);
        EXPECT_EQ(chunk.sampleCount, 2752);
        double rms = 0;
        const std::vector<double> left = LeftChannel(chunk, &rms);
        // Whole chunks of tone: a sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2).
        if (rms < 0.3 * 32767)
            continue;
        ++toneChunks;
        const double expected = 0.5 / std::sqrt(2.0) * 32767;
        EXPECT_NEAR(20 * std::log10(rms / expected), 0.0, 1.0);
        const double at1k = PowerAt(left, 1000, 44100);
        EXPECT_GT(at1k, 1000 * PowerAt(left, 1500, 44100));
        EXPECT_GT(at1k, 1000 * PowerAt(left, 700, 44100));
    }
    // One second of tone is 16 chunks; the ones it starts and ends in are partial.
    EXPECT_GE(toneChunks, 12);
}

} // namespace
