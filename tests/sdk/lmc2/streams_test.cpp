// Ring buffer, receiving channel and stream state without a receiver process.
#include <gtest/gtest.h>

#include <memory>

#include <cstring>

#include "platform/sockets.h"
#include "platform/time_services.h"
#include "sdk/lmc2/audio_stream.h"
#include "sdk/lmc2/frame_fifo.h"
#include "sdk/lmc2/recv_screen_stream.h"
#include "sdk/lmc2/screen_stream_upc.h"
#include "sdk/lmc2/video_stream.h"
#include "support/raw_peer.h"

namespace plat = lumacast::platform;
using namespace Lumacast2;
using lmc2test::be32;

// In a 64-byte buffer a, b and c take offsets 0, 16 and 32, which leaves 16 bytes at the end.
// Space comes back only from the oldest chunk onwards, so a chunk freed early lowers the live
// count but not the space in use.
TEST(FrameFifo, ChunksAreFreedOneByOneInAnyOrder) {
  FrameFifo fifo;
  fifo.Init(nullptr, 64);
  unsigned char* a = fifo.Alloc(16);
  unsigned char* b = fifo.Alloc(16);
  unsigned char* c = fifo.Alloc(16);
  ASSERT_TRUE(a && b && c);
  std::memset(a, 'a', 16);
  std::memset(c, 'c', 16);
  EXPECT_EQ(16u, fifo.FreeSpace());
  // Releasing the middle one first frees nothing of its neighbours.
  fifo.Free(b);
  EXPECT_EQ(2u, fifo.LiveChunks());
  EXPECT_EQ(16u, fifo.FreeSpace());
  // d takes the last 16 bytes, offsets 48 to 63, and not the hole left by b. The fills of a and c
  // are compared afterwards to show that neither was touched.
  unsigned char* d = fifo.Alloc(16);
  ASSERT_TRUE(d);
  std::memset(d, 'd', 16);
  EXPECT_EQ(std::string(16, 'a'), std::string(reinterpret_cast<char*>(a), 16));
  EXPECT_EQ(std::string(16, 'c'), std::string(reinterpret_cast<char*>(c), 16));
  EXPECT_EQ(nullptr, fifo.Alloc(8)) << "full";
  fifo.Free(a);  // the oldest: its space and the freed middle one come back
  EXPECT_EQ(32u, fifo.FreeSpace());
  unsigned char* e = fifo.Alloc(32);
  ASSERT_EQ(a, e) << "wraps to the start";
  fifo.Free(nullptr);  // a frame without payload frees nothing
  // e now starts at the address of a, so this pointer lies inside a live chunk. Freeing it must
  // change nothing, which leaves c, d and e as the three live chunks.
  fifo.Free(a + 3);    // not a chunk start
  EXPECT_EQ(3u, fifo.LiveChunks());
  fifo.Free(c);
  fifo.Free(d);
  fifo.Free(e);
  EXPECT_EQ(64u, fifo.FreeSpace());
  EXPECT_EQ(0u, fifo.LiveChunks());
}

// A chunk is one contiguous run, so the free parts at the two ends cannot be joined. With b at
// offsets 40 to 79, 40 bytes are free in front and 20 behind, and the free space is reported as
// 40, not 60.
TEST(FrameFifo, TailIsSkippedWhenAChunkDoesNotFit) {
  FrameFifo fifo;
  fifo.Init(nullptr, 100);
  unsigned char* a = fifo.Alloc(40);
  unsigned char* b = fifo.Alloc(40);
  fifo.Free(a);
  EXPECT_EQ(40u, fifo.FreeSpace());
  unsigned char* c = fifo.Alloc(30);  // 20 left at the end: goes to the front
  EXPECT_EQ(a, c);
  EXPECT_EQ(nullptr, fifo.Alloc(20)) << "only 10 at the front, the tail is skipped";
  fifo.Free(b);
  fifo.Free(c);
  EXPECT_EQ(100u, fifo.FreeSpace());
}

