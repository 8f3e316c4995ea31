/*
 * Runs the client end of a command connection: it sends and receives forwarded messages, keeps the
 * link alive, and passes a peer's stream calls on to the stream objects registered by id. Incoming
 * calls go through the lookups, which mark the stream as in use by the calling thread;
 * ReleaseStream waits for such marks of other threads before a stream may be deleted.
 * streamMapLock_ covers both the id map and the marks. One extra thread sends the alive text and
 * closes the connection when the peer stays silent too long. The threads must be stopped before
 * the object goes away.
 */
#include "sdk/lmc2/client_base.h"

#include <chrono>

#include "foundation/wait_utils.h"
#include "platform/time_services.h"

namespace plat = lumacast::platform;

namespace Lumacast2 {

namespace {

constexpr int kNoObject = -6529006;
constexpr int kWrongType = -6529007;
constexpr int kAliveTimeout = -6528102;
constexpr int kCreateFailed = -6527001;
constexpr int kOutOfMemory = -6527003;
const char kLivePrefix[] = "lmc2live";

std::uint32_t Be32(const std::string& b, std::size_t o) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[o])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 3]));
}

void PutBe32(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v >> 24);
  s += static_cast<char>(v >> 16);
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v);
}

}  // namespace

// Ends the use held so far, then takes over the other's and empties it, so that one registered use
// is not ended twice. Without the self check, assigning a use to itself would drop it.
ClientBase::StreamUse& ClientBase::StreamUse::operator=(StreamUse&& other) noexcept {
  if (this != &other) {
    Reset();
    client_ = other.client_;
    stream_ = other.stream_;
    other.client_ = nullptr;
    other.stream_ = nullptr;
  }
  return *this;
}

// A second call does nothing, as the pointers are cleared. EndUse takes streamMapLock_
// exclusively, so a filled use must not be reset by a thread that holds that lock.
void ClientBase::StreamUse::Reset() {
  if (client_ && stream_) client_->EndUse(stream_);
  client_ = nullptr;
  stream_ = nullptr;
}

ClientBase::ClientBase() : link_(std::make_shared<ClientLink>()) {
  link_->client = this;
  SetCmdPrefix("lmc2cmd1", 8);
  // AliveThread sends these same characters, so both ends of the connection have to agree on them.
  SetCustCmdPrefix(kLivePrefix);
  // A forwarded message is handled in two steps: the first function reads it from the connection
  // into a string, the second acts on that string.
  RegisterCommand(kForwardMessageCode, [this](std::string& p) { return ReadForwardMessage(p); },
                  [this](const std::string& p) { return OnForwardMessageImpl(p); });
}

ClientBase::~ClientBase() {
  StopClientThreads();
  // The streams no longer reach this client (the link is cleared): they are
  // only forgotten here, never called.
  std::unique_lock<std::shared_mutex> guard(streamMapLock_);
  streams_.clear();
}

// Closes the connection first, then waits for the alive thread, has the base class stop its own
// threads, and clears the link last. A thread cannot join itself, so a call made on the alive
// thread skips that wait.
void ClientBase::StopClientThreads() {
  ClientBase::Disconnect();
  {
    std::lock_guard<std::mutex> guard(aliveThreadLock_);
    if (aliveThread_ && aliveThread_->get_id() != std::this_thread::get_id())
      JoinAndDeleteThread(aliveThread_);
  }
  StopThreads();
  // Waits for the streams' requests that are still running.
  std::unique_lock<std::shared_mutex> guard(link_->lock);
  link_->client = nullptr;
}

std::int32_t ClientBase::GetStreamIDs(std::vector<std::int32_t>& ids) {
  // The list is rebuilt from scratch. Released streams keep an entry in the map but are left out
  // here.
  ids.clear();
  std::shared_lock<std::shared_mutex> guard(streamMapLock_);
  for (const auto& entry : streams_)
    if (entry.second.associated) ids.push_back(entry.first);
  return 0;
}

