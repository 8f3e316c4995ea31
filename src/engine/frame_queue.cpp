#include "engine/frame_queue.h"

#include <chrono>
#include <new>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// How long a wait keeps looking before it sleeps: long enough to meet the
// next frame of a busy pipeline (or the other side coming back on a loaded
// machine), short against a frame interval (0.3 % of a 30 fps frame time).
constexpr auto kSpin = std::chrono::microseconds(100);

std::atomic<std::int64_t> gMemoryBudget{FrameQueue::kDefaultMemoryBudget};
std::atomic<std::int64_t> gMemoryHeld{0};

// Takes `bytes` of the budget; false (nothing taken) when they do not fit.
bool TakeBudget(std::int64_t bytes) {
  std::int64_t held = gMemoryHeld.load();
  do {
    if (held + bytes > gMemoryBudget.load()) return false;
  } while (!gMemoryHeld.compare_exchange_weak(held, held + bytes));
  return true;
}

void GiveBudget(std::int64_t bytes) { gMemoryHeld.fetch_sub(bytes); }

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

// One buffer of the ring, with the descriptor of the frame that describes
// it and room for that descriptor's shared-pointer bookkeeping. `users`
// counts the holds on the slot: the ring's (while the slot is in the ring),
// the queue's (while its frame is queued) and the shared descriptor's (while
// anybody holds the frame). The slot is freed when the last hold goes, so a
// slot the ring let go of lives until its frame is dropped, and the
// producer fills only a slot the ring alone holds.
struct FrameQueue::Slot {
  explicit Slot(std::uint8_t* bytes, Slot* keeping = nullptr, std::int64_t counted = 0)
      : data(bytes), size(counted), keep(keeping) {}
  ~Slot() {
    delete[] data;
    if (size) GiveBudget(size);
    if (keep) release(keep);
  }
  // The buffer (null for a descriptor that owns no buffer), and the bytes
  // of the memory budget it takes.
  std::uint8_t* data;
  std::int64_t size;
  ScreenFrame descriptor;
  std::atomic<int> users{1};
  // A slot whose bytes this descriptor describes and keeps alive (a frame
  // pushed while its buffer was still in use).
  Slot* keep;
  // The consumer's side: the shared descriptor of the queued frame, made on
  // its first look.
  std::shared_ptr<ScreenFrame> shared;
  // Room for the shared descriptor's control block.
  alignas(std::max_align_t) unsigned char block[96];
};

// Puts a frame's control block into its slot. Releasing the block is the
// last thing done to a frame, so the slot's use ends there.
template <class T>
struct FrameQueue::SlotAllocator {
  using value_type = T;
  Slot* slot;
  explicit SlotAllocator(Slot* s) : slot(s) {}
  template <class U>
  SlotAllocator(const SlotAllocator<U>& other) : slot(other.slot) {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "control block alignment");
    if (n * sizeof(T) <= sizeof(slot->block)) return reinterpret_cast<T*>(slot->block);
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) {
    Slot* owner = slot;
    if (reinterpret_cast<unsigned char*>(p) != owner->block) ::operator delete(p);
    FrameQueue::release(owner);
  }
  template <class U>
  bool operator==(const SlotAllocator<U>& other) const { return slot == other.slot; }
  template <class U>
  bool operator!=(const SlotAllocator<U>& other) const { return slot != other.slot; }
};

void FrameQueue::release(Slot* slot) {
  if (slot->users.fetch_sub(1, std::memory_order_acq_rel) == 1) delete slot;
}

