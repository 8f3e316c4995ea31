/*
 * Carries JSON-RPC messages inside the forwarded messages of the command connection. Outgoing
 * requests, notifications and responses pass through SendUPMessage, which packs the JSON and an
 * optional binary part into one carrier frame and refuses to send unless userData_ says the peer
 * supports it. Incoming frames are parsed on the network thread: requests and notifications are
 * queued for the dispatcher thread, while results and errors are matched by id against pending_
 * and wake the caller waiting in RequestMethod. Handlers are found by method name under
 * handlerLock_ and run after it is released.
 */
#include "sdk/lmc2/client_base_upc.h"

#include <json/reader.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "foundation/wait_utils.h"
#include "foundation/wide_text.h"
#include "platform/time_services.h"
#include "sdk/lmc2/carrier_frame.h"
#include "sdk/lmc2/sdk_json.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/json_rpc_generator.h"
#include "unifiedprotocol/engine/log_redaction.h"

namespace plat = lumacast::platform;
using unifiedprotocol::JsonRpcMessage;

namespace Lumacast2 {

namespace {

// Every failure code is negative, because callers such as RequestMethod recognise a failure by a
// result below zero.
constexpr int kNoCarrier = -6529001;
constexpr int kNoResponse = -6528101;
constexpr int kNotConnected = -6527010;
constexpr int kInitFailed = -6527004;
constexpr int kCreateFailed = -6527001;
// An error answer whose code is not negative (the unified protocol's own
// codes are positive) is still a failure; it is reported with this code.
constexpr int kPeerError = -6529100;

// Narrows an id to 32 bits and refuses what does not fit instead of wrapping: an unsigned
// 2147483648 gives false, not a negative id that could match something else. Ids of other types
// and getters that throw also give false, and out is written only on success.
bool IdAsInt(const unifiedprotocol::JsonRpcID& id, std::int32_t& out) {
  try {
    switch (id.getType()) {
      case unifiedprotocol::JSONRPC_ID_INT: out = id.asInt(); return true;
      case unifiedprotocol::JSONRPC_ID_UINT:
        if (id.asUint() > static_cast<std::uint32_t>(INT_MAX)) return false;
        out = static_cast<std::int32_t>(id.asUint());
        return true;
      case unifiedprotocol::JSONRPC_ID_INT64:
        if (id.asInt64() < INT_MIN || id.asInt64() > INT_MAX) return false;
        out = static_cast<std::int32_t>(id.asInt64());
        return true;
      case unifiedprotocol::JSONRPC_ID_UINT64:
        if (id.asUint64() > static_cast<std::uint64_t>(INT_MAX)) return false;
        out = static_cast<std::int32_t>(id.asUint64());
        return true;
      default: return false;
    }
  } catch (const std::exception&) {
    return false;
  }
}

// Redaction comes before the conversion to text, so log lines must be built from this result and
// not from params directly. The writer's trailing newline is dropped to keep the log entry on one
// line.
std::string ParamsText(const Json::Value& params) {
  std::string text = unifiedprotocol::writeCompactJson(unifiedprotocol::redactSecrets(params));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string LogText(const JsonRpcMessage& message) {
  return unifiedprotocol::redactedMessageText(message);
}

}  // namespace

ClientBaseUPC::ClientBaseUPC() {
  own_.ProtocolType = PROTOCOL_TYPE_LMCV2;
  own_.ProtoVer = {1, 0, 0, 0};
  own_.OSType = 10;
  RegisterCarrierMethods();
}

// The threads use members of this level, so they have to end before those members are destroyed;
// leaving it to the base destructor would be too late.
ClientBaseUPC::~ClientBaseUPC() { StopCarrierThreads(); }

void ClientBaseUPC::StopCarrierThreads() {
  StopClientThreads();
  std::lock_guard<std::mutex> guard(dispatcherThreadLock_);
  // A thread cannot join itself. When a handler on the dispatcher thread gets here, the thread
  // object is left in place, to be joined by a later call from another thread.
  if (dispatcherThread_ && dispatcherThread_->get_id() != std::this_thread::get_id())
    JoinAndDeleteThread(dispatcherThread_);
}

// Unpacks three fields from one value, lowest byte first: 0x01000201 gives bEnable 1, ucKeyType 2
// and usKeyLength 0x0100, which is 256.
void ClientBaseUPC::SetActiveCipherProp(std::uint32_t value) {
  own_.ActiveCipherProp.bEnable = static_cast<std::uint8_t>(value);
  own_.ActiveCipherProp.ucKeyType = static_cast<std::uint8_t>(value >> 8);
  own_.ActiveCipherProp.usKeyLength = static_cast<std::uint16_t>(value >> 16);
}

std::int32_t ClientBaseUPC::SendDisconnectNotification() {
  return SendNotification("DisconnectNotification", Json::Value());
}

void ClientBaseUPC::RegisterRequestHandler(const std::string& name, RequestHandler handler) {
  std::lock_guard<std::mutex> guard(handlerLock_);
  requestHandlers_[name] = std::move(handler);
}

void ClientBaseUPC::RegisterNotificationHandler(const std::string& name,
                                                NotificationHandler handler) {
  std::lock_guard<std::mutex> guard(handlerLock_);
  notificationHandlers_[name] = std::move(handler);
}

void ClientBaseUPC::RegisterResponseHandler(const std::string& name, ResponseHandler handler) {
  std::lock_guard<std::mutex> guard(handlerLock_);
  responseHandlers_[name] = std::move(handler);
}

std::int32_t ClientBaseUPC::SetUserData(const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(userDataLock_);
  // Cleared before parsing, so text that fails to parse leaves no earlier answer behind:
  // IsPeerSupportUPC is then false and SendUPMessage refuses to send.
  userData_ = Json::Value();
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  // The reader recurses for each nested level, so the depth is bounded to protect the stack.
  builder["stackLimit"] = 256;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value parsed;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors))
    return SetError(kInitFailed, std::string("Json::Reader.parse"));
  userData_ = std::move(parsed);
  SetError(0);
  return 0;
}