std::int32_t ClientBase::OpenStream(ClientStreamLink* stream, std::int32_t id) {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "OpenStream id:%d channel:%p this:%p", id,
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
  // The stream learns its client and id before it enters the map, because from then on another
  // thread may find and call it. An entry already under this id is replaced, including one left by
  // a released stream. The map holds a bare pointer, so the stream must go through ReleaseStream
  // before it is deleted.
  stream->SetClientBase(this);
  stream->SetStreamID(id);
  {
    std::unique_lock<std::shared_mutex> guard(streamMapLock_);
    streams_[id] = StreamEntry{true, stream};
  }
  SetError(0);
  return 0;
}

// Reads inUse_, so the caller must hold streamMapLock_. One stream can have several entries, one
// for each use, also from the same thread when calls are nested.
bool ClientBase::UsedElsewhere(ClientStreamLink* stream) const {
  const auto range = inUse_.equal_range(stream);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second != std::this_thread::get_id()) return true;
  return false;
}

void ClientBase::EndUse(ClientStreamLink* stream) {
  {
    std::unique_lock<std::shared_mutex> guard(streamMapLock_);
    // Prefers an entry of the calling thread. If there is none, because the use was handed to
    // another thread, the last entry of this stream goes instead, so the count of uses still drops
    // by one. The pointer serves only as a key and is not followed, so the stream may already be
    // deleted.
    const auto range = inUse_.equal_range(stream);
    auto found = range.second;
    for (auto it = range.first; it != range.second; ++it) {
      found = it;
      if (it->second == std::this_thread::get_id()) break;
    }
    if (found != range.second) inUse_.erase(found);
  }
  // Everyone is woken, since threads waiting for different streams share this one condition.
  useEnded_.notify_all();
}

// Call this before the stream is destroyed. It returns once no other thread is inside a call on
// it; the wait gives up the map lock meanwhile, so that EndUse can remove the last use. A caller
// holding a lock that the stream's callbacks need could wait for ever.
void ClientBase::ReleaseStream(ClientStreamLink* stream) {
  std::unique_lock<std::shared_mutex> guard(streamMapLock_);
  // Its entry stays (later notifications for the id are told it is gone);
  // nothing finds the stream itself any more.
  for (auto& entry : streams_) {
    if (entry.second.stream != stream) continue;
    entry.second.associated = false;
    entry.second.stream = nullptr;
  }
  // A handler of this thread that deletes its own stream is not waited for.
  useEnded_.wait(guard, [&] { return !UsedElsewhere(stream); });
}

std::int32_t ClientBase::ShowMessage(const char* message, std::int32_t level, const char* title) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "ShowMessage lvl:%d title:%s message:%s this:%p", level,
         title ? title : "", message ? message : "", static_cast<void*>(this));
  return 0;
}

std::int32_t ClientBase::OnShowMessage(const char* message, std::int32_t level, const char* title) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnShowMessage lvl:%d title:%s message:%s this:%p", level,
         title ? title : "", message ? message : "", static_cast<void*>(this));
  return 0;
}

