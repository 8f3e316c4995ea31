#include "sdk/lmc2/screen_stream_upc.h"

#include <algorithm>
#include <cstring>

#include "sdk/lmc2/client_base_upc.h"

namespace Lumacast2 {

ScreenStreamUPC::~ScreenStreamUPC() = default;

bool ScreenStreamUPC::ConfigureSecure(std::uint8_t* nonce) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, " ConfigureSecure");
  cipher_ = std::make_unique<StreamCipher>();
  if (std::all_of(nonce, nonce + 8, [](std::uint8_t b) { return b == 0; })) FillRandomBytes(nonce, 8);
  cipher_->SetNonce(nonce);
  return cipher_->SetKey(cipherProp_.ucKeyType, cipherProp_.usKeyLength, nullptr);
}

SendScreenStreamUPC::SendScreenStreamUPC() { SetGenderType(GENDER_TYPE_SEND); }

SendScreenStreamUPC::~SendScreenStreamUPC() { ShutdownChannels(); }

std::int32_t SendScreenStreamUPC::Start(ScreenParamType* param, std::int32_t layout) {
  if (param && param->bVideo && cipherProp_.bEnable) {
    if (!ConfigureSecure(param->VideoParam.nonce.data())) {
      KT_LOG(GetLog(), Logger::LEVEL_ERROR, "failed in configure secure");
      cipherProp_.bEnable = 0;
      return SetError(-6527013);
    }
    param->VideoParam.bSecure = 1;
  }
  return SendScreenStream::Start(param, layout);
}

bool SendScreenStreamUPC::OnStart(ScreenParamType* param, std::int32_t layout) {
  SendScreenStream::OnStart(param, layout);
  if (param && cipherProp_.bEnable) {
    if (!ConfigureSecure(param->VideoParam.nonce.data())) {
      KT_LOG(GetLog(), Logger::LEVEL_ERROR, "failed in configure secure");
      return false;
    }
    param->VideoParam.bSecure = 1;
  }
  return true;
}

std::int32_t SendScreenStreamUPC::SendVideo(VideoFrame* frame, std::int32_t latencyBuffer,
                                            std::int32_t waitMs) {
  if (!frame || !cipherProp_.bEnable || !cipher_)
    return SendScreenStream::SendVideo(frame, latencyBuffer, waitMs);
  const std::uint32_t size = frame->GetSize();
  if (size > VideoStream::kMaxVideo) return SendScreenStream::SendVideo(frame, latencyBuffer, waitMs);
  // The receivers' wire form: the nonce with its first four bytes replaced
  // by the payload size (little-endian) is the frame's IV.
  unsigned char iv[8];
  cipher_->GetNonce(iv);
  iv[0] = static_cast<unsigned char>(size);
  iv[1] = static_cast<unsigned char>(size >> 8);
  iv[2] = static_cast<unsigned char>(size >> 16);
  iv[3] = static_cast<unsigned char>(size >> 24);
  encrypted_.resize(size);
  if (size > 0) cipher_->Process(frame->GetData(), size, encrypted_.data(), iv);
  VideoFrame sealed;
  sealed.SetData(encrypted_.data());
  sealed.SetSize(size);
  sealed.SetCodec(frame->GetCodec());
  sealed.SetWidth(frame->GetWidth());
  sealed.SetHeight(frame->GetHeight());
  sealed.SetType(frame->GetType());
  sealed.SetTimestamp(frame->GetTimestamp());
  return SendScreenStream::SendVideo(&sealed, latencyBuffer, waitMs);
}

std::int32_t SendScreenStreamUPC::SendThumbnail(VideoFrame* frame) {
  video_->SendThumbnail(frame);
  return FromChannel(*video_);
}

std::int32_t SendScreenStreamUPC::OnRequestThumbnail(VideoParamType) {
  SetError(0);
  return 0;
}

std::int32_t SendScreenStreamUPC::KeyboardLEDNotification(bool numLock, bool capsLock,
                                                          bool scrollLock) {
  Json::Value params(Json::objectValue);
  params["nStreamID"] = GetStreamID();
  params["bNumLock"] = numLock;
  params["bCapsLock"] = capsLock;
  params["bScrollLock"] = scrollLock;
  std::int32_t r = 0;
  bool sent = false;
  WithClient([&](ClientBase& client) {
    auto* carrier = dynamic_cast<ClientBaseUPC*>(&client);
    if (!carrier) return;
    r = carrier->SendNotification("KeyboardLEDNotification", params);
    CopyError(*carrier);
    sent = true;
  });
  if (!sent) SetError(0);
  return r;
}

void SendScreenStreamUPC::OnTouchNotification(std::int32_t touchState, std::int32_t id,
                                              std::int32_t x, std::int32_t y) {
  ScreenStream::OnTouchNotification(touchState, id, x, y);
  OnTouchNotification(TouchNotificationParams(id, x, y, touchState));
}

void SendScreenStreamUPC::OnKeyboardNotification(std::uint16_t scanCode, std::int32_t keyState,
                                                 std::uint8_t shift, std::uint8_t ctrl,
                                                 std::uint8_t alt) {
  ScreenStream::OnKeyboardNotification(scanCode, keyState, shift, ctrl, alt);
  KeybordNotificationParams key(scanCode, keyState, 1);
  key.bShiftKeyDown = shift;
  key.bCtlKeyDown = ctrl;
  key.bAltKeyDown = alt;
  OnKeyboardNotification(key);
}

void SendScreenStreamUPC::OnMouseNotification(std::int32_t x, std::int32_t y, std::uint8_t b1,
                                              std::uint8_t b2, std::uint8_t b3, std::int32_t wheel) {
  ScreenStream::OnMouseNotification(x, y, b1, b2, b3, wheel);
  OnMouseNotification(MouseNotificationParams(x, y, b1, b2, b3, wheel));
}

}  // namespace Lumacast2
