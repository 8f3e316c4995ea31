/*
 * Each latch runs numbered rounds under one mutex: Begin or TryBegin opens a round, Complete files
 * its result and wakes the waiters, and Wait fetches that result or closes the round itself when
 * time runs out. Sleep shares the condition variable, so a latch also serves as an interruptible
 * pause.
 */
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

void Event::Complete(std::uint64_t ticket, int result) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!pending_ || (ticket != 0 && ticket != ticket_)) return;
  pending_ = false;
  // Ticket 9 goes to slot 1 and replaces ticket 5, so a waiter can be three rounds late and still
  // find its own result.
  outcomes_[ticket_ % 4] = {ticket_, result};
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

int Event::WaitForResponse(int stepMs, int count) { return Wait(Begin(), stepMs, count); }

int Event::Wait(std::uint64_t ticket, int stepMs, int count, int* result) {
  const auto done = [&] {
    if (pending_ && ticket_ == ticket) return false;
    const Outcome& o = outcomes_[ticket % 4];
    if (result) *result = o.ticket == ticket ? o.result : 0;
    return true;
  };
  for (int i = 0; i < count; ++i) {
    PumpMessages();
    std::unique_lock<std::mutex> guard(lock_);
    if (done()) return 0;
    if (aborted_) break;
    cv_.wait_for(guard, std::chrono::milliseconds(stepMs), [&] { return aborted_ || done(); });
    if (done()) return 0;
    if (aborted_) break;
  }
  // Closing the round here lets the next TryBegin succeed; if a newer round is running, the ticket
  // differs and nothing happens.
  Complete(ticket, kEventTimedOut);
  return kEventTimedOut;
}

void Event::Sleep(int ms) {
  PumpMessages();
  std::unique_lock<std::mutex> guard(lock_);
  // Only a change after this point ends the pause: an earlier Wake is not remembered, and a
  // spurious wake-up goes back to waiting.
  const std::uint64_t wakes = wakes_;
  const bool wasPending = pending_;
  const std::uint64_t ticket = ticket_;
  cv_.wait_for(guard, std::chrono::milliseconds(ms),
               [&] { return wakes_ != wakes || (wasPending && (!pending_ || ticket_ != ticket)); });
}

void Event::Abort() {
  std::lock_guard<std::mutex> guard(lock_);
  aborted_ = true;
  ++wakes_;
  cv_.notify_all();
}

void Event::Wake() {
  std::lock_guard<std::mutex> guard(lock_);
  ++wakes_;
  cv_.notify_all();
}

}  // namespace dlna
