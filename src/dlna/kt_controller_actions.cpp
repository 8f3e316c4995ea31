// Renderer actions: each begins its latch, sends the request through the
// control point and waits for the response within the action's time.
#include <condition_variable>
#include <cstdio>
#include <functional>

#include "dlna/kt_controller_internal.h"

namespace dlna {

namespace {

// InstanceID goes in first and callers append the rest, because UPnP expects the in-arguments of
// an action in the order its service description gives them.
ActionArguments Instance(const RendererRecord& r) { return {{"InstanceID", std::to_string(r.instanceId)}}; }

// Results of the control point in the controller's terms: a renderer that
// does not answer at all is a time-out, whatever the reason.
int MapShortResult(int result) {
  if (result == 0) return 0;
  if (result == kCpNoService) return kNoRenderer;
  if (result == kCpNoAnswer || result == kCpTimedOut) return kActionTimedOut;
  // Whatever is left, a renderer's own error code included, is folded into one failure; callers
  // that need the raw number find it in lastResult_, which the answer handlers fill.
  return kActionFailed;
}

}  // namespace

// The macro returns from the method that uses it, so it belongs at the top of a member returning
// int, before any latch is begun. name has to be a string literal, since it is joined to its
// neighbours at compile time. With zero true an unselected renderer reads as 0, for getters whose
// callers expect a plain number; otherwise it is kNoRenderer.
#define GUARD_RENDERER(name, zero)                                                          \
  do {                                                                                      \
    if (!Selected()) {                                                                      \
      DLNA_LOG("======== The target device didn't connect or discover by ID: %d ========", id_); \
      return (zero) ? 0 : kNoRenderer;                                                      \
    }                                                                                       \
    if (destructing_) {                                                                     \
      DLNA_LOG("======== " name " didn't execute due to destructor section by ID %d ========", id_); \
      return kActionFailed;                                                                 \
    }                                                                                       \
  } while (0)

// The handler is wrapped so that it runs under the liveness lock and only while the controller
// still exists. That mutex is not recursive, and several handlers take mediaLock_ as well, so a
// caller must hold neither lock when it calls Send.
void KTDController::Send(UpnpService service, const char* action, ActionArguments in, std::vector<std::string> out,
                         Event& latch, std::uint64_t ticket, Handler handler) {
  const RendererRecord renderer = Renderer();
  auto cp = SharedControlPoint();
  auto live = liveness_;
  auto guarded = [live, handler](int result, const ReplyValues& values) {
    std::lock_guard<std::mutex> guard(live->lock);
    if (live->self) handler(result, values);  // the forwarder drops answers nobody waits for
  };
  // Without a control point or handle the handler runs right here, on the calling thread, with
  // kCpNoService. It thus completes the caller's ticket, and the wait that follows ends at once
  // instead of running to its time-out.
  if (!cp || !renderer.handle) {
    guarded(kCpNoService, ReplyValues());
    return;
  }
  (void)latch;
  (void)ticket;
  cp->Invoke(renderer, service, action, in, out, guarded);
}

// Decides only whether an answer may change the controller's state. A handler that gets false
// still has to complete its latch, or the thread waiting on the ticket would sit out its full
// time.
bool KTDController::HandlerMayRun(const char* what) {
  if (connected_ && !destructing_) return true;
  DLNA_LOG("======== The %s is time-out and return directly by ID: %d ========", what, id_);
  return false;
}

// The 30 s wait of Play and SetAVTransportURI.
int KTDController::WaitLong(std::uint64_t ticket) {
  int result = 0;
  // 200 steps of 150 ms make the 30000 ms named in the log.
  if (actionLatch_.Wait(ticket, 150, 200, &result) == kEventTimedOut) {
    DLNA_LOG("======== Time-out for %d ms and then to stop by ID:%d ========", 30000, id_);
    DLNA_LOG("======== Quick Stop without Response by ID: %d ========", id_);
    const RendererRecord renderer = Renderer();
    // This Stop takes no ticket and ignores its answer: the caller has already waited 30 s and is
    // not held up again. It keeps a renderer that took the request late from playing on
    // unattended.
    if (auto cp = SharedControlPoint())
      cp->Invoke(renderer, UpnpService::AVTransport, "Stop", Instance(renderer), {}, [](int, const ReplyValues&) {});
    return kActionTimedOut;
  }
  if (result == 0) return 0;
  // Only the long wait singles out 501; the same result passing through MapShortResult becomes
  // kActionFailed.
  if (result == 501) return kVideoUnsupported;
  if (result == kCpNoAnswer || result == kCpTimedOut) return kActionTimedOut;
  return kActionFailed;
}

// The longest wait is stepMs times count: 500 and 20 give the transport and rendering actions 10
// s, 400 and 20 give the position and reacquire queries 8 s.
int KTDController::WaitShort(Event& latch, std::uint64_t ticket, int stepMs, int count) {
  int result = 0;
  if (latch.Wait(ticket, stepMs, count, &result) == kEventTimedOut) {
    DLNA_LOG("======== Time out for %d ms by ID:%d ========", stepMs * count, id_);
    return kActionTimedOut;
  }
  return MapShortResult(result);
}

// Completes latch for ticket with result unless the answer belongs to an
// abandoned request.
#define ANSWER(latch, ticket, name)                                                                   \
  if (!(latch).IsCurrent(ticket)) {                                                                   \
    DLNA_LOG("======== Loss package of " name " for previous operation by ID: %d ========", id_);     \
    return;                                                                                           \
  }

// Runs on the caller's thread up to WaitLong, while the answer handler updates the play state and
// then completes the ticket. The settling before it is best effort: its result is ignored and Play
// is sent even if the renderer still reports a transition.
int KTDController::PlayEx() {
  // Give a renderer that is still taking the URI in up to a second.
  SettleRenderer([](int state) { return state != kTransitioning; }, 1000);
  // A zero ticket means another action holds the latch. Play, Pause, Stop, Seek,
  // SetAVTransportURI, mute and volume share actionLatch_, so only one of them is under way at a
  // time.
  const std::uint64_t ticket = actionLatch_.TryBegin();
  if (!ticket) {
    DLNA_LOG("======== PlayEx is pending by ID: %d ========", id_);
    return kDeviceBusy;
  }
  actionInFlight_ = true;
  const RendererRecord r = Renderer();
  auto args = Instance(r);
  args.push_back({"Speed", "1"});
  Send(UpnpService::AVTransport, "Play", args, {}, actionLatch_, ticket, [this, ticket](int result, const ReplyValues&) {
    // An answer to an abandoned request leaves the handler here, before it can touch the play
    // state or complete a ticket that now belongs to a newer action.
    ANSWER(actionLatch_, ticket, "OnPlayResponse");
    if (CurrentUri().empty())
      DLNA_LOG("======== This response may be before action because we didn't do streaming currently by ID: %d ========", id_);
    if (HandlerMayRun("OnPlayResponse") && result == 0) {
      playbackStarted_ = true;
      stoppedByEvent_ = false;
      int mediaClass;
      {
        // mediaClass and the URI are read under one lock, so playingUrl_ names the same media
        // whose class picks the play state below.
        std::lock_guard<std::mutex> guard(mediaLock_);
        mediaClass = media_.mediaClass;
        playingUrl_ = currentUri_;
      }
      // A still image has no running playback, so a successful Play of one is recorded as
      // kStopped, and that is also the state the renderer is then expected to report.
      playState_ = mediaClass == kMediaImage ? kStopped : kPlaying;
      ExpectRendererState(playState_);
    }
    lastResult_ = result;
    actionInFlight_ = false;
    // Complete comes last because it wakes the thread in WaitLong, which may read expectedState_
    // or start another action straight away; all state has to be in place by then.
    actionLatch_.Complete(ticket, result);
  });
  actionInFlight_ = false;
  return WaitLong(ticket);
}

// Sends only Pause; the resume half is PlayEx, and PauseResume chooses between the two from
// playState_.
int KTDController::PauseResumeEx() {
  const std::uint64_t ticket = actionLatch_.TryBegin();
  if (!ticket) {
    DLNA_LOG("======== PauseResumeEx is pending by ID: %d ========", id_);
    return kDeviceBusy;
  }
  actionInFlight_ = true;
  Send(UpnpService::AVTransport, "Pause", Instance(Renderer()), {}, actionLatch_, ticket,
       [this, ticket](int result, const ReplyValues&) {
         ANSWER(actionLatch_, ticket, "OnPauseResumeResponse");
         if (result == 0) {
           playState_ = kPaused;
           ExpectRendererState(kPaused);
         }
         lastResult_ = result;
         actionInFlight_ = false;
         actionLatch_.Complete(ticket, result);
       });
  actionInFlight_ = false;
  return WaitShort(actionLatch_, ticket, 500, 20);
}

// Stop is split into a request and a wait so that MediaSourceByLocalFile can check and publish the
// file between the two; here they run back to back.
int KTDController::StopEx(bool quick) {
  (void)quick;
  std::uint64_t ticket = 0;
  const int sent = SendStop(&ticket);
  if (sent != 0) return sent;
  return AwaitStop(ticket);
}

int KTDController::AwaitStop(std::uint64_t ticket) { return WaitShort(actionLatch_, ticket, 500, 20); }

// A return of 0 means the request went out, not that the renderer stopped; the outcome comes from
// AwaitStop with the same ticket. When the latch is busy the ticket handed back is 0 and there is
// nothing to wait for.
int KTDController::SendStop(std::uint64_t* ticketOut) {
  const std::uint64_t ticket = actionLatch_.TryBegin();
  *ticketOut = ticket;
  if (!ticket) {
    DLNA_LOG("======== StopEx is pending by ID: %d ========", id_);
    return kDeviceBusy;
  }
  actionInFlight_ = true;
  Send(UpnpService::AVTransport, "Stop", Instance(Renderer()), {}, actionLatch_, ticket,
       [this, ticket](int result, const ReplyValues&) {
         ANSWER(actionLatch_, ticket, "OnStopResponse");
         if (HandlerMayRun("OnStopResponse") && result == 0) {
           playState_ = kStopped;
           ExpectRendererState(kStopped);
         }
         lastResult_ = result;
         actionInFlight_ = false;
         actionLatch_.Complete(ticket, result);
       });
  actionInFlight_ = false;
  return 0;
}

// Sets the renderer's URI and waits up to 30 s for the answer. An empty uriIn is accepted only in
// repeat mode, where it stands for the URI and metadata of the previous push.
int KTDController::SetUri(const std::string& uriIn, const std::string& metadataIn, int settleMs) {
  // Give the Stop sent before up to half a second to take.
  if (settleMs > 0)
    SettleRenderer([](int state) { return state != kPlaying && state != kTransitioning; }, settleMs);
  DLNA_LOG("======== Get the repeat flag %d by ID: %d ========", repeat_ ? 1 : 0, id_);
  std::string uri = uriIn, metadata = metadataIn;
  if (repeat_) {
    DLNA_LOG("======== Reuse the URI for Repeat by ID: %d ========", id_);
    std::lock_guard<std::mutex> guard(mediaLock_);
    // A new URI in repeat mode means the file was published again, so the remembered ones are
    // dropped; an empty one picks up what the last push stored.
    if (!uri.empty()) {
      currentUri_.clear();
      playingUrl_.clear();
    } else {
      uri = currentUri_;
      metadata = metadata_;
    }
  }
  int mediaClass;
  std::int64_t duration;
  {
    std::lock_guard<std::mutex> guard(mediaLock_);
    mediaClass = media_.mediaClass;
    duration = media_.duration;
  }
  // CheckMediaFile stores kUnknownDuration when it finds no length for audio or video, so such
  // media pass this test; only a plain zero on something other than an image is refused.
  if (duration == 0 && mediaClass != kMediaImage) {
    DLNA_LOG("======== Can not get duration by ID: %d ========", id_);
    return kActionFailed;
  }
  if (uri.empty()) {
    DLNA_LOG("======== Can not get URI by ID: %d ========", id_);
    return kActionFailed;
  }
  std::uint64_t ticket = 0;
  // Tries for the latch up to 16 times with 100 ms between, about 1.6 s in all. aborted_ is tested
  // before TryBegin, so an abort leaves the ticket at 0 and no latch held.
  for (int i = 0; i < 16 && !aborted_ && !(ticket = actionLatch_.TryBegin()); ++i) generalPause_.Sleep(100);
  if (!ticket) {
    DLNA_LOG("======== Set URI is pending by ID: %d ========", id_);
    return kDeviceBusy;
  }
  {
    std::lock_guard<std::mutex> guard(mediaLock_);
    // Stored before the request goes out, because the handler may run inside Send and clears
    // currentUri_ on failure; storing it afterwards would bring a refused URI back. The lock is
    // released first since that handler takes it too.
    currentUri_ = uri;
  }
  actionInFlight_ = true;
  auto args = Instance(Renderer());
  args.push_back({"CurrentURI", uri});
  args.push_back({"CurrentURIMetaData", metadata});
  Send(UpnpService::AVTransport, "SetAVTransportURI", args, {}, actionLatch_, ticket,
       [this, ticket](int result, const ReplyValues&) {
         ANSWER(actionLatch_, ticket, "OnSetUriResponse");
         if (result == 0) {
           endReached_ = false;
           stopSeen_ = false;
           // Moves the mark AdoptRendererState compares with, so a transport state asked for
           // before the new URI was accepted is ignored.
           actionDoneAt_ = SteadyMs();
         } else {
           // With the URI cleared, a later repeat that passes no URI of its own stops at the
           // empty-URI check above instead of sending again what the renderer refused.
           std::lock_guard<std::mutex> guard(mediaLock_);
           currentUri_.clear();
           playingUrl_.clear();
         }
         lastResult_ = result;
         actionInFlight_ = false;
         actionLatch_.Complete(ticket, result);
       });
  actionInFlight_ = false;
  return WaitLong(ticket);
}

// Seeks by time where the renderer supports it, else by count. Meanwhile GetMediaProgress reports
// the target, so the shown position does not jump back while the renderer is still seeking.
int KTDController::SeekEx(unsigned seconds) {
  const std::uint64_t ticket = actionLatch_.TryBegin();
  if (!ticket) {
    DLNA_LOG("======== Seek is pending by ID: %d ========", id_);
    return kDeviceBusy;
  }
  RendererRecord r;
  FreshRenderer(&r);
  ActionArguments args = Instance(r);
  if (r.seekRelTime) {
    char target[48];
    // Hours, minutes and seconds get at least two digits each: 3725 becomes 01:02:05. The hours
    // are not wrapped, and even the largest 32-bit value fits the buffer.
    std::snprintf(target, sizeof target, "%.2u:%.2u:%.2u", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    args.push_back({"Unit", "REL_TIME"});
    args.push_back({"Target", target});
  } else if (r.seekAbsCount) {
    args.push_back({"Unit", "ABS_COUNT"});
    args.push_back({"Target", std::to_string(seconds)});
  } else {
    // No request will follow to complete the ticket taken above, so it is completed here;
    // otherwise the latch would stay pending and block the next action.
    actionLatch_.Complete(ticket, kCpNoService);
    seeking_ = false;
    seekTarget_ = seekRestore_.load();
    return kNotSupported;
  }
  seekRestore_ = progress_.load();
  // The target is set before seeking_ is raised, because GetMediaProgress copies seekTarget_ into
  // the progress as soon as it sees the flag.
  seekTarget_ = seconds;
  seeking_ = true;
  actionInFlight_ = true;
  Send(UpnpService::AVTransport, "Seek", args, {}, actionLatch_, ticket, [this, ticket](int result, const ReplyValues&) {
    ANSWER(actionLatch_, ticket, "OnSeekResponse");
    seeking_ = false;
    if (result != 0) seekTarget_ = seekRestore_.load();
    else progress_ = seekTarget_.load();
    lastResult_ = result;
    actionInFlight_ = false;
    actionLatch_.Complete(ticket, result);
  });
  actionInFlight_ = false;
  const int result = WaitShort(actionLatch_, ticket, 500, 20);
  // After a time-out no handler has lowered the flag, and GetMediaProgress would go on pinning the
  // progress to the target.
  if (result != 0) seeking_ = false;
  return result;
}

// mute_ follows the renderer's answer, not the request: it changes only once SetMute has
// succeeded, so a refused or unanswered request leaves the old value.
int KTDController::SetMuteEx(int mute) {
  if (mute_ == kNotSupported) {
    DLNA_LOG("======== The target device is unsupported mute by ID: %d ========", id_);
    return kNotSupported;
  }
  const std::uint64_t ticket = actionLatch_.TryBegin();
  if (!ticket) {
    DLNA_LOG("======== Set mute is pending by ID: %d ========", id_);
    return kDeviceBusy;
  }
  actionInFlight_ = true;
  auto args = Instance(Renderer());
  // The allowed channel value is "Master"; renderers compare it exactly.
  args.push_back({"Channel", "Master"});
  args.push_back({"DesiredMute", mute ? "1" : "0"});
  Send(UpnpService::RenderingControl, "SetMute", args, {}, actionLatch_, ticket,
       [this, ticket, mute](int result, const ReplyValues&) {
         ANSWER(actionLatch_, ticket, "OnSetMuteStateResponse");
         if (result == 0) {
           mute_ = mute;
           DLNA_LOG("======== The DMR is %s now ========", mute ? "mute" : "unmute");
         }
         lastResult_ = result;
         actionInFlight_ = false;
         actionLatch_.Complete(ticket, result);
       });
  actionInFlight_ = false;
  return WaitShort(actionLatch_, ticket, 500, 20);
}

int KTDController::SetVolLevelEx(int level) {
  if (volume_ == kNotSupported) {
    DLNA_LOG("======== The target device is unsupported volume by ID: %d ========", id_);
    return kNotSupported;
  }
  const std::uint64_t ticket = actionLatch_.TryBegin();
  if (!ticket) {
    DLNA_LOG("======== Set volume is pending by ID: %d ========", id_);
    return kDeviceBusy;
  }
  // Keeps the level on the caller's scale; the handler copies it to volume_ on success, so
  // GetVolLevel gives back what was asked for and not the scaled number sent.
  desiredVolume_ = level;
  const int lo = volumeMin_, hi = volumeMax_;
  const int clamped = level < 0 ? 0 : (level > 100 ? 100 : level);
  // Maps 0 to 100 onto the renderer's range; the added 50 rounds to nearest. With a range of 0 to
  // 30, level 55 gives (1650 + 50) / 100 = 17 rather than 16. The product is 64-bit so that a wide
  // range cannot overflow.
  const int value = lo + static_cast<int>((static_cast<long long>(hi - lo) * clamped + 50) / 100);
  actionInFlight_ = true;
  auto args = Instance(Renderer());
  args.push_back({"Channel", "Master"});
  args.push_back({"DesiredVolume", std::to_string(value)});
  Send(UpnpService::RenderingControl, "SetVolume", args, {}, actionLatch_, ticket,
       [this, ticket](int result, const ReplyValues&) {
         ANSWER(actionLatch_, ticket, "OnSetVolLevelResponse");
         if (HandlerMayRun("OnSetVolLevelResponse") && result == 0) volume_ = desiredVolume_.load();
         lastResult_ = result;
         actionInFlight_ = false;
         actionLatch_.Complete(ticket, result);
       });
  actionInFlight_ = false;
  return WaitShort(actionLatch_, ticket, 500, 20);
}

// Uses a latch of its own, so asking for the position neither waits for a transport action nor
// makes one fail as busy.
int KTDController::GetMediaProgressEx() {
  const std::uint64_t ticket = positionLatch_.TryBegin();
  if (!ticket) {
    DLNA_LOG("======== Get progress is pending in GetMediaProgressEx by ID: %d ========", id_);
    return kDeviceBusy;
  }
  Send(UpnpService::AVTransport, "GetPositionInfo", Instance(Renderer()), {"RelTime", "TrackDuration"},
       positionLatch_, ticket, [this, ticket](int result, const ReplyValues& values) {
         ANSWER(positionLatch_, ticket, "OnGetPositionResponse");
         if (!HandlerMayRun("OnGetPositionResponse")) {
           // The ticket is completed even though the answer is not used, to release the thread
           // waiting below.
           positionLatch_.Complete(ticket, result);
           return;
         }
         long long seconds = 0;
         auto rel = values.find("RelTime");
         // A missing RelTime or a negative parse result counts as second 0, which can never move
         // the progress forward below.
         if (result == 0 && rel != values.end()) seconds = std::max(0LL, ParseUpnpTime(rel->second));
         DLNA_LOG("======== OnGetPositionResponse Result:%d RelativeSeconds:%d by ID: %d ========", result,
                  static_cast<int>(seconds), id_);
         if (result == 0) {
           relativeTime_ = seconds;
           // Only a lead of more than two seconds is corrected: with the counter at 10, an answer
           // of 12 is left alone and 13 is taken. The counter is not moved backwards here;
           // relativeTime_ keeps the renderer's figure either way.
           if (seconds > progress_ + 2) {
             DLNA_LOG("======== Correcting the current time counter to %d from %d  by ID: %d ========",
                      static_cast<int>(seconds), static_cast<int>(progress_.load()), id_);
             progress_ = seconds;
           }
         }
         lastResult_ = result;
         positionLatch_.Complete(ticket, result);
       });
  return WaitShort(positionLatch_, ticket, 400, 20);
}

// Asks the control point to look the renderer up again, then takes over its transport state. It
// does not go through Send, so it makes the same liveness and ticket checks itself.
int KTDController::ReAcquireDMRState() {
  const std::uint64_t ticket = reacquireLatch_.TryBegin();
  if (!ticket) {
    DLNA_LOG("======== Reacquire DMR state is pending in ReAcquireDMRState by ID: %d ========", id_);
    return kDeviceBusy;
  }
  const RendererRecord r = Renderer();
  auto cp = SharedControlPoint();
  if (!cp || !r.handle) {
    // The ticket is completed by hand because no callback will come.
    reacquireLatch_.Complete(ticket, kCpNoService);
    return kNoRenderer;
  }
  auto live = liveness_;
  cp->ReAcquire(r, [this, live, ticket](int result, const ReplyValues&) {
    std::lock_guard<std::mutex> guard(live->lock);
    if (!live->self) return;
    if (!reacquireLatch_.IsCurrent(ticket)) return;
    lastResult_ = result;
    reacquireLatch_.Complete(ticket, result);
  });
  const int result = WaitShort(reacquireLatch_, ticket, 400, 20);
  RendererRecord fresh;
  // Done even after a failure or time-out: AdoptRendererState judges the record by when its state
  // was asked for, so a stale one changes nothing.
  if (FreshRenderer(&fresh)) AdoptRendererState(fresh);
  return result;
}

// After Play, Pause or Stop the renderer takes a while to get there (a
// renderer still fetching and prerolling reads STOPPED for seconds after a
// successful Play): until it reports the state the action led to, or the
// grace time has passed, what it reports does not overrule the action.
void KTDController::ExpectRendererState(int state) {
  actionDoneAt_ = SteadyMs();
  expectedUntil_ = actionDoneAt_ + kStateGraceMs;
  expectedState_ = state;
}

// The renderer's own state, as last asked for, becomes the play state when
// it was asked for after our last answered action (an older answer may
// predate that action). Stands in for the renderer's state events.
void KTDController::AdoptRendererState(const RendererRecord& fresh) {
  // While an action is under way its answer decides the play state, and before the first
  // successful Play there is nothing for the renderer to correct.
  if (!playbackStarted_ || actionInFlight_ || actionLatch_.IsPending()) return;
  const std::int64_t asked =
      std::chrono::duration_cast<std::chrono::milliseconds>(fresh.stateAskedAt.time_since_epoch()).count();
  // A state asked for in the same millisecond as the last answer counts as older, since the order
  // of the two cannot be told.
  if (asked <= actionDoneAt_) return;
  {
    std::lock_guard<std::mutex> guard(mediaLock_);
    // An image is recorded as kStopped after a successful Play, so the renderer's state is not
    // applied to it.
    if (media_.mediaClass == kMediaImage) return;
  }
  const int state = TransportStateNumber(fresh.transportState);
  const int expected = expectedState_;
  // After Play the expected state is kPlaying: a STOPPED within kStateGraceMs is ignored, while
  // the same report after that time is believed. Either a match or the end of the grace time
  // clears the expectation, and from then on reports are taken as they come.
  if (expected >= 0) {
    if (state != expected && SteadyMs() < expectedUntil_) return;
    expectedState_ = -1;
  }
  // A state without a known number, or one in transition, leaves the play state as it was.
  if (state >= 0 && state != kTransitioning) playState_ = state;
  transportError_ = fresh.transportStatus == "ERROR_OCCURRED" ? 1 : 0;
}

// ---- waiting for the renderer ----

// The renderer's transport state asked for now, on the control point's
// own (a query, not an action: no latch); -1 when it gave none in time.
struct KTDController::StateQuery {
  // Guards done and state. The query is shared by the waiting thread and the callback, so an
  // answer that arrives after the wait has ended still writes to live memory; the callback never
  // touches the controller and needs no liveness check.
  std::mutex lock;
  std::condition_variable cv;
  // Kept apart from state because an answer may have arrived and still carry no usable state,
  // leaving -1.
  bool done = false;
  int state = -1;
};

int KTDController::AskTransportState(int timeoutMs) {
  return StateAnswer(AskTransportStateLater(timeoutMs), timeoutMs);
}

// Sends the query and returns at once, so the caller can work on and collect the result later with
// StateAnswer. A null pointer means nothing was sent, which StateAnswer reports as -1.
std::shared_ptr<KTDController::StateQuery> KTDController::AskTransportStateLater(int timeoutMs) {
  const RendererRecord r = Renderer();
  auto cp = SharedControlPoint();
  if (!cp || !r.handle || timeoutMs <= 0) return nullptr;
  auto answer = std::make_shared<StateQuery>();
  cp->Invoke(
      r, UpnpService::AVTransport, "GetTransportInfo", Instance(r), {"CurrentTransportState"},
      [answer](int result, const ReplyValues& values) {
        auto it = values.find("CurrentTransportState");
        std::lock_guard<std::mutex> guard(answer->lock);
        if (result == 0 && it != values.end()) answer->state = TransportStateNumber(it->second);
        answer->done = true;
        answer->cv.notify_all();
      },
      timeoutMs);
  return answer;
}

int KTDController::StateAnswer(const std::shared_ptr<StateQuery>& answer, int timeoutMs) {
  if (!answer || timeoutMs <= 0) return -1;
  std::unique_lock<std::mutex> guard(answer->lock);
  // The predicate covers an answer that came before the wait began as well as spurious wake-ups;
  // if time runs out, state still holds its initial -1.
  answer->cv.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return answer->done; });
  return answer->state;
}

