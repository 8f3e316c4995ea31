// The frame queue: the ring order, the waits' answers, and the one promise
// the pipeline builds on, that bytes a queued or held frame describes are
// neither freed nor written over, also across a size change, with a
// producer and a consumer thread at full speed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "engine/frame_queue.h"

namespace {

using Clock = std::chrono::steady_clock;

ScreenFrame FrameAt(std::uint8_t* buffer, int size, int stamp) {
  ScreenFrame frame;
  frame.codec = 7;
  frame.buffer = buffer;
  frame.size = size;
  frame.width = 1920;
  frame.height = 1080;
  frame.timeStamp = stamp;
  return frame;
}

// Fills a frame's bytes from its sequence number and returns their sum.
std::uint64_t Fill(std::uint8_t* bytes, int size, std::uint64_t sequence) {
  std::memcpy(bytes, &sequence, sizeof sequence);
  std::uint64_t state = sequence * 0x9E3779B97F4A7C15ULL + 1;
  std::uint64_t sum = 0xcbf29ce484222325ULL;
  for (int i = 16; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<std::uint8_t>(state);
    sum = (sum ^ bytes[i]) * 0x100000001b3ULL;
  }
  std::memcpy(bytes + 8, &sum, sizeof sum);
  return sum;
}

// True when the bytes still carry their sequence number and checksum.
bool Intact(const std::uint8_t* bytes, int size, std::uint64_t* sequence) {
  std::uint64_t stored = 0;
  std::memcpy(sequence, bytes, sizeof *sequence);
  std::memcpy(&stored, bytes + 8, sizeof stored);
  std::uint64_t sum = 0xcbf29ce484222325ULL;
  for (int i = 16; i < size; ++i) sum = (sum ^ bytes[i]) * 0x100000001b3ULL;
  return sum == stored;
}

TEST(FrameQueueRing, BuffersTakenInTurn) {
  FrameQueue queue(2);
  EXPECT_EQ(queue.currentBuffer(), nullptr) << "no buffer before the first reserve";
  ASSERT_TRUE(queue.reserveBuffers(64));
  std::vector<std::uint8_t*> seen;
  for (int i = 0; i < 6; ++i) {
    std::uint8_t* buffer = queue.currentBuffer();
    ASSERT_NE(buffer, nullptr) << i;
    seen.push_back(buffer);
    queue.push(FrameAt(buffer, 64, i));
    auto frame = queue.front();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->buffer, buffer) << "the frame describes the buffer that was current";
    EXPECT_EQ(frame->timeStamp, i);
    queue.pop();
  }
  EXPECT_EQ(std::set<std::uint8_t*>(seen.begin(), seen.end()).size(), 3u) << "capacity + 1 buffers";
  EXPECT_EQ(seen[0], seen[3]);
  EXPECT_EQ(seen[1], seen[4]);
  EXPECT_EQ(seen[2], seen[5]);
}

TEST(FrameQueueRing, WaitAnswersAndOverfullPush) {
  FrameQueue queue(2);
  ASSERT_TRUE(queue.reserveBuffers(8));
  EXPECT_TRUE(queue.waitNotFull(0));
  EXPECT_FALSE(queue.waitNotEmpty(0));
  queue.push(FrameAt(queue.currentBuffer(), 8, 1));
  EXPECT_TRUE(queue.waitNotFull(0)) << "one of two queued";
  EXPECT_TRUE(queue.waitNotEmpty(0));
  queue.push(FrameAt(queue.currentBuffer(), 8, 2));
  const auto before = Clock::now();
  EXPECT_FALSE(queue.waitNotFull(0)) << "full";
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500)) << "time-out 0 does not wait";
  EXPECT_FALSE(queue.waitNotFull(30)) << "still full after the time-out";
  queue.push(FrameAt(nullptr, 0, 3));
  EXPECT_EQ(queue.size(), 3) << "push never refuses";
  queue.push(FrameAt(nullptr, 0, 4));
  queue.push(FrameAt(nullptr, 0, 5));
  EXPECT_EQ(queue.size(), 5) << "the list grows past its first room";
  for (int stamp = 1; stamp <= 5; ++stamp) {
    ASSERT_EQ(queue.front()->timeStamp, stamp);
    queue.pop();
  }
  EXPECT_EQ(queue.front(), nullptr);
  queue.pop();  // nothing to remove
  EXPECT_EQ(queue.size(), 0);
}

TEST(FrameQueueRing, FrontKeepsTheFrameAfterPopAndClear) {
  FrameQueue queue(2);
  ASSERT_TRUE(queue.reserveBuffers(32));
  std::uint8_t* first = queue.currentBuffer();
  Fill(first, 32, 11);
  queue.push(FrameAt(first, 32, 1));
  queue.push(FrameAt(queue.currentBuffer(), 32, 2));
  auto held = queue.front();
  EXPECT_EQ(queue.front(), held) << "the same frame until pop";
  queue.pop();
  auto second = queue.front();
  queue.clear();
  EXPECT_EQ(queue.size(), 0);
  ASSERT_TRUE(held && second);
  EXPECT_EQ(held->timeStamp, 1);
  EXPECT_EQ(second->timeStamp, 2);
  std::uint64_t sequence = 0;
  EXPECT_TRUE(Intact(held->buffer, held->size, &sequence));
  EXPECT_EQ(sequence, 11u);
}