std::int32_t ClientBase::ForwardMessage(std::uint32_t id, std::uint32_t size, const void* data) {
  KT_LOG(GetLog(), Logger::LEVEL_VERBOSE, "ForwardMessage id:%d size:%d channel:%p this:%p",
         static_cast<int>(id), static_cast<int>(size), static_cast<void*>(GetChannel().get()),
         static_cast<void*>(this));
  std::string header;
  // The size comes before the id, both big-endian: 5 bytes for id 0x77446624 give 00 00 00 05 77
  // 44 66 24.
  PutBe32(header, size);
  PutBe32(header, id);
  // Held over header and body, so that no alive text or other message sent under this lock can
  // land between the two.
  std::lock_guard<std::recursive_mutex> guard(sendLock_);
  const int sent = AckCommand(kForwardMessageCode, L"ForwardMessage", header, false);
  if (sent < 0) return sent < 0 && GetErrorCode() < 0 ? GetErrorCode() : SetError(sent);
  // The expected count is the prefix, one byte for the command code and the header: 8 + 1 + 8 = 17
  // with the prefix set in the constructor. A shorter send counts as a failure, with the code
  // already set by the lower layer preferred.
  if (sent < static_cast<int>(GetCmdPrefix().size() + 1 + header.size()))
    return GetErrorCode() < 0 ? GetErrorCode() : SetError(-6528002);
  if (size > 0) {
    // data must point to at least size bytes; with a size of 0 it is not used and may be null.
    const int body = Send(data, static_cast<int>(size), 0);
    if (body < 0) return GetErrorCode() < 0 ? GetErrorCode() : SetError(body);
    if (body < static_cast<int>(size)) return GetErrorCode() < 0 ? GetErrorCode() : SetError(-6528002);
  }
  SetError(0);
  return 0;
}

int ClientBase::ReadForwardMessage(std::string& parameters) {
  std::string head;
  int n = ReadExact(head, 8);
  if (n < 8) return n < 1 ? n : -6528002;
  const std::uint32_t size = Be32(head, 0);
  // The size is the peer's claim, so it is checked before any memory is set aside or any body byte
  // is read.
  if (size > kMaxForwardBody) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "ForwardMessage size %u over the limit %u, closing",
           size, kMaxForwardBody);
    return SetError(kOutOfMemory, std::to_string(size));
  }
  std::string body;
  if (size > 0) {
    n = ReadExact(body, size, 30000);
    // Zero and negative results are passed on as they are; a body that breaks off part way becomes
    // an error.
    if (n < static_cast<int>(size)) return n < 1 ? n : -6528002;
  }
  // Filled only once everything has arrived. The 8 header bytes stay in front for
  // OnForwardMessageImpl, so a body of 5 bytes returns 13.
  parameters = head;
  parameters += body;
  return static_cast<int>(parameters.size());
}

int ClientBase::OnForwardMessageImpl(const std::string& parameters) {
  if (parameters.size() < 8) return -1;
  const std::uint32_t size = Be32(parameters, 0);
  const std::uint32_t id = Be32(parameters, 4);
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnForwardMessageImpl id:%d size:%d channel:%p this:%p",
         static_cast<int>(id), static_cast<int>(size), static_cast<void*>(GetChannel().get()),
         static_cast<void*>(this));
  // The handler gets either the full body or size 0 with a null pointer, not a partial one. The
  // pointer leads into parameters and is valid only during the call.
  const bool whole = parameters.size() - 8 >= size;
  OnForwardMessage(id, whole ? size : 0, size > 0 && whole ? parameters.data() + 8 : nullptr);
  return 0;
}

void ClientBase::OnForwardMessage(std::uint32_t id, std::uint32_t size, const void*) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnForwardMessage id:%d size:%d channel:%p this:%p",
         static_cast<int>(id), static_cast<int>(size), static_cast<void*>(GetChannel().get()),
         static_cast<void*>(this));
}

std::int32_t ClientBase::Disconnect() {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "Disconnect channel:%p this:%p",
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
  CloseConnect();
  return 0;
}

