#include "facade/my_lumacast2_client_to_v2.h"

#include "facade/client_adaptor_to_v2.h"

namespace Lumacast2 {

MyLumacast2ClientToV2::~MyLumacast2ClientToV2() {
  // Every thread of the client (the carried protocol's dispatcher too) ends
  // before the first part of the object goes: they call its virtual
  // operations. The base's destructor then finds nothing left to stop.
  if (IsChannelConnected()) SendDisconnectNotification();
  Lumacast2Client::Disconnect();
  StopCarrierThreads();
}

bool MyLumacast2ClientToV2::OnRequestNewStream(std::int32_t id, std::int32_t gender, bool audio, bool video) {
  Lumacast2ClientToV2::OnRequestNewStream(id, gender, audio, video);
  return adaptor_->OnOpenStream(id, gender, audio, video);
}

void MyLumacast2ClientToV2::OnDisconnect() {
  adaptor_->OnConnectClose();
  Lumacast2ClientToV2::OnDisconnect();
}

}  // namespace Lumacast2
