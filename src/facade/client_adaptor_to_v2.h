#pragma once
// The second-generation client behind the generation-client interface. The
// facade never uses that client directly: this adaptor owns it, translates
// each operation (always the protocol's port and a 10 s time-out), and
// listens to its moderation events on the facade's behalf.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "facade/connecting_mark.h"
#include "facade/my_lumacast2_client_to_v2.h"
#include "sdk/lumacast2_client_base.h"

namespace Lumacast2 {

class Lumacast2ClientAll;

// Like the other generations' clients it carries the connecting mark: an
// auto-detection whose other candidates end at once must still count this
// one as connecting before its thread has entered Connect.
class ClientAdaptorToV2 : public Lumacast2ClientBase,
                          public Lumacast2ClientToV2::EventListener,
                          public ConnectingMark {
 public:
  static constexpr std::uint16_t kPort = 1234;
  static constexpr std::int32_t kConnectSeconds = 10;

  explicit ClientAdaptorToV2(Lumacast2ClientAll* facade);
  ~ClientAdaptorToV2() override;

  void SetLog(Logger* log) override;

  std::int32_t GetStreamIDs(std::vector<std::int32_t>& ids) override;
  std::int32_t SetSenderProperty(const SenderProperty* property) override;
  // Port and time-out are the protocol's, whatever the caller gives.
  std::int32_t Connect(const char* host, std::int32_t port, std::int32_t timeoutSeconds) override;
  std::int32_t GetBaseStationProperty(BaseStationProperty* property) override;
  std::int32_t GetBaseStationCapability(BaseStationCapability* capability) override;
  std::int32_t Login(const char* userName, const char* loginCode) override;
  std::int32_t GetBaseStationStatus(BaseStationStatus* status) override;
  std::int32_t ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data) override;
  std::int32_t ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                              std::string& reply) override;
  std::int32_t OpenStream(ScreenStreamBase* stream, std::int32_t streamId, bool audio, bool video) override;
  std::int32_t Disconnect() override;
  bool IsConnecting() override;
  bool IsConnected() override;
  std::int32_t GetProtocolType() override { return PROTOCOL_TYPE_LMCV2; }

  void SendThumbnail(std::int32_t, std::int32_t, std::uint32_t, const std::uint8_t*) override {}
  void OnThumbnailRegistered(bool, std::int32_t, std::int32_t, std::int32_t) override {}
  std::int32_t CheckModerationMode() override { return -1; }
  const char* StartModeration() override { return nullptr; }
  void StopModeration(const char*) override {}
  void OnModerationStateChanged(bool) override {}
  bool OnOpenStream(std::int32_t streamId, std::int32_t gender, bool audio, bool video) override;
  void OnConnectClose() override;
  void OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                        std::string& reply) override;

  // EventListener: each passed on to the facade.
  void OnModerationStateChanged(ModerationState state, ModeratorInformation moderator) override;
  void OnModerationClientLoggedIn(ModerationClientInformation client) override;
  void OnModerationClientLoggedOut(int clientID) override;
  void OnModerationStreamStatusChanged(ModerationStreamStatus status) override;
  void OnModerationThumbnail(int globalStreamID, VideoFrame frame) override;
  void OnModerationStartResult(int code, int clientID) override;
  void OnModerationStartStreamResult(int code) override;
  void OnModerationStopStreamResult(int code) override;
  void OnModerationCloseStreamResult(int code) override;

  // The wrapped client (the facade's second-generation moderation).
  MyLumacast2ClientToV2& Client() { return *client_; }
  // Where second-generation receivers listen (tests: the receiver's port).
  void SetPort(std::uint16_t port) { port_ = port; }

 private:
  std::int32_t Forwarded();

  Lumacast2ClientAll* const facade_;
  std::unique_ptr<MyLumacast2ClientToV2> client_;
  std::uint16_t port_ = kPort;
};

}  // namespace Lumacast2
