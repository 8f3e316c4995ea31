/*
 * Carries out the client end of the connection handshakes, then hands the finished channels to the
 * base class and the streams. Connect opens a socket through a connector, or takes a ready
 * channel, and ConnectChannel exchanges greeting, client id, reply and payload before Attach. That
 * client id goes into each stream greeting, so streams are opened after a Connect. A Disconnect on
 * another thread can cut a running Connect short through connector_ and the handshaking_ flag. The
 * host name and the greeting state of raw sockets are kept under stateLock_.
 */
#include "sdk/lmc2/lumacast2_client.h"

#include <json/value.h>

#include "foundation/wait_utils.h"
#include "platform/sockets.h"
#include "platform/time_services.h"
#include "sdk/lmc2/screen_stream.h"
#include "sdk/lmc2/socket_channel.h"
#include "unifiedprotocol/engine/json_rpc_generator.h"

namespace plat = lumacast::platform;

namespace Lumacast2 {

namespace {

constexpr int kInitFailed = -6527004;
constexpr int kConnectionFailed = -6527010;
// Eight bytes go on the wire, without the terminating zero.
const char kAlive[] = "lmc2live";

std::string Be32(std::uint32_t v) {
  std::string s(4, '\0');
  s[0] = static_cast<char>(v >> 24);
  s[1] = static_cast<char>(v >> 16);
  s[2] = static_cast<char>(v >> 8);
  s[3] = static_cast<char>(v);
  return s;
}

// The bytes are read as unsigned because a plain char of 0x80 or more may be negative and would
// spread its sign over the higher bytes. 00 00 01 02 gives 258.
std::uint32_t FromBe32(const char* b) {
  const auto* p = reinterpret_cast<const unsigned char*>(b);
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

Lumacast2Client::Lumacast2Client() {
  // The client log is kept only where someone created the file for it.
  if (FileExists("Lumacast2Client.log") && logger_.Open("Lumacast2Client.log", 700, true) == 0)
    SetLog(&logger_);
}

Lumacast2Client::~Lumacast2Client() {
  Lumacast2Client::Disconnect();
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "======== End Lumacast2Client Log ======== this:%p",
         static_cast<void*>(this));
  StopClientThreads();
  // Detached after the client threads are stopped and before logger_ closes, since GetLog() would
  // otherwise go on handing out a closed log.
  KTErrorHandler::SetLog(nullptr);
  logger_.Close();
}

// Null only detaches the log. Any other log gets the header lines on each call, so setting the
// same log twice writes them twice.
void Lumacast2Client::SetLog(Logger* log) {
  KTErrorHandler::SetLog(log);
  if (!log) return;
  const plat::LocalTime now = plat::localTimeNow();
  KT_LOG(log, Logger::LEVEL_INFO, "======== Begin Lumacast2Client Log ======== this:%p",
         static_cast<void*>(this));
  KT_LOG(log, Logger::LEVEL_INFO, "Lumacast2Client SDK Version: %d.%d.%d.%d this:%p", 1, 0, 0, 0,
         static_cast<void*>(this));
  KT_LOG(log, Logger::LEVEL_INFO, "This program is compiled on %s %s this:%p", __DATE__, __TIME__,
         static_cast<void*>(this));
  KT_LOG(log, Logger::LEVEL_INFO, "This log file is created on %4d/%02d/%02d this:%p", now.year,
         now.month, now.day, static_cast<void*>(this));
}

std::int32_t Lumacast2Client::Connect(std::shared_ptr<Lmc2Channel> channel, const char* data,
                                      std::int32_t length, bool ownsChannel) {
  std::string reply;
  handshaking_ = true;
  return ConnectChannel(std::move(channel), data, length, reply, ownsChannel);
}

std::int32_t Lumacast2Client::Connect(const char* host, std::uint16_t port, const char* data,
                                      std::int32_t length, std::int32_t timeoutSeconds) {
  std::string reply;
  return Connect(host, port, data, length, reply, timeoutSeconds);
}

std::int32_t Lumacast2Client::Connect(const char* host, std::uint16_t port, const char* data,
                                      std::int32_t length, std::string& reply,
                                      std::int32_t timeoutSeconds) {
  // The user data may hold what a receiver must not see in a log: only its size.
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "Connect ip:%s port:%d data:<%d bytes> timeout:%d this:%p",
         host ? host : "", port, data ? length : 0, timeoutSeconds, static_cast<void*>(this));
  // Disconnect clears handshaking_, so it has to run before the flag is set below; the other order
  // would end the first receive wait at once.
  Disconnect();
  auto connector = std::make_shared<ProtocolBase2>();
  connector->SetLog(GetLog());
  {
    // Published under the lock so that Disconnect can close this connector while OpenSocket
    // blocks, and the lock is not held during that call. The flag is set only here, so a
    // Disconnect during the opening also stops the handshake that follows.
    std::lock_guard<std::mutex> guard(connectorLock_);
    connector_ = connector;
    handshaking_ = true;
  }
  const int r = connector->OpenSocket(host, {port}, timeoutSeconds);
  std::shared_ptr<Lmc2Channel> channel;
  if (r >= 0) {
    channel = connector->GetChannel();
    connector->DetachChannel();
  }
  {
    std::lock_guard<std::mutex> guard(connectorLock_);
    connector_.reset();
  }
  if (r < 0) {
    CopyError(*connector);
    return GetErrorCode();
  }
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    host_ = host ? host : "";
  }
  port_ = port;
  if (!channel) return SetError(kConnectionFailed, std::string("Connection Failed!"));
  return ConnectChannel(channel, data, length, reply, true);
}

