/*
 * Runs a framed connection over a channel object with two threads. The network thread finds a
 * frame's prefix, reads the code and its parameters, and then either completes the request waiting
 * for that code or passes the frame on as an event. The dispatcher thread takes queued events and
 * runs their handlers outside the queue lock. Both loops and the waiting requests watch one
 * running flag, so closing clears it, aborts the channel and wakes the sleepers. Prefixes and
 * commands are set up first, then a channel is opened or attached, and starting the threads comes
 * last.
 */
#include "sdk/lmc2/protocol_base2.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include "foundation/wait_utils.h"
#include "foundation/wide_text.h"
#include "platform/system_error.h"
#include "platform/time_services.h"
#include "sdk/lmc2/socket_channel.h"

namespace plat = lumacast::platform;

namespace Lumacast2 {

namespace {

// These codes are negative so that they can be returned where a byte count is expected and be
// caught by a test for below 0.
constexpr int kNoObject = -6529006;
constexpr int kInitFailed = -6527004;
constexpr int kReentry = -6527002;
constexpr int kCreateFailed = -6527001;
constexpr int kStillOpen = -6528005;
constexpr int kNoResponse = -6528101;
constexpr int kClosed = -6528002;

using RGuard = std::lock_guard<std::recursive_mutex>;

// The platform's number is negated because channel reads report failures as negative codes;
// NetworkRound compares against this to tell a quiet slice from a real failure.
int TimedOutCode() { return -plat::windowsNumberFromError(plat::SystemError::TimedOut); }
int InterruptedCode() { return -plat::windowsNumberFromError(plat::SystemError::Interrupted); }

std::string Narrow(const wchar_t* name) { return name ? WideToUtf8(name) : std::string(); }

}  // namespace

ProtocolBase2::ProtocolBase2() {
  for (auto& e : table_) {
    e.reader = nullptr;
    e.handler = nullptr;
  }
}

ProtocolBase2::~ProtocolBase2() { StopThreads(); }

// Closing has to come first: it clears the running flag and aborts the channel, and without that
// the join would wait for loops that have no reason to end.
void ProtocolBase2::StopThreads() {
  CloseConnect();
  JoinThreads();
}

void ProtocolBase2::JoinThreads() {
  std::lock_guard<std::mutex> guard(threadsLock_);
  for (std::thread** t : {&dispatcherThread_, &networkThread_}) {
    // A thread cannot join itself, so a call that arrives from a handler or from the network loop
    // leaves its own thread for a later call to collect.
    if (*t && (*t)->get_id() == std::this_thread::get_id()) continue;
    JoinAndDeleteThread(*t);
  }
}

// The length is given explicitly, so the prefix may contain zero bytes. The receive lock keeps the
// prefix from changing while a round is matching against it.
void ProtocolBase2::SetCmdPrefix(const char* prefix, int length) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "SetCmdPrefix %d", length);
  RGuard guard(receiveLock_);
  cmdPrefix_.assign(prefix, static_cast<std::size_t>(length));
}

void ProtocolBase2::SetCustCmdPrefix(const char* prefix) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "SetCustCmdPrefix");
  RGuard guard(receiveLock_);
  // Takes as many bytes as the command prefix has, so SetCmdPrefix must be called first and the
  // argument must be at least that long. Equal lengths let one peek be compared with both
  // prefixes.
  custPrefix_.assign(prefix, cmdPrefix_.size());
}

void ProtocolBase2::SetSndRcvTimeout(int seconds) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "SetSndRcvTimeout %d", seconds);
  // Without a channel the value is dropped, not remembered, so this has an effect only after a
  // channel is in place.
  if (auto ch = Channel()) ch->SetTimeout(seconds);
}

// Both threads read the table without a lock, so registration belongs before StartThreads. An
// empty reader means the code has no parameters; an empty handler suits a code that only ever
// arrives as an answer.
void ProtocolBase2::RegisterCommand(std::uint8_t code, Reader reader, Handler handler, bool quiet) {
  table_[code].reader = std::move(reader);
  table_[code].handler = std::move(handler);
  table_[code].quiet = quiet;
}

bool ProtocolBase2::IsRegistered(std::uint8_t code) const {
  return static_cast<bool>(table_[code].handler);
}

// The returned copy keeps the channel object alive for the caller even if CloseConnect removes it
// from this object a moment later.
std::shared_ptr<Lmc2Channel> ProtocolBase2::Channel() const {
  std::shared_lock<std::shared_mutex> guard(channelLock_);
  return channel_;
}

