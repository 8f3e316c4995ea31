/*
 * Offers one sending stream whichever generation the receiver speaks, by forwarding calls to a
 * generation stream it creates and owns. CreateGenerationStream picks the concrete class and
 * passes this object as owner, so events travel back up through it. Shared operations go through
 * Checked, which reduces results to 0 or an error, or through Value, which returns them untouched.
 * Operations that only some generations have are reached by dynamic_cast and have a fallback
 * answer. Until a generation stream exists, checked operations fail with kInitFailed.
 */
#include "facade/send_screen_stream_all.h"

#include "facade/my_send_screen_stream_to_v1.h"
#include "facade/my_send_screen_stream_to_v2.h"
#include "facade/my_send_screen_stream_up.h"
#include "facade/stream_guard.h"

namespace Lumacast2 {

SendScreenStreamAll::SendScreenStreamAll() { SetGenderType(GENDER_TYPE_SEND); }

// Done in the body, while this class's part still exists, because the stream's destructor closes
// it and the stream still points back here.
SendScreenStreamAll::~SendScreenStreamAll() { delete generation_; }

std::int32_t SendScreenStreamAll::CreateGenerationStream(std::int32_t protocolType) {
  StreamGuard guard;
  // Without the guard the call ends with kBusy and the current stream stays as it was.
  if (!guard.owns()) return SetError(kBusy);
  SendScreenStreamBase* created = nullptr;
  switch (protocolType) {
    case PROTOCOL_TYPE_LMCV1:
      created = new MySendScreenStreamToV1(this);
      break;
    case PROTOCOL_TYPE_UP:
      created = new MySendScreenStreamUP(this);
      break;
    case PROTOCOL_TYPE_LMCV2:
      created = new MySendScreenStreamToV2(this);
      break;
    default:
      // An unlisted type is no error: 0 is returned and the current stream, if there is one, is
      // kept.
      return 0;
  }
  // The replacement is complete before the old stream goes, so an exception while building it
  // leaves generation_ valid.
  delete generation_;
  generation_ = created;
  created->SetLog(GetLog());
  return 0;
}

std::int32_t SendScreenStreamAll::NoStream() { return SetError(kInitFailed); }

// Null both when there is no generation stream and when it is of another generation, since
// dynamic_cast of a null pointer gives null.
SendScreenStreamAllBase* SendScreenStreamAll::UnifiedGeneration() const {
  return dynamic_cast<SendScreenStreamUP*>(generation_);
}

// Used where the caller needs success or failure, not a value. If the call gives -3 and the stream
// recorded -20, the answer is -20; if it recorded nothing, -3 goes to SetError. A result of 7
// clears the error and returns 0, so IDs and counts go through Value instead.
template <class Call>
std::int32_t SendScreenStreamAll::Checked(Call&& call) {
  SendScreenStreamBase* stream = generation_;
  if (!stream) return NoStream();
  const std::int32_t result = call(*stream);
  if (result < 0) {
    CopyError(*stream);
    // A stream that failed without recording why still fails here.
    return GetErrorCode() < 0 ? GetErrorCode() : SetError(result);
  }
  SetError(0);
  return 0;
}

// Returns the stream's result unchanged, and with a stream present leaves this object's error code
// alone.
template <class Call>
std::int32_t SendScreenStreamAll::Value(Call&& call) {
  SendScreenStreamBase* stream = generation_;
  if (!stream) return NoStream();
  return call(*stream);
}

// An ID given before the generation stream exists is dropped, not remembered, so
// CreateGenerationStream has to come first.
void SendScreenStreamAll::SetStreamID(std::int32_t id) {
  if (generation_) generation_->SetStreamID(id);
}

std::int32_t SendScreenStreamAll::GetStreamID() {
  return Value([](SendScreenStreamBase& s) { return s.GetStreamID(); });
}

// With no stream this is 0 and records no error; otherwise the stream's own result is returned
// without passing through Checked.
std::int32_t SendScreenStreamAll::Stop(std::int32_t value) {
  return generation_ ? generation_->Stop(value) : 0;
}

std::int32_t SendScreenStreamAll::Pause() {
  return Checked([](SendScreenStreamBase& s) { return s.Pause(); });
}

std::int32_t SendScreenStreamAll::Resume() {
  return Checked([](SendScreenStreamBase& s) { return s.Resume(); });
}

bool SendScreenStreamAll::IsVideoConnected() { return generation_ && generation_->IsVideoConnected(); }

bool SendScreenStreamAll::IsAudioConnected() { return generation_ && generation_->IsAudioConnected(); }

std::int32_t SendScreenStreamAll::SendPointerNotification(PointerParamType pointer) {
  return Checked([&](SendScreenStreamBase& s) { return s.SendPointerNotification(pointer); });
}

// Closing does not delete the generation stream; that happens in the destructor or when
// CreateGenerationStream replaces it.
void SendScreenStreamAll::CloseStream() {
  if (generation_) generation_->CloseStream();
}

std::int32_t SendScreenStreamAll::SetRetransmit(bool enable) {
  return Checked([&](SendScreenStreamBase& s) { return s.SetRetransmit(enable); });
}

std::int32_t SendScreenStreamAll::Start(ScreenParamType* param, std::int32_t layout) {
  return Checked([&](SendScreenStreamBase& s) { return s.Start(param, layout); });
}

std::int32_t SendScreenStreamAll::ChangeLayout(std::int32_t layout) {
  return Checked([&](SendScreenStreamBase& s) { return s.ChangeLayout(layout); });
}

std::int32_t SendScreenStreamAll::NotifyScreenParamChanged(ScreenParamType param) {
  return Checked([&](SendScreenStreamBase& s) { return s.NotifyScreenParamChanged(param); });
}

std::int32_t SendScreenStreamAll::VolumeNotification(std::int32_t volume) {
  return Checked([&](SendScreenStreamBase& s) { return s.VolumeNotification(volume); });
}

std::int32_t SendScreenStreamAll::SendVideo(VideoFrame* frame, std::int32_t latencyBuffer, std::int32_t waitMs) {
  return Checked([&](SendScreenStreamBase& s) { return s.SendVideo(frame, latencyBuffer, waitMs); });
}

std::int32_t SendScreenStreamAll::GetSendVideoQueueUsed() {
  return Value([](SendScreenStreamBase& s) { return s.GetSendVideoQueueUsed(); });
}

// False means either that there is no stream, answered without waiting, or that the stream's own
// wait gave false.
bool SendScreenStreamAll::WaitSendVideoQueue(std::int32_t latencyBuffer, std::int32_t waitMs) {
  return generation_ && generation_->WaitSendVideoQueue(latencyBuffer, waitMs);
}

std::int32_t SendScreenStreamAll::SendAudio(AudioFrame* frame) {
  return Checked([&](SendScreenStreamBase& s) { return s.SendAudio(frame); });
}

bool SendScreenStreamAll::IsThumbnailConnected() { return generation_ && generation_->IsVideoConnected(); }

std::int32_t SendScreenStreamAll::SendThumbnail(VideoFrame* frame) {
  // Tested ahead of the cast so that a missing stream reports kInitFailed; a null pointer would
  // otherwise fail the cast and report kNotImplemented.
  if (!generation_) return NoStream();
  auto* second = dynamic_cast<SendScreenStreamUPC*>(generation_);
  // The other generations carry no thumbnails beside a stream.
  if (!second) return SetError(kNotImplemented);
  // The lambda ignores its argument because the call needs the derived type; both refer to the
  // same stream, so Checked still copies the right error.
  return Checked([&](SendScreenStreamBase&) { return second->SendThumbnail(frame); });
}

std::int32_t SendScreenStreamAll::KeyboardLEDNotification(bool numLock, bool capsLock, bool scrollLock) {
  if (auto* second = dynamic_cast<SendScreenStreamUPC*>(generation_))
    return second->KeyboardLEDNotification(numLock, capsLock, scrollLock);
  // Another generation, or no stream at all, gives 0 with nothing sent and no error recorded.
  return 0;
}

// Takes effect on a first-generation stream only; otherwise the setting is ignored and not kept
// for later.
void SendScreenStreamAll::SetAspectRatio(bool keep) {
  if (auto* first = dynamic_cast<SendScreenStreamToV1*>(generation_)) first->SetAspectRatio(keep);
}

// Gate for the unified-only operations. Null means the operation's name has been logged as
// unsupported and the caller supplies its own fallback. A missing stream takes the same path, so
// kInitFailed is not set here.
SendScreenStreamAllBase* SendScreenStreamAll::UnifiedStream(const char* operation) {
  if (auto* unified = UnifiedGeneration()) return unified;
  KT_LOG(GetLog(), Logger::LEVEL_ERROR, "%s is not yet supported!\n", operation);
  return nullptr;
}

// The raw-buffer overload serves the unified protocol, the VideoFrame overload above the second
// generation. It asks UnifiedGeneration directly because it also records kNotImplemented, which
// UnifiedStream does not.
std::int32_t SendScreenStreamAll::SendThumbnail(std::int32_t width, std::int32_t height, std::uint32_t size,
                                                const std::uint8_t* data) {
  if (auto* unified = UnifiedGeneration()) return unified->SendThumbnail(width, height, size, data);
  KT_LOG(GetLog(), Logger::LEVEL_ERROR, "sendThumbnail is NOT supported\n");
  return SetError(kNotImplemented);
}

std::int32_t SendScreenStreamAll::AddSourceToDisplay(const std::string& sourceID, const std::string& displayID,
                                                     std::int32_t positionX, std::int32_t positionY,
                                                     bool fullscreen) {
  auto* unified = UnifiedStream("Lumacast2::SendScreenStreamAll::AddSourceToDisplay");
  // The fallback -1 is returned without SetError, so the error code keeps its earlier value.
  return unified ? unified->AddSourceToDisplay(sourceID, displayID, positionX, positionY, fullscreen) : -1;
}

std::int32_t SendScreenStreamAll::RemoveSourceFromDisplay(const std::string& sourceID,
                                                          const std::string& displayID) {
  auto* unified = UnifiedStream("Lumacast2::SendScreenStreamAll::RemoveSourceFromDisplay");
  return unified ? unified->RemoveSourceFromDisplay(sourceID, displayID) : -1;
}

void SendScreenStreamAll::SetThumbnailFormat(std::int32_t width, std::int32_t height, std::int32_t intervalMs,
                                             std::int32_t format, const char* sourceID) {
  if (auto* unified = UnifiedStream("Lumacast2::SendScreenStreamAll::SetThumbnailFormat"))
    unified->SetThumbnailFormat(width, height, intervalMs, format, sourceID);
}

std::int32_t SendScreenStreamAll::GetAttachedFile(std::int32_t fileId, std::vector<std::uint8_t>* bytes) {
  if (auto* unified = UnifiedStream("Lumacast2::SendScreenStreamAll::GetAttachedFile"))
    return unified->GetAttachedFile(fileId, bytes);
  // Emptied so that bytes from an earlier call are not taken for this file's; a null pointer is
  // accepted on this path.
  if (bytes) bytes->clear();
  return 0;
}

std::int32_t SendScreenStreamAll::GetAttachedFileList(std::vector<FileMetaData>* files) {
  if (auto* unified = UnifiedStream("Lumacast2::SendScreenStreamAll::GetAttachedFileList"))
    return unified->GetAttachedFileList(files);
  // Without the unified protocol the caller gets an empty list and 0, not a failure.
  if (files) files->clear();
  return 0;
}

// Passes on only the width and height, for example 1280 by 720 as OnResolutionChanged(1280, 720),
// and accepts the request whatever the values. The second-generation and unified streams return
// this answer to their base classes.
bool SendScreenStreamAll::OnRequestChangeScreenParam(ScreenParamType param) {
  OnResolutionChanged(param.VideoParam.usWidth, param.VideoParam.usHeight);
  return true;
}

}  // namespace Lumacast2
