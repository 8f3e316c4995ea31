/*
 * Moves the release duty between frames in step with the descriptive fields. Assignment and
 * SetData call Release before overwriting anything, because the owner is handed this frame and
 * must still find the old pointer and size in it.
 */
#include "sdk/audio_frame.h"

#include <utility>

namespace Lumacast2 {

AudioFrame::~AudioFrame() { Release(); }

AudioFrame::AudioFrame(const AudioFrame& other) : release_(other.release_) { TakeFields(other); }

AudioFrame& AudioFrame::operator=(const AudioFrame& other) {
  if (this == &other) return *this;
  detail::FrameRelease<AudioFrameOwner> share(other.release_);
  // Release leaves release_ empty, so the swap hands share nothing. Swapped first, the old token
  // would end in share's destructor, which drops it without calling owner or callback.
  Release();
  release_.Swap(share);
  TakeFields(other);
  return *this;
}

AudioFrame::AudioFrame(AudioFrame&& other) noexcept : release_(std::move(other.release_)) {
  TakeFields(other);
  other.TakeFields(AudioFrame());
}

AudioFrame& AudioFrame::operator=(AudioFrame&& other) noexcept {
  if (this == &other) return *this;
  Release();
  release_.Swap(other.release_);
  TakeFields(other);
  other.TakeFields(AudioFrame());
  return *this;
}

void AudioFrame::TakeFields(const AudioFrame& o) {
  codec_ = o.codec_;
  data_ = o.data_;
  size_ = o.size_;
  sampleInfo_ = o.sampleInfo_;
  timestamp_ = o.timestamp_;
}

void AudioFrame::SetData(const void* data, ReleaseCallback callback) {
  Release();
  data_ = data;
  release_.Start(std::move(callback));
}

void AudioFrame::Release() {
  if (release_.Empty()) return;
  // Read beforehand, since Release gives up the token. Without a callback data_ keeps its value,
  // so a non-null GetData() does not prove the payload is still held.
  const bool hadCallback = release_.HasCallback();
  release_.Release([this](detail::FrameRelease<AudioFrameOwner>::Token& token) {
    if (token.owner) token.owner->ReleaseAudioFrame(*this);
    if (token.callback && data_) token.callback();
  });
  if (hadCallback && data_) data_ = nullptr;
}

void AudioFrame::SetOwner(AudioFrameOwner* owner) { release_.SetOwner(owner); }

}  // namespace Lumacast2
