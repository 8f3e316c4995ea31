/*
 * Joins two lines of inheritance: Lumacast2ClientUPC brings the connection and request machinery,
 * and Lumacast2ClientBase is the interface shared by the generations, whose calls are mostly
 * forwarded to the former. The expected order is a listener first, then Connect, Login and
 * OpenStream, with ClientModerationStart before the other moderation calls. Handlers registered in
 * the constructor change the same members that the public calls read.
 */
#pragma once
// The client through which the sender talks to a second-generation receiver:
// its own description for the receiver's "GetProperty", the receiver's
// property record, log-in with the cipher agreement that decides whether
// streams are encrypted, and client moderation reported to a listener.
#include <map>
#include <mutex>
#include <string>

#include "sdk/base_station_property.h"
#include "sdk/lmc2/lumacast2_client_upc.h"
#include "sdk/lumacast2_client_base.h"
#include "sdk/moderation_records.h"
#include "sdk/video_frame.h"

namespace Lumacast2 {

class Lumacast2ClientToV2 : public Lumacast2ClientUPC, public Lumacast2ClientBase {
 public:
  // Called from the notification and response handlers, so implementations should return quickly.
  // The records are passed by value. The protected, non-virtual destructor prevents deletion
  // through this type, since the client does not own its listener.
  class EventListener {
   public:
    virtual void OnModerationStateChanged(ModerationState state, ModeratorInformation moderator) = 0;
    virtual void OnModerationClientLoggedIn(ModerationClientInformation client) = 0;
    virtual void OnModerationClientLoggedOut(int clientID) = 0;
    // Runs while the client holds streamsLock_, which is not recursive. An implementation must not
    // start, stop or close a stream from inside this call, because CheckStream takes the same
    // lock.
    virtual void OnModerationStreamStatusChanged(ModerationStreamStatus status) = 0;
    virtual void OnModerationThumbnail(int globalStreamID, VideoFrame frame) = 0;
    // A success gives code 0 and the client id, or -1 if the answer had none; a failure gives a
    // negative code and -1.
    virtual void OnModerationStartResult(int code, int clientID) = 0;
    virtual void OnModerationStartStreamResult(int code) = 0;
    virtual void OnModerationStopStreamResult(int code) = 0;
    virtual void OnModerationCloseStreamResult(int code) = 0;

   protected:
    ~EventListener() = default;
  };

  Lumacast2ClientToV2();
  ~Lumacast2ClientToV2() override;

  // Only the pointer is kept, so the listener must outlive its use here or be replaced by null
  // first. Set it before moderation starts, or stream announcements are missed.
  void SetEventListener(EventListener* listener) { listener_ = listener; }

  virtual std::int32_t GetPeerProperty(BaseStationProperty* out);
  virtual std::int32_t GetPeerCapability(BaseStationCapability* out);
  using ClientBaseUPC::GetPeerProperty;
  std::int32_t OpenStream(ScreenStream* stream, std::shared_ptr<Lmc2Channel> video,
                          std::shared_ptr<Lmc2Channel> audio, std::int32_t id,
                          bool ownsChannels) override;
  using Lumacast2ClientUPC::OpenStream;
  void OnForcedLogout() override {}

  virtual std::int32_t ClientModerationStart(const char* password);
  virtual std::int32_t ClientModerationStop();
  virtual std::int32_t ClientModerationStartStream(int globalStreamID, int layoutAction);
  virtual std::int32_t ClientModerationStopStream(int globalStreamID);
  virtual std::int32_t ClientModerationCloseStream(int globalStreamID);
  virtual std::int32_t ClientModerationStartThumbnail(int globalStreamID, VideoParamType param);
  virtual std::int32_t ClientModerationStopThumbnail(int globalStreamID);
  virtual std::int32_t NotImplementedOperation(void*) { return SetError(-6527011); }

  // The generation-client interface.
  std::int32_t GetStreamIDs(std::vector<std::int32_t>& ids) override;
  std::int32_t SetSenderProperty(const SenderProperty* property) override;
  std::int32_t Connect(const char* host, std::int32_t port, std::int32_t timeoutSeconds) override;
  using Lumacast2ClientUPC::Connect;
  std::int32_t GetBaseStationProperty(BaseStationProperty* property) override;
  std::int32_t GetBaseStationCapability(BaseStationCapability* capability) override;
  std::int32_t Login(const char* userName, const char* password) override;
  std::int32_t GetBaseStationStatus(BaseStationStatus* status) override;
  std::int32_t ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data) override;
  std::int32_t ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                              std::string& reply) override;
  using ClientBase::ForwardMessage;
  std::int32_t OpenStream(ScreenStreamBase* stream, std::int32_t streamId, bool audio,
                          bool video) override;
  std::int32_t Disconnect() override { return Lumacast2ClientUPC::Disconnect(); }
  bool IsConnecting() override { return false; }
  bool IsConnected() override { return IsChannelConnected(); }
  std::int32_t GetProtocolType() override { return PROTOCOL_TYPE_LMCV2; }

  // Gives -1 until the receiver has granted a session, and again after a successful
  // ClientModerationStop.
  std::int32_t GetModerationID() const { return moderationId_.load(); }
  bool IsSecure() const { return secure_; }
  const SenderInfo& OwnSenderInfo() const { return sender_; }

  // Time-out of the blocking stream connects of OpenStream (the facade's 10 s).
  static constexpr std::int32_t kStreamConnectSeconds = 10;

 private:
  bool Listening();
  std::int32_t CheckSession();
  std::int32_t CheckStream(int globalStreamID);
  void RegisterModerationHandlers();

  // Streams under moderation by nGlobalStreamID, from their announcement to their end; guarded by
  // streamsLock_.
  std::map<int, ModerationStreamStatus> streams_;
  // Atomic because the response handler stores it while the moderation calls read it without a
  // lock.
  std::atomic<std::int32_t> moderationId_{-1};
  std::mutex streamsLock_;
  SenderInfo sender_;
  // The last property read successfully; a failed GetPeerProperty leaves it alone.
  BaseStationProperty peer_;
  // Set by Login alone, from the cipher agreement.
  bool secure_ = false;
  EventListener* listener_ = nullptr;
};

}  // namespace Lumacast2
