#pragma once
// The decisions of the stop detector, one pass at a time: whether the media
// reached its end (-1), the renderer failed (-2) or stopped before the end
// (-3). Kept apart from the thread that feeds it so every pass can be
// replayed in tests.
#include <atomic>
#include <cstdint>

namespace dlna {

// What one pass sees.
struct StopPass {
  int state = 0;  // the play state, as the pass settled it
  bool error = false;  // the renderer's TransportStatus reads ERROR_OCCURRED
  std::int64_t duration = 0;
  std::int64_t progress = 0;
  std::int64_t seekTarget = 0;
  bool seeking = false;
  bool stoppedByAction = false;  // our own Stop went out since the last pass
};

struct StopVerdict {
  int reason = 0;               // 0, or the stop reason to report
  bool progressToZero = false;  // an error during a seek: progress restarts
  bool clearSeekTarget = false;
  bool seekReachedEnd = false;  // the seek target is the duration
};

class StopDetector {
 public:
  // endReached and stopSeen are the controller's: a new URI clears them.
  StopDetector(std::atomic<bool>& endReached, std::atomic<bool>& stopSeen) : endReached_(endReached), stopSeen_(stopSeen) {}
  StopVerdict Pass(const StopPass& pass);
  // The state of the previous pass (-2 before the first).
  int Previous() const { return previous_; }

 private:
  std::atomic<bool>& endReached_;
  std::atomic<bool>& stopSeen_;
  int previous_ = -2;
  int passes_ = 0;
  bool stopReported_ = false, errorReported_ = false;
  int stopCounter_ = 0, errorCounter_ = 0;
};

}  // namespace dlna