bool ClientBaseUPC::IsPeerSupportUPC() {
  std::lock_guard<std::recursive_mutex> guard(userDataLock_);
  if (!userData_.isObject()) return false;
  // The isObject test above has to come first, since find may not be used on a string, number or
  // array. The 10 is the length of the key. Only a JSON boolean true counts as support; the number
  // 1 or the string "true" does not.
  const Json::Value* v = userData_.find("SupportUPC", "SupportUPC" + 10);
  return v && v->isBool() && v->asBool();
}

std::string ClientBaseUPC::ErrorTextForPeer() {
  std::string text = GetErrorTextUtf8();
  // Everything from the last " [" on is cut, so "Not ready [12]" goes to the peer as "Not ready".
  // Text without that mark is passed on unchanged.
  const std::size_t at = text.rfind(" [");
  if (at != std::string::npos) text.erase(at);
  return text;
}

std::int32_t ClientBaseUPC::NextRequestId() {
  // Ids run 1 .. 2147483647, then start again at 1.
  std::int32_t current = requestCounter_.load();
  // A failed exchange reloads current with the value another thread stored, and next is worked out
  // again, so two threads cannot take the same step of the counter. The INT_MAX test comes before
  // the addition because signed overflow is undefined.
  for (;;) {
    const std::int32_t next = current == INT_MAX ? 1 : current + 1;
    if (requestCounter_.compare_exchange_weak(current, next)) return next;
  }
}

std::int32_t ClientBaseUPC::SendUPMessage(const JsonRpcMessage& message, const void* binary,
                                          std::uint32_t length) {
  KT_LOG(GetLog(), Logger::LEVEL_VERBOSE, "SendUPMessage blen:%d jm:%s", static_cast<int>(length),
         LogText(message).c_str());
  // The single gate for all carrier traffic, responses included; the peer's user data must have
  // been stored before the first send.
  if (!IsPeerSupportUPC()) return SetError(kNoCarrier);
  std::string json;
  try {
    json = message.toString();
  } catch (const std::exception& e) {
    return SetError(kInitFailed, std::string(e.what()));
  }
  const std::string frame = BuildCarrierFrame(json, binary, length);
  return ForwardMessage(kCarrierForwardId, static_cast<std::uint32_t>(frame.size()), frame.data());
}

// Drops only the content of the answer. The call still waits for it and returns the peer's error
// code if there is one.
std::int32_t ClientBaseUPC::RequestMethod(const std::string& method, const Json::Value& params,
                                          std::int32_t timeoutMs) {
  JsonRpcMessage ignored;
  return RequestMethod(method, params, ignored, timeoutMs);
}

