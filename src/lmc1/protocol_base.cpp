/*
 * Runs a TCP connection that carries prefixed, one-byte command codes. OpenSocket picks the first
 * port whose handshake succeeds, and StartThreads then starts a network thread that takes frames
 * off the socket. An awaited answer wakes the caller of RequestCommand; other known codes go
 * through a bounded queue to the dispatcher thread or to DispatchQueuedEvents. The reader and
 * handler tables have no lock of their own, so they are to be filled before the threads start.
 * Closing clears the running flag, which all the loops watch.
 */
#include "lmc1/protocol_base.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "foundation/scoped_socket.h"
#include "foundation/wait_utils.h"
#include "foundation/wide_text.h"
#include "lmc1/lmc1_log.h"
#include "platform/sockets.h"
#include "platform/time_services.h"

namespace plat = lumacast::platform;

namespace {

std::string PortListText(const std::vector<std::uint16_t>& ports) {
  std::string text;
  for (std::uint16_t port : ports) text += std::to_string(port) + " ";
  return text;
}

}  // namespace

// One port being tried by OpenSocket.
struct ProtocolBase::Candidate {
  ScopedSocket socket;
  std::uint16_t port = 0;
  // Connecting: waits to become writable. Connected: waits for handshake
  // bytes. Failed: refused, reset or closed by the peer.
  enum class State { Connecting, Connected, Failed } state = State::Connecting;
};

// A thread cannot join itself. When the caller is the very thread to be ended, it is detached and
// only its std::thread object is deleted, so nobody waits for it. A null pointer means there is
// nothing to do.
void ProtocolBase::JoinThread(std::thread*& thread) {
  if (!thread) return;
  if (thread->get_id() == std::this_thread::get_id()) {
    thread->detach();
    delete thread;
    thread = nullptr;
    return;
  }
  JoinAndDeleteThread(thread);
}

ProtocolBase::ProtocolBase() {
  // Gives every code a callable entry, so a lookup never meets an empty std::function. The codes
  // still count as unknown, because m_HasHandler is not set here.
  for (int code = 0; code < 256; ++code) {
    m_ParamReaders[code] = [this](std::string& params) { return RecvNoParam(params); };
    m_CommandHandlers[code] = [this](const std::string& params) { return OnUnknownCommand(params); };
  }
}

// The derived parts are already destroyed at this point, so a subclass whose overrides the threads
// call has to stop them in its own destructor.
ProtocolBase::~ProtocolBase() { StopThreads(); }

void ProtocolBase::StopThreads() {
  // The qualified name bypasses a subclass's override and closes with this class's own steps.
  ProtocolBase::CloseConnect();
  // The dispatcher sleeps up to a poll period between looks at its queue:
  // told now, its join does not wait that out. The lock makes sure it is
  // either asleep or has yet to look at the running flag cleared above.
  { std::lock_guard<std::mutex> queue(m_QueueLock); }
  m_QueueCondition.notify_all();
  // The threads are taken over under the lock but joined outside it: a close thread runs
  // CloseConnect, which needs m_ThreadLock in JoinNetworkThread, so a join with the lock held
  // would deadlock.
  std::thread* dispatcher;
  std::vector<std::unique_ptr<CloseThread>> closers;
  {
    std::lock_guard<std::mutex> guard(m_ThreadLock);
    dispatcher = m_pDispatcherThread;
    m_pDispatcherThread = nullptr;
    closers.swap(m_CloseThreads);
  }
  for (auto& closer : closers) {
    // This can be running on a close thread itself, when an OnConnectClose override leads here;
    // that one is detached instead of joined.
    if (closer->thread.get_id() == std::this_thread::get_id())
      closer->thread.detach();
    else if (closer->thread.joinable())
      closer->thread.join();
  }
  JoinThread(dispatcher);
}

// A reader alone is enough for an awaited answer. As an event, the code is still passed over until
// SetCommandHandler or SetHandledByReader marks it as known.
void ProtocolBase::SetParamReader(std::uint8_t code, ParamReader reader) {
  m_ParamReaders[code] = std::move(reader);
}

void ProtocolBase::SetCommandHandler(std::uint8_t code, CommandHandler handler) {
  m_CommandHandlers[code] = std::move(handler);
  m_HasHandler[code] = true;
}

void ProtocolBase::SetQuietEvent(std::uint8_t code, bool quiet) { m_QuietEvents[code] = quiet ? 1 : 0; }

// For codes whose reader does the whole job on the receiving thread: ReadFrame accepts them but
// queues no event.
void ProtocolBase::SetHandledByReader(std::uint8_t code) {
  m_HandledByReader[code] = true;
  m_HasHandler[code] = true;
}

void ProtocolBase::SetCmdPrefix(const void* bytes, int length) {
  // Receive lock first, then request lock, the order in which ReadFrame nests them; the reverse
  // order could deadlock with it.
  std::lock_guard<std::recursive_mutex> receiveGuard(m_ReceiveLock);
  std::lock_guard<std::recursive_mutex> requestGuard(m_RequestLock);
  if (length < 0) length = 0;
  m_CmdPrefix.assign(static_cast<const char*>(bytes), bytes ? static_cast<std::size_t>(length) : 0);
  // The send buffer keeps the prefix at its front. The sending methods cut the buffer back to that
  // length and append the new message.
  m_SendBuffer = m_CmdPrefix;
  LMC1_LOG(Logger::LEVEL_DEBUG, "SetCmdPrefix %d", length);
}

