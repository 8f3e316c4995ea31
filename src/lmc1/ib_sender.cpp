#include "lmc1/ib_sender.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "lmc1/lmc1_log.h"
#include "lmc1/wire_bytes.h"
#include "platform/sockets.h"
#include "platform/time_services.h"

namespace plat = lumacast::platform;
using namespace lmc1wire;

namespace {

const char kPrefix[7] = {'v', 'y', 'r', 'i', 'b', 0, 0};
constexpr int kOpenTimeoutSeconds = 10;
constexpr int kSendBufferBytes = 0x300000;
// Flow control: short waits for an acknowledgement, at most this many.
constexpr int kFlowWaitMs = 5;
constexpr int kFlowWaits = 250;
// Acknowledgements that may have piled up are taken in one read (a window
// of four leaves at most four waiting; room for more costs nothing).
constexpr std::size_t kAckReadAhead = 12 * 16;
constexpr std::size_t kAckFrameSize = 12;
constexpr std::uint8_t kAckCode = 0x10;

}  // namespace

constexpr std::uint16_t IBSender::kDefaultPorts[2];

IBSender::IBSender() {
  SetCmdPrefix(kPrefix, sizeof kPrefix);
  // An acknowledgement is handled as soon as it is read: a sender held by
  // flow control then waits for one thread's wake-up, not two.
  SetParamReader(0x10, [this](std::string& params) {
    const int r = RecvParams(params, 4);
    if (r > 0) OnRecvIbAck(params);
    return r;
  });
  SetHandledByReader(0x10);
  SetQuietEvent(0x10, true);
}

IBSender::~IBSender() { StopThreads(); }

void IBSender::SetHandshake(bool required) { m_bHandshake = required; }

int IBSender::ServerHandshake(Handle socket) {
  if (!m_bHandshake) return 0;
  std::lock_guard<std::mutex> guard(m_HandshakeLock);
  std::string& buffer = m_HandshakeBuffers[socket];
  if (buffer.size() < 12) {
    char bytes[12];
    const int n = plat::socketRecv(socket, bytes, 12 - buffer.size(), MSG_DONTWAIT);
    if (n > 0) buffer.append(bytes, static_cast<std::size_t>(n));
  }
  if (buffer.size() < 12) return -1;
  static const char kOpening[12] = {'v', 'y', 'r', 'i', 'b', 0, 0, 0x10, 0, 0, 0, 0};
  if (std::memcmp(buffer.data(), kOpening, 12) != 0) return kHandshakeRefused;
  LMC1_LOG(Logger::LEVEL_INFO, "IB connection handshake OK!");
  return 0;
}

int IBSender::AfterConnect(const char* what) {
  // Linux caps the buffer at the system's limit; the size obtained is logged.
  if (!plat::setBufferSizes(m_Socket.GetSocket(), 0, kSendBufferBytes))
    LMC1_LOG(Logger::LEVEL_WARN, "%s setsockopt(SO_SNDBUF) failed %d", what,
             plat::windowsNumberFromError(plat::lastSocketError()));
  m_AckedCount = 0;
  m_SentCount = 0;
  return SetError(0);
}

int IBSender::OpenConnect(std::uint32_t addressNetworkOrder, const std::vector<std::uint16_t>& ports) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = addressNetworkOrder;
  const std::string host = plat::addressText(reinterpret_cast<sockaddr*>(&address));
  LMC1_LOG(Logger::LEVEL_DEBUG, "OpenConnect %s %d", host.c_str(), static_cast<int>(ports.size()));
  {
    std::lock_guard<std::mutex> guard(m_HandshakeLock);
    m_HandshakeBuffers.clear();
  }
  if (ProtocolBase::OpenConnect(host, ports, 0, kOpenTimeoutSeconds) != 0) return GetErrorCode();
  return AfterConnect("OpenConnect");
}

int IBSender::InitSocket(Handle socket) {
  LMC1_LOG(Logger::LEVEL_DEBUG, "InitSocket %d", socket);
  {
    std::lock_guard<std::mutex> guard(m_HandshakeLock);
    m_HandshakeBuffers.clear();
  }
  if (ProtocolBase::InitSocket(socket, 0) != 0) return GetErrorCode();
  return AfterConnect("InitSocket");
}

void IBSender::SetIbQueueSize(int count) {
  m_QueueSize = count;
  LMC1_LOG(Logger::LEVEL_DEBUG, "SetIbQueueSize %d ", count);
}