// The fixed pauses between actions are bounds here: the wait ends as soon
// as the renderer reports a state that settles it.
bool KTDController::SettleRenderer(const std::function<bool(int)>& settled, int boundMs) {
  // A fixed deadline bounds the whole loop, however many queries it takes.
  const std::int64_t deadline = SteadyMs() + boundMs;
  for (;;) {
    const std::int64_t left = deadline - SteadyMs();
    if (left <= 0 || destructing_ || aborted_) return false;
    // Each query gets only the time that is left, so a silent renderer cannot stretch the wait
    // past the bound by its own time-out.
    const int state = AskTransportState(static_cast<int>(left));
    // The test for -1 has to come first: a condition such as "not in transition" would accept a
    // missing answer as settled.
    if (state >= 0 && settled(state)) return true;
    const std::int64_t rest = deadline - SteadyMs();
    // The pause spaces the queries out, and keeps the loop from spinning when AskTransportState
    // returns at once for want of a control point.
    if (rest > 0) generalPause_.Sleep(static_cast<int>(std::min<std::int64_t>(rest, 50)));
  }
}

// After a successful Play, Pause or Stop: until the renderer is there, within bound.
void KTDController::AwaitExpectedState(int result, int boundMs) {
  const int expected = expectedState_;
  // There is nothing to wait for when the action failed, or when AdoptRendererState has already
  // seen the expected state and cleared it to -1.
  if (result != 0 || expected < 0) return;
  SettleRenderer([expected](int state) { return state == expected; }, boundMs);
}

