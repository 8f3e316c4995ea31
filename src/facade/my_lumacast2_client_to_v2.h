#pragma once
// The second-generation client as the facade's adaptor owns it: a receiver's
// request for a new stream and the loss of the command connection reach the
// adaptor (and through it the facade).
#include "sdk/lmc2/lumacast2_client_to_v2.h"

namespace Lumacast2 {

class ClientAdaptorToV2;

class MyLumacast2ClientToV2 : public Lumacast2ClientToV2 {
 public:
  explicit MyLumacast2ClientToV2(ClientAdaptorToV2* adaptor) : adaptor_(adaptor) {}
  ~MyLumacast2ClientToV2() override;

  // The client's own handling (a log line, declined), then the adaptor's answer.
  bool OnRequestNewStream(std::int32_t id, std::int32_t gender, bool audio, bool video) override;
  // The facade hears of the loss first; then every open stream is told and
  // the client disconnects.
  void OnDisconnect() override;

 private:
  ClientAdaptorToV2* const adaptor_;
};

}  // namespace Lumacast2
