/*
 * Adds the JSON request layer to the basic client. Each Connect form ends in a base-class
 * handshake whose reply is stored as user data, and the OpenStream that takes channels tells the
 * receiver about a stream once its connections stand. In the other direction, the receiver's
 * "RequestStream" is turned into a call of OnRequestNewStream. The socket forms wrap their handles
 * in channels and go through the same virtual methods, so overrides in derived classes apply to
 * them too.
 */
#include "sdk/lmc2/lumacast2_client_upc.h"

#include "sdk/lmc2/screen_stream.h"
#include "sdk/lmc2/socket_channel.h"

namespace Lumacast2 {

namespace {
constexpr int kInitFailed = -6527004;
}  // namespace

Lumacast2ClientUPC::Lumacast2ClientUPC() {
  RegisterRequestHandler("RequestStream", [this](const Json::Value& p, const unsigned char*,
                                                 std::uint32_t, Json::Value&) {
    // Declared outside the lambda because the lambda returns a reference to it for absent keys.
    const Json::Value none;
    auto member = [&](const char* key) -> const Json::Value& {
      const Json::Value* v = p.isObject() ? p.find(key, key + std::char_traits<char>::length(key)) : nullptr;
      return v ? *v : none;
    };
    const int peerGender = member("StreamGender").asInt();
    // The two ends of a stream have opposite genders, so the peer's value is turned round: 1
    // becomes 2 and 2 becomes 1. Anything else, including a missing member that reads as 0,
    // becomes 200.
    const int gender = peerGender == 1 ? 2 : peerGender == 2 ? 1 : 200;
    if (OnRequestNewStream(member("nStreamID").asInt(), gender, member("bAudio").asBool(),
                           member("bVideo").asBool())) {
      SetError(0);
      return 0;
    }
    return SetError(kInitFailed, std::string("OnRequestNewStream"));
  });
}

// Says goodbye while the connection still stands, then stops the threads, since the
// "RequestStream" handler uses this object.
Lumacast2ClientUPC::~Lumacast2ClientUPC() {
  if (IsChannelConnected()) SendDisconnectNotification();
  Lumacast2Client::Disconnect();
  StopCarrierThreads();
}

std::int32_t Lumacast2ClientUPC::Connect(const char* host, std::uint16_t port, const char* data,
                                         std::int32_t length, std::int32_t timeoutSeconds) {
  // Held from the handshake until the reply is stored, so that two Connect calls cannot mix up
  // their replies.
  std::lock_guard<std::recursive_mutex> guard(userDataLock_);
  std::string reply;
  // On failure the user data keeps its former contents, and the caller gets the error code the
  // handshake left.
  if (Lumacast2Client::Connect(host, port, data, length, reply, timeoutSeconds) != 0)
    return GetErrorCode();
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Connect ConnectReply:%s", reply.c_str());
  SetUserData(reply);
  SetError(0);
  return 0;
}

std::int32_t Lumacast2ClientUPC::Connect(std::shared_ptr<Lmc2Channel> channel, const char* data,
                                         std::int32_t length, bool ownsChannel) {
  std::lock_guard<std::recursive_mutex> guard(userDataLock_);
  std::string reply;
  if (ConnectChannel(std::move(channel), data, length, reply, ownsChannel) != 0) return GetErrorCode();
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Connect strConnectReply:%s", reply.c_str());
  SetUserData(reply);
  SetError(0);
  return 0;
}

std::int32_t Lumacast2ClientUPC::Connect(Handle socket, const char* data, std::int32_t length,
                                         bool ownsChannel) {
  if (socket < 0) return SetError(kInitFailed, std::string("Connect INVALID_SOCKET"));
  return Connect(std::make_shared<SocketChannel>(socket), data, length, ownsChannel);
}

std::int32_t Lumacast2ClientUPC::Connect(const char* host, std::uint16_t port,
                                         std::int32_t timeoutSeconds) {
  return Connect(host, port, nullptr, 0, timeoutSeconds);
}

std::int32_t Lumacast2ClientUPC::OpenStream(ScreenStream* stream, std::int32_t id, bool audio,
                                            bool video, std::int32_t timeoutSeconds) {
  return Lumacast2Client::OpenStream(stream, id, audio, video, timeoutSeconds);
}

std::int32_t Lumacast2ClientUPC::OpenStream(ScreenStream* stream, std::shared_ptr<Lmc2Channel> video,
                                            std::shared_ptr<Lmc2Channel> audio, std::int32_t id,
                                            bool ownsChannels) {
  // Noted before the moves below, which leave both pointers null; testing them afterwards would
  // announce a stream with neither audio nor video.
  const bool hasVideo = video != nullptr, hasAudio = audio != nullptr;
  if (Lumacast2Client::OpenStream(stream, std::move(video), std::move(audio), id, ownsChannels) != 0)
    return SetError(kInitFailed, std::string("OpenStream"));
  Json::Value params(Json::objectValue);
  params["nStreamID"] = id;
  params["StreamGender"] = static_cast<int>(stream->GetGenderType());
  params["bAudio"] = hasAudio;
  params["bVideo"] = hasVideo;
  // Waits for the receiver's answer. A refusal or time-out gives the same code and detail as a
  // failed connection above.
  if (RequestMethod("StreamOpend", params, kDefaultTimeoutMs) != 0)
    return SetError(kInitFailed, std::string("OpenStream"));
  SetError(0);
  return 0;
}

std::int32_t Lumacast2ClientUPC::OpenStream(ScreenStream* stream, Handle videoSocket,
                                            Handle audioSocket, std::int32_t id, bool ownsChannels) {
  if (videoSocket < 0 && audioSocket < 0)
    return SetError(kInitFailed, std::string("OpenStream INVALID_SOCKET"));
  std::shared_ptr<Lmc2Channel> video, audio;
  // One of the two handles may be negative. With video 12 and audio -1, the audio channel stays
  // null and bAudio is announced as false.
  if (videoSocket >= 0) video = std::make_shared<SocketChannel>(videoSocket);
  if (audioSocket >= 0) audio = std::make_shared<SocketChannel>(audioSocket);
  return OpenStream(stream, video, audio, id, ownsChannels);
}

std::int32_t Lumacast2ClientUPC::Disconnect() {
  // Must precede the base call, which closes the connection the notification travels on. Without a
  // connection only the base clean-up runs.
  if (IsChannelConnected()) SendDisconnectNotification();
  return Lumacast2Client::Disconnect();
}

}  // namespace Lumacast2
