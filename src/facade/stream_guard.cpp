/*
 * Builds a recursive, timed lock from a plain mutex, an owner id and a depth count; waiters sleep
 * on the condition variable until the depth is back at 0.
 */
#include "facade/stream_guard.h"

namespace Lumacast2 {

StreamGuard::Lock& StreamGuard::mutex() {
  static Lock guard;
  return guard;
}

bool StreamGuard::Lock::try_lock_for(std::chrono::milliseconds wait) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(mutex_);
  auto free = [&] { return depth_ == 0 || owner_ == self; };
  // wait_for adds the wait to the current time, which would overflow for milliseconds::max(), so
  // an unlimited wait takes the untimed call.
  if (wait == std::chrono::milliseconds::max()) {
    released_.wait(lock, free);
  } else if (!released_.wait_for(lock, wait, free)) {
    return false;
  }
  owner_ = self;
  ++depth_;
  return true;
}

void StreamGuard::Lock::unlock() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
    if (--depth_ == 0) owner_ = std::thread::id();
  }
  released_.notify_all();
}

StreamGuard::StreamGuard(std::chrono::milliseconds wait) : owns_(mutex().try_lock_for(wait)) {}

StreamGuard::~StreamGuard() {
  if (owns_) mutex().unlock();
}

}  // namespace Lumacast2