std::shared_ptr<Lmc2Channel> ProtocolBase2::GetChannel() const { return Channel(); }

int ProtocolBase2::NoChannel(const char* detail) {
  return SetError(kNoObject, std::string(detail));
}

// Starts the threads only when both the connect and the handshake return 0 or more; otherwise no
// thread runs and the recorded error is returned.
int ProtocolBase2::OpenConnect(const char* host, const std::vector<std::uint16_t>& ports,
                               bool noDispatch, int timeoutSeconds) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OpenConnect %s %d %d %d this:%p", host ? host : "",
         static_cast<int>(ports.size()), noDispatch, timeoutSeconds, static_cast<void*>(this));
  CloseConnect();
  if (OpenSocket(host, ports, timeoutSeconds) >= 0) return StartThreads(noDispatch);
  return GetErrorCode();
}

int ProtocolBase2::OpenSocket(const char* host, const std::vector<std::uint16_t>& ports,
                              int timeoutSeconds) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OpenSocket %s %d %d this:%p", host ? host : "",
         static_cast<int>(ports.size()), timeoutSeconds, static_cast<void*>(this));
  std::shared_ptr<SocketChannel> channel;
  {
    // The connect lock is taken before the channel lock, in the same order as in Attach and
    // CloseConnect; reversing it in one place could deadlock.
    RGuard connect(connectLock_);
    channel = std::make_shared<SocketChannel>();
    channel->SetLog(GetLog());
    std::unique_lock<std::shared_mutex> guard(channelLock_);
    channel_ = channel;
    ownsChannel_ = true;
  }
  // The channel lock is not held while connecting, so Abort() from another
  // thread reaches the waiting channel.
  busy_.store(true);
  // While this call waits, the busy flag makes InitSocket and RequestCommand fail at once with the
  // re-entry code.
  const int r = channel->OpenSocket(host, ports, timeoutSeconds);
  busy_.store(false);
  if (r < 0) {
    CopyError(*channel);
    return GetErrorCode();
  }
  return Handshake(channel->GetSocket());
}

// The default accepts the connection and clears the error. An override that returns a negative
// value keeps OpenConnect from starting the threads.
int ProtocolBase2::Handshake(Handle) {
  SetError(0);
  return 0;
}

// Reuses the present channel object and the dispatch mode of the last StartThreads, so it needs a
// channel that has not been closed and removed.
int ProtocolBase2::ReConnect() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "ReConnect channel:%p this:%p",
         static_cast<void*>(Channel().get()), static_cast<void*>(this));
  auto ch = Channel();
  if (!ch) return NoChannel("Invalid channel!");
  if (ch->ReConnect() < 0) {
    CopyError(*ch);
    return GetErrorCode();
  }
  return StartThreads(noDispatch_.load());
}

int ProtocolBase2::InitSocket(Handle socket, bool noDispatch, bool ownsChannel) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "InitSocket sock:%d this:%p %d", socket,
         static_cast<void*>(this), ownsChannel);
  if (busy_.load()) return SetError(kReentry, std::string("ProtocolBase2::InitSocket"));
  auto channel = std::make_shared<SocketChannel>(socket);
  channel->SetLog(GetLog());
  channel->InitSocket();
  return Attach(channel, noDispatch, ownsChannel);
}

int ProtocolBase2::Attach(std::shared_ptr<Lmc2Channel> channel, bool noDispatch, bool ownsChannel) {
  {
    // Held over both the close and the store, so no other opener can slip a channel in between. It
    // is recursive because CloseConnect takes it again.
    RGuard connect(connectLock_);
    if (Channel()) CloseConnect();
    std::unique_lock<std::shared_mutex> guard(channelLock_);
    if (channel_) return SetError(kStillOpen);
    if (channel) channel->SetLog(GetLog());
    channel_ = std::move(channel);
    ownsChannel_ = ownsChannel;
  }
  // Called after the connect lock is released: it joins the old network thread, which may itself
  // need that lock in CloseConnect to finish.
  return StartThreads(noDispatch);
}

void ProtocolBase2::DetachChannel() {
  std::unique_lock<std::shared_mutex> guard(channelLock_);
  channel_.reset();
}

bool ProtocolBase2::IsChannelConnected() {
  auto ch = Channel();
  return ch && ch->GetLocalAddress(nullptr);
}

