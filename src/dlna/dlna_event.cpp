#include "dlna/dlna_event.h"

#include <chrono>

#include "foundation/wait_utils.h"

namespace dlna {

std::uint64_t Event::Begin() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!pending_) {
    pending_ = true;
    ++ticket_;
  }
  return ticket_;
}

std::uint64_t Event::TryBegin() {
  std::lock_guard<std::mutex> guard(lock_);
  if (pending_) return 0;
  pending_ = true;
  return ++ticket_;
}

void Event::Complete(std::uint64_t ticket) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!pending_ || (ticket != 0 && ticket != ticket_)) return;
  pending_ = false;
  cv_.notify_all();
}

bool Event::IsPending() const {
  std::lock_guard<std::mutex> guard(lock_);
  return pending_;
}

bool Event::IsCurrent(std::uint64_t ticket) const {
  std::lock_guard<std::mutex> guard(lock_);
  return pending_ && ticket == ticket_;
}

int Event::WaitForResponse(int stepMs, int count) {
  const std::uint64_t ticket = Begin();
  for (int i = 0; i < count; ++i) {
    PumpMessages();
    std::unique_lock<std::mutex> guard(lock_);
    if (!pending_ || ticket_ != ticket) return 0;
    if (cv_.wait_for(guard, std::chrono::milliseconds(stepMs), [&] { return !pending_ || ticket_ != ticket; }))
      return 0;
  }
  Complete(ticket);
  return kEventTimedOut;
}

void Event::Sleep(int ms) {
  PumpMessages();
  std::unique_lock<std::mutex> guard(lock_);
  const std::uint64_t wakes = wakes_;
  const bool wasPending = pending_;
  const std::uint64_t ticket = ticket_;
  cv_.wait_for(guard, std::chrono::milliseconds(ms),
               [&] { return wakes_ != wakes || (wasPending && (!pending_ || ticket_ != ticket)); });
}

void Event::Wake() {
  std::lock_guard<std::mutex> guard(lock_);
  ++wakes_;
  cv_.notify_all();
}

}  // namespace dlna