// Blocks the calling thread until the answer with this id is stored by OnRecvUPMessage, the
// connection goes, or the time is up. It must not be called on the network thread, which is the
// one that would have to store the answer.
std::int32_t ClientBaseUPC::RequestMethod(const std::string& method, const Json::Value& params,
                                          JsonRpcMessage& result, std::int32_t timeoutMs) {
  const std::int32_t id = NextRequestId();
  JsonRpcMessage request;
  request.setType(unifiedprotocol::JSONRPC_REQUEST);
  request.setId(unifiedprotocol::JsonRpcID(id));
  request.setMethod(method);
  request.setParams(params);
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "RequestMethod timeout:%d, params:%s", timeoutMs,
         ParamsText(params).c_str());
  result = JsonRpcMessage();
  {
    std::lock_guard<std::mutex> guard(pendingLock_);
    // Registered before sending, since the answer can arrive before SendUPMessage returns and
    // OnRecvUPMessage drops ids it does not find. The method name is left empty, so no registered
    // response handler runs for this request.
    pending_[id] = Pending{};
  }
  // Removes the pending entry on every way out of the function. Its destructor takes pendingLock_,
  // which is not recursive, so no return may happen while a lock on it declared before this object
  // is still held.
  struct Remove {
    ClientBaseUPC* self;
    std::int32_t id;
    ~Remove() {
      std::lock_guard<std::mutex> guard(self->pendingLock_);
      self->pending_.erase(id);
    }
  } remove{this, id};

  const int sent = SendUPMessage(request, nullptr, 0);
  if (sent < 0) return sent;

  const std::uint32_t start = plat::tickCountMs();
  // Zero and negative timeouts both give a limit of 0, so the loop below is skipped; the two cases
  // part again at the end, where 0 counts as success and a negative value as no response.
  const std::uint32_t limit = timeoutMs > 0 ? static_cast<std::uint32_t>(timeoutMs) : 0u;
  bool answered = false;
  while (plat::tickCountMs() - start < limit) {
    // A lost connection ends the wait early, since no answer can come any more. The recorded
    // reason is returned if it is negative; otherwise the error is kNoResponse with "?" in place
    // of the timeout.
    if (!IsChannelConnected()) {
      const int code = GetErrorCode();
      if (code < 0) return code;
      return SetError(kNoResponse, method, std::string("?"));
    }
    std::unique_lock<std::mutex> lock(pendingLock_);
    auto it = pending_.find(id);
    if (it != pending_.end() && it->second.message.getType() != unifiedprotocol::JSONRPC_NONE) {
      answered = true;
      break;
    }
    // The connection is checked again at least every 30 ms.
    const std::uint32_t left = limit - (plat::tickCountMs() - start);
    // If the limit passes between the loop test and the subtraction, left wraps to a huge value;
    // the cap of 30 still keeps the wait short, and the loop test then ends it.
    responseCondition_.wait_for(lock, std::chrono::milliseconds(std::min<std::uint32_t>(left, 30)),
                                [&] {
                                  auto p = pending_.find(id);
                                  return p != pending_.end() &&
                                         p->second.message.getType() != unifiedprotocol::JSONRPC_NONE;
                                });
  }
  {
    // One last look under the lock. It copies the answer out before the entry is removed, and it
    // also catches an answer that arrived just as the time ran out.
    std::lock_guard<std::mutex> guard(pendingLock_);
    auto it = pending_.find(id);
    if (it != pending_.end()) {
      result = it->second.message;
      answered = result.getType() != unifiedprotocol::JSONRPC_NONE;
    }
  }
  if (answered) {
    if (result.getType() == unifiedprotocol::JSONRPC_ERROR) {
      const Json::Value& error = result.error();
      const Json::Value* code = error.isObject() ? error.find("code", "code" + 4) : nullptr;
      const Json::Value* message = error.isObject() ? error.find("message", "message" + 7) : nullptr;
      const std::string text = message && message->isString() ? message->asString() : std::string();
      // A negative code from the peer is passed on as it is, and anything else becomes kPeerError
      // so that callers testing for below zero see the failure: -7 stays -7, while 7, a missing
      // code or one that is not an int gives -6529100.
      if (code && code->isInt() && code->asInt() < 0) return SetError(code->asInt(), text);
      return SetError(kPeerError, text);
    }
    SetError(0);
    return 0;
  }
  // With a timeout of 0 the request counts as done once it is sent. Its pending entry goes on
  // return, so an answer that comes later is logged as an invalid response and dropped.
  if (timeoutMs != 0) return SetError(kNoResponse, method, std::to_string(timeoutMs));
  KT_LOG(GetLog(), Logger::LEVEL_NOTICE,
         "%s command will not wait for response due to timeout is set to 0 second.",
         method.c_str());
  SetError(0);
  return 0;
}

