#pragma once
// The desktop client's pipeline counters, written by its worker threads and
// read as one snapshot (DesktopClient::pipelineStats).
#include <atomic>
#include <cstdint>

#include "engine/desktop_client.h"

struct DesktopClient::Counters {
  std::atomic<std::uint64_t> captured{0};
  std::atomic<std::uint64_t> capturedQueued{0};
  std::atomic<std::uint64_t> droppedNoFit{0};
  std::atomic<std::uint64_t> encoded{0};
  std::atomic<std::uint64_t> keyFrames{0};
  std::atomic<std::uint64_t> sent{0};
  std::atomic<std::uint64_t> sendFailed{0};
  std::atomic<std::uint64_t> thumbnails{0};
  std::atomic<std::uint64_t> audioChunks{0};
  std::atomic<std::uint64_t> audioDropped{0};
};
