#pragma once
// The receiving stream that does not depend on the receiver generation. Only
// the second generation sends screens to a sender: on the other generations
// no generation stream is created and the operations answer -6527004 (or
// false). Remote input towards the peer is not carried by the receiving
// stream this facade creates.
#include <cstdint>
#include <string>

#include "sdk/remote_screen_stream_base.h"

namespace Lumacast2 {

class RecvScreenStreamAll : public RemoteRecvScreenStreamBase {
 public:
  static constexpr int kInitFailed = -6527004;
  static constexpr int kBusy = -6527007;

  RecvScreenStreamAll();
  ~RecvScreenStreamAll() override;

  // As SendScreenStreamAll::CreateGenerationStream (only 30 creates one).
  std::int32_t CreateGenerationStream(std::int32_t protocolType);
  RecvScreenStreamBase* GenerationStream() const { return generation_; }

  // ScreenStreamBase
  void SetStreamID(std::int32_t id) override;
  std::int32_t GetStreamID() override;
  std::int32_t Stop(std::int32_t value) override;
  std::int32_t Pause() override;
  std::int32_t Resume() override;
  bool IsVideoConnected() override;
  bool IsAudioConnected() override;
  std::int32_t SendPointerNotification(PointerParamType pointer) override;
  void CloseStream() override;

  // RecvScreenStreamBase
  std::int32_t Start(ScreenParamType* param, std::int32_t layout) override;
  std::int32_t ChangeScreen(ScreenParamType param) override;
  std::int32_t RequestMute(bool mute) override;
  std::int32_t RequestFullFrame(std::int32_t target) override;
  std::int32_t GetRecvVideoQueueSize() override;
  bool IsReadyToRecvVideo(std::int32_t waitMs) override;
  std::int32_t RecvVideo(VideoFrame* frame, std::int32_t waitMs) override;
  std::int32_t GetRecvAudioQueueSize() override;
  void SetRecvReserved(std::int32_t value) override;
  bool IsReadyToRecvAudio(std::int32_t waitMs) override;
  std::int32_t RecvAudio(AudioFrame* frame, std::int32_t waitMs) override;
  bool IsReadyToRecv(std::int32_t waitMs) override;

  // RemoteRecvScreenStreamBase: nothing reaches the peer from here.
  std::int32_t SendTouchNotification(TouchNotificationParams) override { return 0; }
  std::int32_t SendKeyboardNotification(KeybordNotificationParams) override { return 0; }
  std::int32_t SendKeyboardStringNotification(const std::string&) override { return 0; }
  std::int32_t SendMouseNotification(MouseNotificationParams) override { return 0; }
  std::int32_t SendABSMouseNotification(std::int32_t, std::int32_t) override { return 0; }

 private:
  template <class Call>
  std::int32_t Checked(Call&& call);
  std::int32_t NoStream();

  RecvScreenStreamBase* generation_ = nullptr;
};

}  // namespace Lumacast2