// Returns as soon as the request is sent. The answer goes to the response handler registered for
// the method, which runs on the network thread.
std::int32_t ClientBaseUPC::AsyncRequestMethod(const std::string& method,
                                               const Json::Value& params) {
  const std::int32_t id = NextRequestId();
  JsonRpcMessage request;
  request.setType(unifiedprotocol::JSONRPC_REQUEST);
  request.setId(unifiedprotocol::JsonRpcID(id));
  request.setMethod(method);
  request.setParams(params);
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "AsyncRequestMethod params:%s",
         ParamsText(params).c_str());
  {
    std::lock_guard<std::mutex> guard(pendingLock_);
    // The method name is what lets OnRecvUPMessage find the response handler, because a JSON-RPC
    // answer carries only the id.
    pending_[id] = Pending{JsonRpcMessage(), method};
  }
  const int sent = SendUPMessage(request, nullptr, 0);
  if (sent < 0) {
    // No answer will come for a request that was not sent, so the entry would otherwise stay in
    // the table.
    std::lock_guard<std::mutex> guard(pendingLock_);
    pending_.erase(id);
    return sent;
  }
  SetError(0);
  return 0;
}

// A notification has no id, so the peer cannot answer it and no pending entry is made; the result
// only tells whether the sending worked.
std::int32_t ClientBaseUPC::SendNotification(const std::string& method, const Json::Value& params,
                                             const void* binary, std::uint32_t length) {
  JsonRpcMessage message;
  message.setType(unifiedprotocol::JSONRPC_NOTIFICATION);
  message.setMethod(method);
  message.setParams(params);
  KT_LOG(GetLog(), Logger::LEVEL_VERBOSE, "SendNotification params:%s",
         ParamsText(params).c_str());
  return SendUPMessage(message, binary, length);
}

void ClientBaseUPC::OnEventFrame(std::uint8_t code, std::string&& parameters) {
  // The carrier runs no transport dispatcher: forwarded messages are taken
  // apart here, on the network thread.
  if (code == kForwardMessageCode) {
    if (!parameters.empty()) OnForwardMessageImpl(parameters);
    return;
  }
  KT_LOG(GetLog(), Logger::LEVEL_WARN,
         "Unexpected function path has been enter!! please check implementation.");
}