void ClientBase::OnDisconnect() {
  // Every open stream is marked as in use first, so that another thread deleting one waits in
  // ReleaseStream until the callbacks are through.
  std::vector<StreamUse> open;
  {
    std::unique_lock<std::shared_mutex> guard(streamMapLock_);
    for (auto& entry : streams_) {
      if (!entry.second.associated || !entry.second.stream) continue;
      inUse_.emplace(entry.second.stream, std::this_thread::get_id());
      open.emplace_back();
      open.back().client_ = this;
      open.back().stream_ = entry.second.stream;
    }
  }
  // Outside the map lock: a stream's callback may delete a stream.
  for (auto& use : open) {
    {
      // One deleted by an earlier callback on this thread is skipped.
      std::shared_lock<std::shared_mutex> guard(streamMapLock_);
      // Only the pointer is compared here; the stream itself may be gone, as a deletion on this
      // thread does not wait for the marks.
      bool stillOpen = false;
      for (const auto& entry : streams_)
        stillOpen = stillOpen || (entry.second.associated && entry.second.stream == use.get());
      if (!stillOpen) continue;
    }
    use.get()->OnDisconnect();
  }
  // Ends the remaining uses before the connection is closed, so threads waiting to delete a stream
  // need not wait for that as well.
  open.clear();
  Disconnect();
}

void ClientBase::SetPeerAliveTimeout(std::int32_t seconds) {
  std::lock_guard<std::mutex> guard(aliveMutex_);
  // The clock restarts with the new limit, otherwise an old stamp could exceed it at once. A limit
  // of 0 or less turns the check in AliveThread off.
  lastPeerAlive_ = plat::tickCountMs();
  peerAliveTimeout_ = seconds;
}

void ClientBase::OnPeerAlive() {
  const std::uint32_t now = plat::tickCountMs();
  {
    std::lock_guard<std::mutex> guard(aliveMutex_);
    lastPeerAlive_ = now;
  }
  KT_LOG(GetLog(), Logger::LEVEL_VERBOSE, "OnPeerAlive %u channel:%p this:%p", now,
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
}

int ClientBase::OnCustCommand() {
  KT_LOG(GetLog(), Logger::LEVEL_VERBOSE, "OnCustCommand channel:%p this:%p",
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
  // The message has no content to read; its arrival alone restarts the silence clock.
  OnPeerAlive();
  return 1;
}

int ClientBase::StartThreads(bool noDispatch) {
  {
    std::lock_guard<std::mutex> guard(aliveThreadLock_);
    // An alive thread left from an earlier connection is joined first, because its pointer is
    // overwritten below.
    if (aliveThread_ && aliveThread_->get_id() != std::this_thread::get_id())
      JoinAndDeleteThread(aliveThread_);
  }
  if (ProtocolBase2::StartThreads(noDispatch) < 0) return GetErrorCode();
  // Stamps the clock before the alive thread exists; a stamp from an earlier connection could
  // otherwise count as a timeout in its first round.
  OnPeerAlive();
  std::lock_guard<std::mutex> guard(aliveThreadLock_);
  try {
    aliveThread_ = new std::thread([this] { AliveThread(); });
  } catch (const std::exception&) {
    // The base class threads are already running at this point, so the connection is closed again
    // instead of going on without the alive check.
    CloseConnect();
    return SetError(kCreateFailed, std::string("m_pAliveThread"));
  }
  return GetErrorCode();
}

void ClientBase::AliveThread() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "AliveThread begin");
  std::uint32_t lastSent = 0;
  bool sentOnce = false;
  while (running_.load()) {
    // The pause is cut into 30 short sleeps so that a stop is noticed after one slice and a
    // joining thread does not wait for the whole pause.
    for (int i = 0; i < 30 && running_.load(); ++i) plat::sleepMs(Lmc2Channel::kPollSliceMs);
    if (!running_.load()) break;
    std::uint32_t last;
    std::int32_t timeout;
    {
      std::lock_guard<std::mutex> guard(aliveMutex_);
      last = lastPeerAlive_;
      timeout = peerAliveTimeout_;
    }
    // Read after the stamp was copied, so now is not older than last and the unsigned difference
    // stays right even when the tick counter wraps: last 0xFFFFFE0C and now 500 give 1000 ms. With
    // a timeout of 10, more than 10000 ms of silence ends the connection.
    const std::uint32_t now = plat::tickCountMs();
    if (timeout > 0 && now - last > static_cast<std::uint32_t>(timeout) * 1000u) {
      running_.store(false);
      // Set before the streams are told, so their OnDisconnect callbacks can already find the
      // reason.
      SetError(kAliveTimeout);
      ProtocolBase2::OnConnectClose();
      OnDisconnect();
      Disconnect();
      break;
    }
    // sentOnce lets the first message go out whatever the tick count is; after that at least 3000
    // ms lie between two. The timeout check above still runs in the rounds skipped here.
    if (sentOnce && now - lastSent < 3000u) continue;
    const int writable = WaitWritable();
    if (writable <= 0) break;
    // Not writable yet: lastSent stays as it is, so the next round tries again.
    if (writable == 1) {
      KT_LOG(GetLog(), Logger::LEVEL_NOTICE, "AliveThread !FD_ISSET(fsWrite)");
      continue;
    }
    int sent;
    {
      // Shares the lock with ForwardMessage, as these 8 bytes in the middle of a header or body
      // would garble the stream for the peer.
      std::lock_guard<std::recursive_mutex> guard(sendLock_);
      sent = Send(kLivePrefix, 8, 0);
    }
    // A failed send only ends this thread; the connection is not closed from here.
    if (sent <= 0) break;
    lastSent = plat::tickCountMs();
    sentOnce = true;
    KT_LOG(GetLog(), Logger::LEVEL_VERBOSE, "==> Send ALIVE %u", lastSent);
  }
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "AliveThread end");
}

