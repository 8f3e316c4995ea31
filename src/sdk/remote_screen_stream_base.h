#pragma once
// Remote input over a stream: arriving at a sender from the receiver
// (RemoteSendScreenStreamBase), or sent by a receiving stream to its peer
// (RemoteRecvScreenStreamBase).
#include <cstdint>
#include <string>

#include "sdk/recv_screen_stream_base.h"
#include "sdk/remote_input.h"
#include "sdk/send_screen_stream_base.h"

namespace Lumacast2 {

class RemoteSendScreenStreamBase : public virtual SendScreenStreamBase {
 public:
  RemoteSendScreenStreamBase() = default;
  ~RemoteSendScreenStreamBase() override;

  // Tells the receiver the sender's lock-key lights.
  virtual std::int32_t KeyboardLEDNotification(bool numLock, bool capsLock, bool scrollLock) = 0;

  virtual void OnTouchNotification(TouchNotificationParams touch) {}
  virtual void OnKeyboardNotification(KeybordNotificationParams key) {}
  virtual void OnKeyboardStringNotification(const std::string& text) {}
  virtual void OnMouseNotification(MouseNotificationParams mouse) {}
  virtual void OnABSMouseNotification(std::int32_t x, std::int32_t y) {}
};

class RemoteRecvScreenStreamBase : public virtual RecvScreenStreamBase {
 public:
  RemoteRecvScreenStreamBase() = default;
  ~RemoteRecvScreenStreamBase() override;

  virtual std::int32_t SendTouchNotification(TouchNotificationParams touch) = 0;
  virtual std::int32_t SendKeyboardNotification(KeybordNotificationParams key) = 0;
  virtual std::int32_t SendKeyboardStringNotification(const std::string& text) = 0;
  virtual std::int32_t SendMouseNotification(MouseNotificationParams mouse) = 0;
  virtual std::int32_t SendABSMouseNotification(std::int32_t x, std::int32_t y) = 0;
  virtual void SendRemoteReserved(std::int32_t value) {}
  // No generation implements it: records and returns -6527011.
  virtual std::int32_t RemoteReserved();
};

}  // namespace Lumacast2