// Takes apart the size (4 bytes), the id (4 bytes), both big-endian, and the body that follows.
int ClientBaseUPC::OnForwardMessageImpl(const std::string& parameters) {
  // The subtraction of 8 below relies on this check; with fewer bytes it would wrap to a huge
  // size.
  if (parameters.size() < 8) return -1;
  // Each byte goes through unsigned char first, because a plain char of 0xFF may be negative and
  // would spread its sign over the higher bytes. The bytes 00 00 01 02 give 258.
  auto be32 = [&](std::size_t o) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(parameters[o])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(parameters[o + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(parameters[o + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(parameters[o + 3]));
  };
  const std::uint32_t declared = be32(0);
  const std::uint32_t id = be32(4);
  // The body is what arrived, whatever the size field claims.
  const std::size_t size = std::min<std::size_t>(declared, parameters.size() - 8);
  // With 28 bytes received and a declared size of 100, the body is 20 bytes long; with a declared
  // size of 10 it is 10, and the rest is ignored.
  const char* data = parameters.data() + 8;
  // Ids other than the carrier's are ordinary forwarded messages and go to the base class. The
  // qualified call bypasses any override of OnForwardMessage.
  if (id != kCarrierForwardId) {
    KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnForwardMessageImpl id:%d size:%d channel:%p this:%p",
           static_cast<int>(id), static_cast<int>(size), static_cast<void*>(GetChannel().get()),
           static_cast<void*>(this));
    ClientBase::OnForwardMessage(id, static_cast<std::uint32_t>(size), size ? data : nullptr);
    return 0;
  }
  // A malformed frame is logged and dropped, and 0 is still returned: it costs that one message
  // only.
  const CarrierFrame frame = ParseCarrierFrame(data, size);
  switch (frame.status) {
    case CarrierFrame::TooShort:
      KT_LOG(GetLog(), Logger::LEVEL_ERROR, "OnForwardMessage not enough length for UP header: %d",
             static_cast<int>(size));
      return 0;
    case CarrierFrame::NotEnough:
      KT_LOG(GetLog(), Logger::LEVEL_ERROR,
             "OnForwardMessage not enough length for UP payload: json:%u bin:%u size:%d",
             frame.jsonLength, frame.binaryLength, static_cast<int>(size));
      return 0;
    case CarrierFrame::TooLong:
      KT_LOG(GetLog(), Logger::LEVEL_ERROR,
             "OnForwardMessage too long length for UP payload: json:%u bin:%u size:%d",
             frame.jsonLength, frame.binaryLength, static_cast<int>(size));
      return 0;
    case CarrierFrame::ZeroJson:
      KT_LOG(GetLog(), Logger::LEVEL_ERROR,
             "OnForwardMessage zero json length for UP payload: json:%u bin:%u size:%d",
             frame.jsonLength, frame.binaryLength, static_cast<int>(size));
      return 0;
    case CarrierFrame::Ok: break;
  }
  JsonRpcMessage message;
  try {
    message = JsonRpcMessage(std::string(frame.json, frame.jsonLength));
  } catch (const unifiedprotocol::JsonRpcException& e) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "OnForwardMessage JsonRpcException %s", e.what());
    return 0;
  } catch (const std::exception& e) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "OnForwardMessage JsonRpcException %s", e.what());
    return 0;
  }
  // The whole body size goes along too, so that the queue accounts for the JSON text as well as
  // the binary part.
  OnRecvUPMessage(std::move(message), frame.binary, frame.binaryLength, size);
  return 0;
}

std::size_t ClientBaseUPC::QueuedEvents() {
  std::lock_guard<std::mutex> guard(queueLock_);
  return queue_.size();
}

std::size_t ClientBaseUPC::QueuedEventBytes() {
  std::lock_guard<std::mutex> guard(queueLock_);
  return queuedBytes_;
}

// Waits at most once, up to waitMs, and then tests again, so an early wake-up or a pop that freed
// too little still gives true and the caller has to ask again. OnRecvUPMessage queues without
// testing these limits, so they hold only if the reading side asks here first.
bool ClientBaseUPC::EventQueueFull(int waitMs) {
  std::unique_lock<std::mutex> lock(queueLock_);
  auto full = [this] { return queue_.size() >= kMaxQueuedEvents || queuedBytes_ >= kMaxQueuedEventBytes; };
  if (!full()) return false;
  queueSpace_.wait_for(lock, std::chrono::milliseconds(waitMs));
  return full();
}

// The caller must hold queueLock_; the function does not take it itself.
bool ClientBaseUPC::PopQueued(Queued& item) {
  if (queue_.empty()) return false;
  item = std::move(queue_.front());
  queue_.pop_front();
  // The byte count is unsigned, so the subtraction is capped to stop at 0 and not wrap, which
  // would make the queue look full.
  queuedBytes_ -= std::min(queuedBytes_, item.bytes);
  // Wakes a thread waiting in EventQueueFull for space.
  queueSpace_.notify_all();
  return true;
}