// The base class goes first, then the streams are told, and the connection is closed last. A peer
// timeout in AliveThread takes the same steps.
void ClientBase::OnConnectClose() {
  ProtocolBase2::OnConnectClose();
  OnDisconnect();
  Disconnect();
}

bool ClientBase::AreThreadsStopped() {
  if (!ProtocolBase2::AreThreadsStopped()) return false;
  {
    std::lock_guard<std::mutex> guard(aliveThreadLock_);
    if (aliveThread_) {
      // Asked on the alive thread itself, the answer must be no, since that thread is still
      // running. From any other thread the join below may block until it has ended.
      if (aliveThread_->get_id() == std::this_thread::get_id()) return false;
      JoinAndDeleteThread(aliveThread_);
    }
  }
  // Held while the streams are asked, so AreChannelsStopped must not open, release or look up a
  // stream of this client.
  std::shared_lock<std::shared_mutex> guard(streamMapLock_);
  for (auto& entry : streams_)
    if (entry.second.associated && entry.second.stream && !entry.second.stream->AreChannelsStopped())
      return false;
  return true;
}

// ---- outgoing stream requests: no wire form at this level ----

std::int32_t ClientBase::SetRetransmit(std::int32_t, bool) { return SetError(0); }
// Reports success without touching param, so a caller keeps its own proposal; nothing is sent.
std::int32_t ClientBase::StartSend(std::int32_t, ScreenParamType*, std::int32_t) { return SetError(0); }
std::int32_t ClientBase::StopSend(std::int32_t, std::int32_t) { return SetError(0); }
std::int32_t ClientBase::PauseSend(std::int32_t) { return SetError(0); }
std::int32_t ClientBase::ResumeSend(std::int32_t) { return SetError(0); }
std::int32_t ClientBase::StartRecv(std::int32_t, ScreenParamType*) { return SetError(0); }
std::int32_t ClientBase::StopRecv(std::int32_t, std::int32_t) { return SetError(0); }
std::int32_t ClientBase::PauseRecv(std::int32_t) { return SetError(0); }
std::int32_t ClientBase::ResumeRecv(std::int32_t) { return SetError(0); }
std::int32_t ClientBase::ChangeLayout(std::int32_t, std::int32_t) { return SetError(0); }
std::int32_t ClientBase::ScreenChanged(std::int32_t, ScreenParamType) { return SetError(0); }
std::int32_t ClientBase::ChangeScreen(std::int32_t, ScreenParamType) { return SetError(0); }
std::int32_t ClientBase::RequestMute(std::int32_t, bool) { return SetError(0); }
std::int32_t ClientBase::VolumeNotification(std::int32_t, std::int32_t) { return SetError(0); }
std::int32_t ClientBase::RequestFullFrame(std::int32_t, std::int32_t) { return SetError(0); }
std::int32_t ClientBase::RequestThumbnail(std::int32_t, VideoParamType) { return SetError(0); }
void ClientBase::StopThumbnail(std::int32_t) {}
std::int32_t ClientBase::SendPointerNotification(std::int32_t, PointerParamType) { return SetError(0); }