// The code is the same for each step, so only the detail text tells which one failed. The channel
// is closed whatever ownsChannel says.
int Lumacast2Client::FailHandshake(Lmc2Channel& channel, const char* detail) {
  channel.Close();
  return SetError(kInitFailed, std::string(detail));
}

// The order on the wire is fixed: 8 greeting bytes out and back, a 4-byte client id in, an
// optional 4-byte length with a reply in, then a 4-byte length with the payload out. Numbers are
// big-endian. OnPeerAlive and Attach are reached only after the last send has succeeded.
std::int32_t Lumacast2Client::ConnectChannel(std::shared_ptr<Lmc2Channel> channel, const char* data,
                                             std::int32_t length, std::string& reply,
                                             bool ownsChannel) {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "Connect channel:%p this:%p",
         static_cast<void*>(channel.get()), static_cast<void*>(this));
  if (!channel) return SetError(kInitFailed, std::string("channel"));
  // Each wait for the receiver's part ends early once a Disconnect cleared
  // the flag.
  auto receive = [&](void* buffer, int length, int timeoutMs) {
    return channel->RecvAll(buffer, length, 0, &handshaking_, timeoutMs);
  };
  int n = channel->Send(kAlive, 8, 0);
  if (n < 8) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "Connect sendalivesz:%d this:%p", n, static_cast<void*>(this));
    return FailHandshake(*channel, "send alive");
  }
  char echo[8];
  n = receive(echo, 8, Lmc2Channel::kDefaultRecvTimeoutMs);
  if (n < 8) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "Connect recvalivesz:%d this:%p", n, static_cast<void*>(this));
    return FailHandshake(*channel, "recv alive");
  }
  // echo has no terminating zero, so the string is built with an explicit length.
  if (std::string(echo, 8) != kAlive) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "Connect alivemsg:%.8s this:%p", echo, static_cast<void*>(this));
    return FailHandshake(*channel, "alivemsg");
  }
  char word[4];
  n = receive(word, 4, 15000);
  if (n < 4) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "Connect idsz:%d channel:%p this:%p", n,
           static_cast<void*>(channel.get()), static_cast<void*>(this));
    return FailHandshake(*channel, "recv ClientID");
  }
  clientId_ = FromBe32(word);
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Connect ClientID %u this:%p", clientId_, static_cast<void*>(this));

  reply.clear();
  // The optional reply length is waited for 1000 ms (a millisecond wait,
  // whatever unit the socket's own time-out setter names).
  n = receive(word, 4, 1000);
  std::string payload;
  // A length from the receiver, even 0, selects the JSON payload; without one the user data goes
  // out raw. For the data abc that is an object with SupportUPC true and UserData "abc", against
  // the three bare bytes.
  if (n == 4) {
    const std::uint32_t replyLength = FromBe32(word);
    // Compared while still unsigned and before the resize, so a length over the limit neither
    // allocates memory nor reaches the casts to int.
    if (replyLength > kMaxConnectReply) {
      KT_LOG(GetLog(), Logger::LEVEL_ERROR, "Connect rssz:%u over the limit channel:%p this:%p",
             replyLength, static_cast<void*>(channel.get()), static_cast<void*>(this));
      return FailHandshake(*channel, "ConnectReply");
    }
    reply.resize(replyLength);
    if (replyLength > 0) {
      n = receive(&reply[0], static_cast<int>(replyLength), 15000);
      if (n < static_cast<int>(replyLength)) {
        KT_LOG(GetLog(), Logger::LEVEL_ERROR, "Connect rssz:%d channel:%p this:%p", n,
               static_cast<void*>(channel.get()), static_cast<void*>(this));
        reply.clear();
        return FailHandshake(*channel, "ConnectReply");
      }
    }
    Json::Value out(Json::objectValue);
    out["SupportUPC"] = true;
    if (data) out["UserData"] = std::string(data, static_cast<std::size_t>(length < 0 ? 0 : length));
    payload = unifiedprotocol::writeCompactJson(out);
    KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Connect out_json:<%d bytes, UserData %s>",
           static_cast<int>(payload.size()), data ? "given" : "none");
  } else if (data && length > 0) {
    payload.assign(data, static_cast<std::size_t>(length));
  }
  // The size is sent even for an empty payload, as four zero bytes. n holds the result of the last
  // send made, so the check below expects 4 or the payload size.
  const std::string size = Be32(static_cast<std::uint32_t>(payload.size()));
  n = channel->Send(size.data(), 4, 0);
  if (n == 4 && !payload.empty()) n = channel->Send(payload.data(), static_cast<int>(payload.size()), 0);
  if (n < (payload.empty() ? 4 : static_cast<int>(payload.size()))) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "Connect plsz:%d channel:%p this:%p", n,
           static_cast<void*>(channel.get()), static_cast<void*>(this));
    return FailHandshake(*channel, "send Payload");
  }
  OnPeerAlive();
  return Attach(channel, false, ownsChannel);
}

