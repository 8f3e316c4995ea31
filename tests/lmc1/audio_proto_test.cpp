// The PCM audio connection against the test receiver: the format header,
// what the receiver's version switches, the drop rule and the QoS flow.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>

#include <numeric>
#include <string>
#include <vector>

#include "lmc1/audio_proto.h"
#include "lmc1/my_audio_proto.h"
#include "lmc1/support/receiver_process.h"
#include "support/readiness.h"

namespace {

using lmc1test::ReceiverProcess;

// The product repeats every 256 bytes and i / 256 shifts each later run by one, so neighbouring
// 256-byte stretches differ: index 0 gives 0, index 256 gives 3328 + 1, which is 1 as a byte.
std::vector<std::uint8_t> Samples(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
  return bytes;
}

TEST(AudioProtoTest, FormatHeaderBytes) {
  ReceiverProcess receiver({"--audio-port", "0"});
  ASSERT_TRUE(receiver.ready());
  AudioProto audio;
  ASSERT_EQ(audio.Init(-1, "127.0.0.1", receiver.port("audio"), 44100, 2, 16), 0) << audio.GetErrorTextUtf8();
  const Json::Value header = receiver.waitForEvent("audioHeader");
  // The three numbers travel as big-endian 32-bit values: 0xAC44 is 44100, then 2 and 0x10 = 16.
  // With the 01 byte and 31 zero bytes the header is 44 bytes long. The adjacent literals are
  // joined before the + applies.
  EXPECT_EQ(header["hex"].asString(), "0000ac44" "00000002" "00000010" "01" + std::string(62, '0'));
  EXPECT_EQ(audio.GetReceiverVersion(), 4096);
}

// What the receiver's version decides: the marker (from 4096), the chunk
// size (192 KiB above 4096) and whether late chunks are dropped (up to 4097).
TEST(AudioProtoTest, ReceiverVersionSwitchesMarkerChunkSizeAndDropping) {
  // The size is chosen to leave a remainder under both chunk sizes: 3 x 65536 + 3392 and 196608 +
  // 3392 both make 200000.
  const std::vector<std::uint8_t> pcm = Samples(200000);
  struct Case {
    int version;
    std::uint32_t chunkSize;
    std::vector<std::uint32_t> pieces;
    bool drops;
  } cases[] = {
      {4096, 65536, {65536, 65536, 65536, 3392}, true},
      {4097, 196608, {196608, 3392}, true},
      {4098, 196608, {196608, 3392}, false},
  };
  for (const Case& c : cases) {
    ReceiverProcess receiver({"--audio-port", "0", "--audio-version", std::to_string(c.version)});
    ASSERT_TRUE(receiver.ready());
    AudioProto audio;
    ASSERT_EQ(audio.Init(-1, "127.0.0.1", receiver.port("audio"), 44100, 2, 16), 0);
    EXPECT_EQ(audio.GetChunkSize(), c.chunkSize) << c.version;
    // One call carries more than a chunk, so the client has to cut it up itself. 5000 is the first
    // time this connection sees and becomes its zero point, hence the ts of 0 below.
    ASSERT_EQ(audio.SendAudioChunk(static_cast<std::uint32_t>(pcm.size()), pcm.data(), 5000), 0);
    std::uint32_t sequence = 0;
    for (std::uint32_t piece : c.pieces) {
      const Json::Value chunk = receiver.waitForEvent("pcm");
      ASSERT_FALSE(chunk.isNull()) << c.version;
      EXPECT_EQ(chunk["length"].asInt64(), piece) << c.version;
      // The count is raised before the comparison, so the first piece must carry 1, and numbering
      // runs per piece, not per call.
      EXPECT_EQ(chunk["seq"].asInt64(), ++sequence) << c.version;
      EXPECT_EQ(chunk["ts"].asInt64(), 0) << "all pieces of a call share the first call's time " << c.version;
      EXPECT_TRUE(chunk["reservedZero"].asBool());
    }
    const auto pieces = static_cast<std::int32_t>(c.pieces.size());
    // Everything sent so far must be acknowledged before the receiver stops answering. Otherwise
    // the gap at the start of the next loop would depend on timing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return audio.GetAckedSequence() == pieces; },
                                       std::chrono::seconds(5)));
    // Acknowledgements stop: the sender runs ahead of the receiver.
    ASSERT_TRUE(receiver.command("audio-ack hold"));
    int result = 0;
    // Four more chunks go out while the gap grows from 0 to 4, and the fifth meets a gap of 4 and
    // is dropped, so six tries are enough. The loop stops at the first non-zero result, because a
    // further call would change the counters checked below.
    for (int i = 0; i < 6 && result == 0; ++i) result = audio.SendAudioChunk(100, pcm.data(), 5040 + i);
    if (c.drops) {
      EXPECT_EQ(result, AudioProto::kChunkDropped) << c.version;
      // A drop moves the acknowledged count up by one, which turns the gap of 4 into 3. At version
      // 4096 that is 8 sent against 5, after 4 pieces and 4 small chunks.
      EXPECT_EQ(audio.GetAckedSequence(), audio.GetSentSequence() - 3) << c.version;
    } else {
      EXPECT_EQ(result, 0) << c.version;
    }
  }
}