namespace {

// A receiving video channel fed by a raw peer.
struct Fed {
  // Connecting before accepting works on one thread because the kernel completes the connection
  // from the listen backlog. The checks here are EXPECT because a gtest ASSERT returns from the
  // function, which a constructor does not allow.
  Fed() {
    const int s = plat::connectTcp("127.0.0.1", listener.port(), 2000);
    // The move assignment takes the descriptor out of the temporary, whose destructor then closes
    // nothing.
    peer = lmc2test::RawPeer(listener.accept());
    EXPECT_EQ(0, channel.InitSocket(s, true));
    VideoParamType p;
    channel.StartRecv(&p);
  }
  // Builds prefix, code, 64-byte header and payload, 73 bytes before the payload. The size field
  // comes from its own argument, so the caller must keep it equal to the payload length or the
  // reader loses the next frame's start.
  static std::string frame(std::uint8_t code, const std::string& payload, std::uint32_t size,
                           std::uint32_t seq) {
    std::string header(64, '\0');
    // Each replace swaps four bytes for four, so the header keeps its 64 bytes and the fields not
    // set here stay zero.
    header.replace(0, 4, be32(size));
    header.replace(4, 4, be32(7));
    header.replace(20, 4, be32(seq));
    return std::string("lmc2vido") + static_cast<char>(code) + header + payload;
  }
  lmc2test::Listener listener;
  VideoStream channel;
  lmc2test::RawPeer peer;
};

}  // namespace

TEST(VideoChannel, OversizeFrameIsDrainedAndTheNextReadCorrectly) {
  auto fOwner = std::make_unique<Fed>();
  auto& f = *fOwner;
  // One byte over the limit is the smallest payload that has to be refused. Its bytes must still
  // be read off the connection, or the x bytes would be taken for the next prefix.
  const std::uint32_t over = VideoStream::kMaxVideo + 1;
  ASSERT_TRUE(f.peer.write(Fed::frame(8, std::string(over, 'x'), over, 1) +
                           Fed::frame(8, "next frame", 10, 2)));
  VideoFrame got;
  ASSERT_EQ(0, f.channel.RecvVideo(&got, 5000)) << f.channel.GetErrorTextUtf8();
  EXPECT_EQ(2, got.GetSequenceNumber());
  EXPECT_EQ("next frame", std::string(static_cast<const char*>(got.GetData()), got.GetSize()));
  // The queue is empty after one receive, so the oversize frame was not queued behind the good one
  // either.
  EXPECT_EQ(0, f.channel.QueuedVideoFrames());
  got.Release();
  // The release acknowledges exactly that frame.
  const std::string ack = f.peer.read(8 + 1 + 32);
  ASSERT_EQ(41u, ack.size());
  EXPECT_EQ("lmc2vido\x10", ack.substr(0, 9));
  // The sequence number follows the 8-byte prefix and the code byte, hence offset 9. As these are
  // the first bytes the peer reads, no acknowledgement went out for frame 1.
  EXPECT_EQ(2u, lmc2test::readBe32(ack, 9));
}

// The oldest frame is held while a newer one is released and another arrives, so its bytes must
// survive the reuse of the ring buffer.
TEST(VideoChannel, FramesReleasedOutOfOrderKeepTheirBytes) {
  auto fOwner = std::make_unique<Fed>();
  auto& f = *fOwner;
  ASSERT_TRUE(f.peer.write(Fed::frame(8, "first!!!", 8, 1) + Fed::frame(8, "", 0, 2) +
                           Fed::frame(8, "third...", 8, 3)));
  VideoFrame one, two, three;
  ASSERT_EQ(0, f.channel.RecvVideo(&one, 3000));
  ASSERT_EQ(0, f.channel.RecvVideo(&two, 3000));
  ASSERT_EQ(0, f.channel.RecvVideo(&three, 3000));
  EXPECT_EQ(0u, two.GetSize());
  two.Release();    // no payload: frees nothing
  three.Release();  // a newer one first
  ASSERT_TRUE(f.peer.write(Fed::frame(8, "fourth..", 8, 4)));
  VideoFrame four;
  ASSERT_EQ(0, f.channel.RecvVideo(&four, 3000));
  EXPECT_EQ("first!!!", std::string(static_cast<const char*>(one.GetData()), 8));
  EXPECT_EQ("fourth..", std::string(static_cast<const char*>(four.GetData()), 8));
  one.Release();
  four.Release();
}