// Sends 16 bytes: the prefix, which must have at least 8 characters, then the client id and the
// stream id. Client 7 and stream 258 go out as 00 00 00 07 00 00 01 02. A failure sets the error
// but does not close the channel, unlike FailHandshake.
std::int32_t Lumacast2Client::StreamHandshake(Lmc2Channel& channel, const char* prefix,
                                              std::int32_t id, const char* sendDetail) {
  const std::string hello = std::string(prefix, 8) + Be32(clientId_) + Be32(static_cast<std::uint32_t>(id));
  if (channel.Send(hello.data(), 16, 0) < 16) return SetError(kInitFailed, std::string(sendDetail));
  char answer[8];
  if (channel.Recv(answer, 8, 0, 15000) < 8) return SetError(kInitFailed, std::string("recv handshaking"));
  if (std::string(answer, 8) != kAlive)
    return SetError(kInitFailed, std::string("recv handshaking mismatch"));
  return 0;
}

std::int32_t Lumacast2Client::OpenStream(ScreenStream* stream, std::int32_t id, bool audio,
                                         bool video, std::int32_t timeoutSeconds) {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "OpenStream id:%d a:%d v:%d this:%p", id, audio, video,
         static_cast<void*>(this));
  if (!stream) return SetError(kInitFailed, std::string("pScreenStream"));
  if (!IsChannelConnected()) return SetError(kInitFailed, std::string("IsConnected"));
  const std::string host = GetHost();
  // Each channel gets its own connector and the full timeoutSeconds, so asking for both can take
  // twice as long. The error is copied because the connector is gone once the lambda returns.
  auto open = [&](std::shared_ptr<Lmc2Channel>& out) -> int {
    ProtocolBase2 connector;
    connector.SetLog(GetLog());
    if (connector.OpenSocket(host.c_str(), {port_}, timeoutSeconds) < 0) {
      CopyError(connector);
      return GetErrorCode();
    }
    out = connector.GetChannel();
    connector.DetachChannel();
    if (!out) return SetError(kConnectionFailed, std::string("Connection Failed!"));
    return 0;
  };
  std::shared_ptr<Lmc2Channel> videoChannel, audioChannel;
  if (video) {
    if (const int r = open(videoChannel)) return r;
  }
  if (audio) {
    if (const int r = open(audioChannel)) return r;
  }
  return OpenStream(stream, videoChannel, audioChannel, id, true);
}

