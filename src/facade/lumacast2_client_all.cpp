#include "facade/lumacast2_client_all.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "facade/client_adaptor_to_v2.h"
#include "facade/connecting_mark.h"
#include "facade/my_lumacast2_client_to_v1.h"
#include "facade/my_lumacast2_client_to_v2.h"
#include "facade/my_lumacast2_client_up.h"
#include "facade/recv_screen_stream_all.h"
#include "facade/send_screen_stream_all.h"
#include "facade/stream_guard.h"

namespace Lumacast2 {

namespace {

constexpr const char* kFacadeLogFile = "Lumacast2ClientAll.log";
constexpr int kNamedConnectSeconds = 10;
constexpr int kReconnectSeconds = 3;
constexpr int kUnreachable = -6527010;  // the unified-protocol client never reached the receiver

// The sender's user name as the receivers see it. The text lives for the
// process, since the property keeps only a pointer to it.
const char* SenderUserName() {
  static const std::string name = [] {
    for (const char* variable : {"username", "USER"}) {
      const char* value = std::getenv(variable);
      if (value && *value) return std::string(value);
    }
    if (const passwd* entry = getpwuid(getuid())) return std::string(entry->pw_name);
    return std::string();
  }();
  return name.empty() ? nullptr : name.c_str();
}

}  // namespace

Lumacast2ClientAll::Lumacast2ClientAll() {
  senderProperty_.UserName = SenderUserName();
  // The facade's own log is written only when someone put the file there.
  if (FILE* existing = std::fopen(kFacadeLogFile, "r")) {
    std::fclose(existing);
    if (facadeLog_.Open(kFacadeLogFile, Logger::LEVEL_DEBUG, true) == 0) SetLog(&facadeLog_);
  }
}

Lumacast2ClientAll::~Lumacast2ClientAll() {
  ReleaseClients();
  facadeLog_.Close();
}

void Lumacast2ClientAll::ReleaseClients() {
  CleanupCandidates();
  std::shared_ptr<Lumacast2ClientBase> last;
  {
    std::lock_guard<std::mutex> guard(clientLock_);
    last.swap(client_);
  }
  // The client ends its connection and joins its threads here.
  last.reset();
}

void Lumacast2ClientAll::SetReceiverPorts(const ReceiverPorts& ports) {
  std::lock_guard<std::mutex> guard(portsLock_);
  ports_ = ports;
}

ReceiverPorts Lumacast2ClientAll::GetReceiverPorts() const {
  std::lock_guard<std::mutex> guard(portsLock_);
  return ports_;
}

std::shared_ptr<Lumacast2ClientBase> Lumacast2ClientAll::CurrentClient() const {
  std::lock_guard<std::mutex> guard(clientLock_);
  return client_;
}

std::shared_ptr<Lumacast2ClientBase> Lumacast2ClientAll::CreateClient(std::int32_t protocolType) {
  const ReceiverPorts ports = GetReceiverPorts();
  switch (protocolType) {
    case PROTOCOL_TYPE_LMCV1: {
      auto client = std::make_shared<MyLumacast2ClientToV1>(this);
      client->SetPorts(ports.lmc1);
      return client;
    }
    case PROTOCOL_TYPE_UP: {
      auto client = std::make_shared<MyLumacast2ClientUP>(this);
      client->SetControlPort(ports.unifiedControl);
      return client;
    }
    case PROTOCOL_TYPE_LMCV2: {
      auto client = std::make_shared<ClientAdaptorToV2>(this);
      client->SetPort(ports.lmc2);
      return client;
    }
    default:
      return nullptr;
  }
}

void Lumacast2ClientAll::PrepareClient(Lumacast2ClientBase& client) {
  client.SetLog(GetLog());
  client.SetSenderProperty(&senderProperty_);
}

std::int32_t Lumacast2ClientAll::GetStreamIDs(std::vector<std::int32_t>& ids) {
  ids.clear();
  if (auto client = CurrentClient()) client->GetStreamIDs(ids);
  SetError(0);
  return 0;
}

std::int32_t Lumacast2ClientAll::SetSenderProperty(const SenderProperty* property) {
  if (property) senderProperty_ = *property;
  SetError(0);
  return 0;
}

std::int32_t Lumacast2ClientAll::Connect(const char* host, std::int32_t port, std::int32_t timeoutSeconds) {
  return Connect(host, port, PROTOCOL_TYPE_AUTO, timeoutSeconds);
}

std::int32_t Lumacast2ClientAll::Connect(const char* host, std::int32_t port, std::int32_t protocolType,
                                         std::int32_t timeoutSeconds) {
  if (aborted_.load()) return SetError(kNoConnection, std::string("the connection was given up"), std::string());
  protocolType_.store(protocolType);
  host_ = host ? host : "";
  port_.store(port);
  timeout_ = timeoutSeconds;

  if (protocolType == PROTOCOL_TYPE_AUTO) {
    const std::int32_t found = AutoDetect();
    if (found == 0) {
      protocolType_.store(0);
      // A unified-protocol receiver cannot have been found when that
      // candidate could not even try: the result says which setting is missing.
      std::string untried;
      {
        std::lock_guard<std::mutex> guard(detectLock_);
        untried.swap(unifiedNotTried_);
      }
      if (!untried.empty()) {
        KT_LOG(GetLog(), Logger::LEVEL_ERROR, "Connect %s: unified protocol not tried: %s", host_.c_str(),
               untried.c_str());
        return SetError(kNoConnection, std::string("no protocol is compatible"),
                        "(unified protocol not tried: " + untried + ")");
      }
      return SetError(kNoConnection, std::string("no protocol is compatible"), std::string());
    }
    protocolType_.store(found);
    if (auto client = CurrentClient()) CopyError(*client);
    return GetErrorCode();
  }

  {
    std::shared_ptr<Lumacast2ClientBase> old;
    {
      std::lock_guard<std::mutex> guard(clientLock_);
      old.swap(client_);
    }
  }
  std::shared_ptr<Lumacast2ClientBase> client = CreateClient(protocolType);
  if (!client) return SetError(kNoConnection, std::string("no protocol is compatible"), std::string());
  {
    std::lock_guard<std::mutex> guard(clientLock_);
    client_ = client;
  }
  PrepareClient(*client);
  client->Connect(host_.c_str(), port, kNamedConnectSeconds);
  CopyError(*client);
  return GetErrorCode();
}

std::int32_t Lumacast2ClientAll::AutoDetect() {
  // The caller's time-out counts from this call, not from when the three
  // candidates were made and their threads got going.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(timeout_, 0));
  CleanupCandidates();
  {
    std::lock_guard<std::mutex> guard(detectLock_);
    unifiedNotTried_.clear();
  }
  for (std::int32_t type : {PROTOCOL_TYPE_LMCV1, PROTOCOL_TYPE_UP, PROTOCOL_TYPE_LMCV2})
    if (auto candidate = CreateClient(type)) candidates_.push_back(std::move(candidate));

  const std::string host = host_;
  const std::int32_t port = port_.load();
  const std::int32_t timeout = timeout_;
  // A candidate with a connecting mark counts as connecting from before its
  // thread starts until that thread has stored its outcome.
  std::vector<std::shared_ptr<std::atomic<bool>>> running;
  // Set before the detection itself tells a candidate to end.
  std::vector<std::shared_ptr<std::atomic<bool>>> ended;
  for (const auto& candidate : candidates_) {
    PrepareClient(*candidate);
    auto* mark = dynamic_cast<ConnectingMark*>(candidate.get());
    auto busy = std::make_shared<std::atomic<bool>>(mark != nullptr);
    if (mark) mark->SetConnectingMark(true);
    running.push_back(busy);
    auto told = std::make_shared<std::atomic<bool>>(false);
    ended.push_back(told);
    connectThreads_.push_back(std::make_shared<std::thread>([this, candidate, host, port, timeout, busy, told] {
      ConnectThread(candidate, host, port, timeout, *told);
      {
        std::lock_guard<std::mutex> lock(detectLock_);
        busy->store(false);
      }
      detectWake_.notify_all();
    }));
  }
  auto anyRunning = [&running] {
    return std::any_of(running.begin(), running.end(), [](const auto& busy) { return busy->load(); });
  };

  std::shared_ptr<Lumacast2ClientBase> winner;
  bool pastDeadline = false;
  for (;;) {
    bool connectingSeen = false;
    {
      // A poll every 100 ms, at the deadline, or at once when the last
      // candidate that counts as connecting is done, so that the end of the
      // last attempt is seen without delay.
      auto wait = std::chrono::steady_clock::duration(std::chrono::milliseconds(kPollMs));
      if (!pastDeadline)
        wait = std::max(std::chrono::steady_clock::duration::zero(),
                        std::min(wait, deadline - std::chrono::steady_clock::now()));
      std::unique_lock<std::mutex> lock(detectLock_);
      detectWake_.wait_for(lock, wait, [&] { return !anyRunning() || aborted_.load(); });
    }
    if (candidates_.empty()) break;
    if (aborted_.load()) {
      for (std::size_t i = 0; i < candidates_.size(); ++i) ended[i]->store(true);
      break;
    }
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      const auto& candidate = candidates_[i];
      // A refusal that lands as the detection ends the attempt at the
      // time-out counts as no answer: the Disconnect has wiped the record
      // the caller would be given.
      if (candidate->GetProtocolType() == PROTOCOL_TYPE_UP && protocolType_.load() == PROTOCOL_TYPE_UP &&
          !ended[i]->load()) {
        winner = candidate;
        break;
      }
      if (candidate->IsConnecting() || running[i]->load()) connectingSeen = true;
      if (candidate->IsConnected()) {
        winner = candidate;
        break;
      }
    }
    if (winner || !connectingSeen) break;
    if (!pastDeadline && std::chrono::steady_clock::now() >= deadline) {
      // The unified-protocol candidate's whole attempt is bounded by the
      // time-out, which has run out by now; it is told to end rather than
      // left to find that out a setup's worth later. The other candidates'
      // time-out bounds only reaching the receiver, so one still inside its
      // handshake is waited for.
      pastDeadline = true;
      for (std::size_t i = 0; i < candidates_.size(); ++i) {
        const auto& candidate = candidates_[i];
        if (candidate->GetProtocolType() == PROTOCOL_TYPE_UP && !candidate->IsConnected()) {
          ended[i]->store(true);
          candidate->Disconnect();
        }
      }
    }
  }

