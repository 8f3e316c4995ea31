#pragma once
// The one client object through which the sender talks to a receiver of any
// generation. It connects with the generation the caller names (10 LMCv1,
// 20 unified protocol, 30 LMCv2) or, given 0, tries all three at once on
// three threads and keeps the first that connects. It then owns exactly one
// generation client and forwards every receiver operation to it, copying the
// client's error record into its own after each call, so the caller reads one
// error record whatever the generation.
//
// The callbacks (slots from OnModerationStateChanged on) arrive on the
// generation clients' own threads and do nothing here; the sender API object
// overrides them. Connect must not run concurrently with another operation
// on the same facade; Disconnect may come from any thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "facade/receiver_ports.h"
#include "foundation/kt_error_handler.h"
#include "foundation/logger.h"
#include "sdk/base_station_property.h"
#include "sdk/common_property.h"
#include "sdk/lumacast2_client_base.h"
#include "sdk/moderation_records.h"
#include "sdk/screen_param.h"
#include "sdk/screen_stream_base.h"
#include "sdk/sdk_types.h"
#include "sdk/video_frame.h"

namespace Lumacast2 {

class Lumacast2ClientAll : public virtual KTErrorHandler {
 public:
  static constexpr int kNoConnection = -6528001;
  static constexpr int kInitFailed = -6527004;
  static constexpr int kNoUnifiedStyle = -6529001;
  static constexpr int kBusy = -6527007;
  // How often the auto-detection looks at its candidates.
  static constexpr int kPollMs = 100;

  Lumacast2ClientAll();
  ~Lumacast2ClientAll() override;

