/*
 * Moves one payload and its shared release duty between frames, timing its use and return against
 * the arrival tick. Release is the common path: destruction, assignment and SetData go through it
 * before the old payload's fields are lost. TakeFields copies the plain fields, while release_ is
 * copied, swapped or moved separately.
 */
#include "sdk/video_frame.h"

#include <utility>

#include "platform/time_services.h"
#include "sdk/sdk_types.h"

namespace Lumacast2 {

namespace {

// Milliseconds since `since` on the 32-bit tick, kept in 16 bits (the
// acknowledgement's width; it wraps after 65535 ms).
std::uint16_t MillisecondsSince(std::uint32_t since) {
  // Unsigned subtraction survives a wrap of the tick: from 0xFFFFFFF0 to 0x10 gives 32. A span of
  // 70000 ms comes out as 4464.
  return static_cast<std::uint16_t>(lumacast::platform::tickCountMs() - since);
}

}  // namespace

VideoFrame::~VideoFrame() { Release(); }

VideoFrame::VideoFrame(const VideoFrame& other) : release_(other.release_) { TakeFields(other); }

VideoFrame& VideoFrame::operator=(const VideoFrame& other) {
  if (this == &other) return *this;
  // A copy that shares our payload: releasing first would hand the payload
  // back while `other` still points at it.
  detail::FrameRelease<VideoFrameOwner> share(other.release_);
  // Must precede TakeFields, because the owner is handed this frame and reads the old payload's
  // type, number and times from it.
  Release();
  release_.Swap(share);
  TakeFields(other);
  return *this;
}

VideoFrame::VideoFrame(VideoFrame&& other) noexcept : release_(std::move(other.release_)) {
  TakeFields(other);
  other.TakeFields(VideoFrame());
}

VideoFrame& VideoFrame::operator=(VideoFrame&& other) noexcept {
  if (this == &other) return *this;
  Release();
  release_.Swap(other.release_);
  TakeFields(other);
  other.TakeFields(VideoFrame());
  return *this;
}

// Leaves release_ to the caller. A field added to the class must be added here too, or copies and
// moves lose it.
void VideoFrame::TakeFields(const VideoFrame& o) {
  codec_ = o.codec_;
  data_ = o.data_;
  size_ = o.size_;
  width_ = o.width_;
  height_ = o.height_;
  positionX_ = o.positionX_;
  positionY_ = o.positionY_;
  type_ = o.type_;
  timestamp_ = o.timestamp_;
  sequenceNumber_ = o.sequenceNumber_;
  arrivalTime_ = o.arrivalTime_;
  payloadTime_ = o.payloadTime_;
  useTime_ = o.useTime_;
  releaseTime_ = o.releaseTime_;
}

void VideoFrame::SetData(const void* data, ReleaseCallback callback) {
  // The old payload goes back under the current type_, so when reusing a frame, set the new type
  // after this call.
  Release();
  data_ = data;
  release_.Start(std::move(callback));
}

const void* VideoFrame::GetData() {
  useTime_ = MillisecondsSince(arrivalTime_);
  release_.NoteUse(useTime_);
  return data_;
}

void VideoFrame::Release() {
  if (release_.Empty()) return;
  // Read now, since releasing drops the callback.
  const bool hadCallback = release_.HasCallback();
  release_.Release([this](detail::FrameRelease<VideoFrameOwner>::Token& token) {
    if (token.owner) {
      releaseTime_ = MillisecondsSince(arrivalTime_);
      // The last holder may not be the copy that read the payload.
      const std::int32_t use = token.useTime.load(std::memory_order_relaxed);
      // A negative value leaves this copy's own time. If another copy read at 12 ms, 12 is
      // reported here.
      if (use >= 0) useTime_ = static_cast<std::uint16_t>(use);
      if (type_ == kFrameTypeThumbnail)
        token.owner->ReleaseThumbnailFrame(*this);
      else
        token.owner->ReleaseVideoFrame(*this);
    }
    if (token.callback && data_) token.callback();
  });
  // Runs even while other copies hold the payload; without a callback the pointer stays.
  if (hadCallback && data_) data_ = nullptr;
}

void VideoFrame::SetOwner(VideoFrameOwner* owner) { release_.SetOwner(owner); }

void VideoFrame::SetReceiveInfo(std::int32_t sequenceNumber, std::uint32_t arrivalTime,
                                std::uint16_t payloadTime) {
  sequenceNumber_ = sequenceNumber;
  arrivalTime_ = arrivalTime;
  payloadTime_ = payloadTime;
}

}  // namespace Lumacast2
