// The stop detector's passes replayed: each case is the passes a renderer
// gives (state, progress, ...) and the pass at which the session must end.
#include "dlna/stop_detector.h"

#include <gtest/gtest.h>

#include <vector>

#include "dlna/kt_controller.h"

namespace dlna {
namespace {

struct Case {
  const char* what;
  std::vector<StopPass> passes;
  int reason;     // expected reason, 0: none
  size_t atPass;  // 1-based pass that reports it
};

StopPass At(int state, std::int64_t progress, std::int64_t duration = 10, bool error = false,
            std::int64_t seekTarget = 0) {
  StopPass p;
  p.state = state;
  p.progress = progress;
  p.duration = duration;
  p.error = error;
  p.seekTarget = seekTarget;
  return p;
}

StopPass ByAction(StopPass p) {
  p.stoppedByAction = true;
  return p;
}

TEST(StopDetector, EndsStopsAndErrorsAtTheirPass) {
  const Case cases[] = {
      // The renderer stops in the first pass after the last one near the end:
      // reported there, not eleven passes later.
      {"stop right after the end window",
       {At(kPlaying, 6), At(kPlaying, 7), At(kPlaying, 8), At(kPlaying, 9), At(kStopped, 10)}, kReasonEnd, 5},
      {"stop inside the end window", {At(kPlaying, 6), At(kPlaying, 8), At(kStopped, 9)}, kReasonEnd, 3},
      {"no stop from the renderer", {At(kPlaying, 6), At(kPlaying, 8), At(kPlaying, 10)}, kReasonEnd, 3},
      {"stopped before the end", {At(kPlaying, 3), At(kStopped, 4), At(kStopped, 4), At(kStopped, 4)}, kReasonStopped,
       3},
      {"renderer error while playing",
       {At(kPlaying, 6, 60, true), At(kPlaying, 7, 60, true), At(kPlaying, 8, 60, true), At(kPlaying, 9, 60, true),
        At(kPlaying, 10, 60, true), At(kPlaying, 11, 60, true), At(kPlaying, 12, 60, true)},
       kReasonRendererGone, 7},
      {"error early in the media is not counted",
       {At(kPlaying, 1, 60, true), At(kPlaying, 2, 60, true), At(kPlaying, 3, 60, true), At(kPlaying, 4, 60, true),
        At(kPlaying, 5, 60, true), At(kPlaying, 5, 60, true), At(kPlaying, 5, 60, true), At(kPlaying, 5, 60, true)},
       0, 0},
      {"seek to the duration", {At(kPlaying, 4, 10, false, 10), At(kPlaying, 4, 10, false, 10)}, kReasonEnd, 2},
      {"playing on", {At(kPlaying, 1, 60), At(kPlaying, 2, 60), At(kPaused, 3, 60), At(kPlaying, 4, 60)}, 0, 0},
      // Play, pause, resume and our own Stop all between two passes: the
      // watcher never read PLAYING, yet the media ended as stopped.
      {"own stop between passes",
       {At(kStopped, 0, 60), ByAction(At(kStopped, 0, 60)), At(kStopped, 0, 60), At(kStopped, 0, 60)}, kReasonStopped,
       3},
      {"stopped before any play, no stop of ours", {At(kStopped, 0, 60), At(kStopped, 0, 60), At(kStopped, 0, 60)}, 0,
       0},
  };
  for (const Case& c : cases) {
    std::atomic<bool> endReached{false}, stopSeen{false};
    StopDetector detector(endReached, stopSeen);
    int reason = 0;
    size_t at = 0;
    for (size_t i = 0; i < c.passes.size() && reason == 0; ++i) {
      reason = detector.Pass(c.passes[i]).reason;
      if (reason != 0) at = i + 1;
    }
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_EQ(at, c.atPass) << c.what;
  }
}

// One report per end: passes after it report nothing more.
TEST(StopDetector, ReportsAnEndOnce) {
  std::atomic<bool> endReached{false}, stopSeen{false};
  StopDetector detector(endReached, stopSeen);
  int reports = 0;
  for (const StopPass& p : {At(kPlaying, 8), At(kPlaying, 9), At(kStopped, 10), At(kStopped, 0), At(kStopped, 0),
                            At(kStopped, 0), At(kStopped, 0)})
    reports += detector.Pass(p).reason != 0;
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace dlna
