/*
 * Adds agreed video encryption, thumbnails and remote input to the sending stream. SetCipherProp
 * records what was agreed, a start then builds a keyed cipher and writes its nonce into the
 * parameters, and SendVideo encrypts each frame with that cipher. Setting up a cipher and sending
 * a frame both take cipherLock_, so a frame never mixes two ciphers. Input notifications run the
 * other way: plain arguments are logged and then packed into records for the application's
 * callbacks.
 */
#include "sdk/lmc2/screen_stream_upc.h"

#include <algorithm>
#include <cstring>

#include "sdk/lmc2/client_base_upc.h"

namespace Lumacast2 {

ScreenStreamUPC::~ScreenStreamUPC() = default;

void ScreenStreamUPC::SetCipherProp(const ActiveCipherPropType& prop) {
  std::lock_guard<std::mutex> guard(cipherLock_);
  // Only stores the agreement. A cipher already in use keeps its key until ConfigureSecure runs
  // again.
  cipherProp_ = prop;
}

ActiveCipherPropType ScreenStreamUPC::GetCipherProp() const {
  std::lock_guard<std::mutex> guard(cipherLock_);
  return cipherProp_;
}

bool ScreenStreamUPC::SecureEnabled() const {
  std::lock_guard<std::mutex> guard(cipherLock_);
  return cipherProp_.bEnable != 0;
}

bool ScreenStreamUPC::ConfigureSecure(std::uint8_t* nonce) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, " ConfigureSecure");
  // A copy is taken so that cipherLock_ is not held while the new cipher is keyed, and a frame
  // being sent isn't delayed by it.
  const ActiveCipherPropType prop = GetCipherProp();
  auto cipher = std::make_unique<StreamCipher>();
  // nonce must point to 8 writable bytes and is also an output: a generated value is left there
  // for the caller, whose parameters then carry it.
  if (std::all_of(nonce, nonce + 8, [](std::uint8_t b) { return b == 0; })) FillRandomBytes(nonce, 8);
  cipher->SetNonce(nonce);
  const bool keyed = cipher->SetKey(prop.ucKeyType, prop.usKeyLength, nullptr);
  if (!keyed) cipher.reset();
  {
    // Never while a frame is being encrypted or sent with the old one.
    std::lock_guard<std::mutex> guard(cipherLock_);
    // After the swap the local pointer holds the old cipher, which is destroyed once the lock is
    // released. If keying failed, null is swapped in and SendSealed refuses frames.
    cipher_.swap(cipher);
  }
  return keyed;
}

SendScreenStreamUPC::SendScreenStreamUPC() { SetGenderType(GENDER_TYPE_SEND); }

// Called while this class is still whole, because channel and client handlers may use its cipher
// and overrides. A subclass with callbacks of its own has to do the same in its destructor.
SendScreenStreamUPC::~SendScreenStreamUPC() { ShutdownChannels(); }

std::int32_t SendScreenStreamUPC::Start(ScreenParamType* param, std::int32_t layout) {
  if (param && param->bVideo && SecureEnabled()) {
    // A stream whose cipher was agreed starts only encrypted; it stays
    // agreed after a failure, so its video is refused rather than sent in
    // the clear.
    if (!ConfigureSecure(param->VideoParam.nonce.data())) {
      KT_LOG(GetLog(), Logger::LEVEL_ERROR, "failed in configure secure");
      return SetError(-6527013, std::string("the stream key could not be set"));
    }
    param->VideoParam.bSecure = 1;
  }
  return SendScreenStream::Start(param, layout);
}