void ClientBaseUPC::OnRecvUPMessage(JsonRpcMessage&& message, const unsigned char* binary,
                                    std::uint32_t length, std::size_t wireBytes) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnRecvUPMessage blen:%d jm:%s", static_cast<int>(length),
         LogText(message).c_str());
  const auto type = message.getType();
  if (type == unifiedprotocol::JSONRPC_REQUEST || type == unifiedprotocol::JSONRPC_NOTIFICATION) {
    // The binary part is copied because it points into the caller's buffer, while the item is
    // handled later on another thread. The larger of the two sizes is counted: 1000 bytes on the
    // wire with 900 of binary count as 1000.
    Queued item{std::move(message),
                binary ? std::string(reinterpret_cast<const char*>(binary), length) : std::string(),
                std::max<std::size_t>(wireBytes, length)};
    {
      std::lock_guard<std::mutex> guard(queueLock_);
      queuedBytes_ += item.bytes;
      queue_.push_back(std::move(item));
    }
    queueCondition_.notify_all();
    return;
  }
  if (type == unifiedprotocol::JSONRPC_RESULT || type == unifiedprotocol::JSONRPC_ERROR) {
    std::int32_t id = 0;
    ResponseHandler handler;
    bool found = false;
    {
      std::lock_guard<std::mutex> guard(pendingLock_);
      // An id that is no 32-bit integer cannot be one of ours, since NextRequestId hands out only
      // those, so it is treated as not found.
      auto it = IdAsInt(message.id(), id) ? pending_.find(id) : pending_.end();
      if (it != pending_.end()) {
        found = true;
        if (!it->second.method.empty()) {
          // handlerLock_ is taken here while pendingLock_ is held. Code that holds handlerLock_
          // must therefore not take pendingLock_, or the two threads could block each other.
          std::lock_guard<std::mutex> handlers(handlerLock_);
          auto h = responseHandlers_.find(it->second.method);
          if (h != responseHandlers_.end()) handler = h->second;
        }
        // Storing the message is what marks the request as answered: RequestMethod waits for the
        // type to be other than JSONRPC_NONE.
        it->second.message = message;
      }
    }
    if (!found) {
      KT_LOG(GetLog(), Logger::LEVEL_WARN, "OnRecvUPMessage invalid response id:%d blen:%d jm:%s",
             id, static_cast<int>(length), LogText(message).c_str());
      return;
    }
    // All waiting requests share this condition, so all are woken and each looks for its own id.
    responseCondition_.notify_all();
    // Only entries made by AsyncRequestMethod have a handler here. It runs without pendingLock_
    // and may send further requests, but a call that waits for an answer would block the thread
    // that has to receive it. An exception is caught so that it does not end that thread.
    if (handler) {
      try {
        handler(message);
      } catch (const std::exception& e) {
        KT_LOG(GetLog(), Logger::LEVEL_ERROR, "OnRecvUPMessage response handler failed: %s",
               e.what());
      }
      std::lock_guard<std::mutex> guard(pendingLock_);
      pending_.erase(id);
    }
    return;
  }
  KT_LOG(GetLog(), Logger::LEVEL_WARN, "OnRecvUPMessage invalid message");
}

// With noDispatch set, no dispatcher thread is started and the queue is left as it is; the caller
// then has to handle the items through DrainQueue.
int ClientBaseUPC::StartThreads(bool noDispatch) {
  {
    std::lock_guard<std::mutex> guard(dispatcherThreadLock_);
    if (dispatcherThread_ && dispatcherThread_->get_id() != std::this_thread::get_id())
      JoinAndDeleteThread(dispatcherThread_);
  }
  {
    std::lock_guard<std::mutex> guard(pendingLock_);
    // Forgets the requests of an earlier run. DispatchRequest sends an answer only if its id is
    // still in this set, so an old one does not go out on the new connection.
    inProgress_.clear();
  }
  // Emptied before the network thread runs: what it queues from the first
  // frame on must stay.
  if (!noDispatch) {
    std::lock_guard<std::mutex> guard(queueLock_);
    queue_.clear();
    queuedBytes_ = 0;
  }
  // The base is told not to dispatch in either case, because OnEventFrame takes forwarded messages
  // apart directly and this level has its own dispatcher.
  if (ClientBase::StartThreads(true) < 0) return GetErrorCode();
  if (!noDispatch) {
    std::lock_guard<std::mutex> guard(dispatcherThreadLock_);
    try {
      dispatcherThread_ = new std::thread([this] { UPCDispatcherThread(); });
    } catch (const std::exception&) {
      // Without a dispatcher the queued requests would never be handled, so the connection is not
      // kept.
      CloseConnect();
      return SetError(kCreateFailed, std::string("m_pUPCDispatcherThread"));
    }
  }
  SetError(0);
  return 0;
}

bool ClientBaseUPC::AreThreadsStopped() {
  if (!ClientBase::AreThreadsStopped()) return false;
  std::lock_guard<std::mutex> guard(dispatcherThreadLock_);
  if (dispatcherThread_) {
    // On the dispatcher thread itself the answer has to be false: that thread is still running and
    // cannot join itself.
    if (dispatcherThread_->get_id() == std::this_thread::get_id()) return false;
    JoinAndDeleteThread(dispatcherThread_);
  }
  return true;
}

