/*
 * Wraps the unified-protocol connect in the connecting mark and relays the session's callbacks to
 * the facade, whose answer to a stream request is returned unchanged.
 */
#include "facade/my_lumacast2_client_up.h"

#include "facade/lumacast2_client_all.h"

namespace Lumacast2 {

MyLumacast2ClientUP::~MyLumacast2ClientUP() {
  // The session's event thread calls this object's callbacks: it ends first.
  Shutdown();
}

std::int32_t MyLumacast2ClientUP::Connect(const char* host, std::int32_t port, std::int32_t timeoutSeconds) {
  SetConnectingMark(true);
  Lumacast2ClientUP::Connect(host, port, timeoutSeconds);
  // Lowered before the error code is read, so a poller can see the mark down slightly before this
  // call returns its outcome, which comes from that code and not from the base's return value.
  SetConnectingMark(false);
  return GetErrorCode();
}

bool MyLumacast2ClientUP::OnOpenStream(std::int32_t streamId, std::int32_t gender, bool audio, bool video) {
  return facade_->OnOpenStream(streamId, gender, audio, video);
}

void MyLumacast2ClientUP::OnConnectClose() { facade_->OnConnectClose(); }

void MyLumacast2ClientUP::OnThumbnailRegistered(bool registered, std::int32_t width, std::int32_t height,
                                                std::int32_t intervalMs) {
  facade_->OnThumbnailRegistered(registered, width, height, intervalMs);
}

void MyLumacast2ClientUP::OnModerationStateChanged(bool enabled) { facade_->OnModerationStateChanged(enabled); }

}  // namespace Lumacast2