// A null channel leaves that medium out. Each channel is greeted before it is attached, so the
// answer bytes are consumed here and not left for the stream. Video is finished before audio
// starts, and the stream's state is updated once both are in place.
std::int32_t Lumacast2Client::OpenStream(ScreenStream* stream, std::shared_ptr<Lmc2Channel> video,
                                         std::shared_ptr<Lmc2Channel> audio, std::int32_t id,
                                         bool ownsChannels) {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "OpenStream VideoChannel:%p AudioChannel:%p id:%d this:%p",
         static_cast<void*>(video.get()), static_cast<void*>(audio.get()), id,
         static_cast<void*>(this));
  if (!stream) return SetError(kInitFailed, std::string("pScreenStream"));
  ClientBase::OpenStream(stream, id);
  stream->SetLog(GetLog());
  stream->SetStreamID(id);
  if (video) {
    if (const int r = StreamHandshake(*video, "lmc2vido", id, "send video protocol prefix")) return r;
    if (stream->VideoChannel().Attach(video, false, ownsChannels) < 0) {
      CopyError(stream->VideoChannel());
      return GetErrorCode();
    }
  }
  if (audio) {
    if (const int r = StreamHandshake(*audio, "lmc2audo", id, "send audio protocol prefix")) return r;
    if (stream->AudioChannel().Attach(audio, false, ownsChannels) < 0) {
      CopyError(stream->AudioChannel());
      return GetErrorCode();
    }
  }
  stream->UpdateStateAfterOpen();
  SetError(0);
  return 0;
}

bool Lumacast2Client::OnRequestNewStream(std::int32_t id, std::int32_t gender, bool audio, bool video) {
  KT_LOG(GetLog(), Logger::LEVEL_INFO,
         "OnRequestNewStream nStreamID:%d Gender:%d audio:%d video:%d this:%p", id, gender, audio,
         video, static_cast<void*>(this));
  return false;
}

void Lumacast2Client::OnForcedLogout() { KT_LOG(GetLog(), Logger::LEVEL_INFO, "OnForcedLogout"); }

// Does one step of the greeting on a raw socket and is called again until it returns 0; -1 stands
// for unfinished as well as failed. The greeting is sent once per socket and the answer collected
// across calls: if the first call reads 5 bytes, it returns -1 and the next asks for the other 3.
// Socket calls run outside stateLock_.
int Lumacast2Client::Handshake(Handle socket) {
  bool sent;
  std::size_t have;
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    sent = aliveSent_.count(socket) != 0;
    have = aliveAnswers_[socket].size();
  }
  if (!sent) {
    if (plat::socketSend(socket, kAlive, 8, 0) != 8) return -1;
    std::lock_guard<std::mutex> guard(stateLock_);
    aliveSent_.insert(socket);
  }
  char buffer[8];
  // Asking only for what is missing leaves any bytes after the greeting in the socket for later
  // readers.
  const int n = plat::socketRecv(socket, buffer, 8 - have, 0);
  if (n <= 0) return -1;
  std::lock_guard<std::mutex> guard(stateLock_);
  std::string& got = aliveAnswers_[socket];
  got.append(buffer, static_cast<std::size_t>(n));
  if (got.size() < 8) return -1;
  return got == kAlive ? 0 : -1;
}

std::int32_t Lumacast2Client::Disconnect() {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "Disconnect channel:%p this:%p",
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
  {
    // The same lock covers the publishing in Connect, so a Disconnect finds either no connector
    // yet or both the connector and the raised flag.
    std::lock_guard<std::mutex> guard(connectorLock_);
    if (connector_) connector_->CloseConnect();
    handshaking_ = false;
  }
  Abort();
  CloseConnect();
  std::lock_guard<std::mutex> guard(stateLock_);
  // The system can reuse a handle value, and an old entry would make Handshake skip the send on
  // the new socket.
  aliveSent_.clear();
  aliveAnswers_.clear();
  host_.clear();
  return 0;
}

}  // namespace Lumacast2
