#include "facade/my_lumacast2_client_to_v2.h"

#include "facade/client_adaptor_to_v2.h"

namespace Lumacast2 {

MyLumacast2ClientToV2::~MyLumacast2ClientToV2() {
  // Its threads call the overrides above: they end before this part goes.
  Disconnect();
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
