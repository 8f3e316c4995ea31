/*
 * Passes the events of a second-generation send stream to the stream facade that owns it. Stop,
 * disconnect and start run the base class's handling first; the others go straight to the owner.
 * Where an event wants an answer, the owner's is the one returned. Remote-input events tolerate a
 * null owner, the rest need one.
 */
#include "facade/my_send_screen_stream_to_v2.h"

#include "facade/send_screen_stream_all.h"

namespace Lumacast2 {

MySendScreenStreamToV2::~MySendScreenStreamToV2() {
  // The channels' threads raise the events above: they end first.
  ShutdownChannels();
}

void MySendScreenStreamToV2::OnStop() {
  // The base goes first, so its own stop handling has run by the time the owner is told.
  SendScreenStreamUPC::OnStop();
  owner_->OnStop();
}

void MySendScreenStreamToV2::OnDisconnect() {
  SendScreenStreamUPC::OnDisconnect();
  owner_->OnDisconnect();
}

void MySendScreenStreamToV2::OnPointerNotification(PointerParamType pointer) {
  owner_->OnPointerNotification(pointer);
}

bool MySendScreenStreamToV2::OnStart(ScreenParamType* param, std::int32_t layout) {
  // The base's answer is discarded; the owner alone decides whether the start is accepted.
  SendScreenStreamUPC::OnStart(param, layout);
  return owner_->OnStart(param, layout);
}

bool MySendScreenStreamToV2::OnRequestFullFrame() { return owner_->OnRequestFullFrame(); }

// The handler in SendScreenStreamAll reports the new width and height and answers true.
bool MySendScreenStreamToV2::OnRequestChangeScreenParam(ScreenParamType param) {
  return owner_->OnRequestChangeScreenParam(param);
}

bool MySendScreenStreamToV2::OnRequestMute(bool mute) { return owner_->OnRequestMute(mute); }

void MySendScreenStreamToV2::OnTouchNotification(TouchNotificationParams touch) {
  if (owner_) owner_->OnTouchNotification(touch);
}

void MySendScreenStreamToV2::OnKeyboardNotification(KeybordNotificationParams key) {
  if (owner_) owner_->OnKeyboardNotification(key);
}

void MySendScreenStreamToV2::OnKeyboardStringNotification(const std::string& text) {
  if (owner_) owner_->OnKeyboardStringNotification(text);
}

void MySendScreenStreamToV2::OnMouseNotification(MouseNotificationParams mouse) {
  if (owner_) owner_->OnMouseNotification(mouse);
}

void MySendScreenStreamToV2::OnABSMouseNotification(std::int32_t x, std::int32_t y) {
  if (owner_) owner_->OnABSMouseNotification(x, y);
}

std::int32_t MySendScreenStreamToV2::OnRequestThumbnail(VideoParamType param) {
  return owner_->OnRequestThumbnail(param);
}

void MySendScreenStreamToV2::OnStopThumbnail() { owner_->OnStopThumbnail(); }

}  // namespace Lumacast2