  std::int32_t found = 0;
  if (winner) {
    std::shared_ptr<Lumacast2ClientBase> previous;
    {
      std::lock_guard<std::mutex> guard(clientLock_);
      previous.swap(client_);
      client_ = winner;
    }
    found = winner->GetProtocolType();
  }
  CleanupCandidates();
  return found;
}

void Lumacast2ClientAll::ConnectThread(std::shared_ptr<Lumacast2ClientBase> candidate, std::string host,
                                       std::int32_t port, std::int32_t timeout, const std::atomic<bool>& toldToEnd) {
  if (aborted_.load()) {
    // Never tried: it is no longer connecting.
    if (auto* mark = dynamic_cast<ConnectingMark*>(candidate.get())) mark->SetConnectingMark(false);
    return;
  }
  const std::int32_t result = candidate->Connect(host.c_str(), port, timeout);
  const auto* unified = dynamic_cast<const Lumacast2ClientUP*>(candidate.get());
  const std::string untried = unified && result < 0 ? unified->GetSetupProblem() : std::string();
  if (!untried.empty()) {
    // Not an answer of the receiver: the candidate never tried it.
    std::lock_guard<std::mutex> guard(detectLock_);
    unifiedNotTried_ = untried;
    return;
  }
  if (result >= 0) {
    port_.store(result);
    protocolType_.store(candidate->GetProtocolType());
  } else if (candidate->GetProtocolType() == PROTOCOL_TYPE_UP && result != kUnreachable && !toldToEnd.load()) {
    // The receiver answered as a unified-protocol receiver and refused. An
    // attempt the detection itself ended at the time-out may end in any
    // session state (an authentication cut short reads as a refusal): that
    // is no answer from the receiver, and must not win with the success
    // record its Disconnect leaves.
    protocolType_.store(PROTOCOL_TYPE_UP);
  }
}