// ---- transport operations ----

int KTDController::Play() {
  DLNA_LOG("======== Play by ID %d ========", id_);
  GUARD_RENDERER("Play", false);
  const int result = PlayEx();
  // Waits up to half a second more for the renderer to report the new state; the result of Play
  // stays the same whether it does or not.
  AwaitExpectedState(result, 500);
  return result;
}

int KTDController::PauseResume() {
  DLNA_LOG("======== PauseResume by ID %d ========", id_);
  GUARD_RENDERER("PauseResume", false);
  int result;
  // Only a paused or playing controller has something to toggle. An image counts as kStopped and
  // so ends in kActionFailed.
  if (playState_ == kPaused)
    result = PlayEx();
  else if (playState_ == kPlaying)
    result = PauseResumeEx();
  else
    result = kActionFailed;
  AwaitExpectedState(result, 500);
  return result;
}

int KTDController::Stop() {
  DLNA_LOG("======== Stop by ID %d ========", id_);
  GUARD_RENDERER("Stop", false);
  if (!Process().threadsEnabled) {
    DLNA_LOG("======== Stop may be pending at busy loop by ID: %d ========", id_);
    return kActionFailed;
  }
  // playbackStarted_ is raised by a successful Play; before that, Stop reports success without
  // sending anything to the renderer.
  if (!playbackStarted_) {
    DLNA_LOG("======== The Instance didn't do playing so it could not do STOP action for Orvelt logout prevent by ID: %d ========", id_);
    return 0;
  }
  const int result = StopEx();
  if (result == 0) stoppedByAction_ = true;
  AwaitExpectedState(result, 500);
  return result;
}

