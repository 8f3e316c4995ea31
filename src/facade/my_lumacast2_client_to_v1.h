#pragma once
// The first-generation adapter as the facade uses it: a connecting mark the
// auto-detection polls, and the receiver's callbacks passed on to the facade.
#include "facade/connecting_mark.h"
#include "lmc1/lumacast2_client_to_v1.h"

namespace Lumacast2 {

class Lumacast2ClientAll;

class MyLumacast2ClientToV1 : public Lumacast2ClientToV1, public ConnectingMark {
 public:
  explicit MyLumacast2ClientToV1(Lumacast2ClientAll* facade) : facade_(facade) {}
  ~MyLumacast2ClientToV1() override;

  std::int32_t Connect(const char* host, std::int32_t port, std::int32_t timeoutSeconds) override;
  bool IsConnecting() override { return ConnectingMarkSet(); }
  bool OnOpenStream(std::int32_t streamId, std::int32_t gender, bool audio, bool video) override;
  void OnConnectClose() override;
  void OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                        std::string& reply) override;

 private:
  Lumacast2ClientAll* const facade_;
};

}  // namespace Lumacast2