  virtual std::int32_t GetStreamIDs(std::vector<std::int32_t>& ids);
  virtual std::int32_t SetSenderProperty(const SenderProperty* property);
  // protocolType 0 auto-detects; the caller's time-out bounds only the
  // auto-detection's candidates (a named generation connects with 10 s).
  virtual std::int32_t Connect(const char* host, std::int32_t port, std::int32_t protocolType,
                               std::int32_t timeoutSeconds);
  virtual std::int32_t Connect(const char* host, std::int32_t port, std::int32_t timeoutSeconds);
  virtual std::int32_t GetBaseStationProperty(BaseStationProperty* property);
  virtual std::int32_t GetBaseStationCapability(BaseStationCapability* capability);
  virtual std::int32_t Login(const char* userName, const char* loginCode);
  virtual std::int32_t GetBaseStationStatus(BaseStationStatus* status);
  virtual std::int32_t ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data);
  virtual std::int32_t ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                      std::string& reply);
  // `stream` is a SendScreenStreamAll (gender 1) or RecvScreenStreamAll
  // (gender 2); it is not owned.
  virtual std::int32_t OpenStream(ScreenStreamBase* stream, std::int32_t streamId, bool audio,
                                  bool video);
  virtual void Disconnect();
  // Ends what this facade waits for and keeps it from waiting again: an
  // auto-detection running on another thread ends at once without a
  // winner (every candidate is told to end), the current client is
  // disconnected whatever holds the stream guard, and every later Connect
  // fails at once. For a facade that is going away (the sender quits, or
  // its receiver was given up while a log-in was pending); it cannot be
  // undone. Any thread.
  void Abort();
  bool IsAborted() const { return aborted_.load(); }
  virtual bool IsConnected();

  // Second generation only; -6529001 elsewhere.
  virtual std::int32_t ClientModerationStart(const char* password);
  virtual std::int32_t ClientModerationStop();
  virtual std::int32_t ClientModerationStartStream(std::int32_t streamId, std::int32_t layoutAction);
  virtual std::int32_t ClientModerationStopStream(std::int32_t streamId);
  virtual std::int32_t ClientModerationCloseStream(std::int32_t streamId);
  virtual std::int32_t ClientModerationStartThumbnail(std::int32_t streamId, VideoParamType param);
  virtual std::int32_t ClientModerationStopThumbnail(std::int32_t streamId);

  // Callbacks of the generation clients (their threads).
  virtual void OnModerationStateChanged(bool enabled) {}
  virtual void OnModerationStateChanged(ModerationState state, ModeratorInformation moderator) {}
  virtual void OnModerationStreamStatusChanged(ModerationStreamStatus status) {}
  virtual void OnModerationThumbnail(std::int32_t globalStreamId, VideoFrame frame) {}
  virtual void OnModerationClientLoggedIn(ModerationClientInformation client) {}
  virtual void OnModerationClientLoggedOut(std::int32_t clientId) {}
  virtual void OnModerationStartResult(std::int32_t errorCode, std::int32_t clientId) {}
  virtual void OnModerationStartStreamResult(std::int32_t code) {}
  virtual void OnModerationStopStreamResult(std::int32_t code) {}
  virtual void OnModerationCloseStreamResult(std::int32_t code) {}

  // Unified protocol only; elsewhere a line and a fixed answer.
  virtual void SendThumbnail(std::int32_t width, std::int32_t height, std::uint32_t size,
                             const std::uint8_t* data);
  virtual void OnThumbnailRegistered(bool registered, std::int32_t width, std::int32_t height,
                                     std::int32_t intervalMs) {}
  virtual std::int32_t CheckModerationMode();
  // The moderation id the unified-protocol client hands back; null elsewhere.
  virtual const char* StartModeration();
  virtual void StopModeration(const char* moderationId);

  virtual bool OnOpenStream(std::int32_t streamId, std::int32_t gender, bool audio, bool video) {
    return false;
  }
  virtual void OnConnectClose() {}
  virtual void OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                std::string& reply) {}

  // The generation of the current client as it stands (0 before any Connect).
  std::int32_t GetProtocolType() const { return protocolType_.load(); }

  // Where each generation's receiver listens (the protocols' ports unless a
  // test says otherwise); used by the clients the next Connect creates.
  void SetReceiverPorts(const ReceiverPorts& ports);
  ReceiverPorts GetReceiverPorts() const;

 protected:
  // The generation client for a protocol type (null for an unknown one),
  // already pointing back at this facade. Tests replace it.
  virtual std::shared_ptr<Lumacast2ClientBase> CreateClient(std::int32_t protocolType);
  // The current client (a reference that stays valid while it is held).
  std::shared_ptr<Lumacast2ClientBase> CurrentClient() const;
  // Joins an auto-detection's leftovers and destroys the current client (its
  // connection ends and its threads are joined). A subclass whose members the
  // client uses (the log it was given) calls it first in its destructor.
  void ReleaseClients();

 private:
  std::int32_t AutoDetect();
  void CleanupCandidates();
  void ConnectThread(std::shared_ptr<Lumacast2ClientBase> candidate, std::string host, std::int32_t port,
                     std::int32_t timeout, const std::atomic<bool>& toldToEnd);
  void PrepareClient(Lumacast2ClientBase& client);
  std::int32_t Forwarded(const std::shared_ptr<Lumacast2ClientBase>& client);
  std::int32_t NoConnection();
  void ReconnectRule();
  class ClientAdaptorToV2* CurrentAdaptorToV2(std::shared_ptr<Lumacast2ClientBase>& keep);
  template <class Call>
  std::int32_t ModerationV2(Call&& call);
  // The current client while the generation is the unified protocol.
  std::shared_ptr<Lumacast2ClientBase> UnifiedClient() const;

  SenderProperty senderProperty_;
  mutable std::mutex clientLock_;  // guards the pointer, not the client
  std::shared_ptr<Lumacast2ClientBase> client_;
  std::atomic<std::int32_t> protocolType_{0};
  Logger facadeLog_;
  std::vector<std::shared_ptr<std::thread>> connectThreads_;
  std::mutex detectLock_;
  std::condition_variable detectWake_;
  std::vector<std::shared_ptr<Lumacast2ClientBase>> candidates_;
  // Why the unified-protocol candidate of the last detection could not try
  // the receiver at all (guarded by detectLock_); "" when it tried.
  std::string unifiedNotTried_;
  std::atomic<bool> aborted_{false};
  std::string host_;
  std::atomic<std::int32_t> port_{0};
  std::int32_t timeout_ = 10;
  mutable std::mutex portsLock_;
  ReceiverPorts ports_;
};

}  // namespace Lumacast2