void ProtocolBase::SetCustCmdPrefix(const void* bytes) {
  std::lock_guard<std::recursive_mutex> receiveGuard(m_ReceiveLock);
  if (!bytes) {
    m_CustPrefix.clear();
    return;
  }
  // Takes as many bytes as the current command prefix has, because ReadFrame compares both
  // prefixes with the same peeked bytes. SetCmdPrefix therefore has to come first, and bytes must
  // hold at least that many.
  m_CustPrefix.assign(static_cast<const char*>(bytes), m_CmdPrefix.size());
}

std::string ProtocolBase::CommandPrefix() {
  std::lock_guard<std::recursive_mutex> requestGuard(m_RequestLock);
  return m_CmdPrefix;
}

// Reaches only sockets set up later, since ApplySocketOptions reads the value when a socket is
// opened or handed in.
void ProtocolBase::SetSndRcvTimeout(int seconds) { m_SndRcvTimeout = seconds; }

std::string ProtocolBase::GetHost() {
  std::lock_guard<std::recursive_mutex> guard(m_ConnectLock);
  return m_strHost;
}

std::size_t ProtocolBase::QueuedEvents() {
  std::lock_guard<std::mutex> guard(m_QueueLock);
  return m_EventQueue.size();
}

std::size_t ProtocolBase::QueuedEventBytes() {
  std::lock_guard<std::mutex> guard(m_QueueLock);
  return m_QueuedBytes;
}

// The caller holds m_QueueLock. Each event taken also wakes a network thread that waits in
// EventQueueFull for room.
bool ProtocolBase::PopEvent(CommandEvent& event) {
  if (m_EventQueue.empty()) return false;
  event = std::move(m_EventQueue.front());
  m_EventQueue.pop_front();
  m_QueuedBytes -= std::min(m_QueuedBytes, event.parameters.size());
  m_QueueSpaceCondition.notify_all();
  return true;
}

// Waits at most one poll period for room and then looks again, so the network thread still gets to
// check the running flag. The limit is tested before reading, so the frames read next may carry
// the queue past it.
bool ProtocolBase::EventQueueFull() {
  std::unique_lock<std::mutex> queueGuard(m_QueueLock);
  auto full = [this] { return m_EventQueue.size() >= kMaxQueuedEvents || m_QueuedBytes >= kMaxQueuedEventBytes; };
  if (!full()) return false;
  m_QueueSpaceCondition.wait_for(queueGuard, std::chrono::milliseconds(kPollPeriodMs));
  return full();
}

// For a failed read: the result is the negated error number, so 10054 would be reported as -10054.
// Without a socket error to name, the connection counts as closed, with -6528002.
int ProtocolBase::SetSocketFailure(const char* sourcePath, int line) {
  const plat::SystemError error = plat::lastSocketError();
  const int number = plat::windowsNumberFromError(error);
  if (error == plat::SystemError::None || number == 0)
    return SetError(-6528002, std::wstring(), std::wstring(), sourcePath, line);
  return SetError(-number, std::wstring(), std::wstring(), sourcePath, line);
}

// For failed sends and socket creation. A missing socket error is taken as a time-out, and one
// without a Windows number as a network that is down, so the caller gets a socket error code in
// these cases too.
int ProtocolBase::SetSystemError(const char* sourcePath, int line) {
  plat::SystemError error = plat::lastSocketError();
  if (error == plat::SystemError::None) error = plat::SystemError::TimedOut;
  int number = plat::windowsNumberFromError(error);
  if (number == 0) number = plat::windowsNumberFromError(plat::SystemError::NetworkDown);
  return SetError(-number, std::wstring(), std::wstring(), sourcePath, line);
}

// A refused option is only logged; the connection goes on with the system's default for it.
void ProtocolBase::ApplySocketOptions(Handle socket) {
  if (!plat::setOobInline(socket, true))
    LMC1_LOG(Logger::LEVEL_WARN, "InitSocket setsockopt(SO_OOBINLINE) failed %d",
             plat::windowsNumberFromError(plat::lastSocketError()));
  if (!plat::setNoDelay(socket, true))
    LMC1_LOG(Logger::LEVEL_WARN, "InitSocket setsockopt(TCP_NODELAY) failed %d",
             plat::windowsNumberFromError(plat::lastSocketError()));
  const int timeoutMs = m_SndRcvTimeout.load() * 1000;
  if (!plat::setSendTimeout(socket, timeoutMs))
    LMC1_LOG(Logger::LEVEL_WARN, "InitSocket setsockopt(SO_SNDTIMEO) failed %d",
             plat::windowsNumberFromError(plat::lastSocketError()));
  if (!plat::setReceiveTimeout(socket, timeoutMs))
    LMC1_LOG(Logger::LEVEL_WARN, "InitSocket setsockopt(SO_RCVTIMEO) failed %d",
             plat::windowsNumberFromError(plat::lastSocketError()));
}

// Leaves a running connection on success and a negative code on failure. The flags are kept for
// ReConnect: 0 starts a dispatcher thread, while any other value starts none and the queued events
// wait for DispatchQueuedEvents.
int ProtocolBase::OpenConnect(const std::string& host, const std::vector<std::uint16_t>& ports,
                              std::uint8_t flags, int timeoutSeconds) {
  CloseConnect();
  LMC1_LOG(Logger::LEVEL_INFO, "OpenConnect %s %d %d %d this:%p", host.c_str(),
           static_cast<int>(ports.size()), flags, timeoutSeconds, static_cast<void*>(this));
  {
    std::lock_guard<std::recursive_mutex> guard(m_ConnectLock);
    m_ConnectFlags = flags;
  }
  if (OpenSocket(host, ports, timeoutSeconds) != 0) return GetErrorCode();
  return StartThreads(flags);
}

