/*
 * Declares the receiving stream, which adds frame pulling, mute memory and a combined wait for
 * either kind of media to the shared stream. The channels, state and client link come from
 * ScreenStream, and both bases are virtual, so the most derived class constructs them.
 */
#pragma once
// The receiving second-generation stream (gender 2).
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "sdk/lmc2/screen_stream.h"
#include "sdk/recv_screen_stream_base.h"

namespace Lumacast2 {

class RecvScreenStream : public virtual ScreenStream, public virtual RecvScreenStreamBase {
 public:
  RecvScreenStream();
  ~RecvScreenStream() override;

  // Changes nothing and only reports an error.
  virtual std::int32_t ChangeGenderToRecvScreenStream() { return SetError(-6527011); }
  void SetClientBase(ClientBase* client) override;

  std::int32_t Start(ScreenParamType* param, std::int32_t layout) override;
  std::int32_t ChangeScreen(ScreenParamType param) override;
  std::int32_t RequestMute(bool mute) override;
  std::int32_t RequestFullFrame(std::int32_t target) override;
  std::int32_t GetRecvVideoQueueSize() override;
  bool IsReadyToRecvVideo(std::int32_t waitMs) override;
  std::int32_t RecvVideo(VideoFrame* frame, std::int32_t waitMs) override;
  std::int32_t GetRecvAudioQueueSize() override;
  bool IsReadyToRecvAudio(std::int32_t waitMs) override;
  std::int32_t RecvAudio(AudioFrame* frame, std::int32_t waitMs) override;
  bool IsReadyToRecv(std::int32_t waitMs) override;
  bool OnStart(ScreenParamType* param, std::int32_t layout) override;
  void OnSetRetransmit(bool enable) override;
  bool OnChangeLayout(std::int32_t layout) override;
  bool OnPeerGenderChanged() override;
  void OnScreenParamChanged(ScreenParamType param) override;
  void OnVolumeNotification(std::int32_t volume) override;
  std::int32_t Stop(std::int32_t value) override;
  std::int32_t Pause() override;
  std::int32_t Resume() override;
  void OnStop() override;

 private:
  // The last value accepted by RequestMute, used to drop repeats; attaching a client resets it.
  bool mute_ = false;
  // Guards no data of its own: the queues belong to the channels. It only orders the arrival
  // handler against a waiter about to sleep on arrival_.
  std::mutex waitLock_;
  std::condition_variable arrival_;
};

}  // namespace Lumacast2
