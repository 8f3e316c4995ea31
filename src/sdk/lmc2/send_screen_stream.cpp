/*
 * Drives the sending side of a stream: frames go to the video and audio channels, and control
 * calls go to the client through ClientRequest. Start opens the wanted channels before it sends
 * the request, and the stream counts as started only once that request succeeds. Stop works the
 * other way round, stopping both channels before it tells the client. OnStart and OnStop make the
 * matching local changes without sending a request. State changes that depend on the current state
 * are made under stateLock_, so a closed or stopped stream is not revived by mistake.
 */
#include "sdk/lmc2/send_screen_stream.h"

namespace Lumacast2 {

SendScreenStream::SendScreenStream() { SetGenderType(GENDER_TYPE_SEND); }

// Runs in this destructor's body, while the channels and the base parts of the object still exist.
SendScreenStream::~SendScreenStream() { ShutdownChannels(); }

// Refuses the change and leaves the gender and the channels as they are.
std::int32_t SendScreenStream::ChangeGenderToRecvScreenStream() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "ChangeGenderToRecvScreenStream this:%p",
         static_cast<void*>(this));
  return SetError(-6527011);
}

// Accepts whatever parameters it is given and clears the last error; no channel is touched.
std::int32_t SendScreenStream::OnRequestThumbnail(VideoParamType) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnRequestThumbnail this:%p", static_cast<void*>(this));
  SetError(0);
  return 0;
}

void SendScreenStream::OnStopThumbnail() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnStopThumbnail this:%p", static_cast<void*>(this));
}

std::int32_t SendScreenStream::SetRetransmit(bool enable) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "SetRetransmit %d this:%p", enable, static_cast<void*>(this));
  // The id is fetched before the request is built. The lambda captures locals by reference, so it
  // is valid only while this call runs; the same pattern is used for the other requests.
  const std::int32_t id = GetStreamID();
  // A request that failed reports its failure.
  return ClientRequest([&](ClientBase& c) { c.SetRetransmit(id, enable); });
}

std::int32_t SendScreenStream::Start(ScreenParamType* param, std::int32_t layout) {
  // Has to come before the log line, which reads through the pointer.
  if (!param) return SetError(-6527004, std::string("pScreenParam"));
  KT_LOG(GetLog(), Logger::LEVEL_INFO,
         "Start layout:%d a:%d v:%d hz:%d ch:%d bits:%d w:%d h:%d vcd:%d secure:%d this:%p", layout,
         param->bAudio, param->bVideo, param->AudioParam.nSampleRate, param->AudioParam.nChannels,
         param->AudioParam.nBitsPerSample, param->VideoParam.usWidth, param->VideoParam.usHeight,
         static_cast<int>(param->VideoParam.VideoCodec), param->VideoParam.bSecure,
         static_cast<void*>(this));
  // A channel is started only when its flag is set. If it fails, its error is passed on through
  // FromChannel and no request is sent.
  if (param->bVideo && video_->StartSend(&param->VideoParam) < 0) return FromChannel(*video_);
  if (param->bAudio && audio_->StartSend(&param->AudioParam) < 0) return FromChannel(*audio_);
  const std::int32_t id = GetStreamID();
  const std::int32_t r = ClientRequest([&](ClientBase& c) { c.StartSend(id, param, layout); });
  // A failed request leaves the state as it was.
  if (r == 0) SetState(kStarted);
  return r;
}

// Only the request is sent; the local state and channels do not change.
std::int32_t SendScreenStream::ChangeLayout(std::int32_t layout) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "ChangeLayout %d this:%p", layout, static_cast<void*>(this));
  const std::int32_t id = GetStreamID();
  return ClientRequest([&](ClientBase& c) { c.ChangeLayout(id, layout); });
}

// Tells the client about the new parameters without restarting the local channels.
std::int32_t SendScreenStream::NotifyScreenParamChanged(ScreenParamType param) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "NotifyScreenParamChanged w:%d h%d this:%p",
         param.VideoParam.usWidth, param.VideoParam.usHeight, static_cast<void*>(this));
  const std::int32_t id = GetStreamID();
  return ClientRequest([&](ClientBase& c) { c.ScreenChanged(id, param); });
}

std::int32_t SendScreenStream::VolumeNotification(std::int32_t volume) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "VolumeNotification Volume:%d this:%p", volume,
         static_cast<void*>(this));
  // A closed stream is refused here, before any request is made.
  if (GetState() == kClosed) return SetError(-6528001);
  const std::int32_t id = GetStreamID();
  return ClientRequest([&](ClientBase& c) { c.VolumeNotification(id, volume); });
}

std::int32_t SendScreenStream::SendVideo(VideoFrame* frame, std::int32_t latencyBuffer,
                                         std::int32_t waitMs) {
  const int r = video_->SendVideo(frame, latencyBuffer, waitMs);
  // Brings the channel's error over to the stream, so a caller can ask the stream why the send
  // failed.
  CopyError(*video_);
  return r;
}

