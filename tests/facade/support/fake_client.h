#pragma once
// A scripted generation client, and a facade (or API object) whose Connect
// creates such clients, for the rules that need no receiver.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "facade/connecting_mark.h"
#include "facade/lumacast2_client_all.h"
#include "sdk/lumacast2_client_base.h"

namespace facadetest {

class FakeClient : public Lumacast2::Lumacast2ClientBase, public Lumacast2::ConnectingMark {
 public:
  FakeClient(int protocolType, Lumacast2::Lumacast2ClientAll* facade) : type_(protocolType), facade_(facade) {}
  ~FakeClient() override;

  // Script.
  int connectResult = 0;
  std::chrono::milliseconds connectDelay{0};
  // True: a Disconnect during the delay ends Connect at once with -6527010,
  // as the unified-protocol client's does.
  bool connectEndsOnDisconnect = false;
  // What such a Connect then returns.
  int disconnectedResult = -6527010;
  // What a Disconnect leaves in the error record.
  int disconnectRecord = 0;
  // False: the client leaves the mark alone while it waits, as a candidate
  // whose thread has not yet entered Connect.
  bool marksWhileConnecting = true;
  int loginResult = 0;
  int openResult = 0;
  // The receiver's product and vendor ids in its property record.
  std::uint32_t productId = 0;
  std::uint32_t vendorId = 0;

  // What happened.
  std::atomic<int> lastTimeout{-1};
  std::atomic<int> disconnects{0};
  std::atomic<int> opens{0};
  std::atomic<std::chrono::steady_clock::time_point> connectEnded{};

  // Raises OnConnectClose from a thread of its own (joined by the destructor).
  void RaiseConnectClose();
  std::thread::id callbackThread() const { return callbackThread_; }

  std::int32_t GetStreamIDs(std::vector<std::int32_t>& ids) override;
  std::int32_t SetSenderProperty(const Lumacast2::SenderProperty*) override { return 0; }
  std::int32_t Connect(const char* host, std::int32_t port, std::int32_t timeoutSeconds) override;
  std::int32_t GetBaseStationProperty(Lumacast2::BaseStationProperty*) override;
  std::int32_t GetBaseStationCapability(Lumacast2::BaseStationCapability*) override { return SetError(0); }
  std::int32_t Login(const char* userName, const char* loginCode) override;
  std::int32_t GetBaseStationStatus(Lumacast2::BaseStationStatus*) override { return SetError(0); }
  std::int32_t ForwardMessage(std::uint32_t, std::uint32_t, const std::uint8_t*) override { return SetError(0); }
  std::int32_t ForwardMessage(std::uint32_t, std::uint32_t, const std::uint8_t*, std::string& reply) override;
  std::int32_t OpenStream(Lumacast2::ScreenStreamBase* stream, std::int32_t id, bool audio, bool video) override;
  std::int32_t Disconnect() override;
  bool IsConnecting() override { return ConnectingMarkSet(); }
  bool IsConnected() override { return connected_.load(); }
  std::int32_t GetProtocolType() override { return type_; }

 private:
  const int type_;
  Lumacast2::Lumacast2ClientAll* const facade_;
  std::atomic<bool> connected_{false};
  std::mutex waitLock_;
  std::condition_variable disconnected_;
  bool disconnectSeen_ = false;
  std::thread callback_;
  std::thread::id callbackThread_;
};

// Base is Lumacast2ClientAll or Lumacast2ClientAPI.
template <class Base>
class Scripted : public Base {
 public:
  using Script = std::function<void(FakeClient&)>;
  // Every client a Connect creates is scripted by `script` (null: defaults).
  explicit Scripted(Script script = nullptr) : script_(std::move(script)) {}
  ~Scripted() override { this->ReleaseClients(); }

  std::vector<std::shared_ptr<FakeClient>> created() const { return created_; }
  std::shared_ptr<FakeClient> last() const { return created_.empty() ? nullptr : created_.back(); }
  // The stream facade of the last successful OpenStream (owned by the caller).
  Lumacast2::ScreenStreamBase* lastOpened() const { return lastOpened_; }

  std::int32_t OpenStream(Lumacast2::ScreenStreamBase* stream, std::int32_t id, bool audio, bool video) override {
    const std::int32_t result = Base::OpenStream(stream, id, audio, video);
    if (result >= 0) lastOpened_ = stream;
    return result;
  }

 protected:
  std::shared_ptr<Lumacast2::Lumacast2ClientBase> CreateClient(std::int32_t type) override {
    if (type != 10 && type != 20 && type != 30) return nullptr;
    auto client = std::make_shared<FakeClient>(type, this);
    if (script_) script_(*client);
    created_.push_back(client);
    return client;
  }

 private:
  Script script_;
  std::vector<std::shared_ptr<FakeClient>> created_;
  Lumacast2::ScreenStreamBase* lastOpened_ = nullptr;
};

}  // namespace facadetest
