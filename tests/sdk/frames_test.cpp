// Video and audio frames hand their payload back exactly once, whatever was
// copied, moved or assigned: to the owner (which frees its oldest chunk and,
// for video, acknowledges the frame) and to the producer's callback. The
// callbacks here free real heap buffers, so a second release is a double
// free that the address sanitizer reports.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/time_services.h"
#include "sdk/audio_frame.h"
#include "sdk/video_frame.h"

namespace Lumacast2 {
namespace {

// Stands in for the receiving channels: counts what each release hook gets
// and keeps what the video acknowledgement would carry.
class CountingOwner : public VideoFrameOwner, public AudioFrameOwner {
 public:
  struct Ack {
    std::int32_t sequence;
    std::uint32_t arrival;
    std::uint16_t payloadTime, useTime, releaseTime;
  };
  void ReleaseVideoFrame(const VideoFrame& f) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++videoReleases;
    acks.push_back({f.GetSequenceNumber(), f.GetArrivalTime(), f.GetPayloadTime(),
                    f.GetUseTime(), f.GetReleaseTime()});
  }
  void ReleaseThumbnailFrame(const VideoFrame&) override { ++thumbnailReleases; }
  void ReleaseAudioFrame(const AudioFrame&) override { ++audioReleases; }

  std::mutex mutex;
  std::atomic<int> videoReleases{0}, thumbnailReleases{0}, audioReleases{0};
  std::vector<Ack> acks;
};

// A payload on the heap whose callback frees it and counts the call.
struct Payload {
  explicit Payload(std::atomic<int>* calls, std::size_t size = 64)
      : bytes(new std::uint8_t[size]), calls(calls) {
    std::memset(bytes, 0x5A, size);
  }
  std::function<void()> Callback() {
    std::uint8_t* b = bytes;
    std::atomic<int>* c = calls;
    return [b, c] {
      c->fetch_add(1);
      delete[] b;
    };
  }
  std::uint8_t* bytes;
  std::atomic<int>* calls;
};

struct ReleaseCase {
  const char* name;
  bool owner;
  bool callback;
  std::int32_t type;
  int acks, thumbnailFrees, callbacks;
  bool dataClearedAfterRelease;
};

const ReleaseCase kCases[] = {
    {"owner and callback", true, true, 0, 1, 0, 1, true},
    {"owner only", true, false, 0, 1, 0, 0, false},
    {"callback only", false, true, 0, 0, 0, 1, true},
    {"neither", false, false, 0, 0, 0, 0, false},
    {"thumbnail with owner and callback", true, true, kFrameTypeThumbnail, 0, 1, 1, true},
    {"thumbnail with owner only", true, false, kFrameTypeThumbnail, 0, 1, 0, false},
};

struct Fixture {
  CountingOwner owner;
  std::atomic<int> callbacks{0};
  // Owned here when the frame has no callback to free it.
  std::vector<std::uint8_t> plain = std::vector<std::uint8_t>(64, 0x11);