void Lumacast2ClientAll::CleanupCandidates() {
  // The winner stays as it is, also a unified-protocol candidate that won by
  // its refusal: its error record is what the caller is given.
  const std::shared_ptr<Lumacast2ClientBase> current = CurrentClient();
  for (const auto& candidate : candidates_)
    if (candidate != current && !candidate->IsConnected()) candidate->Disconnect();
  if (aborted_.load()) {
    // A candidate whose Connect began only after it was told to end would
    // wait out its time-out: it is told again until its thread is done.
    for (std::size_t i = 0; i < connectThreads_.size() && i < candidates_.size(); ++i) {
      if (candidates_[i] == current) continue;
      while (candidates_[i]->IsConnecting()) {
        candidates_[i]->Disconnect();
        std::unique_lock<std::mutex> lock(detectLock_);
        detectWake_.wait_for(lock, std::chrono::milliseconds(20));
      }
    }
  }
  while (!connectThreads_.empty()) {
    std::shared_ptr<std::thread> thread = connectThreads_.back();
    connectThreads_.pop_back();
    if (thread->joinable()) thread->join();
  }
  while (!candidates_.empty()) candidates_.pop_back();
}

void Lumacast2ClientAll::Abort() {
  aborted_.store(true);
  {
    std::lock_guard<std::mutex> lock(detectLock_);
  }
  detectWake_.notify_all();
  // A log-in or another request waiting on the current client ends now.
  if (auto client = CurrentClient()) client->Disconnect();
}

