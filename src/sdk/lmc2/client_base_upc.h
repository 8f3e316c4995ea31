#pragma once
// JSON-RPC 2.0 carried inside forwarded messages of the command connection:
// requests matched to answers by id, incoming requests and notifications
// dispatched by method name on a thread of their own, and the stream control
// of the second-generation client expressed as named methods.
#include <json/value.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include "sdk/common_property.h"
#include "sdk/lmc2/client_base.h"
#include "unifiedprotocol/engine/json_rpc_message.h"

namespace Lumacast2 {

class ClientBaseUPC : public virtual ClientBase {
 public:
  using RequestHandler = std::function<std::int32_t(const Json::Value& params,
                                                    const unsigned char* binary,
                                                    std::uint32_t length, Json::Value& result)>;
  using NotificationHandler = std::function<void(const Json::Value& params,
                                                 const unsigned char* binary, std::uint32_t length)>;
  using ResponseHandler = std::function<void(const unifiedprotocol::JsonRpcMessage& response)>;

  static constexpr std::int32_t kDefaultTimeoutMs = 10000;

  ClientBaseUPC();
  ~ClientBaseUPC() override;

  virtual void SetActiveCipherProp(std::uint32_t value);
  virtual std::int32_t SendDisconnectNotification();
  virtual void OnDisconnectNotificationUPC() {}

  std::int32_t SendUPMessage(const unifiedprotocol::JsonRpcMessage& message,
                             const void* binary, std::uint32_t length);
  std::int32_t RequestMethod(const std::string& method, const Json::Value& params,
                             unifiedprotocol::JsonRpcMessage& result, std::int32_t timeoutMs);
  std::int32_t RequestMethod(const std::string& method, const Json::Value& params,
                             std::int32_t timeoutMs);
  std::int32_t AsyncRequestMethod(const std::string& method, const Json::Value& params);
  std::int32_t SendNotification(const std::string& method, const Json::Value& params,
                                const void* binary = nullptr, std::uint32_t length = 0);
  void RegisterRequestHandler(const std::string& name, RequestHandler handler);
  void RegisterNotificationHandler(const std::string& name, NotificationHandler handler);
  void RegisterResponseHandler(const std::string& name, ResponseHandler handler);

  std::int32_t SetUserData(const std::string& text);
  bool IsPeerSupportUPC();
  std::int32_t GetPeerProperty();
  std::int32_t GetPeerEndpointType();
  std::uint32_t GetPeerUPVersion();
  // This side's own description (what "GetProperty" answers).
  CommonProperty& OwnProperty() { return own_; }

  int StartThreads(bool noDispatch) override;
  bool AreThreadsStopped() override;
  int OnForwardMessageImpl(const std::string& parameters) override;
  // The carried requests and notifications waiting for the carrier's
  // dispatcher (the transport's own queue is not used here).
  std::size_t QueuedEvents() override;
  std::size_t QueuedEventBytes() override;

  // Outgoing stream control as carried methods.
  std::int32_t ShowMessage(const char* message, std::int32_t level, const char* title) override;
  std::int32_t SetRetransmit(std::int32_t id, bool on) override;
  std::int32_t StartSend(std::int32_t id, ScreenParamType* param, std::int32_t layout) override;
  std::int32_t StopSend(std::int32_t id, std::int32_t timeout) override;
  std::int32_t PauseSend(std::int32_t id) override;
  std::int32_t ResumeSend(std::int32_t id) override;
  std::int32_t StartRecv(std::int32_t id, ScreenParamType* param) override;
  std::int32_t StopRecv(std::int32_t id, std::int32_t timeout) override;
  std::int32_t PauseRecv(std::int32_t id) override;
  std::int32_t ResumeRecv(std::int32_t id) override;
  std::int32_t ChangeLayout(std::int32_t id, std::int32_t action) override;
  std::int32_t ScreenChanged(std::int32_t id, ScreenParamType param) override;
  std::int32_t ChangeScreen(std::int32_t id, ScreenParamType param) override;
  std::int32_t RequestMute(std::int32_t id, bool mute) override;
  std::int32_t VolumeNotification(std::int32_t id, std::int32_t volume) override;
  std::int32_t RequestFullFrame(std::int32_t id, std::int32_t timeout) override;
  std::int32_t RequestThumbnail(std::int32_t id, VideoParamType param) override;
  void StopThumbnail(std::int32_t id) override;
  std::int32_t SendPointerNotification(std::int32_t id, PointerParamType pointer) override;

 protected:
  void OnEventFrame(std::uint8_t code, std::string&& parameters) override;
  bool EventQueueFull(int waitMs) override;
  // wireBytes: the carried message's size (what it counts against the
  // queue's bound).
  void OnRecvUPMessage(unifiedprotocol::JsonRpcMessage&& message, const unsigned char* binary,
                       std::uint32_t length, std::size_t wireBytes = 0);
  void UPCDispatcherThread();
  // Runs what is queued on the calling thread, as the dispatcher would
  // (for checking the handlers without a dispatcher thread).
  void DrainQueue();
  void StopCarrierThreads();
  // The error record's text without its source location, for error answers.
  std::string ErrorTextForPeer();

 private:
  struct Queued {
    unifiedprotocol::JsonRpcMessage message;
    std::string binary;
    std::size_t bytes = 0;
  };
  // Takes the oldest queued message (queueLock_ held); false when empty.
  bool PopQueued(Queued& item);
  struct Pending {
    unifiedprotocol::JsonRpcMessage message;  // kind 0 until answered
    std::string method;                       // for asynchronous requests
  };

  std::int32_t NextRequestId();
  void RegisterCarrierMethods();
  void DispatchRequest(Queued& item);
  void DispatchNotification(Queued& item);

  std::atomic<std::int32_t> requestCounter_{0};

 protected:
  // The last id handed out (the next request uses the one after it).
  void SetLastRequestId(std::int32_t id) { requestCounter_.store(id); }

 private:
  std::mutex pendingLock_;
  std::condition_variable responseCondition_;
  std::map<std::int32_t, Pending> pending_;
  std::set<std::int32_t> inProgress_;
  std::unordered_map<std::string, RequestHandler> requestHandlers_;
  std::unordered_map<std::string, NotificationHandler> notificationHandlers_;
  std::unordered_map<std::string, ResponseHandler> responseHandlers_;
  std::mutex handlerLock_;
  Json::Value userData_;
  std::mutex queueLock_;
  std::condition_variable queueCondition_;
  std::condition_variable queueSpace_;
  std::size_t queuedBytes_ = 0;
  std::thread* dispatcherThread_ = nullptr;
  std::mutex dispatcherThreadLock_;
  std::deque<Queued> queue_;
  CommonProperty own_;
  // Replaced whole by GetPeerProperty while other threads read it: readers
  // take their own reference under the lock.
  std::shared_ptr<const CommonProperty> Peer() const;
  mutable std::mutex peerLock_;
  std::shared_ptr<const CommonProperty> peer_;

 protected:
  // Held across a whole connect so that no one reads half a reply.
  std::recursive_mutex userDataLock_;
};

}  // namespace Lumacast2