// Handles queued items one at a time, in order of arrival. queueLock_ is held at the head of the
// loop and released while a handler runs, so that the network thread can go on queueing.
void ClientBaseUPC::UPCDispatcherThread() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "UPCDispatcherThread begin this:%p",
         static_cast<void*>(this));
  std::unique_lock<std::mutex> lock(queueLock_);
  while (running_.load()) {
    Queued item;
    if (!PopQueued(item)) {
      // The wait is bounded so that a change of running_ is noticed even when nothing notifies the
      // condition.
      queueCondition_.wait_for(lock, std::chrono::milliseconds(Lmc2Channel::kPollSliceMs));
      continue;
    }
    lock.unlock();
    // The client may have been stopped since the loop test, in which case the item already taken
    // is dropped. The lock is taken again because the code after the loop changes the queue.
    if (!running_.load()) {
      lock.lock();
      break;
    }
    if (item.message.getType() == unifiedprotocol::JSONRPC_REQUEST) DispatchRequest(item);
    else DispatchNotification(item);
    lock.lock();
  }
  // What is left when the client stops is dropped unhandled, and a thread waiting for space is
  // woken.
  queue_.clear();
  queuedBytes_ = 0;
  queueSpace_.notify_all();
  lock.unlock();
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "UPCDispatcherThread end this:%p",
         static_cast<void*>(this));
}

// Handles the queue on the calling thread until it is empty, including items added meanwhile. The
// lock covers only the removal, so handlers can queue or send.
void ClientBaseUPC::DrainQueue() {
  for (;;) {
    Queued item;
    {
      std::lock_guard<std::mutex> guard(queueLock_);
      if (!PopQueued(item)) return;
    }
    if (item.message.getType() == unifiedprotocol::JSONRPC_REQUEST) DispatchRequest(item);
    else DispatchNotification(item);
  }
}

void ClientBaseUPC::DispatchRequest(Queued& item) {
  const JsonRpcMessage& request = item.message;
  RequestHandler handler;
  {
    std::lock_guard<std::mutex> guard(handlerLock_);
    auto it = requestHandlers_.find(request.method());
    if (it != requestHandlers_.end()) handler = it->second;
  }
  std::int32_t id = 0;
  // An id that is not a 32-bit integer still gets its answer, since the response copies the
  // original id. It is just not tracked in inProgress_, and the handler sees RequestID 0.
  const bool numericId = IdAsInt(request.id(), id);
  if (numericId) {
    std::lock_guard<std::mutex> guard(pendingLock_);
    inProgress_.insert(id);
  }
  JsonRpcMessage response;
  response.setId(request.id());
  auto makeError = [&](std::int32_t code, const std::string& message) {
    Json::Value error(Json::objectValue);
    error["code"] = code;
    error["message"] = message;
    response.setType(unifiedprotocol::JSONRPC_ERROR);
    response.setError(error);
  };
  if (handler) {
    Json::Value result;
    try {
      // A copy, because RequestID is added for the handler. Missing parameters (null) become an
      // object this way, while an array or a string makes the access throw and is answered as
      // invalid parameters.
      Json::Value params = request.params();
      params["RequestID"] = Json::Int(id);
      const std::int32_t r =
          handler(params, reinterpret_cast<const unsigned char*>(item.binary.data()),
                  static_cast<std::uint32_t>(item.binary.size()), result);
      if (r < 0) {
        // The record is shared with every other thread of this client and
        // may have been cleared meanwhile: a handler that returned its code
        // is answered with that code, so that a refusal never goes out as
        // code 0 (which peers take for success).
        const std::int32_t recorded = GetErrorCode();
        // A result of -1 gives no reason, so the recorded code replaces it if there is one: -1
        // with -6527004 recorded is answered as -6527004. A result of -5 is answered as -5
        // whatever is recorded.
        const std::int32_t code = r < -1 ? r : recorded != 0 ? recorded : r;
        // The recorded text is used only if it belongs to the code being sent; otherwise the text
        // comes from the template for that code.
        std::string text = ErrorTextForPeer();
        if (recorded != code)
          text = WideToUtf8(FormatMessage(FindMessageTemplate(code), std::wstring(), std::wstring()));
        makeError(code, text);
      } else {
        response.setType(unifiedprotocol::JSONRPC_RESULT);
        // A handler that leaves the result empty is answered with "ok", so the peer does not
        // receive a null result.
        response.setResult(result.isNull() ? Json::Value("ok") : result);
      }
    } catch (const std::exception& e) {
      // A member of the wrong type from the peer is an invalid request, not a
      // reason to stop.
      KT_LOG(GetLog(), Logger::LEVEL_ERROR, "UPCDispatcherThread %s: invalid params: %s",
             request.method().c_str(), e.what());
      SetError(unifiedprotocol::JSONRPC_INVALID_PARAMS);
      makeError(unifiedprotocol::JSONRPC_INVALID_PARAMS,
                unifiedprotocol::jsonRpcErrorText(unifiedprotocol::JSONRPC_INVALID_PARAMS));
    }
  } else {
    SetError(unifiedprotocol::JSONRPC_METHOD_NOT_FOUND);
    makeError(unifiedprotocol::JSONRPC_METHOD_NOT_FOUND, ErrorTextForPeer());
  }
  bool send = running_.load();
  if (numericId) {
    std::lock_guard<std::mutex> guard(pendingLock_);
    // The erase is both the clean-up and the test: if the id was removed while the handler ran,
    // for instance by StartThreads clearing the set, the answer is not sent.
    send = send && inProgress_.erase(id) > 0;
  }
  if (send) SendUPMessage(response, nullptr, 0);
}

