#pragma once
// The video channel of a second-generation stream ("lmc2vido"): video frames
// and thumbnails out with latency-buffer flow control, acknowledgements in;
// on the receiving side frames land once in a ring buffer and are handed out
// by pointer, each acknowledged when the application releases it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "sdk/lmc2/frame_fifo.h"
#include "sdk/lmc2/protocol_base2.h"
#include "sdk/screen_param.h"
#include "sdk/video_frame.h"

namespace Lumacast2 {

class VideoStream : public ProtocolBase2, public VideoFrameOwner {
 public:
  static constexpr std::uint8_t kFrameData = 8;
  static constexpr std::uint8_t kFrameAck = 16;
  static constexpr std::uint8_t kThumbnail = 18;
  static constexpr std::uint32_t kMaxVideo = 0x400000;
  static constexpr std::uint32_t kMaxThumbnail = 0x80000;
  static constexpr std::size_t kHeaderLength = 64;
  static constexpr std::size_t kAckLength = 32;
  // Received frames waiting for the application, whatever their size (a
  // frame without payload takes no room in the ring buffer).
  static constexpr std::size_t kMaxQueuedFrames = 1024;

  VideoStream();
  ~VideoStream() override;

  int StartSend(VideoParamType* param);
  void StopSend();
  void StopRecv();
  int StartRecv(VideoParamType* param);
  // Bytes sent, or a negative code. Waits while more than latencyBuffer
  // frames are unacknowledged, at most waitMs.
  int SendVideo(VideoFrame* frame, std::int32_t latencyBuffer, std::int32_t waitMs);
  // Waits while more than latencyBuffer frames are unacknowledged, at most
  // waitMs (SendVideo's own wait, for a caller that sent with waitMs 0).
  void WaitAcknowledged(std::int32_t latencyBuffer, std::int32_t waitMs);
  int SendThumbnail(VideoFrame* frame);
  int AckVideoFrame(const VideoFrame& frame);

  bool IsReadyToRecvVideo(std::int32_t ms);
  bool IsReadyToRecvThumbnail(std::int32_t ms);
  int RecvVideo(VideoFrame* frame, std::int32_t ms);
  int RecvThumbnail(VideoFrame* frame, std::int32_t ms);
  std::int32_t QueuedVideoFrames();
  bool HasThumbnail();
  // Waits for the acknowledgement condition at most ms.
  void WaitAck(std::int32_t ms);

  std::uint32_t SequenceCounter() const { return sequence_.load(); }
  std::uint32_t LastAcknowledged() const { return lastAck_.load(); }
  bool IsSending() const { return sending_.load() == 1; }
  // Told when the channel's connection ends, and whenever a frame arrives.
  void SetDisconnectHandler(std::function<void()> handler);
  void SetArrivalHandler(std::function<void()> handler);

  int Attach(std::shared_ptr<Lmc2Channel> channel, bool noDispatch, bool ownsChannel) override;
  int StartThreads(bool noDispatch) override;
  void OnConnectClose() override;

  void ReleaseVideoFrame(const VideoFrame& frame) override;
  void ReleaseThumbnailFrame(const VideoFrame& frame) override;

 protected:
  void OnEventFrame(std::uint8_t, std::string&&) override {}

 private:
  int ReadFrame(bool thumbnail);
  int ReadAck();
  int Drain(std::uint32_t size);
  int WaitForSpace(std::size_t n, const char* where);
  void Arrived();

  std::recursive_mutex sendLock_;
  std::atomic<std::uint32_t> sequence_{0};
  std::atomic<std::uint32_t> lastAck_{0};
  std::atomic<std::uint32_t> thumbnailCounter_{0};
  std::atomic<int> sending_{0};
  std::mutex ackMutex_;
  std::condition_variable ackCondition_;
  FrameFifo fifo_;
  std::mutex queueLock_;
  std::condition_variable queueCondition_;   // a frame arrived
  std::condition_variable spaceCondition_;   // ring-buffer space was freed
  std::deque<VideoFrame> videoQueue_;
  std::deque<VideoFrame> thumbnailQueue_;    // at most one: only the newest is kept
  std::mutex handlerLock_;
  std::function<void()> onDisconnect_;
  std::function<void()> onArrival_;
};

}  // namespace Lumacast2
