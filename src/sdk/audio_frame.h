#pragma once
// A chunk of PCM or encoded sound passing between the engine and a
// generation's streams. Payload, owner and release callback work as for
// VideoFrame (see video_frame.h): copies share one release duty, carried out
// once by the last holder.
#include <cstdint>
#include <functional>

#include "sdk/frame_release.h"

namespace Lumacast2 {

class AudioFrame;

// The receiving audio channel a frame was taken from.
class AudioFrameOwner {
 public:
  // Frees the oldest audio chunk and wakes a reader waiting for space.
  virtual void ReleaseAudioFrame(const AudioFrame& frame) = 0;

 protected:
  ~AudioFrameOwner() = default;
};

class AudioFrame {
 public:
  using ReleaseCallback = std::function<void()>;

  AudioFrame() = default;
  virtual ~AudioFrame();
  AudioFrame(const AudioFrame& other);
  AudioFrame& operator=(const AudioFrame& other);
  AudioFrame(AudioFrame&& other) noexcept;
  AudioFrame& operator=(AudioFrame&& other) noexcept;

  virtual void SetCodec(std::int32_t codec) { codec_ = codec; }
  virtual std::int32_t GetCodec() const { return codec_; }
  // Releases the current payload first, then holds `data` with `callback`.
  virtual void SetData(const void* data, ReleaseCallback callback = ReleaseCallback());
  virtual const void* GetData() const { return data_; }
  virtual void Release();
  virtual void SetSize(std::uint32_t size) { size_ = size; }
  virtual std::uint32_t GetSize() const { return size_; }
  // A 32-bit descriptor of the samples chosen by the producer (the desktop
  // client puts the bits per sample), carried unchanged in the audio header.
  virtual void SetSampleInfo(std::int32_t sampleInfo) { sampleInfo_ = sampleInfo; }
  virtual std::int32_t GetSampleInfo() const { return sampleInfo_; }
  virtual void SetTimestamp(std::int32_t timestamp) { timestamp_ = timestamp; }
  virtual std::int32_t GetTimestamp() const { return timestamp_; }
  virtual void SetOwner(AudioFrameOwner* owner);

  AudioFrameOwner* GetOwner() const { return release_.GetOwner(); }
  bool HasReleaseCallback() const { return release_.HasCallback(); }

 private:
  void TakeFields(const AudioFrame& other);

  std::int32_t codec_ = 0;
  const void* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::int32_t sampleInfo_ = 0;
  std::int32_t timestamp_ = 0;
  detail::FrameRelease<AudioFrameOwner> release_;
};

}  // namespace Lumacast2