int ProtocolBase2::StartThreads(bool noDispatch) {
  // The old threads must be gone before the flag is set again, or their loops would see it true
  // and carry on beside the new ones.
  JoinThreads();
  noDispatch_.store(noDispatch);
  // Set before either thread exists, because both loops test it first and would end at once.
  running_.store(true);
  SetError(0);
  std::lock_guard<std::mutex> guard(threadsLock_);
  if (!noDispatch) {
    {
      RGuard q(queueLock_);
      // Events left from an earlier connection must not reach the handlers of this one.
      queue_.clear();
      queuedBytes_ = 0;
    }
    try {
      dispatcherThread_ = new std::thread([this] { DispatcherThread(); });
    } catch (const std::exception&) {
      CloseConnect();
      return SetError(kCreateFailed, std::string("m_pDispatcherThread"));
    }
  }
  try {
    networkThread_ = new std::thread([this] { NetworkThread(); });
  } catch (const std::exception&) {
    // Clearing the running flag here also ends a dispatcher that has already started. The error is
    // set after the close so that it is the one that remains.
    CloseConnect();
    return SetError(kCreateFailed, std::string("m_pNetworkThread"));
  }
  SetError(0);
  return 0;
}

void ProtocolBase2::Abort() {
  if (auto ch = Channel()) ch->SetAbort(true);
}

// Taking and releasing the queue lock before the notify means a dispatcher that has just found the
// queue empty is already waiting, so the wake-up is not lost between its test and its wait.
void ProtocolBase2::SignalDispatcher() {
  { RGuard q(queueLock_); }
  dispatcherEvent_.notify_all();
}

void ProtocolBase2::CloseConnect() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "CloseConnect %d prefix: %s channel:%p this:%p",
         running_.load(), cmdPrefix_.c_str(), static_cast<void*>(Channel().get()),
         static_cast<void*>(this));
  // Done before the connect lock is requested, so blocked threads begin to stop even if this call
  // has to wait. It is repeated under the lock because a new channel may have been stored
  // meanwhile.
  Abort();
  running_.store(false);
  SignalDispatcher();
  {
    RGuard connect(connectLock_);
    Abort();
    running_.store(false);
    SignalDispatcher();
    if (ownsChannel_) {
      std::shared_ptr<Lmc2Channel> old;
      {
        std::unique_lock<std::shared_mutex> guard(channelLock_);
        // The channel is taken out under the lock but closed after it, so other threads asking for
        // the channel are not held up by the close.
        old.swap(channel_);
      }
      if (old) old->Close();
    } else {
      // A channel that is not owned is only let go; closing it stays with its owner.
      DetachChannel();
    }
  }
  { std::lock_guard<std::mutex> g(answerMutex_); }
  // Wakes a waiting RequestCommand, which then sees the cleared flag and returns instead of using
  // up its time-out.
  answerEvent_.notify_all();
}

void ProtocolBase2::OnConnectClose() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnConnectClose channel:%p this:%p",
         static_cast<void*>(Channel().get()), static_cast<void*>(this));
  CloseConnect();
}

bool ProtocolBase2::AreThreadsStopped() {
  if (running_.load()) return false;
  std::lock_guard<std::mutex> guard(threadsLock_);
  // A thread that has not ended is not waited for: both end within a 30 ms
  // slice of the cleared running flag, and the caller asks again.
  for (std::thread** t : {&dispatcherThread_, &networkThread_}) {
    if (!*t) continue;
    // The calling thread is one of the two, so it has plainly not ended yet.
    if ((*t)->get_id() == std::this_thread::get_id()) return false;
    JoinAndDeleteThread(*t);
  }
  return true;
}

int ProtocolBase2::Send(const void* data, int length, int flags) {
  auto ch = Channel();
  if (!ch) return NoChannel("Invalid channel object!");
  return ch->Send(data, length, flags);
}

int ProtocolBase2::Recv(void* buffer, int length, int flags) {
  auto ch = Channel();
  if (!ch) return NoChannel("Invalid channel object!");
  return ch->RecvDefault(buffer, length, flags);
}

int ProtocolBase2::RecvAll(void* buffer, int length, int flags,
                           const std::atomic<bool>* keepWaiting, int timeoutMs) {
  auto ch = Channel();
  if (!ch) return NoChannel("Invalid channel object!");
  return ch->RecvAll(buffer, length, flags, keepWaiting, timeoutMs);
}

