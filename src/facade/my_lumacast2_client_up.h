#pragma once
// The unified-protocol client as the facade uses it: a connecting mark the
// auto-detection polls, and the session's callbacks passed on to the facade.
#include "facade/connecting_mark.h"
#include "upclient/lumacast2_client_up.h"

namespace Lumacast2 {

class Lumacast2ClientAll;

class MyLumacast2ClientUP : public Lumacast2ClientUP, public ConnectingMark {
 public:
  explicit MyLumacast2ClientUP(Lumacast2ClientAll* facade) : facade_(facade) {}
  ~MyLumacast2ClientUP() override;

  std::int32_t Connect(const char* host, std::int32_t port, std::int32_t timeoutSeconds) override;
  bool IsConnecting() override { return ConnectingMarkSet(); }
  bool OnOpenStream(std::int32_t streamId, std::int32_t gender, bool audio, bool video) override;
  // The facade's only: the session's own handling does not run.
  void OnConnectClose() override;
  void OnThumbnailRegistered(bool registered, std::int32_t width, std::int32_t height,
                             std::int32_t intervalMs) override;
  void OnModerationStateChanged(bool enabled) override;

 private:
  Lumacast2ClientAll* const facade_;
};

}  // namespace Lumacast2
