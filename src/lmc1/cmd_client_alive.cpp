// Keep-alive of the command channel: the connect handshake, the alive
// thread, and the transport hooks that track signs of life.
#include <cstring>

#include "lmc1/cmd_client.h"
#include "lmc1/lmc1_log.h"
#include "platform/sockets.h"
#include "platform/time_services.h"

namespace plat = lumacast::platform;

namespace {

// Both are spelled as character lists rather than string literals, so sizeof is 12 and no NUL goes
// out on the wire or enters the comparison.
const char kRock[12] = {'v', 'y', 'r', 'a', 'l', 'i', 'v', 'e', 'R', 'O', 'C', 'K'};
const char kRoll[12] = {'v', 'y', 'r', 'a', 'l', 'i', 'v', 'e', 'R', 'O', 'L', 'L'};
// Between two keep-alives.
constexpr std::uint32_t kRockIntervalMs = 3000;

}  // namespace

// May be called again and again for one socket until it decides: 0 when the 12 bytes match,
// kHandshakeRefused when they differ, -1 while the reply is still short. Nothing here blocks, so
// several sockets can be tried in turn, each with its own entry in the two containers. insert
// reports true only on the first call, so ROCK goes out once per socket.
int CmdClient::ServerHandshake(Handle socket) {
  std::lock_guard<std::mutex> guard(m_HandshakeLock);
  if (m_AliveSent.insert(socket).second) {
    if (plat::socketSend(socket, kRock, sizeof kRock, MSG_DONTWAIT) != static_cast<int>(sizeof kRock))
      LMC1_LOG(Logger::LEVEL_NOTICE, "ServerHandshake send ROCK failed sock:%d", socket);
  }
  std::string& reply = m_AliveReplies[socket];
  if (reply.size() < sizeof kRoll) {
    char buffer[sizeof kRoll];
    // Asks only for what is still missing, so bytes that follow the handshake stay in the socket.
    // If 5 bytes came earlier, this call takes at most 7.
    const int n = plat::socketRecv(socket, buffer, sizeof kRoll - reply.size(), MSG_DONTWAIT);
    if (n > 0) reply.append(buffer, static_cast<std::size_t>(n));
  }
  if (reply.size() < sizeof kRoll) return -1;
  if (std::memcmp(reply.data(), kRoll, sizeof kRoll) == 0) return 0;
  return kHandshakeRefused;
}

int CmdClient::StartThreads(std::uint8_t flags) {
  std::thread* oldAlive;
  {
    // The pointer is taken out under the lock but joined outside it, so nobody waits for the
    // helper lock during the join.
    std::lock_guard<std::mutex> guard(m_HelperThreadLock);
    oldAlive = m_pAliveThread;
    m_pAliveThread = nullptr;
  }
  JoinThread(oldAlive);
  if (ProtocolBase::StartThreads(flags) != 0) return GetErrorCode();
  // With version 0 the "above" and flag predicates answer false, so nothing learned from an
  // earlier receiver carries over.
  m_DeviceVersion = 0;
  // Both stamps are renewed before the thread starts. A stale m_LastAlive could look older than
  // the limit and end the new connection on the first look.
  OnPeerAlive();
  m_LastRockSent = plat::tickCountMs();
  m_PlayState = kIdle;
  try {
    std::lock_guard<std::mutex> guard(m_HelperThreadLock);
    m_pAliveThread = new std::thread([this] { AliveThread(); });
  } catch (const std::exception&) {
    CloseConnect();
    SetError(-6527001, L"m_pAliveThread");
  }
  return GetErrorCode();
}