void IBSender::SetIbQueueSizeOffset(int count) {
  m_QueueSizeOffset = count;
  LMC1_LOG(Logger::LEVEL_DEBUG, "SetIbQueueSizeOffset %d ", count);
}

int IBSender::GetSendVideoQueueUsed() {
  const int used = static_cast<int>(m_SentCount - m_AckedCount);
  LMC1_LOG(Logger::LEVEL_VERBOSE, "GetSendVideoQueueUsed %d ", used);
  return used;
}

bool IBSender::WaitSendVideoQueue(int limit, int timeoutMs) {
  LMC1_LOG(Logger::LEVEL_VERBOSE, "WaitSendVideoQueue %d %d ", limit, timeoutMs);
  int remaining = timeoutMs;
  while (remaining > 0) {
    {
      std::unique_lock<std::mutex> guard(m_AckLock);
      m_AckCondition.wait_for(guard, std::chrono::milliseconds(std::min(remaining, 100)));
    }
    if (static_cast<int>(m_SentCount - m_AckedCount) <= limit) return true;
    if (!IsConnected()) return false;
    remaining -= 100;
  }
  return false;
}

int IBSender::OnRecvIbAck(const std::string& params) {
  {
    std::lock_guard<std::mutex> guard(m_AckLock);
    m_AckedCount = BE32(params.data());
  }
  m_AckCondition.notify_all();
  LMC1_LOG(Logger::LEVEL_VERBOSE, "OnRecvIbAck %d sock:%d", static_cast<int>(m_AckedCount.load()),
           m_Socket.GetSocket());
  return 1;
}

std::size_t IBSender::ParseAcknowledgements(const char* data, std::size_t size, const std::string& prefix,
                                           std::uint32_t* numbers, std::size_t most, std::size_t* count) {
  *count = 0;
  const std::size_t frame = prefix.size() + 5;
  if (!data || prefix.empty() || !numbers) return 0;
  std::size_t taken = 0;
  while (*count < most && size - taken >= frame) {
    const char* at = data + taken;
    if (std::memcmp(at, prefix.data(), prefix.size()) != 0 ||
        static_cast<std::uint8_t>(at[prefix.size()]) != kAckCode)
      break;
    numbers[(*count)++] = BE32(at + prefix.size() + 1);
    taken += frame;
  }
  return taken;
}

std::size_t IBSender::TakeFramesInPlace(const std::string& prefix) {
  struct Batch {
    const std::string& prefix;
    std::uint32_t numbers[kAckReadAhead / kAckFrameSize];
    std::size_t count;
  } batch{prefix, {}, 0};
  const std::size_t taken = m_Socket.TakeBuffered(
      [](const char* data, std::size_t size, void* context) {
        auto* b = static_cast<Batch*>(context);
        return ParseAcknowledgements(data, size, b->prefix, b->numbers, sizeof b->numbers / sizeof b->numbers[0],
                                     &b->count);
      },
      &batch);
  if (batch.count == 0) return taken;
  OnPeerAlive();
  LMC1_LOG(Logger::LEVEL_VERBOSE, "<== %d acknowledgements in one read sock:%d this:%p",
           static_cast<int>(batch.count), m_Socket.GetSocket(), static_cast<void*>(this));
  std::string params(4, '\0');
  for (std::size_t i = 0; i < batch.count; ++i) {
    PutBE32(reinterpret_cast<std::uint8_t*>(&params[0]), batch.numbers[i]);
    OnRecvIbAck(params);
  }
  return taken;
}

bool IBSender::AppendPayload(std::string& packet, const std::uint8_t* data, std::uint32_t size) {
  packet.append(reinterpret_cast<const char*>(data), size);
  return true;
}

const std::uint8_t* IBSender::WirePayload(const std::uint8_t* data, std::uint32_t, std::string&) { return data; }

