#pragma once
// The second-generation client proper: the command connection's handshake
// (keep-alive echo, client id, optional connect reply, user payload) and the
// video and audio connections of a stream with their own handshakes.
#include <cstdint>
#include <map>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "foundation/logger.h"
#include "sdk/lmc2/client_base.h"

namespace Lumacast2 {

class ScreenStream;

class Lumacast2Client : public virtual ClientBase {
 public:
  // The largest connect reply accepted from a receiver.
  static constexpr std::uint32_t kMaxConnectReply = 16u * 1024u * 1024u;

  Lumacast2Client();
  ~Lumacast2Client() override;

  virtual std::int32_t Connect(std::shared_ptr<Lmc2Channel> channel, const char* data,
                               std::int32_t length, bool ownsChannel);
  virtual std::int32_t Connect(const char* host, std::uint16_t port, const char* data,
                               std::int32_t length, std::int32_t timeoutSeconds);
  virtual std::int32_t NotImplementedFirst() { return SetError(-6527011); }
  virtual std::int32_t NotImplementedSecond() { return SetError(-6527011); }
  virtual std::int32_t OpenStream(ScreenStream* stream, std::shared_ptr<Lmc2Channel> video,
                                  std::shared_ptr<Lmc2Channel> audio, std::int32_t id,
                                  bool ownsChannels);
  virtual std::int32_t OpenStream(ScreenStream* stream, std::int32_t id, bool audio, bool video,
                                  std::int32_t timeoutSeconds);
  virtual bool OnRequestNewStream(std::int32_t id, std::int32_t gender, bool audio, bool video);
  virtual void OnForcedLogout();

  // The forms that hand back the receiver's connect reply.
  std::int32_t Connect(const char* host, std::uint16_t port, const char* data, std::int32_t length,
                       std::string& reply, std::int32_t timeoutSeconds);
  std::int32_t ConnectChannel(std::shared_ptr<Lmc2Channel> channel, const char* data,
                              std::int32_t length, std::string& reply, bool ownsChannel);

  int Handshake(Handle socket) override;
  std::int32_t Disconnect() override;
  void SetLog(Logger* log) override;

  std::uint32_t GetClientID() const { return clientId_; }
  std::string GetHost() const {
    std::lock_guard<std::mutex> guard(stateLock_);
    return host_;
  }
  std::uint16_t GetPort() const { return port_; }
  using ClientBase::OpenStream;

 protected:
  std::mutex connectorLock_;
  std::shared_ptr<ProtocolBase2> connector_;
  // True while Connect's handshake waits for the receiver; Disconnect clears
  // it, so that a receiver that never answers holds the caller no longer.
  std::atomic<bool> handshaking_{false};

 private:
  int FailHandshake(Lmc2Channel& channel, const char* detail);
  std::int32_t StreamHandshake(Lmc2Channel& channel, const char* prefix, std::int32_t id,
                               const char* sendDetail);

  // Disconnect runs on the caller's thread and on the network thread when
  // the receiver goes; both clear what the handshakes and Connect left.
  mutable std::mutex stateLock_;
  std::set<Handle> aliveSent_;
  std::map<Handle, std::string> aliveAnswers_;
  std::uint32_t clientId_ = 0;
  std::uint16_t port_ = 0;
  std::string host_;
  Logger logger_;
};

}  // namespace Lumacast2
