#pragma once
// The send stream of a first-generation receiver. It starts and stops image
// playback through its client's command client, asks the receiver for a
// frame buffer, fits the sent image into the receiver's area (the whole
// screen, or a quarter of it), opens the image-block and audio connections,
// sends video frames and sound, and raises the events the receiver's
// requests and input cause.
//
// Start, ConferenceStart and Stop exclude each other without waiting: a
// second one fails at once with "busy". SendVideo and SendAudio run on the
// caller's sending threads without those locks.
//
// The media connections' threads raise this object's disconnect events:
// CloseStream joins them, and a subclass calls it first in its destructor.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "lmc1/device_records.h"
#include "lmc1/my_audio_proto.h"
#include "lmc1/my_ib_sender.h"
#include "sdk/remote_screen_stream_base.h"
#include "sdk/screen_param.h"

namespace Lumacast2 {

class Lumacast2ClientToV1;

class SendScreenStreamToV1 : public virtual RemoteSendScreenStreamBase {
 public:
  // qos: the quality-of-service functions of the audio connection.
  explicit SendScreenStreamToV1(
      const lumacast::platform::QosFunctions* qos = &lumacast::platform::qosFunctions());
  ~SendScreenStreamToV1() override;

  // Own interface.
  virtual void SetAspectRatio(bool keep);
  // A start the receiver asked for (no conference check, no stop first).
  virtual std::int32_t ConferenceStart(ScreenParamType* param, std::int32_t layout);
  virtual std::int32_t ChangeGenderToRecvScreenStream();

  void SetLog(Logger* log) override;

  // ScreenStreamBase.
  std::int32_t Stop(std::int32_t value) override;
  std::int32_t Pause() override;
  std::int32_t Resume() override;
  bool IsVideoConnected() override;
  bool IsAudioConnected() override;
  std::int32_t SendPointerNotification(PointerParamType pointer) override;
  // Detaches from the client, closes both media connections and joins their
  // threads.
  void CloseStream() override;

  // SendScreenStreamBase.
  std::int32_t SetRetransmit(bool enable) override;
  std::int32_t Start(ScreenParamType* param, std::int32_t layout) override;
  std::int32_t ChangeLayout(std::int32_t layout) override;
  std::int32_t NotifyScreenParamChanged(ScreenParamType param) override;
  std::int32_t VolumeNotification(std::int32_t volume) override;
  std::int32_t SendVideo(VideoFrame* frame, std::int32_t latencyBuffer, std::int32_t value) override;
  std::int32_t GetSendVideoQueueUsed() override;
  bool WaitSendVideoQueue(std::int32_t latencyBuffer, std::int32_t waitMs) override;
  std::int32_t SendAudio(AudioFrame* frame) override;
  bool OnRequestChangeScreenParam(ScreenParamType) override { return false; }

  // RemoteSendScreenStreamBase: the lock-key lights have no effect here.
  std::int32_t KeyboardLEDNotification(bool, bool, bool) override { return 0; }

  // Current state (tests, logs).
  ScreenParamType GetCurrentParam();
  std::uint8_t GetLayout() const { return m_Layout; }
  bool IsStarted() const { return m_bStarted; }
  int GetXOffset() const { return m_XOffset; }
  int GetYOffset() const { return m_YOffset; }
  MyIBSender* GetIBSender() { return m_pIBSender.get(); }
  MyAudioProto* GetAudioSender() { return m_pAudioProto.get(); }

 private:
  friend class Lumacast2ClientToV1;

  std::int32_t StartWork(ScreenParamType* param, std::int32_t layout, bool fromReceiver);
  void StopWork();
  std::int32_t FrameBufferStep(Lumacast2ClientToV1* client, const ScreenParamType& param, std::uint8_t layout);
  void FrameBufferSize(const Lmc1DeviceCapability& capability, std::uint16_t width, std::uint16_t height,
                       int marginX, int marginY, std::uint16_t* fw, std::uint16_t* fh);
  void CloseAudio();

  std::atomic<Lumacast2ClientToV1*> m_pClient{nullptr};
  std::unique_ptr<MyIBSender> m_pIBSender;
  std::unique_ptr<MyAudioProto> m_pAudioProto;
  std::atomic<std::uint32_t> m_IBPeer{0};
  std::atomic<std::uint8_t> m_Layout{0};
  std::mutex m_ParamLock;  // guards m_CurrentParam between its writers and readers
  ScreenParamType m_CurrentParam;
  std::atomic<int> m_XOffset{0};
  std::atomic<int> m_YOffset{0};
  std::atomic<bool> m_bStarted{false};
  std::atomic<int> m_QueueSize{0};
  std::atomic<bool> m_bKeepAspect{true};
  std::atomic<int> m_AudioByteRate{0};
  std::recursive_mutex m_StateLock;
  std::recursive_mutex m_AudioLock;
  std::mutex m_StartLock;  // only ever try-locked
};

}  // namespace Lumacast2
