/*
 * Turns the events of a first-generation send stream into calls on the facade that owns it.
 * Disconnect and remote-input events are dropped when the owner is null, and a full-frame request
 * is then declined; stop, start and the reserved event need an owner. The handlers here do not
 * call their base class versions.
 */
#include "facade/my_send_screen_stream_to_v1.h"

#include "facade/send_screen_stream_all.h"

namespace Lumacast2 {

MySendScreenStreamToV1::~MySendScreenStreamToV1() {
  // The media connections' threads raise the events above: they end first.
  CloseStream();
}

void MySendScreenStreamToV1::OnStop() { owner_->OnStop(); }

void MySendScreenStreamToV1::OnDisconnect() {
  if (owner_) owner_->OnDisconnect();
}

void MySendScreenStreamToV1::OnVideoDisconnect() {
  if (owner_) owner_->OnVideoDisconnect();
}

void MySendScreenStreamToV1::OnAudioDisconnect() {
  if (owner_) owner_->OnAudioDisconnect();
}

// The owner's answer goes back to the base unchanged, so the owner decides whether the start is
// accepted.
bool MySendScreenStreamToV1::OnStart(ScreenParamType* param, std::int32_t layout) {
  return owner_->OnStart(param, layout);
}

void MySendScreenStreamToV1::OnSendReserved(ScreenParamType* param, std::int32_t layout, bool started) {
  owner_->OnSendReserved(param, layout, started);
}

bool MySendScreenStreamToV1::OnRequestFullFrame() { return owner_ ? owner_->OnRequestFullFrame() : false; }

void MySendScreenStreamToV1::OnTouchNotification(TouchNotificationParams touch) {
  if (owner_) owner_->OnTouchNotification(touch);
}

void MySendScreenStreamToV1::OnKeyboardNotification(KeybordNotificationParams key) {
  if (owner_) owner_->OnKeyboardNotification(key);
}

void MySendScreenStreamToV1::OnKeyboardStringNotification(const std::string& text) {
  if (owner_) owner_->OnKeyboardStringNotification(text);
}

void MySendScreenStreamToV1::OnMouseNotification(MouseNotificationParams mouse) {
  if (owner_) owner_->OnMouseNotification(mouse);
}

void MySendScreenStreamToV1::OnABSMouseNotification(std::int32_t x, std::int32_t y) {
  if (owner_) owner_->OnABSMouseNotification(x, y);
}

}  // namespace Lumacast2
