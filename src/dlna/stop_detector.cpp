#include "dlna/stop_detector.h"

#include "dlna/kt_controller.h"

namespace dlna {

StopVerdict StopDetector::Pass(const StopPass& pass) {
  StopVerdict verdict;
  std::int64_t progress = pass.progress;
  const std::uint64_t left = static_cast<std::uint64_t>(pass.duration - progress);
  if ((left >= 1 && left <= 3 && pass.duration != 0 && progress != 0) || passes_ > 10) {
    endReached_ = true;
    stopReported_ = false;
    passes_ = 0;
  }
  if ((previous_ == kPlaying || previous_ == kPaused || pass.stoppedByAction) && pass.state == kStopped) {
    stopSeen_ = true;
    stopReported_ = false;
    stopCounter_ = 0;
  } else if (pass.error && pass.seekTarget == 0) {
    if (pass.seeking) {
      progress = 0;
      verdict.progressToZero = true;
    }
    if (progress > 5 && !errorReported_) {
      if (errorCounter_ == 6) {
        verdict.reason = kReasonRendererGone;
        errorCounter_ = 0;
        errorReported_ = true;
      }
      ++errorCounter_;
    }
  }
  if (!pass.error) errorReported_ = false;
  if (pass.seekTarget == pass.duration && pass.duration != 0) {
    verdict.seekReachedEnd = true;
    endReached_ = true;
  }
  if (!stopReported_ && endReached_) {
    ++passes_;
    // Near the end, a renderer that stopped ends the media at once, one that
    // did not on the second pass. The renderer may stop in any pass from the
    // first near the end on (also the pass after the last one within three
    // seconds of it), so a stop seen later than the first counts as well.
    if ((passes_ >= 1 && stopSeen_) || passes_ >= 2) {
      if (verdict.reason == 0) verdict.reason = kReasonEnd;
      endReached_ = false;
      stopSeen_ = false;
      verdict.clearSeekTarget = true;
      passes_ = 0;
      stopReported_ = true;
    }
  } else if (stopSeen_ && !stopReported_ && !errorReported_) {
    if (++stopCounter_ == 2) {
      if (verdict.reason == 0) verdict.reason = kReasonStopped;
      stopReported_ = true;
      stopCounter_ = 0;
      verdict.clearSeekTarget = true;
      stopSeen_ = false;
    }
  }
  previous_ = pass.state;
  return verdict;
}

}  // namespace dlna