// ---- stream lookups ----

std::int32_t ClientBase::FindStream(std::int32_t id, StreamUse& use) {
  // Done before the lock is taken: ending an old use needs the same lock, and taking it twice on
  // one thread would deadlock.
  use.Reset();
  {
    // Exclusive although this is a lookup, because inUse_ is changed as well.
    std::unique_lock<std::shared_mutex> guard(streamMapLock_);
    auto it = streams_.find(id);
    if (it == streams_.end()) {
      guard.unlock();
      return SetError(kNoObject, std::string("Stream not exist!!"));
    }
    if (it->second.associated && it->second.stream) {
      // Marked under the same lock as the lookup, so ReleaseStream cannot slip in between finding
      // the stream and using it.
      inUse_.emplace(it->second.stream, std::this_thread::get_id());
      use.client_ = this;
      use.stream_ = it->second.stream;
    }
  }
  // The id is known but its stream was released; the text differs from that for an id that was
  // never opened.
  if (!use.get()) return SetError(kNoObject, std::string("Stream already disassociate!!"));
  return 0;
}

// Returns 0 with out set and use holding the stream, which keeps out valid only as long as use
// lives. On failure use is empty and out is left alone. The gender is tested before the cast, so a
// mismatch gets its own error text.
std::int32_t ClientBase::FindSendStream(std::int32_t id, StreamUse& use, SendScreenStreamBase** out) {
  if (const int r = FindStream(id, use)) return r;
  if (use.get()->GetGenderType() != GENDER_TYPE_SEND) {
    use.Reset();
    return SetError(kWrongType, std::string("Incorrect gender!!"));
  }
  auto* send = dynamic_cast<SendScreenStreamBase*>(use.get());
  if (!send) {
    use.Reset();
    return SetError(kWrongType, std::string("dynamic cast to SendScreenStream failed"));
  }
  *out = send;
  return 0;
}

std::int32_t ClientBase::FindRecvStream(std::int32_t id, StreamUse& use, RecvScreenStreamBase** out) {
  if (const int r = FindStream(id, use)) return r;
  if (use.get()->GetGenderType() != GENDER_TYPE_RECV) {
    use.Reset();
    return SetError(kWrongType, std::string("Incorrect gender!!"));
  }
  auto* recv = dynamic_cast<RecvScreenStreamBase*>(use.get());
  if (!recv) {
    use.Reset();
    return SetError(kWrongType, std::string("dynamic cast to RecvScreenStream failed"));
  }
  *out = recv;
  return 0;
}

std::int32_t ClientBase::FromStream(KTErrorHandler& stream) {
  // Carries the stream's error over to the client, whose code the peer's request is answered with.
  CopyError(stream);
  return GetErrorCode();
}

// ---- incoming notifications ----

std::int32_t ClientBase::OnStartRecv(std::int32_t id, ScreenParamType* param) {
  // The peer wants to receive, so the sending stream on this side is started. The same crossing
  // holds for the other Recv calls, while the peer's Send calls go to a receiving stream.
  StreamUse use;
  SendScreenStreamBase* s = nullptr;
  if (const int r = FindSendStream(id, use, &s)) return r;
  if (s->OnStart(param, LAYOUT_ACTION_AUTO)) return SetError(0);
  // A stream that refuses without leaving a negative code still yields an error, so the request is
  // not answered as a success.
  return FromStream(*s) < 0 ? GetErrorCode() : SetError(-6527004, std::string("OnStart"));
}

