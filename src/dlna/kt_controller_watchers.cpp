// The playback watchers: progress refresher, cover detector and stop
// detector, and the close thread that ends a session.
#include "dlna/kt_controller_internal.h"
#include "dlna/stop_detector.h"

namespace dlna {

namespace {

// Pauses in slices so that a close request cuts them short.
void PauseUnlessClosing(Event& pause, const std::atomic<bool>& closeRequest, int slices, int sliceMs) {
  // The flag is tested before each slice, so a close request is seen after at most one of them.
  // With 12 slices of 500 ms the full pause is 6 s, yet the caller gets control back within about
  // 500 ms of the request.
  for (int i = 0; i < slices && !closeRequest; ++i) pause.Sleep(sliceMs);
}

}  // namespace

// Polls the renderer about every 6 s and gives the session up after four failures in a row plus a
// failed volume probe. While the controller is not selected or threads are disabled it idles.
// progressStopped_ must be true once the loop has ended, because CloseDMCStructure waits for it.
void KTDController::RefreshMediaProgress() {
  DLNA_LOG("======== RefreshMediaProgress is Start by ID: %d ========", id_);
  timeoutCounter_ = 0;
  while (connected_ && !closeRequest_) {
    bool timedOut = false;
    if (Selected()) {
      if (!Process().threadsEnabled) {
        progressStopped_ = true;
      } else if (playbackStarted_ && !stoppedByEvent_) {
        progressStopped_ = false;
        // A pending action may keep the renderer from answering, so the poll is skipped and the
        // failure count starts afresh.
        if (actionInFlight_ || !connected_) {
          DLNA_LOG("GetMediaProgressEx was skipped by pending or disconnection from %s by ID %d", FriendlyName().c_str(),
                   id_);
          timeoutCounter_ = 0;
        } else if (playState_ == kPlaying || playState_ == kPaused) {
          if (progress_ == 0) positionLatch_.Sleep(1000);
          // A renderer that said goodbye answers no more than a crashed one.
          const int result = GetMediaProgressEx();
          // Both results count as a failure. Any other result resets the counter, so only an
          // unbroken run of failures reaches 4.
          if (result == kActionTimedOut || result == kNoRenderer) {
            timedOut = true;
            ++timeoutCounter_;
            DLNA_LOG("======== The %d time refresh status failed for time-out from DMR by ID: %d ========",
                     timeoutCounter_.load(), id_);
          } else {
            timeoutCounter_ = 0;
          }
          if (timeoutCounter_ == 4) {
            // Second stage: a volume probe tells a busy renderer from a gone one.
            DLNA_LOG("Start second stage timeout check by ID %d", id_);
            // The probe has to send some volume, so it repeats the known one. A negative volume_
            // means none is usable and desiredVolume_ goes out instead.
            if (SetVolLevelEx(volume_ >= 0 ? volume_.load() : desiredVolume_.load()) == 0) {
              DLNA_LOG("Although the polling function is satify the timeout condition, the second stage is not by ID %d",
                       id_);
            } else {
              std::string target;
              {
                // target_ is copied and rendererLock_ released before the process lock is taken,
                // so the two locks are not nested here.
                std::lock_guard<std::mutex> guard(rendererLock_);
                target = target_;
              }
              bool listed = false;
              {
                std::lock_guard<std::mutex> guard(Process().lock);
                for (const auto& r : Process().renderers) listed = listed || r.host == target;
              }
              // The list lookup only chooses the log text; the session is ended either way.
              if (listed)
                DLNA_LOG("======== The device may be closed or DMR crashed by ID: %d ========", id_);
              else
                DLNA_LOG("======== The DMR has been removed by ID: %d ========", id_);
              // The close thread started here waits for progressStopped_, so this loop has to
              // break and set it.
              OnDisconnect(kReasonRendererGone);
              break;
            }
          }
        }
      }
    }
    // A failed poll is repeated without the 6 s pause, so the four failures that lead to the probe
    // build up quickly.
    if (!timedOut) PauseUnlessClosing(positionLatch_, closeRequest_, 12, 500);
  }
  progressStopped_ = true;
}

// Makes one pass a second and looks for signs that other media has replaced ours on the renderer:
// a reported position that stays at 0 while our own counter runs, or a current URI that is not
// playingUrl_. Either one ends in OnStop with kReasonCovered.
void KTDController::CoverDetection() {
  DLNA_LOG("======== Cover Detection loop is Start by ID: %d ========", id_);
  {
    // An empty playingUrl_ switches the URI comparison off until a new URL is stored.
    std::lock_guard<std::mutex> guard(mediaLock_);
    playingUrl_.clear();
  }
  int overriddenPasses = 0;
  int mismatches = 0;
  bool reported = false;
  while (connected_ && !closeRequest_) {
    if (!Selected() || !Process().threadsEnabled) {
      coverStopped_ = true;
    } else {
      coverStopped_ = false;
      std::int64_t duration;
      int mediaClass;
      std::string playingUrl;
      {
        std::lock_guard<std::mutex> guard(mediaLock_);
        duration = media_.duration;
        mediaClass = media_.mediaClass;
        playingUrl = playingUrl_;
      }
      // With one pass a second, adding 1 to progress_ keeps it roughly in seconds. It stands still
      // during a seek, while polls are failing and once duration is reached.
      const int state = playState_;
      // The client's own progress counter.
      if (state == kPlaying && timeoutCounter_ == 0 && !seeking_ && progress_ < duration)
        ++progress_;
      else if (state != kPlaying && transportState_ == kStopped)
        progress_ = 0;
      const bool active = state == kPlaying || state == kPaused;
      if (active && mediaClass != kMediaImage && !seeking_) {
        // Example: progress_ 9 of 200 with relativeTime_ still 0 counts as one suspicious pass.
        // Four such passes in a row report a cover, and one normal pass in between sets the count
        // back to 0. The first 8 counts are left for the renderer to begin reporting.
        if (relativeTime_ == 0 && progress_ > 8 && progress_ < duration) {
          ++overriddenPasses;
          DLNA_LOG("======== Over ridden between streaming and projection between relativeTime %d and progress %d for %d times by ID: %d ========",
                   static_cast<int>(relativeTime_.load()), static_cast<int>(progress_.load()), overriddenPasses, id_);
          if (overriddenPasses == 4) OnStop(kReasonCovered);
        } else {
          overriddenPasses = 0;
        }
      }
      RendererRecord fresh;
      if (FreshRenderer(&fresh) && !fresh.currentUri.empty() && !playingUrl.empty()) {
        bool match = true;
        bool compared = false;
        bool byHost = false;
        if (active) {
          DLNA_LOG("DMR URI: %s\tLocal URL: %s", fresh.currentUri.c_str(), playingUrl.c_str());
          match = fresh.currentUri == playingUrl;
          compared = true;
        } else if (mediaClass == kMediaImage && transportState_ == kStopped) {
          // For an image on a stopped transport only the hosts are compared, so another picture
          // from the same host still matches.
          match = UrlHost(fresh.currentUri) == UrlHost(playingUrl);
          compared = true;
          byHost = true;
        }
        if (compared) {
          if (match) {
            reported = false;
          } else if (!reported) {
            // Starting from 0, five mismatching passes raise the count to 5 and the sixth reports
            // the cover, so a brief difference while the URI changes is tolerated.
            if (mismatches == 5) {
              DLNA_LOG(byHost ? "======== Over ridden between streaming and image by ID: %d ========"
                              : "======== Over ridden between streaming and streaming by ID: %d ========",
                       id_);
              OnStop(kReasonCovered);
              reported = true;
              mismatches = 1;
            } else {
              ++mismatches;
            }
          }
        }
      }
    }
    PauseUnlessClosing(coverPause_, closeRequest_, 10, 100);
  }
  DLNA_LOG("======== Cover Detection is Stopped by ID: %d ========", id_);
  coverStopped_ = true;
}

// Each pass collects the playback state into a StopPass, lets the StopDetector judge it and
// applies the verdict. The detector lives as long as the loop because it compares a pass with
// earlier ones.
void KTDController::OnStopDetection() {
  DLNA_LOG("======== OnStop Detection is Start by ID: %d ========", id_);
  StopDetector detector(endReached_, stopSeen_);
  while (connected_ && !closeRequest_) {
    if (!Selected() || !Process().threadsEnabled) {
      stopDetectStopped_ = true;
      PauseUnlessClosing(stopPause_, closeRequest_, 10, 100);
      continue;
    }
    stopDetectStopped_ = false;
    std::int64_t duration;
    {
      std::lock_guard<std::mutex> guard(mediaLock_);
      duration = media_.duration;
    }
    // During a seek the target stands in for the position, so the end test below already works
    // with the place being sought.
    if (seeking_) progress_ = seekTarget_.load();
    // Near the end the state is asked for again to catch the stop early: duration 200 and
    // progress_ 198 leave 2. A position past the duration gives a negative value and qualifies
    // too.
    const std::int64_t left = duration - progress_;
    if (left != 0 && left < 3)
      ReAcquireDMRState();
    else if (progress_ == 2)
      ReAcquireDMRState();
    RendererRecord fresh;
    if (FreshRenderer(&fresh)) AdoptRendererState(fresh);

    int state = Selected() ? playState_.load() : kUnknown;
    // The value is published before the substitution below, so CoverDetection sees what was really
    // reported.
    transportState_ = state;
    const bool error = transportError_ == 1;
    // A state without a name is replaced by the previous one, so that a stray value does not look
    // like a transition. A previous value of -2 is not used.
    if (TransportStateName(state)[0] == '\0' && detector.Previous() != -2) {
      DLNA_LOG("DMR Error State: %d from %s by ID %d", state, FriendlyName().c_str(), id_);
      state = detector.Previous();
    }
    DLNA_LOG("DMR State: %s\tAV Transport: %s\tPlayback Time:%d/%d from %s by ID %d", TransportStateName(state),
             error ? "ERROR_OCCURRED" : "OK", static_cast<int>(duration), static_cast<int>(progress_.load()),
             FriendlyName().c_str(), id_);
    StopPass pass;
    pass.state = state;
    pass.error = error;
    pass.duration = duration;
    pass.progress = progress_;
    pass.seekTarget = seekTarget_;
    pass.seeking = seeking_;
    // exchange reads and clears in one step, so a stop by action is handed to one pass only and
    // one set meanwhile is not lost.
    pass.stoppedByAction = stoppedByAction_.exchange(false);
    const StopVerdict verdict = detector.Pass(pass);
    if (verdict.progressToZero) progress_ = 0;
    if (verdict.seekReachedEnd) DLNA_LOG("======== Seek Time Equals Duration by ID: %d ========", id_);
    if (verdict.clearSeekTarget) seekTarget_ = 0;
    if (verdict.reason != 0) OnStop(verdict.reason);
    PauseUnlessClosing(stopPause_, closeRequest_, 10, 100);
  }
  DLNA_LOG("======== OnStop Detection is Stopped by ID: %d ========", id_);
  stopDetectStopped_ = true;
}

// Two watchers may see an end in the same pass: the first reason wins and
// only one close thread runs per session; nobody joins it from a watcher.
void KTDController::OnStop(int reason) {
  closeRequest_ = true;
  ReAcquireDMRState();
  int mediaClass;
  {
    std::lock_guard<std::mutex> guard(mediaLock_);
    mediaClass = media_.mediaClass;
  }
  if (mediaClass == kMediaImage && reason != kReasonCovered) return;
  // OnDisconnect takes the same lock, which makes testing and setting closePending_ one step
  // across both paths.
  std::lock_guard<std::mutex> guard(stopLock_);
  if (closePending_) {
    DLNA_LOG("======== OnStop reason: %d ignored, reason %d came first by ID: %d ========", reason,
             lastStopReason_.load(), id_);
    return;
  }
  DLNA_LOG("======== OnStop reason: %d in %s by ID: %d ========", reason, FriendlyName().c_str(), id_);
  // stoppedByEvent_ keeps RefreshMediaProgress from polling. A cover of anything but an image
  // leaves it unchanged.
  if (reason != kReasonCovered || mediaClass == kMediaImage) stoppedByEvent_ = true;
  actionInFlight_ = false;
  progress_ = 0;
  relativeTime_ = 0;
  playState_ = kNoMedia;
  lastStopReason_ = reason;
  // In these two situations the reason and the reset state are kept, but no close thread starts
  // and closePending_ stays false.
  if (insideMediaSource_ || destructing_) return;
  closePending_ = true;
  StartCloseThread();
}

// Clearing connected_ ends the watcher loops. Unlike OnStop, this leaves the playback fields
// alone, and it does nothing when a close is already pending.
void KTDController::OnDisconnect(int reason) {
  std::lock_guard<std::mutex> guard(stopLock_);
  if (closePending_ || destructing_) return;
  DLNA_LOG("======== OnDisconnect reason: %d in %s by ID: %d ========", reason, FriendlyName().c_str(), id_);
  connected_ = false;
  lastStopReason_ = reason;
  closePending_ = true;
  StartCloseThread();
}

void KTDController::CloseDMCStructure() {
  DLNA_LOG("======== Close DMC structure by ID: %d ========", id_);
  // The flag must be set before the wake-ups, or a woken watcher would find no request and go back
  // to sleep.
  closeRequest_ = true;
  positionLatch_.Wake();
  coverPause_.Wake();
  stopPause_.Wake();
  // Bounded: the watchers notice the close request within a pass.
  for (int i = 0; i < 100; ++i) {
    // The wait ends as soon as all four flags are set, or after 100 rounds of 300 ms, about 30 s.
    // CloseDevice runs in both cases.
    if (progressStopped_ && coverStopped_ && loginStopped_ && stopDetectStopped_) break;
    generalPause_.Sleep(300);
  }
  CloseDevice();
  const int reason = lastStopReason_;
  if (destructing_) return;  // the derived part that would hear it is going
  if (reason == kReasonRendererGone)
    OnDisconnected(reason);
  else
    OnStopped(reason);
}

}  // namespace dlna
