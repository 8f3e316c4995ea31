#pragma once
// The receiving stream interface: a stream whose media this side receives
// from the peer.
#include <cstdint>

#include "sdk/audio_frame.h"
#include "sdk/screen_param.h"
#include "sdk/screen_stream_base.h"
#include "sdk/video_frame.h"

namespace Lumacast2 {

class RecvScreenStreamBase : public virtual ScreenStreamBase {
 public:
  RecvScreenStreamBase() = default;
  ~RecvScreenStreamBase() override;

  // The stream may overwrite the parameters with what it will receive.
  virtual std::int32_t Start(ScreenParamType* param, std::int32_t layout) = 0;
  virtual std::int32_t ChangeScreen(ScreenParamType param) = 0;
  virtual std::int32_t RequestMute(bool mute) = 0;
  virtual std::int32_t RequestFullFrame(std::int32_t target) = 0;
  // Received video frames waiting.
  virtual std::int32_t GetRecvVideoQueueSize() = 0;
  virtual bool IsReadyToRecvVideo(std::int32_t waitMs) = 0;
  // Releases what `frame` still holds, then fills it with the oldest
  // received frame; release it (or let it go) in the order received.
  virtual std::int32_t RecvVideo(VideoFrame* frame, std::int32_t waitMs) = 0;
  // Received audio waiting (the sum of the queued frames' sample information).
  virtual std::int32_t GetRecvAudioQueueSize() = 0;
  virtual void SetRecvReserved(std::int32_t value) {}
  virtual bool IsReadyToRecvAudio(std::int32_t waitMs) = 0;
  virtual std::int32_t RecvAudio(AudioFrame* frame, std::int32_t waitMs) = 0;
  virtual std::int32_t RecvReserved1() { return 0; }
  virtual bool RecvReserved2() { return false; }
  virtual std::int32_t RecvReserved3() { return 0; }
  virtual void RecvReserved4() {}
  // True when video, audio or a thumbnail is waiting (within `waitMs`).
  virtual bool IsReadyToRecv(std::int32_t waitMs) = 0;

  // The sender starts the stream; true accepts.
  virtual bool OnStart(ScreenParamType* param, std::int32_t layout) { return true; }
  virtual void OnSetRetransmit(bool enable) {}
  virtual bool OnChangeLayout(std::int32_t layout) { return true; }
  virtual bool OnPeerGenderChanged() { return true; }
  virtual void OnScreenParamChanged(ScreenParamType param) {}
  virtual void OnVolumeNotification(std::int32_t volume) {}
};

}  // namespace Lumacast2
