#pragma once
// Event: the response latch of a renderer action. A caller begins it before
// the request goes out, so a response that arrives before the caller waits is
// never lost; each begin hands out a ticket and only the response carrying
// the current ticket completes it, so a late answer to an abandoned request
// cannot complete a newer one.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace dlna {

constexpr int kEventTimedOut = static_cast<int>(0xFF9C607A);

class Event {
 public:
  // Sets the pending flag; returns the ticket of this round (the running
  // round's ticket when one is pending already).
  std::uint64_t Begin();
  // Like Begin, but fails (returns 0) when a round is pending.
  std::uint64_t TryBegin();
  // Completes the round with ticket (0: whatever round is pending); result
  // is what Wait hands that round's waiter.
  void Complete(std::uint64_t ticket = 0, int result = 0);
  bool IsPending() const;
  // Whether ticket is the round still waiting for its response.
  bool IsCurrent(std::uint64_t ticket) const;
  // Begin, then Wait for that round.
  int WaitForResponse(int stepMs, int count);
  // Up to count waits of step ms for the round of ticket: 0 once it is
  // completed (also when that happened before the call), with the result it
  // was completed with in *result; else completes it and returns
  // kEventTimedOut. Each round's result is its own, whoever completes
  // other rounds meanwhile.
  int Wait(std::uint64_t ticket, int stepMs, int count, int* result = nullptr);
  // Waits once for ms; ends early when the latch is completed or woken.
  void Sleep(int ms);
  // Wakes every sleeper (close requests) without touching the round.
  void Wake();
  // Every wait for a response, now and later, ends at once as a time-out:
  // the one waiting gives up (its owner is going). Cannot be undone.
  void Abort();

 private:
  mutable std::mutex lock_;
  std::condition_variable cv_;
  bool pending_ = false;
  std::uint64_t ticket_ = 0;
  std::uint64_t wakes_ = 0;
  bool aborted_ = false;
  // Results of the latest completed rounds, by ticket.
  struct Outcome {
    std::uint64_t ticket = 0;
    int result = 0;
  };
  Outcome outcomes_[4];
};

}  // namespace dlna
