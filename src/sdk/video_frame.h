#pragma once
// An encoded screen image or thumbnail passing between the engine and a
// generation's streams, in either direction.
//
// The frame does not own its payload: it holds a pointer and a size, a
// release callback supplied by the payload's producer, and, for a frame that
// came out of a receiving channel, that channel as its owner (whose ring
// buffer holds the bytes). Releasing hands the payload back: the owner frees
// its oldest chunk (and acknowledges a video frame to the sender), then the
// callback runs.
//
// Copies share one release duty (see frame_release.h): whichever copy is
// released or destroyed last hands the payload back, once. Releasing a copy
// while another still holds the payload only gives up that copy's claim;
// afterwards that copy no longer has an owner, and its data pointer is
// cleared when the payload had a callback.
#include <cstdint>
#include <functional>

#include "sdk/frame_release.h"
#include "sdk/sdk_types.h"

namespace Lumacast2 {

class VideoFrame;

// The receiving video channel a frame was taken from. Both hooks run once
// per received payload, on whichever thread releases the last copy.
class VideoFrameOwner {
 public:
  // Frees the oldest video chunk, wakes a reader waiting for space and
  // acknowledges `frame` (its sequence number and timing) to the sender.
  virtual void ReleaseVideoFrame(const VideoFrame& frame) = 0;
  // Frees the oldest thumbnail chunk (thumbnails are not acknowledged).
  virtual void ReleaseThumbnailFrame(const VideoFrame& frame) = 0;

 protected:
  ~VideoFrameOwner() = default;
};

class VideoFrame {
 public:
  using ReleaseCallback = std::function<void()>;

  // Every field zero, null or empty.
  VideoFrame() = default;
  // Releases (as Release), then the shared duty goes.
  virtual ~VideoFrame();
  // Every field, from the codec to the release time, and a share of the
  // release duty.
  VideoFrame(const VideoFrame& other);
  // Releases what this frame holds first; assigning a frame to itself or to
  // a copy sharing its payload changes nothing.
  VideoFrame& operator=(const VideoFrame& other);
  // Takes over the fields and the duty; `other` is left empty.
  VideoFrame(VideoFrame&& other) noexcept;
  VideoFrame& operator=(VideoFrame&& other) noexcept;

  virtual void SetCodec(std::int32_t codec) { codec_ = codec; }
  virtual std::int32_t GetCodec() const { return codec_; }
  // Releases the current payload first (as Release), then holds `data` with
  // `callback` (which may be empty: the frame then never frees the bytes).
  virtual void SetData(const void* data, ReleaseCallback callback = ReleaseCallback());
  // Records the use time (now minus arrival time, 16 bits) and returns the
  // payload.
  virtual const void* GetData();
  // Hands the payload back when this is the last holder; then this frame
  // has no owner and no callback. A second Release does nothing.
  virtual void Release();
  virtual void SetSize(std::uint32_t size) { size_ = size; }
  virtual std::uint32_t GetSize() const { return size_; }
  virtual void SetTimestamp(std::int32_t timestamp) { timestamp_ = timestamp; }
  virtual std::int32_t GetTimestamp() const { return timestamp_; }
  virtual void SetWidth(std::int32_t width) { width_ = width; }
  virtual std::int32_t GetWidth() const { return width_; }
  virtual void SetHeight(std::int32_t height) { height_ = height; }
  virtual std::int32_t GetHeight() const { return height_; }
  // 10 marks a thumbnail; the H.264 screen stream puts 1 for a key frame.
  virtual void SetType(std::int32_t type) { type_ = type; }
  virtual std::int32_t GetType() const { return type_; }
  virtual std::int32_t GetSequenceNumber() const { return sequenceNumber_; }
  // Two values carried with the frame and read only by the engine: the
  // horizontal and vertical position of a JPEG block.
  virtual void SetPositionX(std::int32_t x) { positionX_ = x; }
  virtual std::int32_t GetPositionX() const { return positionX_; }
  virtual void SetPositionY(std::int32_t y) { positionY_ = y; }
  virtual std::int32_t GetPositionY() const { return positionY_; }
  // The receiving channel whose ring buffer holds the payload (null: none).
  // Set by that channel before it hands the frame out; shared by copies.
  virtual void SetOwner(VideoFrameOwner* owner);

  VideoFrameOwner* GetOwner() const { return release_.GetOwner(); }
  bool HasReleaseCallback() const { return release_.HasCallback(); }
  // Data pointer without recording a use (for logs and tests).
  const void* PeekData() const { return data_; }

  // Written by the receiving channel only: the sender's frame number, the
  // millisecond tick when reading the header began, and how long the
  // payload took to arrive.
  void SetReceiveInfo(std::int32_t sequenceNumber, std::uint32_t arrivalTime,
                      std::uint16_t payloadTime);
  std::uint32_t GetArrivalTime() const { return arrivalTime_; }
  std::uint16_t GetPayloadTime() const { return payloadTime_; }
  std::uint16_t GetUseTime() const { return useTime_; }
  std::uint16_t GetReleaseTime() const { return releaseTime_; }

 private:
  void TakeFields(const VideoFrame& other);

  std::int32_t codec_ = 0;
  const void* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t positionX_ = 0;
  std::int32_t positionY_ = 0;
  std::int32_t type_ = 0;
  std::int32_t timestamp_ = 0;
  std::int32_t sequenceNumber_ = 0;
  std::uint32_t arrivalTime_ = 0;
  std::uint16_t payloadTime_ = 0;
  std::uint16_t useTime_ = 0;
  std::uint16_t releaseTime_ = 0;
  detail::FrameRelease<VideoFrameOwner> release_;
};

}  // namespace Lumacast2