void ClientBase::OnStopRecv(std::int32_t id) {
  StreamUse use;
  SendScreenStreamBase* s = nullptr;
  // The lookup returns 0 on success, hence the negation. An unknown id only sets the client's
  // error and the call is dropped.
  if (!FindSendStream(id, use, &s)) s->OnStop();
}

void ClientBase::OnPauseRecv(std::int32_t id) {
  StreamUse use;
  SendScreenStreamBase* s = nullptr;
  if (!FindSendStream(id, use, &s)) s->OnPause();
}

void ClientBase::OnResumeRecv(std::int32_t id) {
  StreamUse use;
  SendScreenStreamBase* s = nullptr;
  if (!FindSendStream(id, use, &s)) s->OnResume();
}

std::int32_t ClientBase::OnStartSend(std::int32_t id, ScreenParamType* param, std::int32_t layout) {
  StreamUse use;
  RecvScreenStreamBase* s = nullptr;
  if (const int r = FindRecvStream(id, use, &s)) return r;
  if (s->OnStart(param, layout)) return SetError(0);
  return FromStream(*s) < 0 ? GetErrorCode() : SetError(-6527004, std::string("OnStart"));
}

void ClientBase::OnStopSend(std::int32_t id) {
  StreamUse use;
  RecvScreenStreamBase* s = nullptr;
  if (!FindRecvStream(id, use, &s)) s->OnStop();
}

void ClientBase::OnPauseSend(std::int32_t id) {
  StreamUse use;
  RecvScreenStreamBase* s = nullptr;
  if (!FindRecvStream(id, use, &s)) s->OnPause();
}

void ClientBase::OnResumeSend(std::int32_t id) {
  StreamUse use;
  RecvScreenStreamBase* s = nullptr;
  if (!FindRecvStream(id, use, &s)) s->OnResume();
}

void ClientBase::OnSetRetransmit(std::int32_t id, bool on) {
  StreamUse use;
  RecvScreenStreamBase* s = nullptr;
  if (!FindRecvStream(id, use, &s)) s->OnSetRetransmit(on);
}

bool ClientBase::OnChangeLayout(std::int32_t id, std::int32_t action) {
  StreamUse use;
  RecvScreenStreamBase* s = nullptr;
  // The lookup has already set the error, which the "ChangeLayout" handler reads after a false
  // result.
  if (FindRecvStream(id, use, &s)) return false;
  if (s->OnChangeLayout(action)) return true;
  SetError(s->GetErrorCode());
  return false;
}

std::int32_t ClientBase::OnChangeScreen(std::int32_t id, ScreenParamType param) {
  StreamUse use;
  SendScreenStreamBase* s = nullptr;
  if (const int r = FindSendStream(id, use, &s)) return r;
  if (s->OnRequestChangeScreenParam(param)) return SetError(0);
  return FromStream(*s);
}

bool ClientBase::OnRequestMute(std::int32_t id, bool mute) {
  StreamUse use;
  SendScreenStreamBase* s = nullptr;
  if (FindSendStream(id, use, &s)) return false;
  if (s->OnRequestMute(mute)) return true;
  SetError(s->GetErrorCode());
  return false;
}

void ClientBase::OnScreenChanged(std::int32_t id, ScreenParamType param) {
  StreamUse use;
  RecvScreenStreamBase* s = nullptr;
  if (!FindRecvStream(id, use, &s)) s->OnScreenParamChanged(param);
}

std::int32_t ClientBase::OnRequestFullFrame(std::int32_t id) {
  StreamUse use;
  SendScreenStreamBase* s = nullptr;
  if (const int r = FindSendStream(id, use, &s)) return r;
  if (s->OnRequestFullFrame()) return SetError(0);
  // The stream's own error is not consulted here; a refusal always gives this one code.
  return SetError(-6529003);
}