TEST(VideoChannel, AHeldThumbnailIsNeverOverwritten) {
  auto fOwner = std::make_unique<Fed>();
  auto& f = *fOwner;
  ASSERT_TRUE(f.peer.write(Fed::frame(18, "thumb-1", 7, 1)));
  VideoFrame held;
  ASSERT_EQ(0, f.channel.RecvThumbnail(&held, 3000));
  // The header built by the fixture leaves the type field zero, so the 10 reported here follows
  // from code 18 and not from the header.
  EXPECT_EQ(10, held.GetType());
  ASSERT_TRUE(f.peer.write(Fed::frame(18, "thumb-2", 7, 2) + Fed::frame(18, "thumb-3", 7, 3)));
  ASSERT_TRUE(f.channel.IsReadyToRecvThumbnail(3000));
  // The wait above ends as soon as one thumbnail is there, which may be thumb-2. The pause gives
  // thumb-3 time to arrive and replace it.
  plat::sleepMs(50);
  VideoFrame newest;
  ASSERT_EQ(0, f.channel.RecvThumbnail(&newest, 3000));
  EXPECT_EQ("thumb-3", std::string(static_cast<const char*>(newest.GetData()), 7)) << "only the newest is kept";
  EXPECT_EQ("thumb-1", std::string(static_cast<const char*>(held.GetData()), 7));
  held.Release();
  newest.Release();
}

// Frames without payload take no room in the ring buffer; the queue of
// frames waiting for the application is bounded all the same, and reading
// resumes (nothing lost) once the application takes them.
TEST(ReceivedFrames, EmptyFramesQueueOnlyUpToTheBound) {
  // This has to lie above both bounds, or the queue could not be seen to stop before the frames
  // run out.
  constexpr std::uint32_t kSent = 1500;
  struct Case {
    const char* name;
    std::string prefix;
    std::size_t header;
    std::size_t bound;
  };
  const Case cases[] = {{"video", "lmc2vido", VideoStream::kHeaderLength, VideoStream::kMaxQueuedFrames},
                        {"audio", "lmc2audo", AudioStream::kHeaderLength, AudioStream::kMaxQueuedFrames}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lmc2test::Listener listener;
    const int s = plat::connectTcp("127.0.0.1", listener.port(), 2000);
    lmc2test::RawPeer peer(listener.accept());
    VideoStream video;
    AudioStream audio;
    const bool isVideo = c.prefix == "lmc2vido";
    ASSERT_EQ(0, isVideo ? video.InitSocket(s, true) : audio.InitSocket(s, true));
    // The audio side counts samples and not frames, so the comparison with the bound holds only
    // because each audio header below announces one sample.
    auto queued = [&] {
      return isVideo ? static_cast<std::uint32_t>(video.QueuedVideoFrames())
                     : static_cast<std::uint32_t>(audio.QueuedSamples());
    };
    std::string frames;
    for (std::uint32_t i = 1; i <= kSent; ++i) {
      std::string header(c.header, '\0');
      // The size field stays zero in both headers, so the next prefix follows directly. Only the
      // video header carries a sequence number that can be checked later.
      if (isVideo) header.replace(20, 4, be32(i));  // sequence
      else header.replace(8, 4, be32(1));           // one sample each, so the sum counts frames
      frames += c.prefix + '\x08' + header;
    }
    // The write returns only when all frames are handed over, while the channel stops reading at
    // its bound. The rest must therefore fit into the socket buffers: 1500 video frames of 73
    // bytes are 109500 bytes.
    ASSERT_TRUE(peer.write(frames));
    // The queue fills up to its bound and stays there.
    for (int i = 0; i < 400 && queued() < c.bound; ++i) plat::sleepMs(5);
    // Reaching the bound is not enough; this pause gives a queue that runs past it time to show.
    plat::sleepMs(100);
    EXPECT_EQ(c.bound, queued());
    std::uint32_t taken = 0;
    // Each frame taken makes room, so reading goes on while this loop runs. A receive that times
    // out ends the loop early and leaves the count short of the number sent.
    for (; taken < kSent; ++taken) {
      if (isVideo) {
        VideoFrame frame;
        if (video.RecvVideo(&frame, 3000) != 0) break;
        // Sequence numbers start at 1 and the counter at 0, so the first frame taken must carry 1.
        // A lost or swapped frame shows here at once.
        EXPECT_EQ(static_cast<std::int32_t>(taken + 1), frame.GetSequenceNumber());
        frame.Release();
      } else {
        AudioFrame frame;
        if (audio.RecvAudio(&frame, 3000) != 0) break;
        frame.Release();
      }
    }
    EXPECT_EQ(kSent, taken) << "every frame comes, in order";
  }
}