TEST(FrameQueueRing, ReserveGrowsOnlyAndRefusesWhatItCannotHold) {
  FrameQueue queue(2);
  EXPECT_FALSE(queue.reserveBuffers(-1));
  EXPECT_FALSE(queue.reserveBuffers(FrameQueue::kMaxBufferBytes + 1));
  EXPECT_EQ(queue.currentBuffer(), nullptr);
  ASSERT_TRUE(queue.reserveBuffers(100));
  std::uint8_t* first = queue.currentBuffer();
  EXPECT_TRUE(queue.reserveBuffers(100));
  EXPECT_TRUE(queue.reserveBuffers(10));
  EXPECT_EQ(queue.currentBuffer(), first) << "same or smaller keeps the ring";
  EXPECT_EQ(queue.bufferSize(), 100);
  EXPECT_FALSE(queue.reserveBuffers(FrameQueue::kMaxBufferBytes + 1));
  EXPECT_EQ(queue.currentBuffer(), first) << "a refused size keeps the ring";
  ASSERT_TRUE(queue.reserveBuffers(200));
  EXPECT_EQ(queue.bufferSize(), 200);
  std::set<std::uint8_t*> fresh;
  for (int i = 0; i < 3; ++i) {
    fresh.insert(queue.currentBuffer());
    queue.push(FrameAt(queue.currentBuffer(), 200, i));
    queue.pop();
  }
  EXPECT_EQ(fresh.size(), 3u);
  EXPECT_EQ(fresh.count(first), 0u) << "all capacity + 1 buffers replaced";
}

// The rings of every queue of the process share one memory budget: a ring
// that would take the process past it is refused (its queue keeps what it
// had), and what rings and held frames give back is free again.
TEST(FrameQueueRing, TheRingsOfAllQueuesStayWithinOneBudget) {
  const std::int64_t budget = FrameQueue::memoryBudget();
  ASSERT_EQ(FrameQueue::memoryHeld(), 0);
  FrameQueue::setMemoryBudget(10000);
  {
    FrameQueue a(2), c(2);
    auto b = std::make_unique<FrameQueue>(2);
    ASSERT_TRUE(a.reserveBuffers(1000));  // 3 buffers of 1000
    ASSERT_TRUE(b->reserveBuffers(2000));
    EXPECT_EQ(FrameQueue::memoryHeld(), 9000);
    EXPECT_FALSE(c.reserveBuffers(500)) << "past the budget";
    EXPECT_EQ(c.currentBuffer(), nullptr);
    // Growing needs the new ring before the old one goes.
    EXPECT_FALSE(a.reserveBuffers(1100));
    EXPECT_EQ(a.bufferSize(), 1000);
    EXPECT_NE(a.currentBuffer(), nullptr);
    EXPECT_EQ(FrameQueue::memoryHeld(), 9000);

    b.reset();
    EXPECT_EQ(FrameQueue::memoryHeld(), 3000);
    // A frame held past a size change keeps its old buffer, and its bytes
    // count, until it is dropped.
    a.push(FrameAt(a.currentBuffer(), 1000, 1));
    auto held = a.front();
    a.pop();
    ASSERT_TRUE(a.reserveBuffers(2000));
    EXPECT_EQ(FrameQueue::memoryHeld(), 6000 + 1000);
    held.reset();
    EXPECT_EQ(FrameQueue::memoryHeld(), 6000);
    EXPECT_TRUE(c.reserveBuffers(1000));
    EXPECT_EQ(FrameQueue::memoryHeld(), 9000);
  }
  EXPECT_EQ(FrameQueue::memoryHeld(), 0);
  FrameQueue::setMemoryBudget(budget);
}

// A size change while the consumer holds one frame and another is queued:
// both keep their bytes (the old buffers go with them), the producer gets
// new buffers at once.
TEST(FrameQueueSizeChange, HeldAndQueuedFramesKeepTheirBytes) {
  FrameQueue queue(2);
  ASSERT_TRUE(queue.reserveBuffers(4096));
  std::uint8_t* a = queue.currentBuffer();
  Fill(a, 4096, 1);
  queue.push(FrameAt(a, 4096, 1));
  std::uint8_t* b = queue.currentBuffer();
  Fill(b, 4096, 2);
  queue.push(FrameAt(b, 4096, 2));
  auto held = queue.front();
  queue.pop();

  ASSERT_TRUE(queue.reserveBuffers(1 << 20));
  std::uint8_t* c = queue.currentBuffer();
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  Fill(c, 1 << 20, 3);
  queue.push(FrameAt(c, 1 << 20, 3));

  std::uint64_t sequence = 0;
  ASSERT_TRUE(Intact(held->buffer, held->size, &sequence)) << "held frame";
  EXPECT_EQ(sequence, 1u);
  held.reset();  // its old buffer is freed here (ASan would see a use after)
  for (std::uint64_t expected : {2u, 3u}) {
    auto frame = queue.front();
    queue.pop();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(Intact(frame->buffer, frame->size, &sequence)) << expected;
    EXPECT_EQ(sequence, expected);
  }
}

