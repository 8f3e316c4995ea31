/*
 * Forwards receive operations to a single generation stream, which this object owns through a raw
 * pointer. CreateGenerationStream has to create that stream first; until then checked operations
 * fail with kInitFailed, yes-or-no queries answer false and setters do nothing. Events run the
 * other way, from the generation stream to the handlers of this object.
 */
#include "facade/recv_screen_stream_all.h"

#include "facade/my_recv_screen_stream_to_v2.h"
#include "facade/stream_guard.h"

namespace Lumacast2 {

RecvScreenStreamAll::RecvScreenStreamAll() { SetGenderType(GENDER_TYPE_RECV); }

// Deleted in the destructor body, while this class's part still exists, because the stream holds a
// pointer back to it. Deleting null is harmless when no stream was created.
RecvScreenStreamAll::~RecvScreenStreamAll() { delete generation_; }

std::int32_t RecvScreenStreamAll::CreateGenerationStream(std::int32_t protocolType) {
  StreamGuard guard;
  if (!guard.owns()) return SetError(kBusy);
  // Other protocol types count as success but create nothing, and an earlier stream stays in
  // place.
  if (protocolType != PROTOCOL_TYPE_LMCV2) return 0;
  auto* created = new MyRecvScreenStreamToV2(this);
  // The new stream already exists here, so a failed allocation would have left the old one usable.
  // Pointers taken earlier from GenerationStream() become invalid with this delete.
  delete generation_;
  generation_ = created;
  created->SetLog(GetLog());
  return 0;
}

std::int32_t RecvScreenStreamAll::NoStream() { return SetError(kInitFailed); }

// Runs one call on the generation stream and reduces its result to 0 or an error. A negative
// result takes over the stream's error; if that leaves no negative code here, the result itself is
// used, so -5 with no recorded cause ends in SetError(-5). A result of 0 or more clears the error
// and returns 0, so a positive value does not reach the caller.
template <class Call>
std::int32_t RecvScreenStreamAll::Checked(Call&& call) {
  RecvScreenStreamBase* stream = generation_;
  if (!stream) return NoStream();
  const std::int32_t result = call(*stream);
  if (result < 0) {
    CopyError(*stream);
    return GetErrorCode() < 0 ? GetErrorCode() : SetError(result);
  }
  SetError(0);
  return 0;
}

void RecvScreenStreamAll::SetStreamID(std::int32_t id) {
  if (generation_) generation_->SetStreamID(id);
}

std::int32_t RecvScreenStreamAll::GetStreamID() { return generation_ ? generation_->GetStreamID() : NoStream(); }

// Stopping with no stream counts as done: 0, with no error recorded.
std::int32_t RecvScreenStreamAll::Stop(std::int32_t value) { return generation_ ? generation_->Stop(value) : 0; }

std::int32_t RecvScreenStreamAll::Pause() {
  return Checked([](RecvScreenStreamBase& s) { return s.Pause(); });
}

std::int32_t RecvScreenStreamAll::Resume() {
  return Checked([](RecvScreenStreamBase& s) { return s.Resume(); });
}

bool RecvScreenStreamAll::IsVideoConnected() { return generation_ && generation_->IsVideoConnected(); }

bool RecvScreenStreamAll::IsAudioConnected() { return generation_ && generation_->IsAudioConnected(); }

std::int32_t RecvScreenStreamAll::SendPointerNotification(PointerParamType pointer) {
  return Checked([&](RecvScreenStreamBase& s) { return s.SendPointerNotification(pointer); });
}

void RecvScreenStreamAll::CloseStream() {
  if (generation_) generation_->CloseStream();
}

std::int32_t RecvScreenStreamAll::Start(ScreenParamType* param, std::int32_t layout) {
  return Checked([&](RecvScreenStreamBase& s) { return s.Start(param, layout); });
}

std::int32_t RecvScreenStreamAll::ChangeScreen(ScreenParamType param) {
  return Checked([&](RecvScreenStreamBase& s) { return s.ChangeScreen(param); });
}

std::int32_t RecvScreenStreamAll::RequestMute(bool mute) {
  return Checked([&](RecvScreenStreamBase& s) { return s.RequestMute(mute); });
}

std::int32_t RecvScreenStreamAll::RequestFullFrame(std::int32_t target) {
  return Checked([&](RecvScreenStreamBase& s) { return s.RequestFullFrame(target); });
}

// Bypasses Checked, which would turn a queue size of 3 into 0.
std::int32_t RecvScreenStreamAll::GetRecvVideoQueueSize() {
  return generation_ ? generation_->GetRecvVideoQueueSize() : NoStream();
}

// With no stream the answer is an immediate false, without waiting for waitMs.
bool RecvScreenStreamAll::IsReadyToRecvVideo(std::int32_t waitMs) {
  return generation_ && generation_->IsReadyToRecvVideo(waitMs);
}

std::int32_t RecvScreenStreamAll::RecvVideo(VideoFrame* frame, std::int32_t waitMs) {
  return Checked([&](RecvScreenStreamBase& s) { return s.RecvVideo(frame, waitMs); });
}

std::int32_t RecvScreenStreamAll::GetRecvAudioQueueSize() {
  return Checked([](RecvScreenStreamBase& s) { return s.GetRecvAudioQueueSize(); });
}

void RecvScreenStreamAll::SetRecvReserved(std::int32_t value) {
  if (generation_) generation_->SetRecvReserved(value);
}

bool RecvScreenStreamAll::IsReadyToRecvAudio(std::int32_t waitMs) {
  return generation_ && generation_->IsReadyToRecvAudio(waitMs);
}

std::int32_t RecvScreenStreamAll::RecvAudio(AudioFrame* frame, std::int32_t waitMs) {
  return Checked([&](RecvScreenStreamBase& s) { return s.RecvAudio(frame, waitMs); });
}

bool RecvScreenStreamAll::IsReadyToRecv(std::int32_t waitMs) { return generation_ && generation_->IsReadyToRecv(waitMs); }

}  // namespace Lumacast2
