#include "facade/stream_guard.h"

namespace Lumacast2 {

std::recursive_timed_mutex& StreamGuard::mutex() {
  static std::recursive_timed_mutex guard;
  return guard;
}

StreamGuard::StreamGuard(std::chrono::milliseconds wait) : owns_(mutex().try_lock_for(wait)) {}

StreamGuard::~StreamGuard() {
  if (owns_) mutex().unlock();
}

}  // namespace Lumacast2