  void Fill(VideoFrame& frame, const ReleaseCase& c) {
    if (c.callback) {
      Payload payload(&callbacks);
      frame.SetData(payload.bytes, payload.Callback());
    } else {
      frame.SetData(plain.data());
    }
    frame.SetSize(64);
    frame.SetType(c.type);
    if (c.owner) frame.SetOwner(&owner);
  }
  void ExpectReleasedOnce(const ReleaseCase& c) {
    EXPECT_EQ(owner.videoReleases.load(), c.acks);
    EXPECT_EQ(owner.thumbnailReleases.load(), c.thumbnailFrees);
    EXPECT_EQ(callbacks.load(), c.callbacks);
  }
  void ExpectNothingReleased() {
    EXPECT_EQ(owner.videoReleases.load(), 0);
    EXPECT_EQ(owner.thumbnailReleases.load(), 0);
    EXPECT_EQ(callbacks.load(), 0);
  }
};

TEST(VideoFrameRelease, ExplicitReleaseTwiceAndDestructor) {
  for (const ReleaseCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    {
      VideoFrame frame;
      fx.Fill(frame, c);
      frame.Release();
      fx.ExpectReleasedOnce(c);
      EXPECT_EQ(frame.GetOwner(), nullptr);
      EXPECT_FALSE(frame.HasReleaseCallback());
      EXPECT_EQ(frame.PeekData() == nullptr, c.dataClearedAfterRelease);
      frame.Release();  // a second release does nothing
      fx.ExpectReleasedOnce(c);
    }
    fx.ExpectReleasedOnce(c);  // nor does the destructor afterwards
  }
}

TEST(VideoFrameRelease, DestructorAloneReleasesOnce) {
  for (const ReleaseCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    {
      VideoFrame frame;
      fx.Fill(frame, c);
    }
    fx.ExpectReleasedOnce(c);
  }
}

// However a frame is copied (queued signal arguments, a send path's working
// copy, a queue of frames), the payload goes back once, when the last copy
// lets go; never while another copy still points at it.
TEST(VideoFrameRelease, CopiesShareOneRelease) {
  using Scenario = std::function<void(VideoFrame& original, Fixture& fx)>;
  const std::vector<std::pair<const char*, Scenario>> scenarios = {
      {"copy released first, original last",
       [](VideoFrame& original, Fixture& fx) {
         VideoFrame copy(original);
         EXPECT_EQ(copy.GetSize(), 64u);
         copy.Release();
         copy.Release();
         fx.ExpectNothingReleased();
       }},
      {"copy outlives the original's explicit release",
       [](VideoFrame& original, Fixture& fx) {
         auto* copy = new VideoFrame(original);
         original.Release();
         fx.ExpectNothingReleased();
         // The payload is still there for the copy (a freed one would be
         // reported by the address sanitizer).
         const auto* bytes = static_cast<const std::uint8_t*>(copy->PeekData());
         ASSERT_NE(bytes, nullptr);
         EXPECT_TRUE(bytes[0] == 0x5A || bytes[0] == 0x11);
         delete copy;  // the last holder hands the payload back
       }},
      {"copy assignment over a filled frame",
       [](VideoFrame& original, Fixture& fx) {
         std::atomic<int> otherCalls{0};
         Payload other(&otherCalls);
         VideoFrame target;
         target.SetData(other.bytes, other.Callback());
         target = original;  // the target's old payload goes back now
         EXPECT_EQ(otherCalls.load(), 1);
         fx.ExpectNothingReleased();
       }},
      {"self-assignment and assignment from a sharing copy",
       [](VideoFrame& original, Fixture& fx) {
         VideoFrame copy(original);
         VideoFrame& alias = copy;
         copy = alias;
         copy = original;
         original = copy;
         fx.ExpectNothingReleased();
       }},
      {"many copies in a queue, destroyed in any order",
       [](VideoFrame& original, Fixture& fx) {
         std::vector<VideoFrame> queue;
         for (int i = 0; i < 8; ++i) queue.push_back(original);  // reallocation moves them
         queue.erase(queue.begin() + 3);
         std::vector<VideoFrame> moved = std::move(queue);
         moved.resize(2);
         fx.ExpectNothingReleased();
       }},
      {"move leaves the source empty",
       [](VideoFrame& original, Fixture& fx) {
         VideoFrame moved(std::move(original));
         EXPECT_EQ(original.GetOwner(), nullptr);
         EXPECT_EQ(original.PeekData(), nullptr);
         EXPECT_EQ(original.GetSize(), 0u);
         original.Release();
         fx.ExpectNothingReleased();
         VideoFrame target;
         target = std::move(moved);
         fx.ExpectNothingReleased();
         original = std::move(target);  // back home; released with the original
       }},
  };
  for (const ReleaseCase& c : kCases) {
    for (const auto& [name, scenario] : scenarios) {
      SCOPED_TRACE(std::string(c.name) + " / " + name);
      Fixture fx;
      {
        VideoFrame original;
        fx.Fill(original, c);
        scenario(original, fx);
      }
      fx.ExpectReleasedOnce(c);
    }
  }
}

// Copies released on several threads at once still release once (and the
// counting is race-free under the thread sanitizer).
TEST(VideoFrameRelease, CopiesReleasedOnManyThreads) {
  for (int round = 0; round < 50; ++round) {
    Fixture fx;
    const ReleaseCase& c = kCases[0];
    std::vector<VideoFrame> copies;
    {
      VideoFrame original;
      fx.Fill(original, c);
      for (int i = 0; i < 8; ++i) copies.push_back(original);
    }
    fx.ExpectNothingReleased();
    std::vector<std::thread> threads;
    for (VideoFrame& copy : copies) threads.emplace_back([&copy] { copy.Release(); });
    for (std::thread& t : threads) t.join();
    fx.ExpectReleasedOnce(c);
  }
}

TEST(VideoFrameRelease, SetDataReleasesThePreviousPayloadFirst) {
  Fixture fx;
  std::atomic<int> secondCalls{0};
  Payload first(&fx.callbacks);
  Payload second(&secondCalls);
  VideoFrame frame;
  frame.SetData(first.bytes, first.Callback());
  frame.SetOwner(&fx.owner);
  frame.SetData(second.bytes, second.Callback());
  EXPECT_EQ(fx.callbacks.load(), 1);
  EXPECT_EQ(fx.owner.videoReleases.load(), 1);
  EXPECT_EQ(secondCalls.load(), 0);
  EXPECT_EQ(frame.PeekData(), second.bytes);
  EXPECT_EQ(frame.GetOwner(), nullptr);  // the owner went with the old payload

  // A null payload still hands the previous one back, then the frame is empty.
  frame.SetData(nullptr);
  EXPECT_EQ(secondCalls.load(), 1);
  EXPECT_EQ(frame.PeekData(), nullptr);
  EXPECT_FALSE(frame.HasReleaseCallback());

  // A callback with no payload is never called.
  std::atomic<int> unused{0};
  frame.SetData(nullptr, [&unused] { ++unused; });
  frame.Release();
  EXPECT_EQ(unused.load(), 0);
}

// The acknowledgement carries the sequence number and the receiver's
// timings, measured from the arrival tick, in 16 bits.
TEST(VideoFrameRelease, OwnerSeesTheFrameTimings) {
  Fixture fx;
  const std::uint32_t arrival = lumacast::platform::tickCountMs() - 1500;
  {
    VideoFrame frame;
    frame.SetData(fx.plain.data());
    frame.SetReceiveInfo(41, arrival, 7);
    frame.SetOwner(&fx.owner);
    VideoFrame reader(frame);
    EXPECT_EQ(reader.GetData(), fx.plain.data());  // the copy that reads the payload
    EXPECT_GE(reader.GetUseTime(), 1500);
    reader.Release();
    EXPECT_EQ(fx.owner.videoReleases.load(), 0);
  }  // the original, which never read, releases last
  ASSERT_EQ(fx.owner.acks.size(), 1u);
  const CountingOwner::Ack& ack = fx.owner.acks[0];
  EXPECT_EQ(ack.sequence, 41);
  EXPECT_EQ(ack.arrival, arrival);
  EXPECT_EQ(ack.payloadTime, 7);
  EXPECT_GE(ack.useTime, 1500);
  EXPECT_GE(ack.releaseTime, ack.useTime);
  EXPECT_LT(ack.releaseTime, 1500 + 60000);
}

// Received frames are moved out of the channel's queue into the caller's
// frame, which first lets go of what it held; the owner comes last.
TEST(VideoFrameRelease, ReceiveFlowReleasesThePreviousFrameFirst) {
  Fixture fx;
  std::vector<VideoFrame> queue(3);
  for (int i = 0; i < 3; ++i) {
    queue[i].SetData(fx.plain.data() + i);
    queue[i].SetReceiveInfo(i + 1, 0, 0);
  }
  VideoFrame caller;
  for (int i = 0; i < 3; ++i) {
    caller = std::move(queue[i]);
    caller.SetOwner(&fx.owner);
    EXPECT_EQ(fx.owner.videoReleases.load(), i);
  }
  caller.Release();
  ASSERT_EQ(fx.owner.acks.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fx.owner.acks[i].sequence, i + 1);
}

TEST(VideoFrameFields, CopyCarriesEveryField) {
  VideoFrame f;
  f.SetCodec(7);
  f.SetSize(1234);
  f.SetWidth(1920);
  f.SetHeight(1080);
  f.SetPositionX(16);
  f.SetPositionY(32);
  f.SetType(1);
  f.SetTimestamp(-5);
  f.SetReceiveInfo(9, 1000, 3);
  VideoFrame c(f);
  EXPECT_EQ(c.GetCodec(), 7);
  EXPECT_EQ(c.GetSize(), 1234u);
  EXPECT_EQ(c.GetWidth(), 1920);
  EXPECT_EQ(c.GetHeight(), 1080);
  EXPECT_EQ(c.GetPositionX(), 16);
  EXPECT_EQ(c.GetPositionY(), 32);
  EXPECT_EQ(c.GetType(), 1);
  EXPECT_EQ(c.GetTimestamp(), -5);
  EXPECT_EQ(c.GetSequenceNumber(), 9);
  EXPECT_EQ(c.GetArrivalTime(), 1000u);
  EXPECT_EQ(c.GetPayloadTime(), 3);

  VideoFrame empty;
  EXPECT_EQ(empty.GetCodec(), 0);
  EXPECT_EQ(empty.PeekData(), nullptr);
  EXPECT_EQ(empty.GetOwner(), nullptr);
  EXPECT_EQ(empty.GetSequenceNumber(), 0);
}

TEST(AudioFrameRelease, TableOfOwnerAndCallback) {
  struct AudioCase {
    const char* name;
    bool owner, callback;
  };
  const AudioCase cases[] = {
      {"owner and callback", true, true},
      {"owner only", true, false},
      {"callback only", false, true},
      {"neither", false, false},
  };
  for (const AudioCase& c : cases) {
    SCOPED_TRACE(c.name);
    CountingOwner owner;
    std::atomic<int> calls{0};
    std::vector<std::uint8_t> plain(32);
    {
      AudioFrame frame;
      if (c.callback) {
        Payload payload(&calls, 32);
        frame.SetData(payload.bytes, payload.Callback());
      } else {
        frame.SetData(plain.data());
      }
      frame.SetSize(32);
      frame.SetSampleInfo(16);
      if (c.owner) frame.SetOwner(&owner);
      AudioFrame copy(frame);
      AudioFrame assigned;
      assigned = copy;
      EXPECT_EQ(assigned.GetSampleInfo(), 16);
      frame.Release();
      frame.Release();
      copy.Release();
      EXPECT_EQ(owner.audioReleases.load() + calls.load(), 0);
    }
    EXPECT_EQ(owner.audioReleases.load(), c.owner ? 1 : 0);
    EXPECT_EQ(calls.load(), c.callback ? 1 : 0);
  }
}

TEST(AudioFrameRelease, ReusedFrameReleasesEachChunk) {
  std::atomic<int> calls{0};
  AudioFrame frame;
  for (int i = 0; i < 5; ++i) {
    Payload payload(&calls, 16);
    frame.SetData(payload.bytes, payload.Callback());
    EXPECT_EQ(calls.load(), i);
  }
  frame.SetData(nullptr);
  EXPECT_EQ(calls.load(), 5);
  EXPECT_EQ(frame.GetData(), nullptr);
}

}  // namespace
}  // namespace Lumacast2
