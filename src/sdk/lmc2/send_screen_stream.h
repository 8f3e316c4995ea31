/*
 * Declares the stream class that passes frames to its video and audio channels and its control
 * calls to the client. Callers use Start, the Send methods and Stop, while the On methods are the
 * callback side and mostly just log and answer.
 */
#pragma once
// The sending second-generation stream (gender 1).
#include "sdk/lmc2/screen_stream.h"
#include "sdk/send_screen_stream_base.h"

namespace Lumacast2 {

// Both bases are virtual, so the most derived class constructs them: a class derived from this one
// has to initialise them itself if they need arguments.
class SendScreenStream : public virtual ScreenStream, public virtual SendScreenStreamBase {
 public:
  SendScreenStream();
  ~SendScreenStream() override;

  virtual std::int32_t ChangeGenderToRecvScreenStream();
  virtual std::int32_t OnRequestThumbnail(VideoParamType param);
  virtual void OnStopThumbnail();

  std::int32_t SetRetransmit(bool enable) override;
  std::int32_t Start(ScreenParamType* param, std::int32_t layout) override;
  std::int32_t ChangeLayout(std::int32_t layout) override;
  std::int32_t NotifyScreenParamChanged(ScreenParamType param) override;
  std::int32_t VolumeNotification(std::int32_t volume) override;
  std::int32_t SendVideo(VideoFrame* frame, std::int32_t latencyBuffer, std::int32_t waitMs) override;
  std::int32_t GetSendVideoQueueUsed() override;
  // Blocks the calling thread for up to about waitMs.
  bool WaitSendVideoQueue(std::int32_t latencyBuffer, std::int32_t waitMs) override;
  std::int32_t SendAudio(AudioFrame* frame) override;
  bool OnStart(ScreenParamType* param, std::int32_t layout) override;
  // Deliberately empty: the call has no effect on the state or the channels.
  void OnSendReserved(ScreenParamType*, std::int32_t, bool) override {}
  bool OnRequestFullFrame() override;
  bool OnRequestChangeScreenParam(ScreenParamType param) override;
  bool OnRequestMute(bool mute) override;
  bool OnPeerGenderChanged() override;
  std::int32_t Stop(std::int32_t value) override;
  std::int32_t Pause() override;
  std::int32_t Resume() override;
  void OnStop() override;
};

}  // namespace Lumacast2