FrameQueue::FrameQueue(int capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

FrameQueue::~FrameQueue() {
  clear();
  for (Slot* slot : ring_) release(slot);
}

std::int64_t FrameQueue::memoryBudget() { return gMemoryBudget.load(); }

void FrameQueue::setMemoryBudget(std::int64_t bytes) { gMemoryBudget.store(bytes); }

std::int64_t FrameQueue::memoryHeld() { return gMemoryHeld.load(); }

bool FrameQueue::reserveBuffers(std::int64_t bytes) {
  if (bytes < 0 || bytes > kMaxBufferBytes) return false;
  if (bufferSize_ >= bytes && !ring_.empty()) return true;
  const std::int64_t each = bytes ? bytes : 1;
  const int count = capacity_ + 1;
  if (!TakeBudget(each * count)) return false;
  // Every new buffer first: on failure the ring stays as it was.
  std::vector<Slot*> fresh;
  fresh.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::uint8_t* data = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(each)];
    Slot* slot = data ? new (std::nothrow) Slot(data, nullptr, each) : nullptr;
    if (!slot) {
      delete[] data;
      for (Slot* made : fresh) delete made;  // each gives its own share back
      GiveBudget(each * (count - static_cast<std::int64_t>(fresh.size())));
      return false;
    }
    fresh.push_back(slot);
  }
  // The old buffers stay with the frames that still describe them.
  for (Slot* slot : ring_) release(slot);
  ring_.swap(fresh);
  bufferSize_ = bytes;
  return true;
}

std::uint8_t* FrameQueue::currentBuffer() {
  if (ring_.empty()) return nullptr;
  Slot* slot = ring_[static_cast<std::size_t>(bufferIndex_)];
  if (slot->users.load(std::memory_order_acquire) != 1) return nullptr;
  return slot->data;
}

// The slot a pushed frame is queued as: the current ring slot, or, when
// there is no ring or the current slot is still in use, a slot of its own
// without a buffer (keeping the ring slot's bytes alive).
FrameQueue::Slot* FrameQueue::describe(Slot* slot, const ScreenFrame& frame) {
  // The ring holds the slot, so it lives through this. With nothing queued
  // or held, nobody else writes `users`.
  if (slot && slot->users.load(std::memory_order_acquire) == 1) {
    slot->descriptor = frame;
    slot->users.store(2, std::memory_order_relaxed);  // the queue's hold
    return slot;
  }
  if (slot) slot->users.fetch_add(1, std::memory_order_relaxed);  // the new slot's hold on it
  Slot* own = new Slot(nullptr, slot);
  own->descriptor = frame;
  own->users.store(1, std::memory_order_relaxed);  // the queue's hold only
  return own;
}

void FrameQueue::push(const ScreenFrame& frame) {
  Slot* current = nullptr;
  if (!ring_.empty()) {
    current = ring_[static_cast<std::size_t>(bufferIndex_)];
    bufferIndex_ = (bufferIndex_ + 1) % (capacity_ + 1);
  }
  Slot* queued = describe(current, frame);
  const std::size_t tail = tail_.load(std::memory_order_relaxed);
  if (overflowCount_.load(std::memory_order_acquire) == 0 &&
      tail - head_.load(std::memory_order_acquire) < kListSize) {
    list_[tail % kListSize] = queued;
    tail_.store(tail + 1, std::memory_order_seq_cst);
  } else {
    std::lock_guard<std::mutex> guard(overflowLock_);
    overflow_.push_back(queued);
    overflowCount_.fetch_add(1, std::memory_order_seq_cst);
  }
  wake(notEmpty_);
}

bool FrameQueue::nextInList(std::size_t* head) const {
  *head = head_.load(std::memory_order_relaxed);
  if (tail_.load(std::memory_order_acquire) != *head) return true;
  if (overflowCount_.load(std::memory_order_acquire) == 0) return false;
  // Frames in the overflow came after every frame in the list: look at the
  // list again now that the overflow's newer frame is seen.
  return tail_.load(std::memory_order_acquire) != *head;
}

// The consumer makes a queued frame's shared descriptor when it first asks
// for it, with the control block in the slot: the producer never touches
// it, and nothing is allocated.
std::shared_ptr<ScreenFrame> FrameQueue::sharedOf(Slot* slot) {
  if (!slot->shared) {
    slot->users.fetch_add(1, std::memory_order_relaxed);  // the shared descriptor's hold
    slot->shared = std::shared_ptr<ScreenFrame>(&slot->descriptor, [](ScreenFrame*) {}, SlotAllocator<ScreenFrame>(slot));
  }
  return slot->shared;
}

