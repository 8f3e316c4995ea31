#pragma once
// The second-generation client with the carried unified protocol switched
// on: the connect reply decides whether the carrier may be used, new stream
// channels are announced with "StreamOpend", the peer hears
// "DisconnectNotification" before a disconnect, and "RequestStream" is answered.
#include "sdk/lmc2/client_base_upc.h"
#include "sdk/lmc2/lumacast2_client.h"

namespace Lumacast2 {

class Lumacast2ClientUPC : public Lumacast2Client, public ClientBaseUPC {
 public:
  Lumacast2ClientUPC();
  ~Lumacast2ClientUPC() override;

  std::int32_t Connect(std::shared_ptr<Lmc2Channel> channel, const char* data, std::int32_t length,
                       bool ownsChannel) override;
  std::int32_t Connect(const char* host, std::uint16_t port, const char* data, std::int32_t length,
                       std::int32_t timeoutSeconds) override;
  std::int32_t OpenStream(ScreenStream* stream, std::shared_ptr<Lmc2Channel> video,
                          std::shared_ptr<Lmc2Channel> audio, std::int32_t id,
                          bool ownsChannels) override;
  std::int32_t OpenStream(ScreenStream* stream, std::int32_t id, bool audio, bool video,
                          std::int32_t timeoutSeconds) override;
  virtual std::int32_t Connect(Handle socket, const char* data, std::int32_t length, bool ownsChannel);
  virtual std::int32_t Connect(const char* host, std::uint16_t port, std::int32_t timeoutSeconds);
  virtual std::int32_t OpenStream(ScreenStream* stream, Handle videoSocket, Handle audioSocket,
                                  std::int32_t id, bool ownsChannels);
  std::int32_t Disconnect() override;

  // Which base's operation the shared names mean.
  using ClientBaseUPC::ShowMessage;
  int StartThreads(bool noDispatch) override { return ClientBaseUPC::StartThreads(noDispatch); }
  bool AreThreadsStopped() override { return ClientBaseUPC::AreThreadsStopped(); }
  int OnForwardMessageImpl(const std::string& p) override { return ClientBaseUPC::OnForwardMessageImpl(p); }

 protected:
  void OnEventFrame(std::uint8_t code, std::string&& p) override {
    ClientBaseUPC::OnEventFrame(code, std::move(p));
  }
};

}  // namespace Lumacast2
