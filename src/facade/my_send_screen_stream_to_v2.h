#pragma once
// The second-generation send stream with its events passed up to the stream
// facade that created it (where the table says so, after its own handling).
#include "sdk/lmc2/screen_stream_upc.h"

namespace Lumacast2 {

class SendScreenStreamAll;

class MySendScreenStreamToV2 : public SendScreenStreamUPC {
 public:
  explicit MySendScreenStreamToV2(SendScreenStreamAll* owner) : owner_(owner) {}
  ~MySendScreenStreamToV2() override;

  void OnStop() override;
  void OnDisconnect() override;
  void OnPointerNotification(PointerParamType pointer) override;
  bool OnStart(ScreenParamType* param, std::int32_t layout) override;
  bool OnRequestFullFrame() override;
  bool OnRequestChangeScreenParam(ScreenParamType param) override;
  bool OnRequestMute(bool mute) override;
  using SendScreenStreamUPC::OnKeyboardNotification;
  using SendScreenStreamUPC::OnMouseNotification;
  using SendScreenStreamUPC::OnTouchNotification;
  void OnTouchNotification(TouchNotificationParams touch) override;
  void OnKeyboardNotification(KeybordNotificationParams key) override;
  void OnKeyboardStringNotification(const std::string& text) override;
  void OnMouseNotification(MouseNotificationParams mouse) override;
  void OnABSMouseNotification(std::int32_t x, std::int32_t y) override;
  std::int32_t OnRequestThumbnail(VideoParamType param) override;
  void OnStopThumbnail() override;

 private:
  SendScreenStreamAll* const owner_;
};

}  // namespace Lumacast2