std::shared_ptr<ScreenFrame> FrameQueue::front() {
  std::size_t head = 0;
  if (nextInList(&head)) return sharedOf(list_[head % kListSize]);
  std::lock_guard<std::mutex> guard(overflowLock_);
  return overflow_.empty() ? nullptr : sharedOf(overflow_.front());
}

void FrameQueue::pop() {
  Slot* dropped = nullptr;
  std::size_t head = 0;
  if (nextInList(&head)) {
    dropped = list_[head % kListSize];
    head_.store(head + 1, std::memory_order_seq_cst);
  } else {
    std::lock_guard<std::mutex> guard(overflowLock_);
    if (overflow_.empty()) return;
    dropped = overflow_.front();
    overflow_.pop_front();
    overflowCount_.fetch_sub(1, std::memory_order_seq_cst);
  }
  wake(notFull_);
  // The queue's holds go after the producer was told: its reference to the
  // shared descriptor (taken out of the slot first, since releasing it may
  // free the slot), then its hold on the slot.
  std::shared_ptr<ScreenFrame> shared = std::move(dropped->shared);
  release(dropped);
  shared.reset();
}

int FrameQueue::size() const {
  const std::size_t head = head_.load(std::memory_order_acquire);
  const std::size_t tail = tail_.load(std::memory_order_acquire);
  return static_cast<int>(tail - head + overflowCount_.load(std::memory_order_acquire));
}

void FrameQueue::wake(std::condition_variable& condition) {
  // Paired with the sleeper's count: either it is seen here, or the sleeper
  // sees the change before it sleeps.
  if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
  std::lock_guard<std::mutex> guard(mutex_);
  condition.notify_all();
}

template <class Ready>
bool FrameQueue::wait(std::condition_variable& condition, unsigned long timeoutMs, Ready ready) {
  const std::uint64_t wakeUps = wakeUps_.load(std::memory_order_acquire);
  const auto woken = [&] { return wakeUps_.load(std::memory_order_acquire) != wakeUps; };
  if (timeoutMs == 0 || ready() || !running()) return running() && ready();
  // The clock is read only once the first few looks found nothing.
  std::chrono::steady_clock::time_point spinEnd;
  for (unsigned i = 1; !ready() && !woken(); ++i) {
    if (i == 32) spinEnd = std::chrono::steady_clock::now() + kSpin;
    if (i > 32 && (i & 31) == 0 && std::chrono::steady_clock::now() >= spinEnd) break;
    relax();
  }
  if (!ready() && !woken()) {
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!ready() && !woken() && running()) {
        if (timeoutMs == kForever)
          condition.wait(lock);
        else
          condition.wait_for(lock, std::chrono::milliseconds(timeoutMs));
      }
    }
    sleepers_.fetch_sub(1, std::memory_order_seq_cst);
  }
  return running() && ready();
}

bool FrameQueue::waitNotEmpty(unsigned long timeoutMs) {
  return wait(notEmpty_, timeoutMs, [this] {
    std::size_t head = 0;
    return nextInList(&head) || overflowCount_.load(std::memory_order_acquire) > 0;
  });
}

bool FrameQueue::waitNotFull(unsigned long timeoutMs) {
  return wait(notFull_, timeoutMs, [this] { return size() < capacity_; });
}

void FrameQueue::stop() {
  running_.store(false, std::memory_order_seq_cst);
  wakeAll();
}

void FrameQueue::wakeAll() {
  std::lock_guard<std::mutex> guard(mutex_);
  wakeUps_.fetch_add(1, std::memory_order_seq_cst);
  notFull_.notify_all();
  notEmpty_.notify_all();
}

void FrameQueue::clear() {
  while (size() > 0) pop();
}
