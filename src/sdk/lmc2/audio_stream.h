#pragma once
// The audio channel of a second-generation stream ("lmc2audo"): audio frames
// out, and on the receiving side into a ring buffer handed out by pointer.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "sdk/audio_frame.h"
#include "sdk/lmc2/frame_fifo.h"
#include "sdk/lmc2/protocol_base2.h"
#include "sdk/screen_param.h"

namespace Lumacast2 {

class AudioStream : public ProtocolBase2, public AudioFrameOwner {
 public:
  static constexpr std::uint8_t kFrameData = 8;
  static constexpr std::uint32_t kMaxAudio = 529200;
  static constexpr std::size_t kHeaderLength = 32;
  // Received frames waiting for the application, whatever their size.
  static constexpr std::size_t kMaxQueuedFrames = 1024;

  AudioStream();
  ~AudioStream() override;

  int StartSend(AudioParamType* param);
  void StopSend();
  void StopRecv();
  int StartRecv(AudioParamType* param);
  int SendAudio(AudioFrame* frame);
  bool IsReadyToRecvAudio(std::int32_t ms);
  int RecvAudio(AudioFrame* frame, std::int32_t ms);
  // The sum of the queued frames' sample information.
  std::int32_t QueuedSamples();
  bool HasFrame();
  void SetDisconnectHandler(std::function<void()> handler);
  void SetArrivalHandler(std::function<void()> handler);

  int Attach(std::shared_ptr<Lmc2Channel> channel, bool noDispatch, bool ownsChannel) override;
  void OnConnectClose() override;
  void ReleaseAudioFrame(const AudioFrame& frame) override;

 protected:
  void OnEventFrame(std::uint8_t, std::string&&) override {}

 private:
  int ReadFrame();

  FrameFifo fifo_;
  std::mutex queueLock_;
  std::condition_variable queueCondition_;
  std::condition_variable spaceCondition_;
  std::deque<AudioFrame> queue_;
  std::int32_t sampleSum_ = 0;
  std::mutex handlerLock_;
  std::function<void()> onDisconnect_;
  std::function<void()> onArrival_;
};

}  // namespace Lumacast2