std::int32_t Lumacast2ClientAll::NoConnection() {
  return SetError(kNoConnection, std::string("No connection has been established"), std::string());
}

std::int32_t Lumacast2ClientAll::Forwarded(const std::shared_ptr<Lumacast2ClientBase>& client) {
  CopyError(*client);
  return GetErrorCode();
}

void Lumacast2ClientAll::ReconnectRule() {
  if (!IsConnected() && !host_.empty() && port_.load() != 0 && protocolType_.load() == PROTOCOL_TYPE_LMCV2)
    Connect(host_.c_str(), port_.load(), PROTOCOL_TYPE_LMCV2, kReconnectSeconds);
}

std::int32_t Lumacast2ClientAll::GetBaseStationProperty(BaseStationProperty* property) {
  ReconnectRule();
  auto client = CurrentClient();
  if (!client) return NoConnection();
  client->GetBaseStationProperty(property);
  return Forwarded(client);
}

std::int32_t Lumacast2ClientAll::GetBaseStationCapability(BaseStationCapability* capability) {
  ReconnectRule();
  auto client = CurrentClient();
  if (!client) return NoConnection();
  client->GetBaseStationCapability(capability);
  return Forwarded(client);
}

std::int32_t Lumacast2ClientAll::Login(const char* userName, const char* loginCode) {
  ReconnectRule();
  auto client = CurrentClient();
  if (!client) return NoConnection();
  client->Login(userName, loginCode);
  return Forwarded(client);
}

std::int32_t Lumacast2ClientAll::GetBaseStationStatus(BaseStationStatus* status) {
  auto client = CurrentClient();
  if (!client) return NoConnection();
  client->GetBaseStationStatus(status);
  return Forwarded(client);
}

std::int32_t Lumacast2ClientAll::ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data) {
  auto client = CurrentClient();
  if (!client) return NoConnection();
  client->ForwardMessage(id, size, data);
  return Forwarded(client);
}

std::int32_t Lumacast2ClientAll::ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                                std::string& reply) {
  auto client = CurrentClient();
  if (!client) return NoConnection();
  client->ForwardMessage(id, size, data, reply);
  return Forwarded(client);
}

std::int32_t Lumacast2ClientAll::OpenStream(ScreenStreamBase* stream, std::int32_t streamId, bool audio,
                                            bool video) {
  if (!stream) return SetError(kInitFailed, std::string("pScreenStream"), std::string());
  const GenderType gender = stream->GetGenderType();
  if (gender != GENDER_TYPE_SEND && gender != GENDER_TYPE_RECV)
    return SetError(kInitFailed, std::string("pScreenStream->GetGenderType()"), std::string());
  auto client = CurrentClient();
  if (!client) return NoConnection();

  ScreenStreamBase* generation = nullptr;
  if (gender == GENDER_TYPE_SEND) {
    auto* send = dynamic_cast<SendScreenStreamAll*>(stream);
    if (!send) return SetError(kInitFailed, std::string("pScreenStream"), std::string());
    send->SetLog(GetLog());
    if (send->CreateGenerationStream(protocolType_.load()) < 0) {
      CopyError(*send);
      return GetErrorCode();
    }
    generation = send->GenerationStream();
  } else {
    auto* recv = dynamic_cast<RecvScreenStreamAll*>(stream);
    if (!recv) return SetError(kInitFailed, std::string("pScreenStream"), std::string());
    recv->SetLog(GetLog());
    if (recv->CreateGenerationStream(protocolType_.load()) < 0) {
      CopyError(*recv);
      return GetErrorCode();
    }
    generation = recv->GenerationStream();
  }
  client->OpenStream(generation, streamId, audio, video);
  return Forwarded(client);
}