// The sender expects no reply, so an unknown method or a handler that throws is only logged, and
// the dispatcher goes on with the next item.
void ClientBaseUPC::DispatchNotification(Queued& item) {
  NotificationHandler handler;
  {
    std::lock_guard<std::mutex> guard(handlerLock_);
    auto it = notificationHandlers_.find(item.message.method());
    if (it != notificationHandlers_.end()) handler = it->second;
  }
  if (!handler) {
    KT_LOG(GetLog(), Logger::LEVEL_WARN, "OnRecvUPMessage invalid notification:%s",
           item.message.method().c_str());
    return;
  }
  try {
    handler(item.message.params(), reinterpret_cast<const unsigned char*>(item.binary.data()),
            static_cast<std::uint32_t>(item.binary.size()));
  } catch (const std::exception& e) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "UPCDispatcherThread %s dropped: %s",
           item.message.method().c_str(), e.what());
  }
}

// Blocks for up to kDefaultTimeoutMs while the peer answers.
std::int32_t ClientBaseUPC::GetPeerProperty() {
  if (!IsChannelConnected())
    return SetError(kNotConnected, std::string("GetPeerProperty has not connect to a client"));
  JsonRpcMessage answer;
  if (const int r = RequestMethod("GetProperty", Json::Value(Json::objectValue), answer,
                                  kDefaultTimeoutMs))
    return r;
  auto description = std::make_shared<CommonProperty>();
  try {
    const Json::Value& result = answer.result();
    const Json::Value* common =
        result.isObject() ? result.find("CommonProperty", "CommonProperty" + 14) : nullptr;
    CommonPropertyFromJson(common ? *common : Json::Value(), *description);
  } catch (const std::exception&) {
    return SetError(kInitFailed, std::string("CommonProperty"));
  }
  {
    std::lock_guard<std::mutex> guard(peerLock_);
    // The description is filled in completely before it replaces the old one, so readers never see
    // it half written, and those still holding the earlier pointer keep a valid object.
    peer_ = std::move(description);
  }
  SetError(0);
  return 0;
}

std::shared_ptr<const CommonProperty> ClientBaseUPC::Peer() const {
  std::lock_guard<std::mutex> guard(peerLock_);
  return peer_;
}

// The first call may block on a request to the peer; later ones use the stored description, which
// is not refreshed here.
std::int32_t ClientBaseUPC::GetPeerEndpointType() {
  std::shared_ptr<const CommonProperty> peer = Peer();
  if (!peer) {
    if (const int r = GetPeerProperty()) return r;
    peer = Peer();
  }
  if (!peer) return kInitFailed;
  return peer->EndpointType;
}

std::uint32_t ClientBaseUPC::GetPeerUPVersion() {
  if (!IsPeerSupportUPC()) return 0;
  std::shared_ptr<const CommonProperty> peer = Peer();
  if (!peer) {
    GetPeerProperty();
    peer = Peer();
  }
  if (!peer) return 0;
  const VersionQuad& v = peer->ProtoVer;
  if (v[0] == 0 && v[1] == 0) return 0x10000;
  return ((static_cast<std::uint32_t>(v[0] & 0xFF) * 256 + (v[1] & 0xFF)) * 256 + (v[2] & 0xFF)) *
             256 +
         (v[3] & 0xFF);
}

}  // namespace Lumacast2