// A producer that ignores the order (pushes without waiting for room) never
// gets a buffer that a frame in use describes.
TEST(FrameQueueSizeChange, BufferInUseIsNeverHandedOut) {
  FrameQueue queue(1);
  ASSERT_TRUE(queue.reserveBuffers(64));
  std::uint8_t* first = queue.currentBuffer();
  Fill(first, 64, 7);
  queue.push(FrameAt(first, 64, 1));
  queue.push(FrameAt(queue.currentBuffer(), 64, 2));
  EXPECT_EQ(queue.currentBuffer(), nullptr) << "the first buffer is still queued";
  auto held = queue.front();
  queue.pop();
  EXPECT_EQ(queue.currentBuffer(), nullptr) << "and now held";
  // Pushed anyway: the held frame's description stays as it was.
  queue.push(FrameAt(first, 64, 3));
  EXPECT_EQ(held->timeStamp, 1);
  held.reset();
  queue.clear();
  EXPECT_NE(queue.currentBuffer(), nullptr);
}

TEST(FrameQueueWake, StopAndWakeAllEndWaits) {
  FrameQueue queue(2);
  std::atomic<int> answer{-1};
  std::thread waiter([&] { answer = queue.waitNotEmpty(FrameQueue::kForever) ? 1 : 0; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  queue.wakeAll();
  waiter.join();
  EXPECT_EQ(answer, 0) << "woken with nothing queued";
  EXPECT_TRUE(queue.running());

  queue.push(FrameAt(nullptr, 0, 1));
  queue.push(FrameAt(nullptr, 0, 2));
  std::thread producer([&] { answer = queue.waitNotFull(FrameQueue::kForever) ? 1 : 0; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  queue.stop();
  producer.join();
  EXPECT_EQ(answer, 0);
  EXPECT_FALSE(queue.waitNotEmpty(0)) << "after stop, even with frames queued";
  EXPECT_FALSE(queue.waitNotEmpty(FrameQueue::kForever)) << "does not wait either";
  EXPECT_EQ(queue.size(), 2) << "stop keeps the frames";
}

TEST(FrameQueueWake, PushWakesASleepingConsumer) {
  FrameQueue queue(2);
  std::atomic<bool> taken{false};
  std::thread consumer([&] { taken = queue.waitNotEmpty(FrameQueue::kForever); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  queue.push(FrameAt(nullptr, 0, 1));
  consumer.join();
  EXPECT_TRUE(taken);
}

// Two threads, capacity 2, a million frames, each carrying its sequence
// number and a checksum of its bytes, checked after pop; the buffers grow
// now and then while the consumer holds a frame. A wait may end without its
// condition (a wake-up for any reason): both sides then look again.
TEST(FrameQueueStress, MillionFramesIntactAndInOrder) {
  constexpr std::uint64_t kFrames = 1000000;
  const auto deadline = Clock::now() + std::chrono::minutes(8);
  FrameQueue queue(2);
  std::atomic<std::uint64_t> noBuffer{0}, emptyWaits{0};
  std::thread producer([&] {
    int size = 64;
    for (std::uint64_t sequence = 0; sequence < kFrames; ++sequence) {
      while (!queue.waitNotFull(1000)) {
        ++emptyWaits;
        if (!queue.running()) return;
      }
      if (sequence % 100000 == 0) size += 64;
      if (!queue.reserveBuffers(size)) return;
      std::uint8_t* buffer = queue.currentBuffer();
      if (!buffer) {
        ++noBuffer;
        return;
      }
      Fill(buffer, size, sequence);
      queue.push(FrameAt(buffer, size, static_cast<int>(sequence)));
    }
  });
  std::uint64_t received = 0, broken = 0, outOfOrder = 0;
  while (received < kFrames && Clock::now() < deadline) {
    if (!queue.waitNotEmpty(1000)) {
      ++emptyWaits;
      continue;
    }
    std::shared_ptr<ScreenFrame> frame = queue.front();
    queue.pop();
    ASSERT_TRUE(frame) << "a wait that answered true leaves a frame to take";
    std::uint64_t sequence = 0;
    if (!Intact(frame->buffer, frame->size, &sequence)) ++broken;
    if (sequence != received || frame->timeStamp != static_cast<int>(received)) ++outOfOrder;
    ++received;
  }
  queue.stop();
  producer.join();
  EXPECT_EQ(received, kFrames) << emptyWaits << " waits ended without their condition";
  EXPECT_EQ(broken, 0u);
  EXPECT_EQ(outOfOrder, 0u);
  EXPECT_EQ(noBuffer, 0u) << "a producer keeping the order always finds its buffer free";
}

}  // namespace
