// A receiver that never tells its audio version, in real time: after 700
// waits of 15 ms the sender goes on without prefix or marker, with 64 KiB
// chunks and no dropping. A test of its own so that its 10.5 s run beside the
// rest of the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "lmc1/audio_proto.h"
#include "lmc1/support/receiver_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using lmc1test::ReceiverProcess;

TEST(AudioVersionWaitTest, WithoutAVersionChunksGoPlainAfterTenAndAHalfSeconds) {
  ReceiverProcess receiver({"--audio-port", "0", "--audio-version", "none"});
  ASSERT_TRUE(receiver.ready());
  AudioProto audio;
  const auto start = Clock::now();
  ASSERT_EQ(audio.Init(-1, "127.0.0.1", receiver.port("audio"), 44100, 2, 16), 0);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(10450));
  EXPECT_LE(waited, std::chrono::milliseconds(11500));
  EXPECT_EQ(audio.GetReceiverVersion(), 0);
  EXPECT_EQ(audio.GetChunkSize(), 65536u);

  const std::string pcm(100000, '\x5a');
  ASSERT_EQ(audio.SendAudioChunk(100000, pcm.data(), 777), 0);
  const Json::Value first = receiver.waitForEvent("pcm");
  const Json::Value second = receiver.waitForEvent("pcm");
  ASSERT_FALSE(second.isNull()) << "the receiver reads the chunks without prefix and marker";
  EXPECT_EQ(first["length"].asInt64(), 65536);
  EXPECT_EQ(second["length"].asInt64(), 34464);
  EXPECT_EQ(first["seq"].asInt64(), 1);
  EXPECT_EQ(second["seq"].asInt64(), 2);
  EXPECT_EQ(first["ts"].asInt64(), 0);
  EXPECT_EQ(second["ts"].asInt64(), 0);
  // No acknowledgement ever comes, and nothing is dropped.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(audio.SendAudioChunk(100, pcm.data(), 800 + i), 0);
}

}  // namespace