std::int32_t ClientBase::OnCloseStream(std::int32_t id) {
  StreamUse use;
  if (const int r = FindStream(id, use)) return r;
  // Works for either gender. The stream may delete itself in this call: a mark of the same thread
  // does not hold up ReleaseStream, and use later needs the pointer only as a key.
  use.get()->CloseStream();
  return SetError(0);
}

void ClientBase::OnVolumeNotification(std::int32_t id, std::int32_t volume) {
  StreamUse use;
  RecvScreenStreamBase* s = nullptr;
  if (!FindRecvStream(id, use, &s)) s->OnVolumeNotification(volume);
}

void ClientBase::OnPointerNotification(std::int32_t id, PointerParamType pointer) {
  StreamUse use;
  // Input events need no particular gender, so the plain lookup is enough here and in the input
  // handlers that follow.
  if (!FindStream(id, use)) use.get()->OnPointerNotification(pointer);
}

void ClientBase::OnKeyboardLEDNotification(std::int32_t id, std::uint8_t num, std::uint8_t caps,
                                           std::uint8_t scroll) {
  StreamUse use;
  if (!FindStream(id, use)) use.get()->OnKeyboardLEDStateNotification(num, caps, scroll);
}

void ClientBase::OnTouchNotification(std::int32_t id, std::int32_t touchId, std::int32_t x,
                                     std::int32_t y, std::int32_t state) {
  StreamUse use;
  // The stream takes the state first and the touch id second, unlike this method's own parameters.
  if (!FindStream(id, use)) use.get()->OnTouchNotification(state, touchId, x, y);
}

void ClientBase::OnKeybordNotification(std::int32_t id, std::uint16_t scanCode,
                                       std::int32_t keyState, std::uint8_t shift,
                                       std::uint8_t ctrl, std::uint8_t alt) {
  StreamUse use;
  if (!FindStream(id, use)) use.get()->OnKeyboardNotification(scanCode, keyState, shift, ctrl, alt);
}

void ClientBase::OnKeyboardStringNotification(std::int32_t id, const std::string& text) {
  StreamUse use;
  if (!FindStream(id, use)) use.get()->OnKeyboardStringNotification(text);
}

void ClientBase::OnMouseNotification(std::int32_t id, std::int32_t x, std::int32_t y,
                                     std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                     std::int32_t wheel) {
  StreamUse use;
  if (!FindStream(id, use)) use.get()->OnMouseNotification(x, y, b1, b2, b3, wheel);
}

void ClientBase::OnABSMouseNotification(std::int32_t id, std::int32_t x, std::int32_t y) {
  StreamUse use;
  if (!FindStream(id, use)) use.get()->OnABSMouseNotification(x, y);
}

std::int32_t ClientBase::OnRequestThumbnail(std::int32_t id, VideoParamType param) {
  StreamUse use;
  SendScreenStreamBase* s = nullptr;
  if (const int r = FindSendStream(id, use, &s)) return r;
  // Thumbnails are an extra that a sending stream may lack, so a second cast decides; a stream
  // without it answers with kWrongType.
  auto* thumbs = dynamic_cast<ThumbnailSendStreamBase*>(s);
  if (!thumbs) return SetError(kWrongType, std::string("dynamic cast to SendScreenStream failed"));
  if (thumbs->OnRequestThumbnail(param) >= 0) return SetError(0);
  return FromStream(*thumbs);
}

void ClientBase::OnStopThumbnail(std::int32_t id) {
  StreamUse use;
  SendScreenStreamBase* s = nullptr;
  if (FindSendStream(id, use, &s)) return;
  // A stream without thumbnails has nothing to stop, so this case passes silently, without an
  // error.
  if (auto* thumbs = dynamic_cast<ThumbnailSendStreamBase*>(s)) thumbs->OnStopThumbnail();
}

}  // namespace Lumacast2
