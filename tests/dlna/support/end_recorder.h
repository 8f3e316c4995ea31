#pragma once
// A media-push client that records how its sessions ended, as the engine
// would learn it (OnStopped, or OnDisconnected for a renderer that is gone),
// and lets tests report ends the way the watchers do.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "dlna/kt_controller.h"

namespace dlnatest {

class EndRecorder : public dlna::iDLNA {
 public:
  ~EndRecorder() override { EndThreads(); }
  using KTDController::OnDisconnect;
  using KTDController::OnStop;

  void OnStopped(int reason) override { Record(reason, false); }
  void OnDisconnected(int reason) override { Record(reason, true); }

  // The first end within limit: its reason, or 0 when none came.
  int WaitForEnd(std::chrono::milliseconds limit, bool* disconnected = nullptr) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!cv_.wait_for(guard, limit, [&] { return !ends_.empty(); })) return 0;
    if (disconnected) *disconnected = ends_.front().second;
    return ends_.front().first;
  }
  // Every end so far, after waiting for a first one and then settle longer
  // for any further one (which would follow the first at once).
  std::vector<std::pair<int, bool>> WaitForEnds(std::chrono::milliseconds settle) {
    WaitForEnd(std::chrono::seconds(10));
    std::unique_lock<std::mutex> guard(lock_);
    cv_.wait_for(guard, settle, [&] { return ends_.size() > 1; });
    return ends_;
  }
  std::size_t Ends() {
    std::lock_guard<std::mutex> guard(lock_);
    return ends_.size();
  }

 private:
  void Record(int reason, bool disconnected) {
    std::lock_guard<std::mutex> guard(lock_);
    ends_.push_back({reason, disconnected});
    cv_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<std::pair<int, bool>> ends_;
};

}  // namespace dlnatest
