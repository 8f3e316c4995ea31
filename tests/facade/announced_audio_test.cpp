// The sound format announced to a receiver is the format delivered: the
// capture layer, asked for the announced format, gets exactly that from
// PulseAudio (which resamples and downmixes). A 1 kHz tone played into a
// null sink comes back in chunks of that rate and channel count, with its
// energy at 1 kHz when read at the announced rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "capture/audio_encoder_imp.h"
#include "capture/support/pulse_server.h"
#include "facade/api/lumacast2_client_api.h"
#include "support/support.h"

using namespace Lumacast2;

namespace {

// Goertzel power of the first channel at `frequency`.
double PowerAt(const std::vector<double>& samples, double frequency, double rate) {
  // The angle the tone advances per sample: 1000 Hz at 48000 gives w of about 0.131 and c of about
  // 1.983.
  const double w = 2.0 * M_PI * frequency / rate, c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (double x : samples) {
    const double s0 = x + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Squared magnitude from the last two states, not normalised by length: compare results only
  // over the same samples.
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

class AnnouncedAudio : public ::testing::TestWithParam<int> {};

TEST_P(AnnouncedAudio, CapturedToneComesInTheAnnouncedFormat) {
  if (!testsupport::toolAvailable("sox") || !testsupport::toolAvailable("paplay"))
    GTEST_SKIP() << "sox/paplay not installed";
  capture_test::PulseServer pulse;
  if (!pulse.running()) GTEST_SKIP() << pulse.whyNot();
  const AudioParamType announced = Lumacast2ClientAPI::AnnouncedAudioParam(GetParam());
  const std::string tone = pulse.dir().file("tone.wav");
  // The source stays 44100 Hz stereo whatever is announced, so any other format has to come from
  // conversion on the way.
  ASSERT_EQ(testsupport::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "1.0", "sine",
                                  "1000", "vol", "0.5"})
                .exitCode,
            0);
  // The encoder runs in this process and finds the server through the environment, so this
  // precedes Init; the player gets its own copy in its options.
  setenv("PULSE_SERVER", pulse.server().c_str(), 1);
  AudioEncoderImp encoder;
  const int frameBytes = announced.nChannels * announced.nBitsPerSample / 8;
  // For 48000 Hz, stereo, 16 bits: 4800 frames of 4 bytes, 19200 bytes.
  const int chunkBytes = announced.nSampleRate / 10 * frameBytes;  // 100 ms
  ASSERT_EQ(encoder.Init(announced.AudioCodec, announced.nSampleRate, announced.nChannels, announced.nBitsPerSample,
                         chunkBytes),
            0);
  ASSERT_EQ(encoder.Start(), 0);
  testsupport::PeerOptions options;
  options.env = {{"PULSE_SERVER", pulse.server()}};
  auto player = std::make_unique<testsupport::PeerProcess>(std::vector<std::string>{"paplay", "-d", "null", tone},
                                                           options);
  ASSERT_TRUE(player->started()) << player->error();
  int toneChunks = 0;
  for (int i = 0; i < 60 && toneChunks < 5; ++i) {
    AudioChunk chunk = encoder.GetAudioData(500);
    // An empty read still uses up one of the 60 attempts, so a silent server cannot hang the loop.
    if (chunk.size <= 0) continue;
    // Checked ahead of the loudness test, so chunks of silence must have the announced format as
    // well.
    EXPECT_EQ(chunk.sampleRate, announced.nSampleRate);
    EXPECT_EQ(chunk.channels, announced.nChannels);
    EXPECT_EQ(chunk.bitsPerSample, announced.nBitsPerSample);
    EXPECT_EQ(chunk.size % frameBytes, 0);
    std::vector<double> first;
    double energy = 0;
    for (int at = 0; at + frameBytes <= chunk.size; at += frameBytes) {
      std::int16_t sample;
      // Takes the first channel's 16-bit sample of each frame; memcpy avoids an unaligned read
      // from the byte buffer.
      std::memcpy(&sample, chunk.data + at, sizeof sample);
      first.push_back(sample);
      energy += double(sample) * sample;
    }
    // Half amplitude gives an RMS near 11600 against a limit near 6550. Silence and chunks with
    // only a little tone are skipped, and the empty check prevents a division by zero.
    if (first.empty() || std::sqrt(energy / first.size()) < 0.2 * 32767) continue;
    ++toneChunks;
    const double rate = announced.nSampleRate;
    // Samples taken at 44100 but labelled 48000 would put the tone near 1088 Hz, away from the 1
    // kHz measured here.
    EXPECT_GT(PowerAt(first, 1000, rate), 100 * PowerAt(first, 1500, rate)) << "the tone at 1 kHz at this rate";
    EXPECT_GT(PowerAt(first, 1000, rate), 100 * PowerAt(first, 500, rate));
  }
  player.reset();
  encoder.Stop();
  // The variable is process-wide; left set, it would point later tests at this test's server.
  unsetenv("PULSE_SERVER");
  // One second of tone fills about ten chunks of 100 ms, so five leaves room for partial ones at
  // either end.
  EXPECT_GE(toneChunks, 5);
}

INSTANTIATE_TEST_SUITE_P(Generations, AnnouncedAudio, ::testing::Values(PROTOCOL_TYPE_UP, PROTOCOL_TYPE_LMCV1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // The number keeps the names distinct, as the test framework requires.
                           return "Generation" + std::to_string(info.param);
                         });

}  // namespace
