#pragma once
// The sending stream interface: what the engine calls to share the screen
// and sound, and the receiver's requests arriving as callbacks.
#include <cstdint>

#include "sdk/audio_frame.h"
#include "sdk/screen_param.h"
#include "sdk/screen_stream_base.h"
#include "sdk/video_frame.h"

namespace Lumacast2 {

class SendScreenStreamBase : public virtual ScreenStreamBase {
 public:
  SendScreenStreamBase() = default;
  ~SendScreenStreamBase() override;

  virtual std::int32_t SetRetransmit(bool enable) = 0;
  // `param` is read and may be updated with what was negotiated; `layout`
  // is a LayoutActionTypeEnum value.
  virtual std::int32_t Start(ScreenParamType* param, std::int32_t layout) = 0;
  virtual std::int32_t ChangeLayout(std::int32_t layout) = 0;
  virtual std::int32_t NotifyScreenParamChanged(ScreenParamType param) = 0;
  virtual std::int32_t VolumeNotification(std::int32_t volume) = 0;
  // Sends one encoded frame; `latencyBuffer` is the most frames left
  // unacknowledged before waiting, `waitMs` the longest wait. Bytes sent or
  // a negative code. The frame is not released by the stream.
  virtual std::int32_t SendVideo(VideoFrame* frame, std::int32_t latencyBuffer,
                                 std::int32_t waitMs) = 0;
  // Frames sent but not yet acknowledged.
  virtual std::int32_t GetSendVideoQueueUsed() = 0;
  virtual bool WaitSendVideoQueue(std::int32_t latencyBuffer, std::int32_t waitMs) = 0;
  virtual std::int32_t SendAudio(AudioFrame* frame) = 0;

  // The receiver starts the stream; true accepts.
  virtual bool OnStart(ScreenParamType* param, std::int32_t layout) { return false; }
  // Raised by the first generation after a successful start with the
  // started parameters, the layout and true; the other generations ignore it.
  virtual void OnSendReserved(ScreenParamType* param, std::int32_t layout, bool started) {}
  virtual bool OnRequestFullFrame() { return false; }
  virtual bool OnRequestChangeScreenParam(ScreenParamType param) { return false; }
  virtual bool OnRequestMute(bool mute) { return false; }
  virtual bool OnPeerGenderChanged() { return false; }
};

}  // namespace Lumacast2