int IBSender::SendImageData(const std::uint8_t* data, std::uint32_t size, int x, int y, int w, int h,
                            std::uint8_t cd, std::uint16_t dw, std::uint16_t dh, std::uint8_t layout,
                            std::uint32_t value) {
  // The number is taken only by a packet that leaves: one that could not be
  // built or sent is not counted as on its way.
  const std::uint32_t sequence = m_SentCount + 1;
  const int passedX = x, passedY = y;
  if (x < 0 || y < 0) {
    x = std::abs(static_cast<int>(dw) - w) / 2;
    y = std::abs(static_cast<int>(dh) - h) / 2;
  }
  int columnOffset = 0, rowOffset = 0;
  if (layout == 2 || layout == 4) columnOffset = dw / 2;
  if (layout == 3 || layout == 4) rowOffset = dh / 2;
  const std::uint16_t X = static_cast<std::uint16_t>(x + columnOffset);
  const std::uint16_t Y = static_cast<std::uint16_t>(y + rowOffset);
  const std::uint16_t X2 = static_cast<std::uint16_t>(X + w - 1);
  const std::uint16_t Y2 = static_cast<std::uint16_t>(Y + h - 1);

  // Header and trailer are built here; the payload goes out from where it
  // is (or from the connection's one buffer when it is protected), all
  // three in one gathered send.
  std::lock_guard<std::mutex> packetGuard(m_PacketLock);
  const std::uint8_t* payload = WirePayload(data, size, m_Payload);
  if (!payload) return GetErrorCode();
  std::uint8_t header[kHeaderSize];
  std::memcpy(header, "KOTABIB\x20", 8);
  header[8] = cd;
  header[9] = 0;
  PutBE32(header + 10, value);
  PutBE16(header + 14, X);
  PutBE16(header + 16, Y);
  PutBE16(header + 18, X2);
  PutBE16(header + 20, Y2);
  PutBE32(header + 22, size);
  PutBE32(header + 26, size + X + Y + X2 + Y2);
  PutBE32(header + 30, size);
  PutBE32(header + 34, size);
  std::memcpy(header + 38, "VSMK", 4);
  PutBE32(header + 42, 20070810u);
  std::uint8_t trailer[kTrailerSize] = {};
  PutBE32(trailer, sequence);
  trailer[4] = layout;
  PutBE16(trailer + 5, 1);
  PutBE16(trailer + 7, 1);
  std::memcpy(trailer + 36, "IBTAIL", 6);
  const plat::SendPiece pieces[3] = {{header, kHeaderSize}, {payload, size}, {trailer, kTrailerSize}};

  const int length = static_cast<int>(kHeaderSize + size + kTrailerSize);
  int result;
  const int sent = m_Socket.SendPieces(pieces, 3, 0);
  if (sent == length) {
    m_SentCount = sequence;
    result = SetError(length);
  } else if (sent < 0 && m_Socket.IsValid()) {
    result = SetSystemError();
  } else {
    // The send limit passed, or the connection went away meanwhile.
    result = SetError(-6528203);
  }
  LMC1_LOG(Logger::LEVEL_VERBOSE, "SendImageData size:%d x:%d y:%d w:%d h:%d cd:%d sn:%d dw:%d dh:%d split:%d",
           result, passedX, passedY, w, h, cd, static_cast<int>(sequence), dw, dh, layout);

  // Hold the caller while too many packets are unacknowledged, but never
  // longer than the bounded number of short waits. The window is judged
  // under the lock the acknowledgement is counted under, so one that comes
  // between the look and the wait wakes the caller at once instead of
  // leaving it asleep for a whole wait.
  const auto windowOpen = [this] {
    const std::uint32_t allowed = static_cast<std::uint32_t>(m_QueueSize + m_QueueSizeOffset) + m_AckedCount - 1;
    return !(allowed < m_SentCount) || !m_Socket.IsValid();
  };
  // The waiting thread reads the acknowledgement itself when it can: the
  // network thread's wake-up and hand-over are then not in the way. The
  // whole hold is bounded by the short waits' sum, whoever reads.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFlowWaits * kFlowWaitMs);
  struct ForegroundReader {
    explicit ForegroundReader(std::atomic<int>& count) : count_(count) { ++count_; }
    ~ForegroundReader() { --count_; }
    std::atomic<int>& count_;
  } reading(m_ForegroundReaders);
  for (;;) {
    {
      std::unique_lock<std::mutex> ackGuard(m_AckLock);
      if (windowOpen()) break;
    }
    if (std::chrono::steady_clock::now() >= until) break;
    if (m_bRunning) {
      const int read = ReadFrameIfReady(kFlowWaitMs, kAckReadAhead);
      if (read == 0 || read == 1) continue;  // a frame came, or the wait was spent
      if (read < 0) break;  // the connection is lost: no acknowledgement comes
    }
    // The network thread is reading: its acknowledgement wakes this one.
    std::unique_lock<std::mutex> ackGuard(m_AckLock);
    m_AckCondition.wait_for(ackGuard, std::chrono::milliseconds(kFlowWaitMs), windowOpen);
  }
  return result;
}