int ProtocolBase2::WaitReadable() {
  auto ch = Channel();
  if (!ch) return NoChannel("Invalid channel object!");
  return ch->WaitReadable();
}

int ProtocolBase2::WaitWritable() {
  auto ch = Channel();
  if (!ch) return NoChannel("Invalid channel object!");
  return ch->WaitWritable();
}

int ProtocolBase2::ReadExact(std::string& out, std::size_t n, int timeoutMs) {
  out.resize(n);
  // Zero bytes succeed with 0 and need no channel. NetworkRound takes a reader result below 1 as
  // failure, so a reader must not pass this 0 on as its own result.
  if (n == 0) return 0;
  auto ch = Channel();
  if (!ch) return NoChannel("Invalid channel object!");
  // Passing the running flag lets a close end the wait early. The string keeps its full size n
  // after a short read, so only the returned count tells how much is valid.
  return ch->RecvAll(&out[0], static_cast<int>(n), 0, &running_, timeoutMs);
}

int ProtocolBase2::AckCommand(std::uint8_t code, const wchar_t* name,
                              const std::string& parameters, bool verbose) {
  return AckCommand(code, name, parameters, nullptr, 0, verbose);
}

int ProtocolBase2::AckCommand(std::uint8_t code, const wchar_t* name,
                              const std::string& parameters, const void* data, unsigned length,
                              bool verbose) {
  // Frames from different threads share this lock, so their bytes cannot mix on the channel.
  RGuard guard(requestLock_);
  auto ch = Channel();
  KT_LOG(GetLog(), verbose ? Logger::LEVEL_VERBOSE : Logger::LEVEL_DEBUG,
         "==> AckCommand Ack:0x%02X %s size:%d channel:%p this:%p", code, Narrow(name).c_str(),
         static_cast<int>(parameters.size()), static_cast<void*>(ch.get()),
         static_cast<void*>(this));
  if (!ch) return NoChannel("Invalid channel!");
  std::string frame;
  frame.reserve(cmdPrefix_.size() + 1 + parameters.size());
  frame += cmdPrefix_;
  frame += static_cast<char>(code);
  frame += parameters;
  int sent = ch->Send(frame.data(), static_cast<int>(frame.size()), 0);
  // A failed or short header ends here, since a payload after a cut-off frame would be misread.
  // With a 4-byte prefix, 10 parameter bytes and 100 payload bytes, the header is 15 bytes and
  // full success returns 115.
  if (sent < 0 || sent < static_cast<int>(frame.size()) || length == 0) return sent;
  // The payload follows in its own send, not copied: the request lock keeps
  // the frame contiguous on the wire.
  const int more = ch->Send(data, static_cast<int>(length), 0);
  if (more < 0) return more;
  return sent + more;
}

int ProtocolBase2::SendCommandData(const void* data, unsigned length, int flags, bool verbose) {
  RGuard guard(requestLock_);
  auto ch = Channel();
  if (verbose)
    KT_LOG(GetLog(), Logger::LEVEL_INFO, "==> SendCommandData len:%d channel:%p this:%p",
           static_cast<int>(length), static_cast<void*>(ch.get()), static_cast<void*>(this));
  if (!ch) return SetError(kInitFailed);
  // Only the prefix is added, so the caller's data has to begin with the command code.
  std::string frame = cmdPrefix_;
  frame.append(static_cast<const char*>(data), length);
  return ch->Send(frame.data(), static_cast<int>(frame.size()), flags);
}

