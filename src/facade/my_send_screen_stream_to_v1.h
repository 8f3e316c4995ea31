/*
 * Splits the events of a first-generation send stream into those passed to the stream facade and
 * those settled on the spot: pause, resume and pointer events do nothing, while mute, gender
 * change and keyboard LED calls give a fixed answer.
 */
#pragma once
// The first-generation send stream with its events passed up to the stream
// facade that created it.
#include "lmc1/send_screen_stream_to_v1.h"

namespace Lumacast2 {

class SendScreenStreamAll;

class MySendScreenStreamToV1 : public SendScreenStreamToV1 {
 public:
  explicit MySendScreenStreamToV1(SendScreenStreamAll* owner) : owner_(owner) {}
  ~MySendScreenStreamToV1() override;

  void OnStop() override;
  void OnPause() override {}
  void OnResume() override {}
  void OnDisconnect() override;
  void OnVideoDisconnect() override;
  void OnAudioDisconnect() override;
  void OnPointerNotification(PointerParamType) override {}
  bool OnStart(ScreenParamType* param, std::int32_t layout) override;
  void OnSendReserved(ScreenParamType* param, std::int32_t layout, bool started) override;
  bool OnRequestFullFrame() override;
  // Declined without asking the owner, unlike the second-generation stream, which forwards the
  // request.
  bool OnRequestMute(bool) override { return false; }
  bool OnPeerGenderChanged() override { return false; }
  void OnTouchNotification(TouchNotificationParams touch) override;
  void OnKeyboardNotification(KeybordNotificationParams key) override;
  void OnKeyboardStringNotification(const std::string& text) override;
  void OnMouseNotification(MouseNotificationParams mouse) override;
  void OnABSMouseNotification(std::int32_t x, std::int32_t y) override;
  // Answers 0 with nothing sent, as the stream facade does for this generation.
  std::int32_t KeyboardLEDNotification(bool, bool, bool) override { return 0; }

 private:
  // A back pointer only: the facade creates and deletes this stream, not the reverse.
  SendScreenStreamAll* const owner_;
};

}  // namespace Lumacast2
