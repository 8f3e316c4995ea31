#pragma once
// The one lock that every facade and stream facade of the process shares:
// a generation client is never disconnected while a generation stream is
// being created or replaced, and the other way round.
//
// A thread that finds the guard held waits a bounded time for it; when the
// other side still holds it after that, the caller reports "busy" instead of
// going on without it, so neither a disconnect nor a stream is ever skipped
// silently. The guard is recursive: the thread holding it may take it again.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Lumacast2 {

class StreamGuard {
 public:
  // Both holders only ever do short work under the guard, except a
  // generation client's Disconnect, which joins its threads.
  static constexpr std::chrono::milliseconds kWait{5000};

  // Takes the process-wide guard, waiting at most `wait`.
  explicit StreamGuard(std::chrono::milliseconds wait = kWait);
  ~StreamGuard();
  StreamGuard(const StreamGuard&) = delete;
  StreamGuard& operator=(const StreamGuard&) = delete;

  bool owns() const { return owns_; }

  // The process-wide lock itself (tests hold it to show the waiting path).
  class Lock {
   public:
    bool try_lock_for(std::chrono::milliseconds wait);
    void lock() { try_lock_for(std::chrono::milliseconds::max()); }
    void unlock();

   private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    int depth_ = 0;
  };
  static Lock& mutex();

 private:
  bool owns_ = false;
};

}  // namespace Lumacast2