int KTDController::SeekMediaFile(unsigned seconds) {
  DLNA_LOG("======== SeekMediaFile Seek Time: %d by ID %d ========", static_cast<int>(seconds), id_);
  GUARD_RENDERER("SeekMediaFile", false);
  return SeekEx(seconds);
}

int KTDController::SetVolLevel(int level) {
  DLNA_LOG("======== SetVolLevel %d by ID %d ========", level, id_);
  GUARD_RENDERER("SetVolLevel", false);
  return SetVolLevelEx(level);
}

int KTDController::GetVolLevel() {
  GUARD_RENDERER("GetVolLevel", false);
  if (volume_ == kNotSupported) {
    DLNA_LOG("======== The target device is unsupported volume by ID: %d ========", id_);
    return kNotSupported;
  }
  return volume_;
}

int KTDController::GetMaxVolLevel() {
  GUARD_RENDERER("GetMaxVolLevel", false);
  // Given in the renderer's own units, the same limits SetVolLevelEx scales into, whereas
  // GetVolLevel returns a level on the caller's scale.
  return volumeMax_;
}

int KTDController::GetMinVolLevel() {
  GUARD_RENDERER("GetMinVolLevel", false);
  return volumeMin_;
}

int KTDController::SetMuteState() {
  DLNA_LOG("======== SetMuteState by ID %d ========", id_);
  GUARD_RENDERER("SetMuteState", false);
  // Toggles from the last known state: 1 turns the sound back on, and any other value mutes it.
  return SetMuteEx(mute_ == 1 ? 0 : 1);
}

int KTDController::GetMuteState() {
  GUARD_RENDERER("GetMuteState", true);
  if (mute_ == kNotSupported) return kNotSupported;
  DLNA_LOG("The mute state is %s", mute_ == 1 ? "mute" : "unmute");
  return mute_ == 1 ? 0 : 1;
}

int KTDController::GetMediaDuration() {
  GUARD_RENDERER("GetMediaDuration", true);
  std::lock_guard<std::mutex> guard(mediaLock_);
  // An unknown length is shown as 0, so kUnknownDuration never reaches the caller as if it were a
  // number of seconds; longer values are capped to fit an int.
  if (media_.duration < 0 || media_.duration == kUnknownDuration) return 0;
  return static_cast<int>(std::min<std::int64_t>(media_.duration, INT32_MAX));
}

int KTDController::GetMediaProgress() {
  GUARD_RENDERER("GetMediaProgress", true);
  // During a seek the target replaces the counted progress, until SeekEx or its answer handler
  // lowers seeking_.
  if (seeking_) progress_ = seekTarget_.load();
  return static_cast<int>(progress_.load());
}

}  // namespace dlna
