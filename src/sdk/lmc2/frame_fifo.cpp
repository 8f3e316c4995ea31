/*
 * Hands out contiguous chunks of one ring buffer and takes them back in any order. Alloc appends a
 * chunk at write_, and Free or FreeOldest marks one as freed, but its space returns only when
 * DropFreedFront removes freed chunks from the front and moves read_ to the oldest live one. While
 * no chunk is held, read_ and write_ are both 0. The recursive lock_ guards all of this state.
 */
#include "sdk/lmc2/frame_fifo.h"

#include <cstdlib>

namespace Lumacast2 {

using Guard = std::lock_guard<std::recursive_mutex>;

FrameFifo::~FrameFifo() { Reset(); }

void FrameFifo::Init(unsigned char* buffer, std::size_t capacity) {
  Guard guard(lock_);
  if (ownsBuffer_ && buffer_ != buffer) std::free(buffer_);
  ownsBuffer_ = false;
  buffer_ = buffer;
  capacity_ = capacity;
  write_ = read_ = 0;
  chunks_.clear();
}

// capacity_ is kept, so a later Alloc allocates a new buffer of the same size.
void FrameFifo::Reset() {
  Guard guard(lock_);
  if (ownsBuffer_) std::free(buffer_);
  ownsBuffer_ = false;
  buffer_ = nullptr;
  write_ = read_ = 0;
  chunks_.clear();
}

std::size_t FrameFifo::FreeSpaceLocked() const {
  if (chunks_.empty()) return capacity_;
  // A chunk cannot wrap, so the free tail and head do not add up: with capacity 100, read_ 40 and
  // write_ 90 the answer is 40, not 50. Equal offsets with chunks present mean a full ring and
  // give 0 below.
  if (read_ < write_) return read_ > capacity_ - write_ ? read_ : capacity_ - write_;
  return read_ - write_;
}

std::size_t FrameFifo::FreeSpace() const {
  Guard guard(lock_);
  return FreeSpaceLocked();
}

std::size_t FrameFifo::LiveChunks() const {
  Guard guard(lock_);
  std::size_t live = 0;
  for (const auto& c : chunks_) live += c.freed ? 0 : 1;
  return live;
}

unsigned char* FrameFifo::Alloc(std::size_t n) {
  Guard guard(lock_);
  if (n == 0 || n > capacity_) return nullptr;
  if (!buffer_) {
    buffer_ = static_cast<unsigned char*>(std::malloc(capacity_));
    if (!buffer_) return nullptr;
    ownsBuffer_ = true;
  }
  if (FreeSpaceLocked() < n) return nullptr;
  if (!chunks_.empty() && read_ < write_ && capacity_ - write_ < n) write_ = 0;  // skip the tail
  const std::size_t start = write_;
  write_ = (write_ + n) % capacity_;
  chunks_.push_back({start, start + n, false});
  if (chunks_.size() == 1) read_ = start;
  return buffer_ + start;
}

void FrameFifo::DropFreedFront() {
  while (!chunks_.empty() && chunks_.front().freed) chunks_.pop_front();
  if (chunks_.empty()) {
    read_ = write_ = 0;
  } else {
    read_ = chunks_.front().start;
  }
}

void FrameFifo::Free(const void* p) {
  Guard guard(lock_);
  if (!buffer_ || !p) return;
  const auto* byte = static_cast<const unsigned char*>(p);
  if (byte < buffer_ || byte >= buffer_ + capacity_) return;
  const std::size_t offset = static_cast<std::size_t>(byte - buffer_);
  for (auto& c : chunks_) {
    if (c.start == offset && !c.freed) {
      c.freed = true;
      break;
    }
  }
  DropFreedFront();
}

void FrameFifo::FreeOldest() {
  Guard guard(lock_);
  for (auto& c : chunks_) {
    if (!c.freed) {
      c.freed = true;
      break;
    }
  }
  DropFreedFront();
}

}  // namespace Lumacast2
