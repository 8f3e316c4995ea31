/*
 * Receives one screen stream by handing video and audio to two inherited channels and sending
 * control requests through the attached command client. Calls from the application, such as Start,
 * Stop and Pause, go out through ClientRequest, while the On... handlers apply or log what is
 * reported from the other side. Both paths meet in state_, which is changed under stateLock_ so
 * that a late reply can't undo a stop or close. Frames are pulled from the channels, and
 * IsReadyToRecv sleeps on arrival_ until a channel's arrival handler wakes it.
 */
#include "sdk/lmc2/recv_screen_stream.h"

#include <chrono>

namespace Lumacast2 {

RecvScreenStream::RecvScreenStream() {
  SetGenderType(GENDER_TYPE_RECV);
  // The empty locked block matters: a waiter holds waitLock_ from testing the queues until it
  // sleeps, so taking the lock here puts the notification either before the test or after the
  // sleep has begun. Without it, a frame arriving in between would wake nobody and the waiter
  // would sleep out its full time.
  auto wake = [this] {
    { std::lock_guard<std::mutex> g(waitLock_); }
    arrival_.notify_all();
  };
  video_->SetArrivalHandler(wake);
  audio_->SetArrivalHandler(wake);
}

RecvScreenStream::~RecvScreenStream() {
  // The order counts. The handlers capture this and use waitLock_ and arrival_, which are
  // destroyed before the base class and its channels, so the channel threads are stopped first and
  // the handlers dropped afterwards.
  ShutdownChannels();
  video_->SetArrivalHandler(nullptr);
  audio_->SetArrivalHandler(nullptr);
}

void RecvScreenStream::SetClientBase(ClientBase* client) {
  // A newly attached client has seen no mute request, so the remembered value goes back to
  // unmuted; otherwise RequestMute(true) could be skipped as a repeat.
  mute_ = false;
  ScreenStream::SetClientBase(client);
}

std::int32_t RecvScreenStream::Start(ScreenParamType* param, std::int32_t) {
  if (!param) return SetError(-6527004, std::string("pScreenParam"));
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "Start %d %d this:%p", param->bAudio, param->bVideo,
         static_cast<void*>(this));
  // The channels are put into receiving before the request goes out, so that frames which follow
  // it find them ready. A channel failure ends the call with that channel's error, and the client
  // is not asked.
  if (param->bVideo && video_->StartRecv(&param->VideoParam) < 0) return FromChannel(*video_);
  if (param->bAudio && audio_->StartRecv(&param->AudioParam) < 0) return FromChannel(*audio_);
  const std::int32_t id = GetStreamID();
  const std::int32_t r = ClientRequest([&](ClientBase& c) { c.StartRecv(id, param); });
  if (r == 0) {
    std::lock_guard<std::mutex> guard(stateLock_);
    // A stream that closed while the request was under way must stay closed. Without a client
    // there was no request to wait for, so even the initial kClosed becomes kStarted.
    if (state_ != kClosed || !HasClient()) state_ = kStarted;
  }
  return r;
}

std::int32_t RecvScreenStream::ChangeScreen(ScreenParamType param) {
  const std::int32_t id = GetStreamID();
  const std::int32_t r = ClientRequest([&](ClientBase& c) { c.ChangeScreen(id, param); });
  // Positive codes are flattened to 0, so callers see either a negative error or plain success.
  return r < 0 ? r : 0;
}

std::int32_t RecvScreenStream::RequestMute(bool mute) {
  // A repeat of the accepted value sends nothing and leaves the error record as it was. mute_
  // changes only after the request did not fail, so a failed call can be tried again.
  if (mute == mute_) return 0;
  const std::int32_t id = GetStreamID();
  const std::int32_t r = ClientRequest([&](ClientBase& c) { c.RequestMute(id, mute); });
  if (r < 0) return r;
  mute_ = mute;
  return 0;
}

std::int32_t RecvScreenStream::RequestFullFrame(std::int32_t target) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "RequestFullFrame to:%d this:%p", target,
         static_cast<void*>(this));
  // ClientRequest would report 0 without a client; here a missing client is made an error, since
  // no full frame could then be asked for.
  if (!HasClient()) return SetError(-6527004, std::string("m_pClientBase"));
  const std::int32_t id = GetStreamID();
  return ClientRequest([&](ClientBase& c) { c.RequestFullFrame(id, target); });
}

std::int32_t RecvScreenStream::GetRecvVideoQueueSize() { return video_->QueuedVideoFrames(); }

bool RecvScreenStream::IsReadyToRecvVideo(std::int32_t waitMs) {
  return video_->IsReadyToRecvVideo(waitMs);
}

std::int32_t RecvScreenStream::RecvVideo(VideoFrame* frame, std::int32_t waitMs) {
  video_->RecvVideo(frame, waitMs);
  return FromChannel(*video_);
}