void Lumacast2ClientAll::Disconnect() {
  StreamGuard guard;
  if (!guard.owns()) {
    // Never silently: the caller's error record says why nothing happened.
    SetError(kBusy);
    return;
  }
  if (auto client = CurrentClient()) client->Disconnect();
}

bool Lumacast2ClientAll::IsConnected() {
  auto client = CurrentClient();
  if (!client) {
    NoConnection();
    return false;
  }
  return client->IsConnected();
}

ClientAdaptorToV2* Lumacast2ClientAll::CurrentAdaptorToV2(std::shared_ptr<Lumacast2ClientBase>& keep) {
  keep = CurrentClient();
  auto* adaptor = dynamic_cast<ClientAdaptorToV2*>(keep.get());
  if (!adaptor) SetError(kNoUnifiedStyle);
  return adaptor;
}

template <class Call>
std::int32_t Lumacast2ClientAll::ModerationV2(Call&& call) {
  std::shared_ptr<Lumacast2ClientBase> keep;
  ClientAdaptorToV2* adaptor = CurrentAdaptorToV2(keep);
  if (!adaptor) return kNoUnifiedStyle;
  MyLumacast2ClientToV2& client = adaptor->Client();
  call(client);
  // The wrapped client recorded the outcome of its own request.
  CopyError(client);
  return GetErrorCode();
}

std::int32_t Lumacast2ClientAll::ClientModerationStart(const char* password) {
  return ModerationV2([&](MyLumacast2ClientToV2& c) { c.ClientModerationStart(password); });
}

std::int32_t Lumacast2ClientAll::ClientModerationStop() {
  return ModerationV2([&](MyLumacast2ClientToV2& c) { c.ClientModerationStop(); });
}

std::int32_t Lumacast2ClientAll::ClientModerationStartStream(std::int32_t streamId, std::int32_t layoutAction) {
  return ModerationV2([&](MyLumacast2ClientToV2& c) { c.ClientModerationStartStream(streamId, layoutAction); });
}

std::int32_t Lumacast2ClientAll::ClientModerationStopStream(std::int32_t streamId) {
  return ModerationV2([&](MyLumacast2ClientToV2& c) { c.ClientModerationStopStream(streamId); });
}

std::int32_t Lumacast2ClientAll::ClientModerationCloseStream(std::int32_t streamId) {
  return ModerationV2([&](MyLumacast2ClientToV2& c) { c.ClientModerationCloseStream(streamId); });
}

std::int32_t Lumacast2ClientAll::ClientModerationStartThumbnail(std::int32_t streamId, VideoParamType param) {
  return ModerationV2([&](MyLumacast2ClientToV2& c) { c.ClientModerationStartThumbnail(streamId, param); });
}

std::int32_t Lumacast2ClientAll::ClientModerationStopThumbnail(std::int32_t streamId) {
  return ModerationV2([&](MyLumacast2ClientToV2& c) { c.ClientModerationStopThumbnail(streamId); });
}

std::shared_ptr<Lumacast2ClientBase> Lumacast2ClientAll::UnifiedClient() const {
  if (protocolType_.load() != PROTOCOL_TYPE_UP) return nullptr;
  return CurrentClient();
}

void Lumacast2ClientAll::SendThumbnail(std::int32_t width, std::int32_t height, std::uint32_t size,
                                       const std::uint8_t* data) {
  if (auto client = UnifiedClient()) {
    client->SendThumbnail(width, height, size, data);
    return;
  }
  KT_LOG(GetLog(), Logger::LEVEL_ERROR, "sendThumbnail is NOT supported\n");
}

std::int32_t Lumacast2ClientAll::CheckModerationMode() {
  if (auto client = UnifiedClient()) return client->CheckModerationMode();
  KT_LOG(GetLog(), Logger::LEVEL_ERROR, "CheckModerationMode is not yet supported!\n");
  return -1;
}

const char* Lumacast2ClientAll::StartModeration() {
  if (auto client = UnifiedClient()) return client->StartModeration();
  KT_LOG(GetLog(), Logger::LEVEL_ERROR, "StartModeration is not yet supported!\n");
  return nullptr;
}

void Lumacast2ClientAll::StopModeration(const char* moderationId) {
  if (auto client = UnifiedClient()) {
    client->StopModeration(moderationId);
    return;
  }
  KT_LOG(GetLog(), Logger::LEVEL_ERROR, "StopModeration is not yet supported!\n");
}

}  // namespace Lumacast2