TEST(AudioProtoTest, DropRuleCountsFromTheLastAcknowledgement) {
  // The receiver acknowledges chunks 1 to 5 and then falls silent, which fixes the gap without
  // relying on timing.
  ReceiverProcess receiver({"--audio-port", "0", "--audio-ack-until", "5"});
  ASSERT_TRUE(receiver.ready());
  AudioProto audio;
  ASSERT_EQ(audio.Init(-1, "127.0.0.1", receiver.port("audio"), 48000, 1, 16), 0);
  const std::vector<std::uint8_t> pcm = Samples(64);
  for (int i = 1; i <= 9; ++i) {
    ASSERT_EQ(audio.SendAudioChunk(64, pcm.data(), i * 10), 0) << i;
    // Waiting after each send keeps the gap at 0 for the first five chunks. From the sixth on the
    // count stays at 5, so the gap is 1 to 4 after sends 6 to 9.
    ASSERT_TRUE(testsupport::waitUntil([&] { return audio.GetAckedSequence() == std::min(i, 5); },
                                       std::chrono::seconds(5)));
  }
  for (int i = 1; i <= 9; ++i) {
    const Json::Value chunk = receiver.waitForEvent("pcm");
    ASSERT_FALSE(chunk.isNull());
    // Send times 10 to 90 arrive as 0 to 80.
    EXPECT_EQ(chunk["ts"].asInt64(), (i - 1) * 10) << "time stamps count from the first chunk";
  }
  // Acknowledged 5, sent 9: the next chunk is dropped and the count moves on.
  EXPECT_EQ(audio.GetAckedSequence(), 5);
  // The gap is 9 - 5 = 4 when this call starts. The chunk does not go out, so the sent count stays
  // at 9 while the acknowledged count goes from 5 to 6.
  EXPECT_EQ(audio.SendAudioChunk(64, pcm.data(), 100), AudioProto::kChunkDropped);
  EXPECT_EQ(audio.GetAckedSequence(), 6);
  EXPECT_EQ(audio.GetSentSequence(), 9);
  // ReInit starts the sequence and the time base again.
  ASSERT_EQ(audio.ReInit(), 0);
  ASSERT_EQ(audio.SendAudioChunk(64, pcm.data(), 777), 0);
  // The nine earlier chunks were taken from the queue above, so a chunk numbered 1 can only belong
  // to the new connection. Its ts is 0 although 777 was passed.
  const Json::Value first = receiver.waitFor([](const Json::Value& l) { return l["ev"] == "pcm" && l["seq"] == 1; });
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first["ts"].asInt64(), 0);
  const Json::Value header = receiver.waitForEvent("audioHeader");
  EXPECT_EQ(header["rate"].asInt64(), 48000);
}

TEST(AudioProtoTest, SendWithoutConnectionIsRefused) {
  AudioProto audio;
  const std::uint8_t pcm[4] = {};
  // Init was not called, so there is no socket. The call must return the error code and leave a
  // readable text.
  EXPECT_EQ(audio.SendAudioChunk(4, pcm, 0), -6527004);
  EXPECT_NE(audio.GetErrorTextUtf8().find("Invalid m_Socket"), std::string::npos);
}

// The result stays -1 when getsockopt fails, which matches neither 0 nor 0xB8, so a failed query
// cannot pass for a real marking.
int Tos(int socket) {
  int tos = -1;
  socklen_t length = sizeof tos;
  getsockopt(socket, IPPROTO_IP, IP_TOS, &tos, &length);
  return tos;
}

TEST(AudioProtoTest, VoiceFlowMarksTheAudioSocketWhileOn) {
  ReceiverProcess receiver({"--audio-port", "0"});
  ASSERT_TRUE(receiver.ready());
  Lumacast2::MyAudioProto audio(nullptr);
  ASSERT_EQ(audio.Init(-1, "127.0.0.1", receiver.port("audio"), 44100, 2, 16), 0);
  EXPECT_EQ(Tos(audio.GetSocket()), 0);
  audio.SetQoS(true);
  EXPECT_TRUE(audio.HasQosFlow());
  // EF is code point 46, and DSCP fills the upper six bits of the TOS byte: 46 x 4 = 184 = 0xB8.
  EXPECT_EQ(Tos(audio.GetSocket()), 0xB8) << "DSCP EF";
  int priority = -1;
  socklen_t length = sizeof priority;
  getsockopt(audio.GetSocket(), SOL_SOCKET, SO_PRIORITY, &priority, &length);
  // On Linux 6 is the highest socket priority a process may set without CAP_NET_ADMIN.
  EXPECT_EQ(priority, 6);
  audio.SetQoS(false);
  EXPECT_FALSE(audio.HasQosFlow());
  EXPECT_EQ(Tos(audio.GetSocket()), 0);

  // Without the service (no entry points) audio runs without a flow.
  const lumacast::platform::QosFunctions none;
  // The second argument replaces the QoS entry points with an empty set, so SetQoS(true) finds
  // nothing to call and must leave the socket unmarked.
  Lumacast2::MyAudioProto plain(nullptr, &none);
  ASSERT_EQ(plain.Init(-1, "127.0.0.1", receiver.port("audio"), 44100, 2, 16), 0);
  plain.SetQoS(true);
  EXPECT_FALSE(plain.HasQosFlow());
  EXPECT_EQ(Tos(plain.GetSocket()), 0);
  // Switching off has to work as well when switching on created no flow.
  plain.SetQoS(false);
}

}  // namespace