// Messages handled here can call back into this object. While m_bPending is set, OpenSocket,
// InitSocket and RequestCommand refuse such nested calls with -6527002 instead of disturbing the
// wait in progress.
void ProtocolBase::PumpWhilePending(bool all) {
  m_bPending = true;
  if (all)
    PumpMessages();
  else
    PumpTimerAndPaintMessages();
  m_bPending = false;
}

// Tries all the ports side by side and keeps the first one whose handshake succeeds. The connect
// lock is held for the whole attempt, so a cancel has to come through m_bAbortConnect, which is
// set without the lock. A connection still attached is an error here; callers close it first.
int ProtocolBase::OpenSocket(const std::string& host, const std::vector<std::uint16_t>& ports,
                             int timeoutSeconds) {
  std::lock_guard<std::recursive_mutex> guard(m_ConnectLock);
  if (m_bPending) return SetError(-6527002, L"ProtocolBase::OpenSocket");
  if (m_Socket.IsValid()) return SetError(-6528005);
  if (ports.empty()) return SetError(-6528004);
  if (host.empty()) return SetError(-1);
  sockaddr_storage address{};
  socklen_t addressLength = 0;
  // This first conversion, with port 0, rejects an unusable host before any socket exists and
  // yields the address family the sockets need.
  if (!plat::makeAddress(host, 0, &address, &addressLength)) return SetError(-1);
  // A cancel that comes once this attempt has begun is kept, even during the
  // pauses between the ports.
  m_bAbortConnect = false;

  std::vector<Candidate> candidates(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    Candidate& c = candidates[i];
    c.port = ports[i];
    c.socket.Reset(plat::openTcpSocket(address.ss_family));
    if (c.socket.Get() == plat::kInvalidSocket) return SetSystemError();
    ApplySocketOptions(c.socket.Get());
    // Non-blocking, so that a connect returns at once and one thread can watch all the ports
    // together.
    if (!plat::setNonBlocking(c.socket.Get(), true))
      LMC1_LOG(Logger::LEVEL_WARN, "OpenSocket cannot make the socket non-blocking, error %d",
               plat::windowsNumberFromError(plat::lastSocketError()));
    plat::makeAddress(host, c.port, &address, &addressLength);
    if (!plat::startConnect(c.socket.Get(), reinterpret_cast<sockaddr*>(&address), addressLength)) {
      c.state = Candidate::State::Failed;  // refused at once: never counts as built
      c.socket.Reset();
    }
    // Gives each port a head start over the next. Three ports cost two pauses, and the time limit
    // below starts counting only after them.
    if (i + 1 < ports.size() && !m_bAbortConnect) plat::sleepMs(kPollPeriodMs);
  }

  bool built = false;
  Candidate* chosen = nullptr;
  // Elapsed time is an unsigned difference, which stays right when the tick count wraps: from
  // 0xFFFFFFF0 to 0x10 is 32 ms. A negative or zero time-out gives a limit of 0, and the loop is
  // then not entered.
  const std::uint32_t start = plat::tickCountMs();
  const std::uint32_t limitMs = static_cast<std::uint32_t>(timeoutSeconds < 0 ? 0 : timeoutSeconds) * 1000u;
  std::vector<Handle> polled;
  std::vector<unsigned> wanted;
  std::vector<unsigned> ready;
  std::vector<Candidate*> polledCandidates;
  while (!chosen && !m_bAbortConnect && plat::tickCountMs() - start < limitMs) {
    polled.clear();
    wanted.clear();
    polledCandidates.clear();
    for (Candidate& c : candidates) {
      if (c.state == Candidate::State::Failed) continue;
      // Candidates beyond this number get their turn once an earlier one has failed.
      if (polled.size() == kMaxCandidates) break;
      polled.push_back(c.socket.Get());
      // A connecting socket is polled for writing (the connect ended), a
      // connected one for reading (the peer's handshake bytes): nothing spins.
      wanted.push_back(c.state == Candidate::State::Connecting ? plat::kWaitWritable : plat::kWaitReadable);
      polledCandidates.push_back(&c);
    }
    // Every port refused or closed: waiting longer cannot help.
    if (polled.empty()) break;
    ready.assign(polled.size(), 0);
    const int n = plat::waitSockets(polled.data(), wanted.data(), polled.size(), kPollPeriodMs, ready.data());
    for (std::size_t i = 0; n > 0 && i < polled.size() && !chosen; ++i) {
      if (!ready[i]) continue;
      Candidate& c = *polledCandidates[i];
      if (c.state == Candidate::State::Connecting) {
        // Writable only says the attempt ended; SO_ERROR says how.
        if (plat::pendingSocketError(c.socket.Get()) != plat::SystemError::None) {
          c.state = Candidate::State::Failed;
          c.socket.Reset();
          continue;
        }
        c.state = Candidate::State::Connected;
        built = true;
      } else {
        char probe;
        // Peeking leaves the byte in place for ServerHandshake. WouldBlock means there was nothing
        // to read after all, and the candidate stays in the race.
        const int peeked = plat::socketRecv(c.socket.Get(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked == 0 || (peeked < 0 && plat::lastSocketError() != plat::SystemError::WouldBlock)) {
          // Closed or reset by the peer before its handshake was complete.
          c.state = Candidate::State::Failed;
          c.socket.Reset();
          continue;
        }
      }
      // Also called right after the connect, before the peer has sent anything. Zero or more wins,
      // kHandshakeRefused drops this port, and any other negative value means more bytes are
      // needed, so the candidate is polled again.
      const int handshake = ServerHandshake(c.socket.Get());
      if (handshake >= 0) {
        chosen = &c;
      } else if (handshake == kHandshakeRefused) {
        c.state = Candidate::State::Failed;
        c.socket.Reset();
      } else {
        // A handshake that leaves an incomplete message unread keeps the socket readable; this
        // short sleep stops the loop from spinning on it.
        plat::sleepMs(2);
      }
    }
    if (!chosen) PumpWhilePending(true);
  }

  if (chosen) {
    // The send and receive time-outs from ApplySocketOptions work only on a blocking socket.
    if (!plat::setNonBlocking(chosen->socket.Get(), false))
      LMC1_LOG(Logger::LEVEL_CRIT, "OpenSocket cannot make the socket blocking again, error %d",
               plat::windowsNumberFromError(plat::lastSocketError()));
    // Release hands ownership over, so the candidate does not close the winning socket when the
    // vector is destroyed.
    const Handle socket = chosen->socket.Release();
    m_Socket.Attach(socket);
    // Lets a close thread left over from an earlier connection notice that its loss no longer
    // matters.
    ++m_ConnectionSerial;
    LMC1_LOG(Logger::LEVEL_INFO, "OpenSocket use port# %hu sock:%d this:%p", chosen->port, socket,
             static_cast<void*>(this));
    m_strHost = host;
    m_vecPort = ports;
    m_ConnectTimeout = timeoutSeconds;
    return SetError(0);
  }
  // At least one port accepted the connection but no handshake succeeded, which is told apart from
  // a host that could not be reached on any port.
  if (built) return SetError(-6528006);
  return SetError(-6528001, Utf8ToWide(host), Utf8ToWide(PortListText(ports)));
}

// Takes over a socket connected elsewhere. No host is stored for it, so ReConnect later refuses
// with -6527004.
int ProtocolBase::InitSocket(Handle socket, std::uint8_t flags) {
  LMC1_LOG(Logger::LEVEL_INFO, "InitSocket sock:%d this:%p %d", socket, static_cast<void*>(this), flags);
  if (m_bPending) return SetError(-6527002, L"ProtocolBase::InitSocket");
  // Closed outside the connect lock, as OpenConnect does: a subclass's
  // CloseConnect takes its own lock before that one.
  CloseConnect();
  {
    std::lock_guard<std::recursive_mutex> guard(m_ConnectLock);
    // Looked at again under the lock, because another thread may have connected since the close
    // above.
    if (m_Socket.IsValid()) return SetError(-6528005);
    m_Socket.Attach(socket);
    ++m_ConnectionSerial;
    ApplySocketOptions(socket);
  }
  return StartThreads(flags);
}

// The callers have closed the former connection, so the old loops are ending. Their threads are
// joined before m_bRunning is set again, since a loop that saw the flag true once more would carry
// on beside the new one.
int ProtocolBase::StartThreads(std::uint8_t flags) {
  std::thread* oldDispatcher;
  {
    std::lock_guard<std::mutex> guard(m_ThreadLock);
    oldDispatcher = m_pDispatcherThread;
    m_pDispatcherThread = nullptr;
  }
  JoinThread(oldDispatcher);
  JoinNetworkThread();
  m_bRunning = true;
  SetError(0);
  bool dispatcherFailed = false;
  {
    // Held until the thread pointers are stored. A network thread that fails at once needs this
    // lock to start its close thread, and that one must find the pointer in order to join it.
    std::lock_guard<std::mutex> guard(m_ThreadLock);
    if (flags == 0) {
      {
        // Events left from the former connection must not reach the handlers as if they came from
        // the new one.
        std::lock_guard<std::mutex> queueGuard(m_QueueLock);
        m_EventQueue.clear();
        m_QueuedBytes = 0;
      }
      try {
        m_pDispatcherThread = new std::thread([this] { DispatcherThread(); });
      } catch (const std::exception&) {
        dispatcherFailed = true;
      }
    }
    if (!dispatcherFailed) m_pNetworkThread = new std::thread([this] { NetworkThread(); });
  }
  // Handled after the lock is released, because CloseConnect takes m_ThreadLock again and a
  // std::mutex cannot be locked twice by one thread. The error is set last, after the close.
  if (dispatcherFailed) {
    CloseConnect();
    return SetError(-6527001, L"m_pDispatcherThread");
  }
  return SetError(0);
}

// Moving the pointer out under the lock leaves only one caller to join the thread. The join itself
// happens outside, since the thread may need that lock to finish.
void ProtocolBase::JoinNetworkThread() {
  std::thread* network;
  {
    std::lock_guard<std::mutex> guard(m_ThreadLock);
    network = m_pNetworkThread;
    m_pNetworkThread = nullptr;
  }
  JoinThread(network);
}

// May be called with no connection open. The dispatcher is told to stop through the flag but is
// not joined here; StopThreads and StartThreads do that.
void ProtocolBase::CloseConnect() {
  LMC1_LOG(Logger::LEVEL_INFO, "CloseConnect %d %d sock:%d this:%p", m_bRunning.load() ? 1 : 0,
           m_bAbortConnect.load() ? 1 : 0, m_Socket.GetSocket(), static_cast<void*>(this));
  // Set before the lock is requested, to end an OpenSocket loop that holds it. Both flags are set
  // again once the lock is held, because an attempt may have cleared the one and StartThreads
  // raised the other in the meantime.
  m_bAbortConnect = true;
  m_bRunning = false;
  std::lock_guard<std::recursive_mutex> guard(m_ConnectLock);
  m_bAbortConnect = true;
  m_bRunning = false;
  // Wakes a read waiting inside the network thread, so joining it does not
  // wait out a parameter time-out.
  const Handle socket = m_Socket.GetSocket();
  if (socket != plat::kInvalidSocket) plat::shutdownSocket(socket, SHUT_RDWR);
  // The reader has to be gone before the handle is closed; otherwise it could go on reading a
  // number the system has given to another socket.
  JoinNetworkThread();
  if (m_Socket.IsValid()) m_Socket.Close();
  m_strHost.clear();
}

// Repeats the last OpenConnect with its host, ports, time-out and flags. It needs a socket that is
// still attached: after CloseConnect both host and socket are gone, and this fails with -6527004.
int ProtocolBase::ReConnect() {
  std::lock_guard<std::recursive_mutex> guard(m_ConnectLock);
  LMC1_LOG(Logger::LEVEL_INFO, "ReConnect %s sock:%d this:%p", m_strHost.c_str(), m_Socket.GetSocket(),
           static_cast<void*>(this));
  if (m_strHost.empty()) return SetError(-6527004, L"m_strHost");
  if (!m_Socket.IsValid()) return SetError(-6527004, L"Invalid m_Socket");
  // These steps stand in for CloseConnect, which would also clear the host needed below.
  m_bRunning = false;
  JoinNetworkThread();
  m_Socket.Close();
  // Copies, because OpenSocket writes to the members these values come from.
  const std::string host = m_strHost;
  const std::vector<std::uint16_t> ports = m_vecPort;
  if (OpenSocket(host, ports, m_ConnectTimeout) != 0) return GetErrorCode();
  return StartThreads(m_ConnectFlags);
}

// Takes no lock, since OpenSocket holds the connect lock while it tries. The attempt sees the flag
// at its next check and fails with its usual error.
void ProtocolBase::CancelConnect() { m_bAbortConnect = true; }

bool ProtocolBase::IsPending() { return m_bPending; }

bool ProtocolBase::IsConnected() { return m_Socket.IsValid(); }

ProtocolBase::Handle ProtocolBase::GetSocket() { return m_Socket.GetSocket(); }

ProtocolBase::Handle ProtocolBase::DetachSocket() { return m_Socket.Detach(); }

// After a loss this runs on a close thread, which may wait for the network thread. An override
// that leaves this call out also leaves the socket open.
void ProtocolBase::OnConnectClose() {
  LMC1_LOG(Logger::LEVEL_INFO, "OnConnectClose sock:%d this:%p", m_Socket.GetSocket(),
           static_cast<void*>(this));
  CloseConnect();
}

void ProtocolBase::HandleRetVal(std::uint8_t, int) {}

// A result of 0 or -1 makes ReadFrame end the connection; other values mean the custom frame was
// consumed.
int ProtocolBase::OnCustCommand() { return 1; }

void ProtocolBase::OnPeerAlive() {}

int ProtocolBase::ServerHandshake(Handle) { return 0; }

bool ProtocolBase::IsPeerAlive() { return true; }

// Returns 1 although nothing was read, because ReadFrame takes zero and negative results as a lost
// stream.
int ProtocolBase::RecvNoParam(std::string& params) {
  params.clear();
  return 1;
}

int ProtocolBase::OnUnknownCommand(const std::string&) {
  LMC1_LOG(Logger::LEVEL_INFO, "OnUnknownCommand sock:%d this:%p", m_Socket.GetSocket(),
           static_cast<void*>(this));
  return -1;
}

// Appends to params, so a reader can call it for a header and then for the body: with 4 bytes
// present and 10 wanted, it grows to 14 and reads at offset 4. Success is positive, 0 means the
// peer closed, and negative is a failure; in both failing cases params gets its old size back.
int ProtocolBase::RecvParams(std::string& params, int length) {
  if (length <= 0) return 1;
  const std::size_t old = params.size();
  params.resize(old + static_cast<std::size_t>(length));
  const int n = m_Socket.Recv(&params[old], length, 0, kParamReadTimeoutMs);
  if (n != length) {
    params.resize(old);
    // A short read after the time-out is a failure of the stream as well.
    if (n > 0) {
      plat::setLastSocketError(plat::SystemError::TimedOut);
      return -1;
    }
    return n;
  }
  return length;
}

// Records the reason and returns false, so that callers can return its result directly. During a
// deliberate close the running flag is already down, and the broken read is not recorded as an
// error.
bool ProtocolBase::FailRead(int result) {
  if (!m_bRunning) return false;
  // A peer that closed the connection reports no socket error of its own.
  if (result == 0)
    SetError(-6528002);
  else
    SetSocketFailure();
  return false;
}

// Takes at most one frame from the stream. False means the connection has to end; true also covers
// cases where no frame was delivered. The receive lock is held from prefix to last parameter, so
// no other thread can take the middle of a frame.
bool ProtocolBase::ReadFrame() {
  std::unique_lock<std::recursive_mutex> receiveGuard(m_ReceiveLock);
  const std::size_t prefixLength = m_CmdPrefix.size();
  bool custom = false;
  if (prefixLength > 0) {
    // The prefix is peeked first so that stray bytes can be dropped singly: with prefix "AB" and
    // stream "xAB", the "x" is dropped and the next look matches.
    std::string peeked(prefixLength, '\0');
    for (;;) {
      const int n = m_Socket.Recv(&peeked[0], static_cast<int>(prefixLength), MSG_PEEK,
                                  kParamReadTimeoutMs);
      if (n <= 0) return FailRead(n);
      if (static_cast<std::size_t>(n) < prefixLength) {
        LMC1_LOG(Logger::LEVEL_INFO, "NetworkThread no enough data to match prefix %d sock:%d this:%p", n,
                 m_Socket.GetSocket(), static_cast<void*>(this));
        // The bytes stay in the stream. The lock is released during the pause so that another
        // reader can have its turn.
        receiveGuard.unlock();
        plat::sleepMs(kPollPeriodMs);
        return true;
      }
      if (peeked == m_CmdPrefix) break;
      if (!m_CustPrefix.empty() && peeked == m_CustPrefix) {
        custom = true;
        break;
      }
      LMC1_LOG(Logger::LEVEL_NOTICE, "NetworkThread unknown prefix data 0x%02X sock:%d this:%p",
               static_cast<unsigned char>(peeked[0]), m_Socket.GetSocket(), static_cast<void*>(this));
      char dropped;
      const int r = m_Socket.Recv(&dropped, 1, 0, kParamReadTimeoutMs);
      if (r != 1) return FailRead(r);
    }
    // Only now are the matched prefix bytes consumed; until here they were just peeked.
    const int r = m_Socket.Recv(&peeked[0], static_cast<int>(prefixLength), 0, kParamReadTimeoutMs);
    if (r != static_cast<int>(prefixLength)) {
      if (r > 0) plat::setLastSocketError(plat::SystemError::TimedOut);
      return FailRead(r > 0 ? -1 : r);
    }
  }

  OnPeerAlive();

  if (custom) {
    const int r = OnCustCommand();
    if (r == 0 || r == -1) return FailRead(r);
    return true;
  }

  unsigned char code = 0;
  const int n = m_Socket.Recv(&code, 1, 0, kParamReadTimeoutMs);
  if (n != 1) return FailRead(n);

  {
    // The request lock stays held while the parameters are read, so RequestCommand cannot give up
    // on an answer that is halfway in. Code 0 stands for nothing awaited and never matches.
    std::unique_lock<std::recursive_mutex> requestGuard(m_RequestLock);
    if (code != 0 && code == m_AwaitedAnswer.load()) {
      LMC1_LOG(Logger::LEVEL_INFO, "<== NetworkThread got response 0x%02X sock:%d this:%p", code,
               m_Socket.GetSocket(), static_cast<void*>(this));
      std::string params;
      // params is dropped afterwards, so the reader itself has to store whatever the requester
      // needs.
      const int r = m_ParamReaders[code](params);
      if (r <= 0) return FailRead(r);
      // Cleared only after the reader is done, since the waiting RequestCommand takes 0 as the
      // sign that the answer is complete.
      m_AwaitedAnswer = 0;
      requestGuard.unlock();
      // Taking the wait lock before notifying closes the gap between the waiter's test and its
      // sleep; without it the wake-up could be lost.
      std::lock_guard<std::mutex> waitGuard(m_AnswerWaitLock);
      m_AnswerCondition.notify_all();
      return true;
    }
  }

  if (!m_HasHandler[code]) {
    // A late answer lands here; its parameters are skipped by the resync.
    LMC1_LOG(Logger::LEVEL_NOTICE, "<== NetworkThread got exceptional event 0x%02X sock:%d this:%p", code,
             m_Socket.GetSocket(), static_cast<void*>(this));
    return true;
  }

  std::string params;
  const int r = m_ParamReaders[code](params);
  if (r <= 0) return FailRead(r);
  LMC1_LOG(m_QuietEvents[code] ? Logger::LEVEL_VERBOSE : Logger::LEVEL_INFO,
           "<== NetworkThread got event 0x%02X, len=%d sock:%d this:%p", code, static_cast<int>(params.size()),
           m_Socket.GetSocket(), static_cast<void*>(this));
  if (m_HandledByReader[code]) return true;
  {
    std::lock_guard<std::mutex> queueGuard(m_QueueLock);
    // Counted before the move below empties params.
    m_QueuedBytes += params.size();
    m_EventQueue.emplace_back(code, std::move(params));
  }
  m_QueueCondition.notify_one();
  return true;
}

// Returns -1 when the connection has to end, 0 when nothing was taken, 1 after taking frames, and
// 2 when another thread is reading and the caller was willing to wait.
int ProtocolBase::ReadFrameIfReady(int waitMs, std::size_t readAhead) {
  std::unique_lock<std::recursive_mutex> receiveGuard(m_ReceiveLock, std::try_to_lock);
  if (!receiveGuard) {
    // Another thread reads (a sender waiting for its acknowledgement takes
    // every frame there is before it lets go). The network thread looks
    // again a little later rather than queue on the lock: its wake-up would
    // otherwise be paid by that reader each time it lets go.
    if (waitMs <= 0) {
      plat::sleepMs(1);
      return 0;
    }
    return 2;
  }
  // Asks for at least one byte, and a negative wait counts as none. Running out of time is no
  // failure and gives 0.
  const int n = m_Socket.Fill(std::max<std::size_t>(readAhead, 1), static_cast<unsigned>(std::max(waitMs, 0)));
  if (n == 0) return FailRead(0) ? 1 : -1;
  if (n < 0) {
    if (plat::lastSocketError() == plat::SystemError::TimedOut) return 0;
    return FailRead(-1) ? 1 : -1;
  }
  // Every frame that came in the bytes read is taken now: bytes left in the
  // buffer would wake nobody.
  const std::size_t inPlace = m_AwaitedAnswer.load() == 0 ? TakeFramesInPlace(m_CmdPrefix) : 0;
  // With the buffer empty, the loop below would start by waiting for a frame that may not come.
  if (inPlace > 0 && m_Socket.Buffered() == 0) return 1;
  do {
    if (!ReadFrame()) return -1;
  } while (m_Socket.Buffered() > 0 && m_bRunning);
  return 1;
}

// Reads until the connection is closed, fails or is judged dead. Each wait is limited to about a
// poll period, so the running flag and the peer check are looked at regularly.
void ProtocolBase::NetworkThread() {
  const std::uint32_t serial = m_ConnectionSerial;
  LMC1_LOG(Logger::LEVEL_INFO, "NetworkThread begin sock:%d this:%p", m_Socket.GetSocket(),
           static_cast<void*>(this));
  bool paused = false;
  while (m_bRunning) {
    if (!IsPeerAlive()) {
      LMC1_LOG(Logger::LEVEL_NOTICE, "Peer is treated as dead. Kick it out. sock:%d this:%p",
               m_Socket.GetSocket(), static_cast<void*>(this));
      break;
    }
    // A receiver that sends events faster than they are handled waits for
    // the dispatcher instead of filling this process's memory.
    if (EventQueueFull()) {
      if (!paused)
        LMC1_LOG(Logger::LEVEL_WARN, "NetworkThread event queue full (%d events, %d bytes): reading paused sock:%d this:%p",
                 static_cast<int>(QueuedEvents()), static_cast<int>(QueuedEventBytes()), m_Socket.GetSocket(),
                 static_cast<void*>(this));
      paused = true;
      continue;
    }
    if (paused) {
      LMC1_LOG(Logger::LEVEL_INFO, "NetworkThread reading resumed sock:%d this:%p", m_Socket.GetSocket(),
               static_cast<void*>(this));
      paused = false;
    }
    // Steps back while a sending thread reads for itself, so the two do not compete for the
    // receive lock.
    if (m_ForegroundReaders.load() > 0) {
      plat::sleepMs(1);
      continue;
    }
    const int w = plat::waitSocket(m_Socket.GetSocket(), plat::kWaitReadable, kPollPeriodMs);
    if (w < 0) {
      FailRead(-1);
      break;
    }
    if (w == 0) continue;
    // A sending thread may read frames itself meanwhile (see ReadFrameIfReady):
    // what woke this thread may be gone already, and reading on would then
    // wait for the next frame while holding the receive lock.
    const int ready = ReadFrameIfReady(0, 1);
    if (ready < 0) break;
  }
  // Whoever clears the flag first owns the closing. If CloseConnect already did, the end was
  // intended and no loss is reported.
  if (m_Socket.IsValid() && m_bRunning.exchange(false)) {
    std::lock_guard<std::mutex> guard(m_ThreadLock);
    for (auto it = m_CloseThreads.begin(); it != m_CloseThreads.end();) {
      // Close threads that have finished are collected here; those still running are left for a
      // later loss or for StopThreads.
      if ((*it)->done) {
        (*it)->thread.join();
        it = m_CloseThreads.erase(it);
      } else {
        ++it;
      }
    }
    m_CloseThreads.push_back(std::make_unique<CloseThread>());
    // The object is held by unique_ptr, so this pointer stays valid when the vector grows or is
    // swapped.
    CloseThread* closer = m_CloseThreads.back().get();
    // OnConnectClose needs a thread of its own, because CloseConnect joins the network thread,
    // which cannot wait for itself.
    closer->thread = std::thread([this, serial, closer] {
      // A newer connection made meanwhile is not this loss's business.
      if (serial == m_ConnectionSerial.load()) OnConnectClose();
      closer->done = true;
    });
  }
  LMC1_LOG(Logger::LEVEL_INFO, "NetworkThread end sock:%d this:%p", m_Socket.GetSocket(),
           static_cast<void*>(this));
}

// Handles the events one at a time in the order they arrived. The queue lock is released around
// each handler, so the network thread can go on adding events.
void ProtocolBase::DispatcherThread() {
  LMC1_LOG(Logger::LEVEL_INFO, "DispatcherThread begin sock:%d this:%p", m_Socket.GetSocket(),
           static_cast<void*>(this));
  std::unique_lock<std::mutex> queueGuard(m_QueueLock);
  while (m_bRunning) {
    CommandEvent event;
    if (!PopEvent(event)) {
      // Waking without an event does no harm: the loop tests the flag and the queue again.
      m_QueueCondition.wait_for(queueGuard, std::chrono::milliseconds(kPollPeriodMs));
      continue;
    }
    queueGuard.unlock();
    // A close may have come between taking the event and this point; the event is then dropped,
    // not handled for a dead connection.
    if (!m_bRunning) {
      queueGuard.lock();
      break;
    }
    const int result = m_CommandHandlers[event.code](event.parameters);
    HandleRetVal(event.code, result);
    queueGuard.lock();
  }
  // Events not yet handled are discarded, and a network thread waiting for room is woken.
  m_EventQueue.clear();
  m_QueuedBytes = 0;
  m_QueueSpaceCondition.notify_all();
  queueGuard.unlock();
  LMC1_LOG(Logger::LEVEL_INFO, "DispatcherThread end sock:%d this:%p", m_Socket.GetSocket(),
           static_cast<void*>(this));
}

// The dispatcher's work on the caller's own thread, for connections started without one. It goes
// on until the queue is empty, including events that arrive while it works.
void ProtocolBase::DispatchQueuedEvents() {
  std::unique_lock<std::mutex> queueGuard(m_QueueLock);
  CommandEvent event;
  while (PopEvent(event)) {
    queueGuard.unlock();
    const int result = m_CommandHandlers[event.code](event.parameters);
    HandleRetVal(event.code, result);
    queueGuard.lock();
  }
}

// Sends a request and waits for the frame with the answer code, pumping messages meanwhile.
// Returns 0 once the answer is in and a negative code otherwise. With an answer of 0 nothing is
// awaited, and the wait ends after one round of pumping.
int ProtocolBase::RequestCommand(std::uint8_t request, std::uint8_t answer, const std::wstring& name,
                                 const std::string& params, bool pumpAll, int timeoutSeconds) {
  const std::string nameText = WideToUtf8(name);
  LMC1_LOG(Logger::LEVEL_INFO,
           "==> RequestCommand Req:0x%02X Ans:0x%02X %s size:%d peek:%d timeout:%d pend:%d sock:%d this:%p",
           request, answer, nameText.c_str(), static_cast<int>(params.size()), pumpAll ? 1 : 0, timeoutSeconds,
           m_bPending.load() ? 1 : 0, m_Socket.GetSocket(), static_cast<void*>(this));
  {
    std::lock_guard<std::recursive_mutex> requestGuard(m_RequestLock);
    if (m_bPending) return SetError(-6527002, L"ProtocolBase::RequestCommand");
    // Cuts the buffer back to the prefix: 4 prefix bytes, the code and 10 parameter bytes make a
    // message of 15.
    m_SendBuffer.resize(m_CmdPrefix.size());
    m_SendBuffer += static_cast<char>(request);
    m_SendBuffer += params;
    // Set under the same lock as the send, so ReadFrame cannot compare an incoming code before the
    // request has gone out.
    m_AwaitedAnswer = answer;
    const int length = static_cast<int>(m_SendBuffer.size());
    const int sent = m_Socket.Send(m_SendBuffer.data(), length, 0);
    if (sent != length) {
      m_AwaitedAnswer = 0;
      // A short count is the send limit passing, not a socket error.
      if (sent >= 0) plat::setLastSocketError(plat::SystemError::TimedOut);
      return SetSystemError();
    }
  }

  const std::uint32_t start = plat::tickCountMs();
  const std::uint32_t limitMs = static_cast<std::uint32_t>(timeoutSeconds < 0 ? 0 : timeoutSeconds) * 1000u;
  while (plat::tickCountMs() - start < limitMs) {
    if (!m_bRunning) {
      // The connection went away while waiting.
      std::lock_guard<std::recursive_mutex> requestGuard(m_RequestLock);
      // The answer may have arrived just before the connection went, and that still counts as
      // success. Otherwise the error already recorded is returned, or -6528101 when there is none.
      if (m_AwaitedAnswer.load() == 0) break;
      m_AwaitedAnswer = 0;
      const int code = GetErrorCode();
      if (code < 0) return code;
      return SetError(-6528101, L"Cancel", L"?");
    }
    PumpWhilePending(pumpAll);
    if (m_AwaitedAnswer.load() == 0) break;
    // The test inside the wait catches an answer that came in since the last look. The poll period
    // limits the sleep so that messages keep being pumped.
    std::unique_lock<std::mutex> waitGuard(m_AnswerWaitLock);
    m_AnswerCondition.wait_for(waitGuard, std::chrono::milliseconds(kPollPeriodMs),
                               [this] { return m_AwaitedAnswer.load() == 0; });
  }

  // An answer being read as the limit passes still counts: this lock waits for ReadFrame to finish
  // it.
  std::lock_guard<std::recursive_mutex> requestGuard(m_RequestLock);
  if (m_AwaitedAnswer.load() != 0) {
    m_AwaitedAnswer = 0;
    // A time-out of 0 means send and forget: the request succeeds, and an answer that comes later
    // is treated as an ordinary event.
    if (timeoutSeconds != 0)
      return SetError(-6528101, name, std::to_wstring(timeoutSeconds));
    LMC1_LOG(Logger::LEVEL_NOTICE, "%s command will not wait for response due to timeout is set to 0 second.",
             nameText.c_str());
  }
  return SetError(0);
}

// Expects no answer and returns what the send returned, so the caller has to compare it with the
// full message length, prefix and code included. The request lock keeps other messages out of the
// shared buffer.
int ProtocolBase::AckCommand(std::uint8_t code, const std::wstring& name, const std::string& params) {
  LMC1_LOG(Logger::LEVEL_INFO, "==> AckCommand Ack:0x%02X %s size:%d sock:%d this:%p", code,
           WideToUtf8(name).c_str(), static_cast<int>(params.size()), m_Socket.GetSocket(),
           static_cast<void*>(this));
  std::lock_guard<std::recursive_mutex> requestGuard(m_RequestLock);
  m_SendBuffer.resize(m_CmdPrefix.size());
  m_SendBuffer += static_cast<char>(code);
  m_SendBuffer += params;
  return m_Socket.Send(m_SendBuffer.data(), static_cast<int>(m_SendBuffer.size()), 0);
}

// The caller's data starts with the command code; only the prefix is added here. A length of 0
// sends the prefix alone, and a null pointer with a positive length is refused with -1.
int ProtocolBase::SendCommandData(const void* data, int length, int flags, bool log) {
  if (log)
    LMC1_LOG(Logger::LEVEL_INFO, "==> SendCommandData len:%d sock:%d this:%p", length, m_Socket.GetSocket(),
             static_cast<void*>(this));
  if (length < 0 || (!data && length > 0)) return -1;
  std::lock_guard<std::recursive_mutex> requestGuard(m_RequestLock);
  m_SendBuffer.resize(m_CmdPrefix.size());
  m_SendBuffer.append(static_cast<const char*>(data), static_cast<std::size_t>(length));
  return m_Socket.Send(m_SendBuffer.data(), static_cast<int>(m_SendBuffer.size()), flags);
}
