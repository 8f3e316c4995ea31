#pragma once
// The one interface through which the receiver-generation facade talks to
// every receiver generation (first generation 10, unified protocol 20, and
// the second generation's adaptor 30).
//
// int32 results are 0 (or more) on success and a negative code on failure,
// the code also left in the error record. The core operations are pure; the
// generation-specific ones (thumbnails, unified moderation) default to what
// a generation without them answers, and the On... callbacks (run on the
// client's own threads) default to doing nothing.
//
// ForwardMessage and its callback are overloaded: a subclass overriding one
// form brings the other into scope with a using-declaration.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/kt_error_handler.h"
#include "sdk/base_station_property.h"
#include "sdk/common_property.h"
#include "sdk/screen_stream_base.h"
#include "sdk/sdk_types.h"

namespace Lumacast2 {

class Lumacast2ClientBase : public virtual KTErrorHandler {
 public:
  Lumacast2ClientBase() = default;
  ~Lumacast2ClientBase() override;

  // Empties `ids`, then adds the ids of the open streams.
  virtual std::int32_t GetStreamIDs(std::vector<std::int32_t>& ids) = 0;
  // Kept for the next Connect (the user-name pointer is copied as a pointer
  // or its text copied, as the generation needs).
  virtual std::int32_t SetSenderProperty(const SenderProperty* property) = 0;
  virtual std::int32_t Connect(const char* host, std::int32_t port,
                               std::int32_t timeoutSeconds) = 0;
  virtual std::int32_t GetBaseStationProperty(BaseStationProperty* property) = 0;
  virtual std::int32_t GetBaseStationCapability(BaseStationCapability* capability) = 0;
  // The login code never reaches a log or an error record.
  virtual std::int32_t Login(const char* userName, const char* loginCode) = 0;
  virtual std::int32_t GetBaseStationStatus(BaseStationStatus* status) = 0;
  // A one-way message to the receiver.
  virtual std::int32_t ForwardMessage(std::uint32_t id, std::uint32_t size,
                                      const std::uint8_t* data) = 0;
  // A request that waits for the receiver's answer into `reply`.
  virtual std::int32_t ForwardMessage(std::uint32_t id, std::uint32_t size,
                                      const std::uint8_t* data, std::string& reply) = 0;
  // Binds `stream` (created by the facade, gender set) to this client.
  virtual std::int32_t OpenStream(ScreenStreamBase* stream, std::int32_t streamId, bool audio,
                                  bool video) = 0;
  virtual std::int32_t Disconnect() = 0;
  virtual bool IsConnecting() = 0;
  virtual bool IsConnected() = 0;
  // 10, 20 or 30 (ProtocolType).
  virtual std::int32_t GetProtocolType() = 0;

  // A moderation thumbnail of the shared screen (unified protocol only).
  virtual void SendThumbnail(std::int32_t width, std::int32_t height, std::uint32_t size,
                             const std::uint8_t* data) {}
  // The receiver registered (or unregistered) the shared source for
  // thumbnails of this size every `intervalMs`.
  virtual void OnThumbnailRegistered(bool registered, std::int32_t width, std::int32_t height,
                                     std::int32_t intervalMs) {}
  // 1 moderation on, 0 off, -1 not known (yet), -2 no moderation here.
  virtual std::int32_t CheckModerationMode() { return -1; }
  // The moderation id, or null when there is none.
  virtual const char* StartModeration() { return nullptr; }
  virtual void StopModeration(const char* moderationId) {}
  virtual void OnModerationStateChanged(bool enabled) {}
  // The receiver asks to open a new stream; true when the owner opened one.
  virtual bool OnOpenStream(std::int32_t streamId, std::int32_t gender, bool audio, bool video) {
    return false;
  }
  // The connection to the receiver is gone.
  virtual void OnConnectClose() {}
  // A message the receiver forwarded; `reply` goes back when it asked for one.
  virtual void OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                std::string& reply) {}
};

}  // namespace Lumacast2
