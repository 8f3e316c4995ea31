#pragma once
// The ring buffer behind a receive queue: contiguous chunks handed out in
// arrival order. Each chunk is freed by itself (frames may be released in any
// order); the space of the oldest live chunk bounds what can be reused.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Lumacast2 {

class FrameFifo {
 public:
  FrameFifo() = default;
  ~FrameFifo();
  FrameFifo(const FrameFifo&) = delete;
  FrameFifo& operator=(const FrameFifo&) = delete;

  // Drops every chunk and adopts the buffer (null: allocate on first use).
  void Init(unsigned char* buffer, std::size_t capacity);
  // Frees an owned buffer and drops every chunk.
  void Reset();
  // n contiguous bytes, or null when they do not fit (or memory is short).
  unsigned char* Alloc(std::size_t n);
  // Frees the chunk that starts at p (a pointer Alloc returned); nothing for
  // a pointer that is no live chunk.
  void Free(const void* p);
  void FreeOldest();
  std::size_t FreeSpace() const;
  std::size_t LiveChunks() const;

 private:
  struct Chunk {
    std::size_t start;
    std::size_t end;
    bool freed;
  };
  std::size_t FreeSpaceLocked() const;
  void DropFreedFront();

  mutable std::recursive_mutex lock_;
  std::size_t capacity_ = 0;
  std::size_t write_ = 0;
  std::size_t read_ = 0;
  bool ownsBuffer_ = false;
  unsigned char* buffer_ = nullptr;
  std::deque<Chunk> chunks_;
};

}  // namespace Lumacast2