void CmdClient::AliveThread() {
  LMC1_LOG(Logger::LEVEL_INFO, "AliveThread begin");
  while (m_bRunning) {
    // About 0.9 s between looks, but awake when a keep-alive is due or the
    // receiver's time is up, so both windows hold under load.
    const std::uint32_t aliveLimit = static_cast<std::uint32_t>(m_AliveTimeout.load()) * 1000u;
    for (int i = 0; i < 30 && m_bRunning; ++i) {
      const std::uint32_t now = plat::tickCountMs();
      if (now - m_LastRockSent.load() >= kRockIntervalMs || now - m_LastAlive.load() > aliveLimit) break;
      plat::sleepMs(kPollPeriodMs);
    }
    if (!m_bRunning) break;
    OnAliveTick();
    // Read again because OnAliveTick may have taken a while.
    const std::uint32_t now = plat::tickCountMs();
    if (now - m_LastAlive.load() > aliveLimit) {
      // Only one side reports the loss: this thread or the network thread.
      if (m_bRunning.exchange(false)) OnConnectClose();
      break;
    }
    // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFF00 to 0x00000100
    // gives 512 ms.
    if (now - m_LastRockSent.load() < kRockIntervalMs) continue;
    const Handle socket = m_Socket.GetSocket();
    if (socket == plat::kInvalidSocket) break;
    unsigned ready = 0;
    const int w = plat::waitSocket(socket, plat::kWaitWritable, kPollPeriodMs, &ready);
    if (w < 0) {
      if (m_bRunning) SetSystemError();
      break;
    }
    // m_LastRockSent is left alone, so the keep-alive stays due and the next pass tries again
    // without the long wait.
    if (w == 0 || !(ready & plat::kWaitWritable)) {
      LMC1_LOG(Logger::LEVEL_NOTICE, "AliveThread !FD_ISSET(fsWrite)");
      continue;
    }
    const int sent = m_Socket.Send(kRock, sizeof kRock, 0);
    if (sent != static_cast<int>(sizeof kRock)) {
      // A short send leaves no socket error behind, so one is set for SetSystemError to report.
      if (sent >= 0) plat::setLastSocketError(plat::SystemError::TimedOut);
      if (m_bRunning) SetSystemError();
      break;
    }
    m_LastRockSent = plat::tickCountMs();
    LMC1_LOG(Logger::LEVEL_VERBOSE, "==> Send ROCK %d", static_cast<int>(m_LastRockSent.load()));
  }
  LMC1_LOG(Logger::LEVEL_INFO, "AliveThread end");
}

void CmdClient::OnPeerAlive() {
  m_LastAlive = plat::tickCountMs();
  LMC1_LOG(Logger::LEVEL_VERBOSE, "OnPeerAlive %d", static_cast<int>(m_LastAlive.load()));
}

// Peeks until four bytes are there, at most 50 times, so an incomplete token stays in the socket.
// Returns 4 once they are consumed, even when they are not ROLL; in that case only the sign of
// life is missing.
int CmdClient::OnCustCommand() {
  char roll[4];
  int n = 0;
  for (int attempt = 0;; ++attempt) {
    n = m_Socket.Recv(roll, 4, MSG_PEEK, kParamReadTimeoutMs);
    if (n == 0 || n == -1) return n;
    if (n >= 4) break;
    LMC1_LOG(Logger::LEVEL_NOTICE, "OnCustCommand recv few bytes %d", n);
    if (attempt == 49) {
      LMC1_LOG(Logger::LEVEL_NOTICE, "OnCustCommand not enough ROLL 4 bytes %d", n);
      return n;
    }
    plat::sleepMs(kPollPeriodMs);
  }
  const int read = m_Socket.Recv(roll, 4, 0, kParamReadTimeoutMs);
  if (read != 4) {
    LMC1_LOG(Logger::LEVEL_WARN, "OnCustCommand recv len mismatch peek len %d", read);
    return read;
  }
  if (std::memcmp(roll, "ROLL", 4) == 0) {
    LMC1_LOG(Logger::LEVEL_VERBOSE, "<== Got ROLL");
    OnPeerAlive();
  } else {
    LMC1_LOG(Logger::LEVEL_NOTICE, "OnCustCommand not ROLL");
  }
  return 4;
}

void CmdClient::OnConnectClose() {
  ProtocolBase::OnConnectClose();
  LMC1_LOG(Logger::LEVEL_ERROR, "Command socket disconnected!");
}

void CmdClient::CloseConnect() {
  LMC1_LOG(Logger::LEVEL_INFO, "CloseConnect %d", m_PlayState.load());
  // A request waiting on another thread holds the command lock: it gives up
  // within one poll period once these are set.
  CancelConnect();
  m_bRunning = false;
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  ProtocolBase::CloseConnect();
  m_PlayState = kIdle;
  m_EncryptMode = kEncryptClosed;
  // Socket numbers are reused by the system. Without this clearing, a new socket with an old
  // number would skip its ROCK and inherit the old reply.
  std::lock_guard<std::mutex> handshakeGuard(m_HandshakeLock);
  m_AliveReplies.clear();
  m_AliveSent.clear();
}
