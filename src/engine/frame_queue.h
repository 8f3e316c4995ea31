#pragma once
// FrameQueue: the bounded hand-off of frames between two threads of the
// mirroring pipeline (capture -> encode, encode -> send), with a ring of
// capacity + 1 byte buffers that the producer writes frame data into, so
// that no frame costs a buffer allocation.
//
// Producer:  waitNotFull(ms) -> reserveBuffers(size) when the size may have
//            grown -> currentBuffer() (skip the frame when null) -> write ->
//            push(descriptor).
// Consumer:  waitNotEmpty(ms) -> front() -> pop() -> use the frame -> drop it.
//
// A pushed frame describes the buffer that was current, and the frame keeps
// that buffer alive: bytes a consumer holds are never freed under it. A
// larger reserveBuffers gives the ring new buffers and leaves each old one
// to the frames still describing it (freed with the last of them). And
// currentBuffer never hands out a buffer that a queued or held frame
// describes (null instead), so a producer that keeps the order above never
// writes over bytes in use, however long a consumer holds its frame.
//
// Threads: one producer (reserveBuffers, currentBuffer, push, waitNotFull)
// and one consumer (front, pop, waitNotEmpty, clear); stop and wakeAll may
// come from any thread. The hand-off itself takes no lock: a wait looks for
// its frame (or room) for a short while before it sleeps, and a push or pop
// takes the lock only to wake a side that sleeps. Per frame nothing is
// allocated: each buffer of the ring carries its frame's descriptor and the
// storage for the descriptor's shared-pointer bookkeeping, which the
// consumer fills.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// One frame as the pipeline passes it on. `buffer` points into the
// producing queue's ring (not owned by the descriptor).
struct ScreenFrame {
  std::int32_t codec = 0;
  std::uint8_t* buffer = nullptr;
  std::int32_t size = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t keyFrame = 0;
  std::int32_t timeStamp = 0;
  std::int32_t interval = 0;
  // When the capture handed the frame over, on the steady clock in
  // microseconds (carried from the raw frame to the encoded one), for
  // timing the pipeline finer than the millisecond time stamp.
  std::int64_t captureUs = 0;
};

class FrameQueue {
 public:
  // No wait limit.
  static constexpr unsigned long kForever = ~0UL;
  // The largest buffer the ring holds (an 8K BGRA frame fits).
  static constexpr std::int64_t kMaxBufferBytes = std::int64_t(1) << 28;
  // The bytes the buffers of all rings of the process may hold together:
  // a receiver's frame size, and the number of receivers, never take the
  // process past it (a 4K BGRA stream's two rings hold about 200 MB).
  static constexpr std::int64_t kDefaultMemoryBudget = std::int64_t(1) << 30;
  static std::int64_t memoryBudget();
  static void setMemoryBudget(std::int64_t bytes);
  // The bytes the buffers of all rings (and the old buffers frames still
  // hold) take now.
  static std::int64_t memoryHeld();

  explicit FrameQueue(int capacity);
  // Drops the queued frames; each buffer goes with the last frame holding
  // it. Nobody may wait on the queue any more.
  ~FrameQueue();
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  int capacity() const { return capacity_; }

  // Producer. Makes every buffer of the ring hold at least `bytes` (never
  // shrinks). False, with the ring unchanged, when the size is negative,
  // above kMaxBufferBytes, would take the process past its memory budget
  // (the new ring is counted before the old one goes), or cannot be
  // allocated.
  bool reserveBuffers(std::int64_t bytes);
  std::int64_t bufferSize() const { return bufferSize_; }
  // Producer. The buffer to fill next; null before the first reserveBuffers
  // and while a queued or held frame still describes it.
  std::uint8_t* currentBuffer();
  // Producer. Appends a frame describing the current buffer and wakes the
  // consumer. Never blocks, never refuses.
  void push(const ScreenFrame& frame);

  // Consumer. True when a frame can be taken. Ends on a frame, on stop or
  // wakeAll, or at the time-out (0: answer at once).
  bool waitNotEmpty(unsigned long timeoutMs);
  // Producer. True when a frame may be pushed (fewer than capacity queued).
  bool waitNotFull(unsigned long timeoutMs);
  // Consumer. The oldest frame (it stays queued), or null.
  std::shared_ptr<ScreenFrame> front();
  // Consumer. Removes the oldest frame, if any, and wakes the producer.
  void pop();
  // Frames queued (a moment's view from any thread).
  int size() const;

  // Ends the queue's life for its waiters: every wait returns false from now on.
  void stop();
  bool running() const { return running_.load(std::memory_order_acquire); }
  // Wakes every waiter without stopping the queue.
  void wakeAll();
  // Consumer (or nobody else using the queue). Drops every queued frame.
  void clear();

 private:
  struct Slot;
  template <class T>
  struct SlotAllocator;
  template <class Ready>
  bool wait(std::condition_variable& condition, unsigned long timeoutMs, Ready ready);
  void wake(std::condition_variable& condition);
  Slot* describe(Slot* slot, const ScreenFrame& frame);
  static std::shared_ptr<ScreenFrame> sharedOf(Slot* slot);
  // The consumer's next frame: from the list, else from the overflow.
  bool nextInList(std::size_t* head) const;
  static void release(Slot* slot);

  const int capacity_;
  // The queued frames: a single-producer single-consumer list, whose
  // entries share one cache line with the producer's count, so a hand-off
  // moves one line; what does not fit (a producer pushing without waiting
  // for room, or a capacity above kListSize) goes, in order, to the
  // overflow behind it.
  static constexpr std::size_t kListSize = 7;
  alignas(64) std::atomic<std::size_t> tail_{0};  // written by the producer
  Slot* list_[kListSize] = {};
  alignas(64) std::atomic<std::size_t> head_{0};  // written by the consumer
  alignas(64) std::atomic<std::size_t> overflowCount_{0};
  std::mutex overflowLock_;
  std::deque<Slot*> overflow_;
  // Sleeping and waking.
  std::mutex mutex_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::atomic<int> sleepers_{0};
  std::atomic<bool> running_{true};
  // Raised by stop and wakeAll: ends a wait that began before.
  std::atomic<std::uint64_t> wakeUps_{0};
  // Producer's side.
  std::vector<Slot*> ring_;
  std::int64_t bufferSize_ = 0;
  int bufferIndex_ = 0;
};
