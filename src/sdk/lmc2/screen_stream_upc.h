#pragma once
// Second-generation streams for receivers that speak the unified protocol
// over the command connection: optional encryption of the video payload with
// the stream cipher, thumbnails, and the receiver's remote input.
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/common_property.h"
#include "sdk/lmc2/send_screen_stream.h"
#include "sdk/lmc2/stream_cipher.h"
#include "sdk/screen_stream_all_base.h"

namespace Lumacast2 {

class ScreenStreamUPC : public virtual ScreenStream, public virtual ScreenStreamAllBase {
 public:
  ScreenStreamUPC() = default;
  ~ScreenStreamUPC() override;

  // The agreed stream security (enabled, key type, key length in bits).
  // Once enabled, no video leaves this stream unencrypted: frames are
  // refused while there is no keyed cipher.
  void SetCipherProp(const ActiveCipherPropType& prop);
  ActiveCipherPropType GetCipherProp() const;
  // A fresh cipher keyed with the default stream key under the nonce; an
  // all-zero nonce is first filled from the system's random source. It
  // replaces the stream's cipher between two frames; when it cannot be
  // keyed the stream is left without one.
  bool ConfigureSecure(std::uint8_t* nonce);
  bool IsThumbnailConnected() override { return video_->IsRunning(); }
  void OnThumbnailDisconnect() override {}

 protected:
  bool SecureEnabled() const;

  mutable std::mutex cipherLock_;  // guards the three below
  ActiveCipherPropType cipherProp_;
  std::unique_ptr<StreamCipher> cipher_;
  std::vector<unsigned char> encrypted_;
};

class SendScreenStreamUPC : public virtual SendScreenStreamAllBase,
                            public virtual ScreenStreamUPC,
                            public virtual SendScreenStream {
 public:
  SendScreenStreamUPC();
  ~SendScreenStreamUPC() override;

  std::int32_t Start(ScreenParamType* param, std::int32_t layout) override;
  bool OnStart(ScreenParamType* param, std::int32_t layout) override;
  // Encrypted (when secure) into a buffer of the stream's own; the caller's
  // payload is never changed.
  std::int32_t SendVideo(VideoFrame* frame, std::int32_t latencyBuffer, std::int32_t waitMs) override;
  std::int32_t SendAudio(AudioFrame* frame) override { return SendScreenStream::SendAudio(frame); }
  using SendScreenStreamAllBase::SendThumbnail;
  std::int32_t SendThumbnail(VideoFrame* frame) override;
  std::int32_t OnRequestThumbnail(VideoParamType param) override;
  void OnStopThumbnail() override {}
  std::int32_t KeyboardLEDNotification(bool numLock, bool capsLock, bool scrollLock) override;

  // Remote input from the command client, turned into the records of the
  // sending interface's callbacks (overridden by the application's subclass).
  using RemoteSendScreenStreamBase::OnKeyboardNotification;
  using RemoteSendScreenStreamBase::OnMouseNotification;
  using RemoteSendScreenStreamBase::OnTouchNotification;
  void OnTouchNotification(std::int32_t touchState, std::int32_t id, std::int32_t x,
                           std::int32_t y) override;
  void OnKeyboardNotification(std::uint16_t scanCode, std::int32_t keyState, std::uint8_t shift,
                              std::uint8_t ctrl, std::uint8_t alt) override;
  void OnMouseNotification(std::int32_t x, std::int32_t y, std::uint8_t button1,
                           std::uint8_t button2, std::uint8_t button3, std::int32_t wheel) override;
  void OnKeyboardStringNotification(const std::string&) override {}
  void OnABSMouseNotification(std::int32_t, std::int32_t) override {}

  // Which of the SendScreenStream operations the interfaces name.
  std::int32_t SetRetransmit(bool enable) override { return SendScreenStream::SetRetransmit(enable); }
  std::int32_t ChangeLayout(std::int32_t layout) override { return SendScreenStream::ChangeLayout(layout); }
  std::int32_t NotifyScreenParamChanged(ScreenParamType p) override {
    return SendScreenStream::NotifyScreenParamChanged(p);
  }
  std::int32_t VolumeNotification(std::int32_t v) override { return SendScreenStream::VolumeNotification(v); }
  std::int32_t GetSendVideoQueueUsed() override { return SendScreenStream::GetSendVideoQueueUsed(); }
  bool WaitSendVideoQueue(std::int32_t l, std::int32_t w) override {
    return SendScreenStream::WaitSendVideoQueue(l, w);
  }
  bool OnRequestFullFrame() override { return SendScreenStream::OnRequestFullFrame(); }
  bool OnRequestChangeScreenParam(ScreenParamType p) override {
    return SendScreenStream::OnRequestChangeScreenParam(p);
  }
  bool OnRequestMute(bool m) override { return SendScreenStream::OnRequestMute(m); }
  bool OnPeerGenderChanged() override { return SendScreenStream::OnPeerGenderChanged(); }
  void OnSendReserved(ScreenParamType* p, std::int32_t l, bool s) override {
    SendScreenStream::OnSendReserved(p, l, s);
  }
  std::int32_t Stop(std::int32_t v) override { return SendScreenStream::Stop(v); }
  std::int32_t Pause() override { return SendScreenStream::Pause(); }
  std::int32_t Resume() override { return SendScreenStream::Resume(); }
  void OnStop() override { SendScreenStream::OnStop(); }

 private:
  // Encrypts and sends one frame under the cipher lock, so that a new cipher
  // comes only between frames (the acknowledgement wait is the caller's).
  std::int32_t SendSealed(VideoFrame* frame, std::int32_t latencyBuffer);
};

}  // namespace Lumacast2