std::int32_t SendScreenStream::GetSendVideoQueueUsed() {
  // The number of frames not yet acknowledged: with the counter at 120 and the last
  // acknowledgement at 117 the result is 3.
  return static_cast<std::int32_t>(video_->SequenceCounter() - video_->LastAcknowledged());
}

bool SendScreenStream::WaitSendVideoQueue(std::int32_t latencyBuffer, std::int32_t waitMs) {
  // Without time to wait the answer is false, even if the queue is already short enough.
  if (waitMs <= 0) return false;
  // Waits in slices of at most 100 ms so that a stopped channel is noticed early. A waitMs of 250
  // gives slices of 100, 100 and 50. Each pass takes 100 off the budget, however long WaitAck
  // really took.
  for (std::int32_t ms = waitMs; ms > 0; ms -= 100) {
    video_->WaitAck(ms < 100 ? ms : 100);
    // With latencyBuffer 3, a counter of 120 and 117 acknowledged, this succeeds. It is tested
    // before the channel's state, so a queue that has drained counts as success even if sending
    // has just ended.
    if (video_->SequenceCounter() - video_->LastAcknowledged() <=
        static_cast<std::uint32_t>(latencyBuffer))
      return true;
    if (!video_->IsSending() || !video_->IsRunning()) return false;
  }
  return false;
}

std::int32_t SendScreenStream::SendAudio(AudioFrame* frame) {
  const int r = audio_->SendAudio(frame);
  CopyError(*audio_);
  return r;
}

bool SendScreenStream::OnStart(ScreenParamType* param, std::int32_t) {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "OnStartSend secure:%d this:%p",
         param ? param->VideoParam.bSecure : 0, static_cast<void*>(this));
  // The state changes even when param is null; in that case no channel is started.
  SetState(kStarted);
  if (param) {
    // The caller's structure is filled in as well as read: both media are switched on and the
    // audio format is fixed, while the video parameters stay as given.
    param->bAudio = true;
    param->bVideo = true;
    param->AudioParam.nSampleRate = 44100;
    param->AudioParam.nChannels = 2;
    param->AudioParam.nBitsPerSample = 16;
    video_->StartSend(&param->VideoParam);
    audio_->StartSend(&param->AudioParam);
  }
  return true;
}

// Answers false and changes nothing, as do the screen parameter, mute and gender callbacks that
// follow.
bool SendScreenStream::OnRequestFullFrame() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnRequestFullFrame this:%p", static_cast<void*>(this));
  return false;
}

bool SendScreenStream::OnRequestChangeScreenParam(ScreenParamType param) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnRequestChangeScreenParam W:%d H:%d this:%p",
         param.VideoParam.usWidth, param.VideoParam.usHeight, static_cast<void*>(this));
  return false;
}

bool SendScreenStream::OnRequestMute(bool mute) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnRequestMute %d this:%p", mute, static_cast<void*>(this));
  return false;
}

bool SendScreenStream::OnPeerGenderChanged() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnPeerGenderChanged this:%p", static_cast<void*>(this));
  return false;
}

std::int32_t SendScreenStream::Stop(std::int32_t value) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "StopSend this:%p", static_cast<void*>(this));
  {
    // The test and the change share one lock, so a close from another thread cannot slip in
    // between and be overwritten with kStopped.
    std::lock_guard<std::mutex> guard(stateLock_);
    if (state_ != kClosed) state_ = kStopped;
  }
  video_->StopSend();
  audio_->StopSend();
  const std::int32_t id = GetStreamID();
  // The request may set an error of its own. Saving and restoring keeps the earlier one visible,
  // and the result is 0 however the request ends.
  SaveError();
  ClientRequest([&](ClientBase& c) { c.StopSend(id, value); });
  RestoreError();
  return 0;
}

std::int32_t SendScreenStream::Pause() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Pause send this:%p", static_cast<void*>(this));
  const std::int32_t id = GetStreamID();
  bool attached = false;
  // The channels are not stopped by a pause; only the request and the state express it.
  const std::int32_t r = ClientRequest([&](ClientBase& c) { c.PauseSend(id); }, &attached);
  if (r == 0) {
    std::lock_guard<std::mutex> guard(stateLock_);
    // When ClientRequest reports attached, a stream closed in the meantime stays closed. Otherwise
    // the state becomes kPaused whatever it was before.
    if (!attached || state_ != kClosed) state_ = kPaused;
  }
  return r;
}

std::int32_t SendScreenStream::Resume() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Resume send this:%p", static_cast<void*>(this));
  const std::int32_t id = GetStreamID();
  const std::int32_t r = ClientRequest([&](ClientBase& c) { c.ResumeSend(id); });
  if (r == 0) {
    std::lock_guard<std::mutex> guard(stateLock_);
    // Only a paused stream goes back to started, so one stopped or closed during the request keeps
    // that state.
    if (state_ == kPaused) state_ = kStarted;
  }
  return r;
}

void SendScreenStream::OnStop() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnStopSend this:%p", static_cast<void*>(this));
  // Sets the state and stops the channels, but sends no StopSend request, unlike Stop.
  SetState(kStopped);
  video_->StopSend();
  audio_->StopSend();
}

}  // namespace Lumacast2