int ProtocolBase2::RequestCommand(std::uint8_t request, std::uint8_t answer, const wchar_t* name,
                                  const std::string& parameters, bool peek, int timeoutSeconds) {
  const std::string narrowName = Narrow(name);
  KT_LOG(GetLog(), Logger::LEVEL_INFO,
         "==> RequestCommand Req:0x%02X Ans:0x%02X %s size:%d peek:%d timeout:%d pend:%d "
         "channel:%p this:%p",
         request, answer, narrowName.c_str(), static_cast<int>(parameters.size()), peek,
         timeoutSeconds, busy_.load(), static_cast<void*>(Channel().get()),
         static_cast<void*>(this));
  if (busy_.load()) return SetError(kReentry, std::string("ProtocolBase2::RequestCommand"));
  // One pending answer code: a second caller waits for the first to finish.
  std::lock_guard<std::mutex> serial(requestSerial_);
  {
    RGuard guard(requestLock_);
    auto ch = Channel();
    if (!ch) return NoChannel("Invalid channel!");
    std::string frame = cmdPrefix_;
    frame += static_cast<char>(request);
    frame += parameters;
    // Stored before the send and under the request lock: a fast answer would otherwise find no
    // pending code and be handled as an ordinary event.
    pendingAnswer_.store(answer);
    const int sent = ch->Send(frame.data(), static_cast<int>(frame.size()), 0);
    if (sent < 0) {
      // Without this reset, a later event with the same code would be swallowed as the answer to a
      // request that was never sent.
      pendingAnswer_.store(-1);
      return SetError(sent);
    }
  }
  const std::uint32_t start = plat::tickCountMs();
  const std::uint32_t limit = timeoutSeconds > 0 ? static_cast<std::uint32_t>(timeoutSeconds) * 1000u : 0u;
  bool answered = false;
  // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFF00 to 0x00000100
  // gives 0x200, or 512 ms. A limit of 0 skips the loop.
  while (plat::tickCountMs() - start < limit) {
    if (!running_.load()) {
      {
        RGuard guard(requestLock_);
        pendingAnswer_.store(-1);
      }
      // The reason recorded by whoever closed the connection is preferred; "Cancel" is reported
      // only when there is none.
      const int code = GetErrorCode();
      if (code < 0) return code;
      return SetError(kNoResponse, std::string("Cancel"), std::string("?"));
    }
    if (pendingAnswer_.load() < 0) {
      answered = true;
      break;
    }
    std::unique_lock<std::mutex> lock(answerMutex_);
    answerEvent_.wait_for(lock, std::chrono::milliseconds(Lmc2Channel::kPollSliceMs),
                          [this] { return pendingAnswer_.load() < 0 || !running_.load(); });
  }
  {
    RGuard guard(requestLock_);
    // The answer may have come after the loop's last test. The network thread clears the code
    // while holding the request lock, so the result is final here.
    if (!answered && pendingAnswer_.load() < 0) answered = true;
    if (!answered) {
      // A late answer is from now on treated like any event: its handler runs if there is one.
      pendingAnswer_.store(-1);
      if (timeoutSeconds != 0)
        return SetError(kNoResponse, narrowName, std::to_string(timeoutSeconds));
      KT_LOG(GetLog(), Logger::LEVEL_NOTICE,
             "%s command will not wait for response due to timeout is set to 0 second.",
             narrowName.c_str());
    }
  }
  SetError(0);
  return 0;
}

void ProtocolBase2::EndNetworkThread(int error, bool closeConnection) {
  // A read that fails because this side is closing keeps the reason that
  // closed it.
  if (!running_.load()) return;
  // An error of 0 leaves the recorded one untouched.
  if (error != 0) SetError(error);
  if (closeConnection && Channel() && running_.load()) OnConnectClose();
}

