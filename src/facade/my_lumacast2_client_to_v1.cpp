/*
 * Keeps the connecting mark up around the base class's connect and hands the receiver's callbacks
 * to the facade, whose answer to a stream request and whose message reply travel back to the base.
 */
#include "facade/my_lumacast2_client_to_v1.h"

#include "facade/lumacast2_client_all.h"

namespace Lumacast2 {

MyLumacast2ClientToV1::~MyLumacast2ClientToV1() {
  // No thread of the command client may call back into this object once its
  // destruction has begun.
  Shutdown();
}

std::int32_t MyLumacast2ClientToV1::Connect(const char* host, std::int32_t port, std::int32_t timeoutSeconds) {
  SetConnectingMark(true);
  Lumacast2ClientToV1::Connect(host, port, timeoutSeconds);
  SetConnectingMark(false);
  // The outcome is read from the error code, since the base call's own return value is dropped
  // above.
  return GetErrorCode();
}

bool MyLumacast2ClientToV1::OnOpenStream(std::int32_t streamId, std::int32_t gender, bool audio, bool video) {
  return facade_->OnOpenStream(streamId, gender, audio, video);
}

void MyLumacast2ClientToV1::OnConnectClose() {
  // The base finishes its own handling of the close before the facade hears of it.
  Lumacast2ClientToV1::OnConnectClose();
  facade_->OnConnectClose();
}

void MyLumacast2ClientToV1::OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                             std::string& reply) {
  facade_->OnForwardMessage(id, size, data, reply);
}

}  // namespace Lumacast2