bool SendScreenStreamUPC::OnStart(ScreenParamType* param, std::int32_t layout) {
  if (SecureEnabled()) {
    // Frames between the restart and the new cipher are refused, not sent
    // under the old nonce.
    std::lock_guard<std::mutex> guard(cipherLock_);
    cipher_.reset();
  }
  SendScreenStream::OnStart(param, layout);
  if (param && SecureEnabled()) {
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
  if (!frame || !SecureEnabled()) return SendScreenStream::SendVideo(frame, latencyBuffer, waitMs);
  const std::int32_t sent = SendSealed(frame, latencyBuffer);
  // The wait happens here, after SendSealed has released cipherLock_, so a new cipher can be
  // installed while this thread waits up to waitMs. A frame that was not sent isn't waited for.
  if (sent > 0) video_->WaitAcknowledged(latencyBuffer, waitMs);
  return sent;
}

std::int32_t SendScreenStreamUPC::SendSealed(VideoFrame* frame, std::int32_t latencyBuffer) {
  std::lock_guard<std::mutex> guard(cipherLock_);
  if (!cipher_) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "SendVideo refused: the stream cipher is not configured this:%p",
           static_cast<void*>(this));
    return SetError(-6527013, std::string("stream cipher not configured"));
  }
  const std::uint32_t size = frame->GetSize();
  // Refused by the channel before anything is sent.
  if (size > VideoStream::kMaxVideo) return SendScreenStream::SendVideo(frame, latencyBuffer, 0);
  // The receivers' wire form: the nonce with its first four bytes replaced
  // by the payload size (little-endian) is the frame's IV.
  unsigned char iv[8];
  cipher_->GetNonce(iv);
  // A size of 70000 is 0x00011170, so these bytes become 70 11 01 00; bytes 4 to 7 stay those of
  // the nonce.
  iv[0] = static_cast<unsigned char>(size);
  iv[1] = static_cast<unsigned char>(size >> 8);
  iv[2] = static_cast<unsigned char>(size >> 16);
  iv[3] = static_cast<unsigned char>(size >> 24);
  // The buffer is reused from frame to frame and keeps its capacity. An empty frame skips Process,
  // since data() may then be null.
  encrypted_.resize(size);
  if (size > 0) cipher_->Process(frame->GetData(), size, encrypted_.data(), iv);
  VideoFrame sealed;
  // The frame is given the address of encrypted_, which the next frame overwrites, so cipherLock_
  // stays held through the send below. The zero wait there keeps that time short.
  sealed.SetData(encrypted_.data());
  sealed.SetSize(size);
  sealed.SetCodec(frame->GetCodec());
  sealed.SetWidth(frame->GetWidth());
  sealed.SetHeight(frame->GetHeight());
  sealed.SetType(frame->GetType());
  sealed.SetTimestamp(frame->GetTimestamp());
  return SendScreenStream::SendVideo(&sealed, latencyBuffer, 0);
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
    // Only this kind of client can carry the notification. With another kind, or none, nothing is
    // sent, the error record is cleared and the result is 0.
    auto* carrier = dynamic_cast<ClientBaseUPC*>(&client);
    if (!carrier) return;
    r = carrier->SendNotification("KeyboardLEDNotification", params);
    // Copied inside the callback because the client is guaranteed to exist only until WithClient
    // returns.
    CopyError(*carrier);
    sent = true;
  });
  if (!sent) SetError(0);
  return r;
}

void SendScreenStreamUPC::OnTouchNotification(std::int32_t touchState, std::int32_t id,
                                              std::int32_t x, std::int32_t y) {
  ScreenStream::OnTouchNotification(touchState, id, x, y);
  // Picks the overload taking a record, the one an application overrides. The touch state comes
  // first in this method's arguments but last in the record's.
  OnTouchNotification(TouchNotificationParams(id, x, y, touchState));
}

void SendScreenStreamUPC::OnKeyboardNotification(std::uint16_t scanCode, std::int32_t keyState,
                                                 std::uint8_t shift, std::uint8_t ctrl,
                                                 std::uint8_t alt) {
  ScreenStream::OnKeyboardNotification(scanCode, keyState, shift, ctrl, alt);
  KeybordNotificationParams key(scanCode, keyState, 1);
  // The modifier keys are not constructor arguments, so they are filled in before the record is
  // passed on.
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