ProtocolBase2::RoundResult ProtocolBase2::NetworkRound(int& error) {
  if (!IsPeerAlive()) {
    KT_LOG(GetLog(), Logger::LEVEL_NOTICE, "Peer is treated as dead. Kick it out. this:%p",
           static_cast<void*>(this));
    error = -6528102;
    return RoundResult::End;
  }
  auto ch = Channel();
  // The channel has already been taken away, so the thread ends without an error and without
  // calling OnConnectClose.
  if (!ch) return RoundResult::EndQuiet;
  const int ready = ch->WaitReadable();
  if (ready == 1) return RoundResult::Continue;
  if (ready < 0) {
    error = ready;
    return RoundResult::End;
  }
  // Held for the whole frame, so the prefixes cannot change between the search and the read.
  RGuard receive(receiveLock_);
  const std::size_t plen = cmdPrefix_.size();
  auto failed = [&](int n) {
    // A count of 0 means the peer closed the connection and gets its own code; negative codes pass
    // through unchanged.
    error = n == 0 ? kClosed : n;
    return RoundResult::End;
  };
  bool custom = false;
  if (plen > 0) {
    std::string peeked(plen, '\0');
    for (;;) {
      if (!running_.load()) return RoundResult::Continue;
      // Peeking leaves the bytes in place, so an incomplete prefix can be examined again in the
      // next round.
      const int n = ch->RecvAll(&peeked[0], static_cast<int>(plen), MSG_PEEK, &running_,
                                Lmc2Channel::kPollSliceMs);
      // Nothing more within a slice: the bytes read so far stay peeked.
      if (n == TimedOutCode() || n == InterruptedCode()) return RoundResult::Continue;
      if (n < 1) return failed(n);
      if (n < static_cast<int>(plen)) {
        KT_LOG(GetLog(), Logger::LEVEL_DEBUG,
               "NetworkThread no enough data to match prefix %d channel:%p this:%p", n,
               static_cast<void*>(ch.get()), static_cast<void*>(this));
        return RoundResult::Continue;
      }
      if (peeked == cmdPrefix_) break;
      if (!custPrefix_.empty() && peeked == custPrefix_) {
        custom = true;
        break;
      }
      KT_LOG(GetLog(), Logger::LEVEL_VERBOSE,
             "NetworkThread unknown prefix data 0x%02X channel:%p this:%p",
             static_cast<unsigned char>(peeked[0]), static_cast<void*>(ch.get()),
             static_cast<void*>(this));
      char drop = 0;
      // Dropping a single byte finds a prefix at any offset. With prefix "AB" and input "xAB", the
      // peek gives "xA", "x" is dropped, and the next peek matches.
      const int d = ch->RecvAll(&drop, 1, 0, &running_, Lmc2Channel::kDefaultRecvTimeoutMs);
      if (d < 1) return failed(d);
    }
    const int n = ch->RecvAll(&peeked[0], static_cast<int>(plen), 0, &running_,
                              Lmc2Channel::kDefaultRecvTimeoutMs);
    // A short positive count is turned into the closed code, because an error must not be
    // positive.
    if (n < static_cast<int>(plen)) return failed(n < 1 ? n : kClosed);
  }
  OnPeerAlive();
  if (custom) {
    // The override reads the rest of the frame itself and must return at least 1, or the
    // connection is ended.
    const int r = OnCustCommand();
    if (r < 1) return failed(r);
    return RoundResult::Continue;
  }
  unsigned char code = 0;
  const int c = ch->RecvAll(&code, 1, 0, &running_, Lmc2Channel::kDefaultRecvTimeoutMs);
  if (c < 1) return failed(c);
  Entry& entry = table_[code];
  // Held while the answer's reader runs, so a request whose time runs out meanwhile waits for the
  // reader and still counts as answered.
  std::unique_lock<std::recursive_mutex> request(requestLock_);
  if (pendingAnswer_.load() == code) {
    KT_LOG(GetLog(), Logger::LEVEL_INFO, "<== NetworkThread got response 0x%02X channel:%p this:%p",
           code, static_cast<void*>(ch.get()), static_cast<void*>(this));
    std::string parameters;
    // The string is discarded after this, so a reader for an answer has to store what the
    // requester needs before it returns.
    const int r = entry.reader ? entry.reader(parameters) : 1;
    if (r < 1) return failed(r);
    pendingAnswer_.store(-1);
    // Released before the notify because the woken requester takes this lock next.
    request.unlock();
    { std::lock_guard<std::mutex> g(answerMutex_); }
    answerEvent_.notify_all();
    return RoundResult::Continue;
  }
  request.unlock();
  if (!entry.handler) {
    KT_LOG(GetLog(), Logger::LEVEL_NOTICE,
           "<== NetworkThread got exceptional event 0x%02X channel:%p this:%p", code,
           static_cast<void*>(ch.get()), static_cast<void*>(this));
    // The parameters stay unread, as their length is unknown here; the next rounds skip over them
    // while searching for a prefix.
    return RoundResult::Continue;
  }
  std::string parameters;
  const int r = entry.reader ? entry.reader(parameters) : 1;
  if (r < 1) return failed(r);
  KT_LOG(GetLog(), entry.quiet ? Logger::LEVEL_VERBOSE : Logger::LEVEL_INFO,
         "<== NetworkThread got event 0x%02X, len=%d channel:%p this:%p", code,
         static_cast<int>(parameters.size()), static_cast<void*>(ch.get()),
         static_cast<void*>(this));
  OnEventFrame(code, std::move(parameters));
  return RoundResult::Continue;
}

void ProtocolBase2::OnEventFrame(std::uint8_t code, std::string&& parameters) {
  if (!noDispatch_.load()) {
    RGuard q(queueLock_);
    // Counted before the move, after which the string's size can no longer be relied on. In
    // no-dispatch mode the event is not queued at all.
    queuedBytes_ += parameters.size();
    queue_.emplace_back(code, std::move(parameters));
  }
  SignalDispatcher();
}

