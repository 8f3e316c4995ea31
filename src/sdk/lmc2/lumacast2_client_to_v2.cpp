/*
 * Carries calls on the client to the receiver as named requests and notifications, and turns what
 * comes back into listener calls. The constructor registers the handlers. After Connect, Login
 * reads the receiver's property and settles the cipher that OpenStream then puts on streams.
 * Starting, stopping or closing a moderated stream needs both the id stored from the
 * startModeration answer and an entry in streams_, which the status notifications fill. The
 * outcome of those calls arrives later through the response handlers, so their return of 0 is not
 * yet the receiver's consent.
 */
#include "sdk/lmc2/lumacast2_client_to_v2.h"

#include "sdk/lmc2/screen_stream_upc.h"
#include "sdk/lmc2/sdk_json.h"
#include "sdk/lmc2/stream_cipher.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"

using unifiedprotocol::JsonRpcMessage;

namespace Lumacast2 {

namespace {

constexpr int kInitFailed = -6527004;
constexpr int kNotConnected = -6527010;
constexpr int kLoginRejected = -6528301;
// The version is packed one part to a byte, so 0x00020D00 reads 0, 2, 13, 0, and a plain integer
// comparison orders versions correctly.
constexpr std::uint32_t kLenientLoginBelow = 0x00020D00;

// Looks a key up without inserting it. A null object or an absent key gives the shared null value,
// which then reads as 0, false or an empty text. A value that is neither null nor an object goes
// to jsoncpp's own operator, which raises its error. The result may refer into the object passed
// in, so it must not outlive that object.
const Json::Value& Member(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  if (object.isNull()) return kNull;
  if (!object.isObject()) return object[key];
  const Json::Value* v = object.find(key, key + std::char_traits<char>::length(key));
  return v ? *v : kNull;
}

// The "code" of an error answer when it is negative, else 0.
int NegativeErrorCode(const JsonRpcMessage& reply) {
  if (reply.getType() != unifiedprotocol::JSONRPC_ERROR) return 0;
  const Json::Value& code = Member(reply.error(), "code");
  // The type is tested before the conversion because the code comes from the peer and may be
  // missing or a text. For example, -6528301 is passed on, while 5 or "x" gives 0.
  return code.isInt() && code.asInt() < 0 ? code.asInt() : 0;
}

// Passwords are cleared from memory once sent.
// An error answer with a code of the unified protocol's own (positive) is
// still a failure.
int ResultCode(const JsonRpcMessage& reply) {
  const int code = NegativeErrorCode(reply);
  // NegativeErrorCode gives 0 both for a success and for an error with a positive code, so the
  // message type has to tell them apart. An error with code 5 becomes -6529100, and a normal
  // result stays 0.
  if (code == 0 && reply.getType() == unifiedprotocol::JSONRPC_ERROR) return -6529100;
  return code;
}

void Wipe(std::string& s) {
  // Writing through a volatile pointer keeps the compiler from dropping the zeroing as dead
  // stores. The bytes must be overwritten before clear(), since clear() sets the size that the
  // loop runs on to 0.
  volatile char* p = s.empty() ? nullptr : &s[0];
  for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

void WipeJson(Json::Value& params, const char* key) {
  if (!params.isObject() || !params.isMember(key)) return;
  std::string text = params[key].asString();
  Wipe(text);
  params[key] = "";
}

}  // namespace

Lumacast2ClientToV2::Lumacast2ClientToV2() {
  // The answer is built from sender_ at the time of each request, so later changes by
  // SetSenderProperty and Login show up without registering again.
  RegisterRequestHandler("GetProperty", [this](const Json::Value&, const unsigned char*,
                                               std::uint32_t, Json::Value& result) {
    Json::Value common(Json::objectValue);
    SenderInfoToJson(sender_, common);
    result["CommonProperty"] = common;
    SetError(0);
    return 0;
  });
  RegisterModerationHandlers();
  const CommonProperty& own = OwnProperty();
  sender_.EndpointType = CommonProperty::kEndpointTypeSender;
  sender_.ProtocolType = own.ProtocolType;
  sender_.ProtoVer = own.ProtoVer;
  sender_.OSType = own.OSType;
  sender_.OSName = own.OSName;
  // This is the starting value; Login sets it to 0 when no stream key is configured.
  sender_.SupportedCiphers = CommonProperty::kStreamCipherBit;
  SetPeerAliveTimeout(20);
}

// The notification needs the command connection, so it goes out before Disconnect. The registered
// handlers hold this object's pointer, so the carrier threads are stopped here, while the members
// they use still exist.
Lumacast2ClientToV2::~Lumacast2ClientToV2() {
  if (IsChannelConnected()) SendDisconnectNotification();
  Lumacast2Client::Disconnect();
  StopCarrierThreads();
}

// Guards the notification handlers: without a listener they return before doing anything else, and
// the error is left for GetErrorCode.
bool Lumacast2ClientToV2::Listening() {
  if (listener_) return true;
  SetError(kInitFailed, std::string("Moderation module not exist!"));
  return false;
}

// Notifications are dropped when there is no listener. Response handlers run regardless and test
// listener_ themselves, because the startModeration answer must store its id even when nobody is
// listening.
void Lumacast2ClientToV2::RegisterModerationHandlers() {
  using Params = const Json::Value&;
  using Bin = const unsigned char*;
  RegisterNotificationHandler("moderation.moderationStateNotification", [this](Params p, Bin, std::uint32_t) {
    if (!Listening()) return;
    const Json::Value& name = Member(p, "moderatorName");
    ModeratorInformation moderator;
    moderator.nType = ModeratorTypeFromName(Member(p, "moderatorType").asString());
    moderator.strName = name.isString() ? name.asString() : std::string();
    listener_->OnModerationStateChanged(
        static_cast<ModerationState>(ModerationStateFromName(Member(p, "moderationState").asString())),
        moderator);
  });
  RegisterNotificationHandler("moderation.clientLogin", [this](Params p, Bin, std::uint32_t) {
    if (!Listening()) return;
    ModerationClientInformation client;
    ModerationClientInformationFromJson(Member(p, "moderationClientInformation"), client);
    listener_->OnModerationClientLoggedIn(client);
  });
  RegisterNotificationHandler("moderation.clientLogout", [this](Params p, Bin, std::uint32_t) {
    if (!Listening()) return;
    listener_->OnModerationClientLoggedOut(Member(p, "nClientID").asInt());
  });
  // Keeps streams_ in step with the receiver. An unknown stream enters only with the new-stream
  // status. Say stream 7 is unknown: an ended status for it is ignored, a new-stream status stores
  // and reports it, and a later ended status is reported and then removes it. With no listener set
  // the table is not filled, and CheckStream then refuses every stream not already in it.
  RegisterNotificationHandler("moderation.streamStatusChanged", [this](Params p, Bin, std::uint32_t) {
    if (!Listening()) return;
    ModerationStreamStatus status;
    ModerationStreamStatusFromJson(Member(p, "moderationStreamStatus"), status);
    // The lock is held across the listener call, so the table cannot change between the update,
    // the report and the removal.
    std::lock_guard<std::mutex> guard(streamsLock_);
    auto it = streams_.find(status.nGlobalStreamID);
    const bool known = it != streams_.end();
    if (!known && status.nProjectionStatus != ModerationStreamStatus::kProjectionNewStream) return;
    streams_[status.nGlobalStreamID] = status;
    listener_->OnModerationStreamStatusChanged(streams_[status.nGlobalStreamID]);
    if (known && status.nProjectionStatus == ModerationStreamStatus::kProjectionStreamEnded)
      streams_.erase(status.nGlobalStreamID);
  });
  RegisterNotificationHandler("moderation.sendThumbnail", [this](Params p, Bin binary, std::uint32_t length) {
    if (!Listening()) return;
    VideoFrame frame;
    frame.SetWidth(Member(p, "usWidth").asInt());
    frame.SetHeight(Member(p, "usHeight").asInt());
    frame.SetCodec(Member(p, "VideoCodec").asInt());
    // A notification without a binary part gives a frame with a null pointer and size 0, so the
    // listener has to expect an empty picture.
    frame.SetData(length ? binary : nullptr);
    frame.SetSize(length);
    listener_->OnModerationThumbnail(Member(p, "nGlobalStreamID").asInt(), frame);
  });
  // Opens the moderation session. A refusal leaves moderationId_ as it was and reports the code
  // with client id -1. A success without an integer nModerationID stores -1, which CheckSession
  // treats as no session.
  RegisterResponseHandler("moderation.startModeration", [this](const JsonRpcMessage& reply) {
    const int code = ResultCode(reply);
    if (code < 0) {
      if (listener_) listener_->OnModerationStartResult(code, -1);
      return;
    }
    const Json::Value& id = Member(reply.result(), "nModerationID");
    // Stored before the listener is told, so that the listener can already make calls that pass
    // CheckSession.
    moderationId_.store(id.isInt() ? id.asInt() : -1);
    const Json::Value& client = Member(reply.result(), "nClientID");
    if (listener_) listener_->OnModerationStartResult(0, client.isInt() ? client.asInt() : -1);
  });
  // Receives the receiver's verdict on ClientModerationStartStream: 0 for a normal answer,
  // negative for any error. The stop and close handlers below do the same for their requests.
  RegisterResponseHandler("moderation.startStream", [this](const JsonRpcMessage& reply) {
    if (listener_) listener_->OnModerationStartStreamResult(ResultCode(reply));
  });
  RegisterResponseHandler("moderation.stopStream", [this](const JsonRpcMessage& reply) {
    if (listener_) listener_->OnModerationStopStreamResult(ResultCode(reply));
  });
  RegisterResponseHandler("moderation.closeStream", [this](const JsonRpcMessage& reply) {
    if (listener_) listener_->OnModerationCloseStreamResult(ResultCode(reply));
  });
}

// Refreshes peer_ from the receiver and copies it to the caller. Only endpoint types from 100 to
// 130, both included, are asked: 130 passes and 131 is refused before the connection is even
// looked at.
std::int32_t Lumacast2ClientToV2::GetPeerProperty(BaseStationProperty* out) {
  const std::int32_t endpoint = GetPeerEndpointType();
  if (endpoint < 100 || endpoint > 130) return SetError(kInitFailed, std::string("Peer is not a Baseunit!"));
  if (!IsChannelConnected())
    return SetError(kNotConnected, std::string("GetPeerProperty has not connect to a client"));
  JsonRpcMessage answer;
  if (const int r = RequestMethod("GetProperty", Json::Value(), answer, kDefaultTimeoutMs)) return r;
  try {
    // The answer is parsed into a local record first, so a conversion that throws halfway leaves
    // peer_ with its previous contents.
    BaseStationProperty property;
    BaseStationPropertyFromJson(Member(answer.result(), "CommonProperty"), property);
    peer_ = property;
  } catch (const std::exception&) {
    return SetError(kInitFailed, std::string("CommonProperty"));
  }
  // A null pointer is allowed; Login passes one just to refresh peer_.
  if (out) *out = peer_;
  SetError(0);
  return 0;
}

// Fills in fixed values without asking the receiver, so it needs no connection and succeeds with a
// null pointer too.
std::int32_t Lumacast2ClientToV2::GetPeerCapability(BaseStationCapability* out) {
  if (out) {
    out->usWidth = 1920;
    out->usHeight = 1080;
    out->Features = {1, 0, 1, 0, 0};
  }
  SetError(0);
  return 0;
}

std::int32_t Lumacast2ClientToV2::Login(const char* userName, const char* password) {
  // Kept in sender_ before the request is sent, so the name also appears in GetProperty answers
  // and serves as the detail of a rejected log-in.
  sender_.UserID = userName ? userName : "";
  Json::Value params(Json::objectValue);
  params["UserName"] = sender_.UserID;
  params["Password"] = password ? password : "";
  JsonRpcMessage answer;
  const int r = RequestMethod("Login", params, answer, kDefaultTimeoutMs);
  WipeJson(params, "Password");
  if (r != 0) {
    // Receivers older than 0.2.13.0 may not know "Login" at all; any other
    // refusal is a refusal on every version.
    const bool unknownMethod = r == unifiedprotocol::JSONRPC_METHOD_NOT_FOUND;
    // Going on needs both conditions. "Method not found" from version 0x00020C00 is tolerated; the
    // same answer from 0x00020D00, or any other failure such as a wrong password on an old
    // receiver, ends in kLoginRejected.
    if (!unknownMethod || GetPeerUPVersion() >= kLenientLoginBelow)
      return SetError(kLoginRejected, sender_.UserID);
  }
  // The result is ignored on purpose of the flow: if the request fails, the agreement below works
  // with whatever peer_ already held, and the final SetError(0) clears the error left behind.
  GetPeerProperty(nullptr);
  // The stream cipher is offered only with a stream key configured; without
  // one the streams stay in the clear rather than fail to start.
  sender_.SupportedCiphers = StreamCipher::HasDefaultKey() ? CommonProperty::kStreamCipherBit : 0;
  ActiveCipherPropType agreed;
  // The cipher is agreed only if its bit is set on both sides. If either side lacks it, the AND
  // gives 0 and agreed keeps its default contents.
  if (sender_.SupportedCiphers & peer_.SupportedCiphers & CommonProperty::kStreamCipherBit) {
    agreed.bEnable = 1;
    agreed.ucKeyType = 2;
    agreed.usKeyLength = 256;
  }
  sender_.ActiveCipherProp = agreed;
  // OpenStream reads this flag, so Login has to come before any stream that is to be encrypted.
  secure_ = agreed.bEnable != 0;
  SetError(0);
  return 0;
}

std::int32_t Lumacast2ClientToV2::OpenStream(ScreenStream* stream, std::shared_ptr<Lmc2Channel> video,
                                             std::shared_ptr<Lmc2Channel> audio, std::int32_t id,
                                             bool ownsChannels) {
  // The cipher must be on the stream before the base call, because that call runs the stream's
  // handshakes and announces it to the receiver.
  if (secure_)
    if (auto* upc = dynamic_cast<ScreenStreamUPC*>(stream)) upc->SetCipherProp(sender_.ActiveCipherProp);
  return Lumacast2ClientUPC::OpenStream(stream, std::move(video), std::move(audio), id, ownsChannels);
}

// Ids below 0 mean no session. The id is set by the startModeration answer and not by
// ClientModerationStart, so calls made before that answer arrives fail here.
std::int32_t Lumacast2ClientToV2::CheckSession() {
  if (moderationId_.load() < 0)
    return SetError(kNotConnected, std::string("Client Moderation has not connect!"));
  return 0;
}

// Accepts only streams the receiver has announced and not yet ended. The lock is released on
// return, so the stream may still end before the request goes out.
std::int32_t Lumacast2ClientToV2::CheckStream(int globalStreamID) {
  std::lock_guard<std::mutex> guard(streamsLock_);
  if (!streams_.count(globalStreamID)) return SetError(kInitFailed, std::string("Stream not exist!"));
  return 0;
}

// Returns once the request is handed over; the verdict comes through OnModerationStartResult. A
// null password is sent as an empty text.
std::int32_t Lumacast2ClientToV2::ClientModerationStart(const char* password) {
  Json::Value params(Json::objectValue);
  params["moderationPassword"] = password ? password : "";
  const int r = AsyncRequestMethod("moderation.startModeration", params);
  WipeJson(params, "moderationPassword");
  if (r < 0) return r;
  SetError(0);
  return 0;
}

std::int32_t Lumacast2ClientToV2::ClientModerationStop() {
  const std::int32_t id = moderationId_.load();
  // Stopping without a session counts as success and sends nothing, so repeated calls do no harm.
  if (id < 0) {
    SetError(0);
    return 0;
  }
  Json::Value params(Json::objectValue);
  params["nModerationID"] = id;
  if (const int r = RequestMethod("moderation.stopModeration", params, 0)) return r;
  // Given up only after the request succeeded; after a failure the id remains and the stop can be
  // tried again.
  moderationId_.store(-1);
  SetError(0);
  return 0;
}

std::int32_t Lumacast2ClientToV2::ClientModerationStartStream(int globalStreamID, int layoutAction) {
  // The session is checked first, so without one the caller gets kNotConnected even if the stream
  // is unknown too.
  if (const int r = CheckSession()) return r;
  if (const int r = CheckStream(globalStreamID)) return r;
  Json::Value params(Json::objectValue);
  params["nModerationID"] = moderationId_.load();
  params["nGlobalStreamID"] = globalStreamID;
  params["nLayoutAction"] = layoutAction;
  // The answer is reported through OnModerationStartStreamResult.
  if (const int r = AsyncRequestMethod("moderation.startStream", params)) return r;
  return 0;
}

std::int32_t Lumacast2ClientToV2::ClientModerationStopStream(int globalStreamID) {
  if (const int r = CheckSession()) return r;
  if (const int r = CheckStream(globalStreamID)) return r;
  Json::Value params(Json::objectValue);
  params["nModerationID"] = moderationId_.load();
  params["nGlobalStreamID"] = globalStreamID;
  if (const int r = AsyncRequestMethod("moderation.stopStream", params)) return r;
  return 0;
}

std::int32_t Lumacast2ClientToV2::ClientModerationCloseStream(int globalStreamID) {
  if (const int r = CheckSession()) return r;
  if (const int r = CheckStream(globalStreamID)) return r;
  Json::Value params(Json::objectValue);
  params["nModerationID"] = moderationId_.load();
  params["nGlobalStreamID"] = globalStreamID;
  if (const int r = AsyncRequestMethod("moderation.closeStream", params)) return r;
  return 0;
}

// Sent as a notification, so there is no result callback. Pictures come back as
// "moderation.sendThumbnail". The stream id is not checked against streams_.
std::int32_t Lumacast2ClientToV2::ClientModerationStartThumbnail(int globalStreamID,
                                                                 VideoParamType param) {
  if (const int r = CheckSession()) return r;
  Json::Value params(Json::objectValue);
  params["nModerationID"] = moderationId_.load();
  params["nGlobalStreamID"] = globalStreamID;
  Json::Value video(Json::objectValue);
  VideoParamToJson(param, video);
  params["VideoParam"] = video;
  if (const int r = SendNotification("moderation.startThumbnail", params)) return r;
  SetError(0);
  return 0;
}

std::int32_t Lumacast2ClientToV2::ClientModerationStopThumbnail(int globalStreamID) {
  if (const int r = CheckSession()) return r;
  Json::Value params(Json::objectValue);
  params["nModerationID"] = moderationId_.load();
  params["nGlobalStreamID"] = globalStreamID;
  return SendNotification("moderation.stopThumbnail", params);
}

// ---- the generation-client interface ----

std::int32_t Lumacast2ClientToV2::GetStreamIDs(std::vector<std::int32_t>& ids) {
  return ClientBase::GetStreamIDs(ids);
}

// Copies only what the application may describe; the endpoint type, protocol and system fields
// stay as the constructor set them. A null record changes nothing, and a null UserName keeps the
// current UserID, which Login replaces later.
std::int32_t Lumacast2ClientToV2::SetSenderProperty(const SenderProperty* property) {
  if (property) {
    sender_.VendorID = property->VendorID;
    sender_.ProductID = property->ProductID;
    sender_.VendorName = property->VendorName;
    sender_.ProductVer = property->ProductVer;
    sender_.SdkVer = property->SdkVer;
    sender_.IpAddress = property->IpAddress;
    if (property->UserName) sender_.UserID = property->UserName;
  }
  SetError(0);
  return 0;
}

std::int32_t Lumacast2ClientToV2::Connect(const char* host, std::int32_t port,
                                          std::int32_t timeoutSeconds) {
  // Checked before the cast to 16 bits, which would otherwise wrap: 70000 would turn into port
  // 4464.
  if (port < 0 || port > 65535) return SetError(-6528001, std::string(host ? host : ""), std::to_string(port));
  return Lumacast2ClientUPC::Connect(host, static_cast<std::uint16_t>(port), nullptr, 0, timeoutSeconds);
}

std::int32_t Lumacast2ClientToV2::GetBaseStationProperty(BaseStationProperty* property) {
  return GetPeerProperty(property);
}

std::int32_t Lumacast2ClientToV2::GetBaseStationCapability(BaseStationCapability* capability) {
  return GetPeerCapability(capability);
}

std::int32_t Lumacast2ClientToV2::GetBaseStationStatus(BaseStationStatus*) { return SetError(-6527011); }

std::int32_t Lumacast2ClientToV2::ForwardMessage(std::uint32_t id, std::uint32_t size,
                                                 const std::uint8_t* data) {
  return ClientBase::ForwardMessage(id, size, static_cast<const void*>(data));
}

std::int32_t Lumacast2ClientToV2::ForwardMessage(std::uint32_t, std::uint32_t, const std::uint8_t*,
                                                 std::string&) {
  return SetError(-6527011);
}

std::int32_t Lumacast2ClientToV2::OpenStream(ScreenStreamBase* stream, std::int32_t streamId,
                                             bool audio, bool video) {
  // The interface hands over the common stream type, but the connections need a ScreenStream. A
  // null pointer or another kind of stream fails the cast and is refused before anything is
  // connected.
  auto* lmc2 = dynamic_cast<ScreenStream*>(stream);
  if (!lmc2) return SetError(kInitFailed, std::string("pScreenStream"));
  return Lumacast2Client::OpenStream(lmc2, streamId, audio, video, kStreamConnectSeconds);
}

}  // namespace Lumacast2