std::int32_t RecvScreenStream::GetRecvAudioQueueSize() {
  const std::int32_t samples = audio_->QueuedSamples();
  audio_->SetError(samples);
  return samples;
}

bool RecvScreenStream::IsReadyToRecvAudio(std::int32_t waitMs) {
  return audio_->IsReadyToRecvAudio(waitMs);
}

std::int32_t RecvScreenStream::RecvAudio(AudioFrame* frame, std::int32_t waitMs) {
  audio_->RecvAudio(frame, waitMs);
  return FromChannel(*audio_);
}

bool RecvScreenStream::IsReadyToRecv(std::int32_t waitMs) {
  auto waiting = [this] {
    return video_->QueuedVideoFrames() > 0 || audio_->HasFrame() || video_->HasThumbnail();
  };
  std::unique_lock<std::mutex> lock(waitLock_);
  if (waiting()) return true;
  // A negative wait counts as 0, which tests the queues once more and returns. The predicate is
  // tested again after each wake-up, so a spurious one doesn't end the wait early.
  arrival_.wait_for(lock, std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs), waiting);
  return video_->QueuedVideoFrames() > 0 || audio_->HasFrame();
}

bool RecvScreenStream::OnStart(ScreenParamType* param, std::int32_t layout) {
  if (!param) return false;
  KT_LOG(GetLog(), Logger::LEVEL_INFO,
         "OnStartRecv layout:%d audio:%d video:%d SampleRate:%d Channels:%d BitsPerSample:%d "
         "secure:%d this:%p",
         layout, param->bAudio, param->bVideo, param->AudioParam.nSampleRate,
         param->AudioParam.nChannels, param->AudioParam.nBitsPerSample, param->VideoParam.bSecure,
         static_cast<void*>(this));
  if (param->bVideo && video_->StartRecv(&param->VideoParam) < 0) return false;
  if (param->bAudio && audio_->StartRecv(&param->AudioParam) < 0) return false;
  SetState(kStarted);
  return true;
}

void RecvScreenStream::OnSetRetransmit(bool enable) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnSetRetransmit %d this:%p", enable, static_cast<void*>(this));
}

bool RecvScreenStream::OnChangeLayout(std::int32_t layout) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnChangeLayout %d this:%p", layout, static_cast<void*>(this));
  return true;
}

bool RecvScreenStream::OnPeerGenderChanged() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnPeerGenderChanged this:%p", static_cast<void*>(this));
  return true;
}

void RecvScreenStream::OnScreenParamChanged(ScreenParamType) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnScreenParamChanged this:%p", static_cast<void*>(this));
}

void RecvScreenStream::OnVolumeNotification(std::int32_t volume) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnVolumeNotification %d this:%p", volume,
         static_cast<void*>(this));
}

std::int32_t RecvScreenStream::Stop(std::int32_t value) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Stop this:%p", static_cast<void*>(this));
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    if (state_ == kClosed) return 0;
    // The state is set before the channels stop, so an OnStop or Pause arriving meanwhile already
    // sees kStopped and returns early. The lock is released first because ClientRequest may take
    // time and other handlers need the state.
    state_ = kStopped;
  }
  video_->StopRecv();
  audio_->StopRecv();
  const std::int32_t id = GetStreamID();
  // The outcome of the request is not passed on: locally the stream has stopped whatever the
  // client reports, so Stop returns 0.
  ClientRequest([&](ClientBase& c) { c.StopRecv(id, value); });
  return 0;
}

std::int32_t RecvScreenStream::Pause() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Pause recv this:%p", static_cast<void*>(this));
  if (GetState() == kStopped) {
    SetError(0);
    return 0;
  }
  const std::int32_t id = GetStreamID();
  const std::int32_t r = ClientRequest([&](ClientBase& c) { c.PauseRecv(id); });
  if (r == 0) {
    std::lock_guard<std::mutex> guard(stateLock_);
    // Only kStarted moves to kPaused. If a stop or close came in during the request, its state
    // stands.
    if (state_ == kStarted) state_ = kPaused;
  }
  return r;
}

// The state follows only a request that succeeded.
std::int32_t RecvScreenStream::Resume() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Resume recv this:%p", static_cast<void*>(this));
  if (GetState() == kStopped) {
    SetError(0);
    return 0;
  }
  const std::int32_t id = GetStreamID();
  const std::int32_t r = ClientRequest([&](ClientBase& c) { c.ResumeRecv(id); });
  if (r == 0) {
    std::lock_guard<std::mutex> guard(stateLock_);
    if (state_ == kPaused) state_ = kStarted;
  }
  return r;
}

void RecvScreenStream::OnStop() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnStopRecv this:%p", static_cast<void*>(this));
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    // After a local Stop the channels have already been told to stop, and a closed stream must not
    // fall back to kStopped, so both cases end here.
    if (state_ == kStopped || state_ == kClosed) return;
    state_ = kStopped;
  }
  video_->StopRecv();
  audio_->StopRecv();
}

}  // namespace Lumacast2