std::size_t ProtocolBase2::QueuedEvents() {
  RGuard q(queueLock_);
  return queue_.size();
}

std::size_t ProtocolBase2::QueuedEventBytes() {
  RGuard q(queueLock_);
  return queuedBytes_;
}

bool ProtocolBase2::EventQueueFull(int waitMs) {
  std::unique_lock<std::recursive_mutex> q(queueLock_);
  auto full = [this] { return queue_.size() >= kMaxQueuedEvents || queuedBytes_ >= kMaxQueuedEventBytes; };
  if (!full()) return false;
  // One bounded wait without a loop, so the network thread gets back to testing the running flag.
  // The limits are checked before a read, so the last event accepted may take the byte total past
  // its limit.
  queueSpace_.wait_for(q, std::chrono::milliseconds(waitMs));
  return full();
}

void ProtocolBase2::NetworkThread() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "NetworkThread begin channel:%p this:%p",
         static_cast<void*>(Channel().get()), static_cast<void*>(this));
  // Keeps the warning and the resume message to one each per pause rather than one per slice.
  bool paused = false;
  while (running_.load()) {
    // A peer that sends events faster than they are handled waits for the
    // dispatcher instead of filling this process's memory.
    if (EventQueueFull(Lmc2Channel::kPollSliceMs)) {
      if (!paused)
        KT_LOG(GetLog(), Logger::LEVEL_WARN,
               "NetworkThread event queue full (%d events, %d bytes): reading paused channel:%p this:%p",
               static_cast<int>(QueuedEvents()), static_cast<int>(QueuedEventBytes()),
               static_cast<void*>(Channel().get()), static_cast<void*>(this));
      paused = true;
      continue;
    }
    if (paused) {
      KT_LOG(GetLog(), Logger::LEVEL_INFO, "NetworkThread reading resumed channel:%p this:%p",
             static_cast<void*>(Channel().get()), static_cast<void*>(this));
      paused = false;
    }
    int error = 0;
    const RoundResult r = NetworkRound(error);
    if (r == RoundResult::Continue) continue;
    // Must run before the flag is cleared below, because EndNetworkThread does nothing once the
    // flag is false.
    if (r == RoundResult::End) EndNetworkThread(error, true);
    break;
  }
  // Also covers the quiet end, so the dispatcher and any waiting request stop with this thread.
  running_.store(false);
  { std::lock_guard<std::mutex> g(answerMutex_); }
  answerEvent_.notify_all();
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "NetworkThread end channe:%p this:%p",
         static_cast<void*>(Channel().get()), static_cast<void*>(this));
}

void ProtocolBase2::DispatcherThread() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "DispatcherThread begin channel:%p this:%p",
         static_cast<void*>(Channel().get()), static_cast<void*>(this));
  std::unique_lock<std::recursive_mutex> lock(queueLock_);
  while (running_.load()) {
    if (queue_.empty()) {
      // The wait releases the recursive lock by one level only, so this thread must hold it
      // exactly once here.
      dispatcherEvent_.wait_for(lock, std::chrono::milliseconds(Lmc2Channel::kPollSliceMs));
      continue;
    }
    CommandEvent event = std::move(queue_.front());
    queue_.pop_front();
    // The minimum keeps the unsigned total from wrapping below zero.
    queuedBytes_ -= std::min(queuedBytes_, event.parameters.size());
    queueSpace_.notify_all();
    // Handlers run without the queue lock, so the network thread can go on queuing events during a
    // slow one.
    lock.unlock();
    // The connection may have closed since the event was taken; it is then dropped unhandled.
    if (!running_.load()) {
      lock.lock();
      break;
    }
    const Handler& handler = table_[event.code].handler;
    const int result = handler ? handler(event.parameters) : -1;
    OnCommandDone(event.code, result);
    lock.lock();
  }
  // Events still waiting at the end are discarded, and the notify frees a network thread that was
  // waiting for room.
  queue_.clear();
  queuedBytes_ = 0;
  queueSpace_.notify_all();
  lock.unlock();
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "DispatcherThread end channel:%p this:%p",
         static_cast<void*>(Channel().get()), static_cast<void*>(this));
}

}  // namespace Lumacast2