// Walks both stream kinds through their states with no client attached. State changes work
// locally, while a call that has to reach the other side returns an error code.
TEST(StreamState, WithoutAClient) {
  auto sendOwner = std::make_unique<SendScreenStream>();
  auto& send = *sendOwner;
  EXPECT_EQ(GENDER_TYPE_SEND, send.GetGenderType());
  EXPECT_EQ(ScreenStream::kClosed, send.GetState());
  EXPECT_EQ(-6528001, send.VolumeNotification(5)) << "closed";
  ScreenParamType p = DefaultScreenParam();
  EXPECT_EQ(0, send.Start(&p, 128));
  EXPECT_EQ(ScreenStream::kStarted, send.GetState());
  EXPECT_EQ(0, send.Pause());
  EXPECT_EQ(ScreenStream::kPaused, send.GetState());
  EXPECT_EQ(0, send.Resume());
  EXPECT_EQ(ScreenStream::kStarted, send.GetState());
  EXPECT_EQ(0, send.ChangeLayout(4));
  send.Stop(0);
  EXPECT_EQ(ScreenStream::kStopped, send.GetState());
  // A stopped stream can be started again, here through the handler instead of Start.
  send.OnStart(&p, 128);
  EXPECT_EQ(ScreenStream::kStarted, send.GetState());
  EXPECT_EQ(44100, p.AudioParam.nSampleRate);
  send.CloseStream();
  EXPECT_EQ(ScreenStream::kClosed, send.GetState());
  EXPECT_FALSE(send.WaitSendVideoQueue(4, 0));
  EXPECT_EQ(-6527011, send.ChangeGenderToRecvScreenStream());

  auto recvOwner = std::make_unique<RecvScreenStream>();
  auto& recv = *recvOwner;
  EXPECT_EQ(GENDER_TYPE_RECV, recv.GetGenderType());
  // A full-frame request needs a client to carry it, so it fails here, and the error text names
  // the missing member.
  EXPECT_EQ(-6527004, recv.RequestFullFrame(0));
  EXPECT_NE(std::string::npos, recv.GetErrorTextUtf8().find("m_pClientBase"));
  ScreenParamType asked = DefaultScreenParam();
  // Both values differ from what the receiving stream asks for, so the checks after Start prove
  // that it writes its own choice back into the caller's parameters.
  asked.VideoParam.usWidth = 640;
  asked.AudioParam.nSampleRate = 8000;
  EXPECT_EQ(0, recv.Start(&asked, 128));
  EXPECT_EQ(1920, asked.VideoParam.usWidth) << "the receiving stream asks for 1080p H.264";
  EXPECT_EQ(44100, asked.AudioParam.nSampleRate);
  EXPECT_EQ(ScreenStream::kStarted, recv.GetState());
  recv.OnPause();
  EXPECT_EQ(ScreenStream::kPaused, recv.GetState());
  recv.OnResume();
  recv.OnStop();
  EXPECT_EQ(ScreenStream::kStopped, recv.GetState());
}

// The default key is static state shared by the streams in this process, so the order counts: set
// the key, start twice with it, clear it, then start without it.
TEST(SecureStream, ConfigureSecureFillsOnlyAZeroNonce) {
  ASSERT_TRUE(StreamCipher::SetDefaultKey(std::string(32, 'k')));
  auto streamOwner = std::make_unique<SendScreenStreamUPC>();
  auto& stream = *streamOwner;
  ActiveCipherPropType prop;
  prop.bEnable = 1;
  prop.ucKeyType = 2;
  prop.usKeyLength = 256;
  stream.SetCipherProp(prop);
  ScreenParamType p = DefaultScreenParam();
  ASSERT_EQ(0, stream.Start(&p, 128));
  EXPECT_EQ(1, p.VideoParam.bSecure);
  // The extra parentheses keep the comma in the template arguments from splitting the macro's
  // arguments. The nonce was all zero before Start, so any other value was filled in by it.
  EXPECT_NE((std::array<std::uint8_t, 8>{}), p.VideoParam.nonce);
  ScreenParamType given = DefaultScreenParam();
  // A nonce that is not zero belongs to the caller and must come through Start unchanged.
  given.VideoParam.nonce = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(0, stream.Start(&given, 128));
  EXPECT_EQ((std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}), given.VideoParam.nonce);
  StreamCipher::ClearDefaultKey();
  // Without a key the start is refused, and refused again: the agreement
  // stands, the stream never falls back to the clear.
  ScreenParamType again = DefaultScreenParam();
  EXPECT_EQ(-6527013, stream.Start(&again, 128));
  EXPECT_EQ(1, stream.GetCipherProp().bEnable);
  EXPECT_EQ(-6527013, stream.Start(&again, 128));
  // The refused starts must not mark the parameters as secure, even though the cipher property
  // stays enabled.
  EXPECT_EQ(0, again.VideoParam.bSecure);
}
