/*
 * Sends audio as numbered chunks over one connection and adapts to what the receiver reports about
 * itself. Init() connects or takes over a socket, then FormatStep() sends the format header and
 * waits for a version. That version decides the chunk size and, in SendAudioChunk(), the marker
 * byte and whether late audio may be dropped. Acknowledgements and the version come in through
 * handlers registered in the constructor and reach the sending side through shared members. Init()
 * must succeed before chunks are sent.
 */
#include "lmc1/audio_proto.h"

#include <sys/utsname.h>

#include <algorithm>
#include <chrono>

#include "lmc1/lmc1_log.h"
#include "lmc1/wire_bytes.h"
#include "platform/sockets.h"

namespace plat = lumacast::platform;
using namespace lmc1wire;

namespace {

const char kPrefix[8] = {'A', 'u', 'd', 'i', 'o', 'P', 'r', 'o'};
constexpr int kSendReceiveTimeoutSeconds = 15;
constexpr int kConnectTimeoutSeconds = 10;
constexpr std::uint16_t kMarkerVersion = 4096;
constexpr std::uint16_t kLastDroppingVersion = 4097;
constexpr std::uint8_t kMarker = 0x12;

}  // namespace

AudioProto::AudioProto() {
  LMC1_LOG(Logger::LEVEL_INFO, "======== Begin Audio Projection Log ========");
  LMC1_LOG(Logger::LEVEL_INFO, "This program is compiled on %s %s", __DATE__, __TIME__);
  utsname system{};
  if (uname(&system) == 0)
    LMC1_LOG(Logger::LEVEL_INFO, "System version: %s %s %s", system.sysname, system.release, system.version);
  else
    LMC1_LOG(Logger::LEVEL_NOTICE, "SetLog uname failed");
  SetParamReader(0x10, [this](std::string& params) {
    LMC1_LOG(Logger::LEVEL_DEBUG, "RecvChunkAckData sock:%d", m_Socket.GetSocket());
    return RecvParams(params, 4);
  });
  SetCommandHandler(0x10, [this](const std::string& params) { return OnRecvChunkAck(params); });
  SetParamReader(0x14, [this](std::string& params) {
    LMC1_LOG(Logger::LEVEL_DEBUG, "RecvReceiverVer sock:%d", m_Socket.GetSocket());
    return RecvParams(params, 34);
  });
  SetCommandHandler(0x14, [this](const std::string& params) { return OnRecvReceiverVer(params); });
  SetQuietEvent(0x10, true);
}

AudioProto::~AudioProto() {
  // The handlers capture this, so threads that may call them must end before the members they use
  // are destroyed.
  StopThreads();
  LMC1_LOG(Logger::LEVEL_INFO, "======== End Audio Projection Log ========");
}

int AudioProto::OnRecvChunkAck(const std::string& params) {
  m_AckedSequence = static_cast<std::int32_t>(BE32(params.data()));
  LMC1_LOG(Logger::LEVEL_DEBUG, "OnRecvChunkAck %d sock:%d", m_AckedSequence.load(), m_Socket.GetSocket());
  return -1;
}

int AudioProto::OnRecvReceiverVer(const std::string& params) {
  const std::uint16_t version = BE16(params.data());
  const std::int32_t rate = static_cast<std::int32_t>(BE32(params.data() + 2));
  const std::uint16_t value = BE16(params.data() + 6);
  // Zero fields fall back to 44100 and 8192. Both are stored before the version, so whoever sees
  // the new version finds them set.
  m_ReceiverSampleRate = rate == 0 ? 44100 : rate;
  m_ReceiverValue = value == 0 ? 8192 : value;
  {
    // FormatStep() tests the version under this same lock, so the change and its notification
    // cannot slip in between that test and the wait.
    std::lock_guard<std::mutex> guard(m_VersionLock);
    m_ReceiverVersion = version;
  }
  m_VersionCondition.notify_all();
  LMC1_LOG(Logger::LEVEL_DEBUG, "OnRecvReceiverVer %d %d %d sock:%d", version, m_ReceiverSampleRate.load(),
           m_ReceiverValue.load(), m_Socket.GetSocket());
  return -1;
}

int AudioProto::Init(Handle socket, const std::string& host, std::uint16_t port, int sampleRate, int channels,
                     int bitsPerSample) {
  LMC1_LOG(Logger::LEVEL_INFO, "Init %d %s %d %d %d %d", socket, host.c_str(), port, sampleRate, channels,
           bitsPerSample);
  CloseConnect();
  m_InitSocket = socket;
  if (!host.empty()) {
    m_Host = host;
    m_Port = port;
  }
  m_Channels = channels;
  m_BitsPerSample = bitsPerSample;
  m_SampleRate = sampleRate;
  m_TimeBase = 0;
  // Cleared before connecting, or the version of the previous receiver would end the wait in
  // FormatStep() at once.
  m_ReceiverVersion = 0;
  SetCmdPrefix(kPrefix, sizeof kPrefix);
  SetSndRcvTimeout(kSendReceiveTimeoutSeconds);
  const int r = socket == plat::kInvalidSocket ? OpenConnect(m_Host, {m_Port}, 0, kConnectTimeoutSeconds)
                                               : InitSocket(socket, 0);
  if (r != 0) return GetErrorCode();
  if (FormatStep() != 0) return GetErrorCode();
  // 44100 Hz, 2 channels and 16 bits give 352800 bytes. The product is formed in long long because
  // it could overflow an int, and the bound below keeps the cast to int exact.
  const long long twoSeconds = static_cast<long long>(sampleRate) * channels * bitsPerSample / 8 * 2;
  if (twoSeconds > 0 && twoSeconds < (1 << 30))
    plat::setBufferSizes(m_Socket.GetSocket(), 0, static_cast<int>(twoSeconds));
  return SetError(0);
}

int AudioProto::FormatStep() {
  m_AckedSequence = 0;
  m_SentSequence = 0;
  std::string header;
  AppendBE32(header, static_cast<std::uint32_t>(m_SampleRate));
  AppendBE32(header, static_cast<std::uint32_t>(m_Channels));
  AppendBE32(header, static_cast<std::uint32_t>(m_BitsPerSample));
  header += '\x01';
  header.append(31, '\0');
  const int sent = m_Socket.Send(header.data(), static_cast<int>(header.size()), 0);
  if (sent != static_cast<int>(header.size())) {
    // A short count means that Send() ran out of time, for which it sets no error, so one is
    // stored before SetSystemError().
    if (sent >= 0) plat::setLastSocketError(plat::SystemError::TimedOut);
    return SetSystemError();
  }

  // The version arrives on the dispatcher thread; a lost connection ends
  // the wait at once. The wait is bounded by the clock (700 steps of 15 ms),
  // not by counting steps that a loaded machine stretches.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kVersionWaitSteps * kVersionWaitStepMs);
  for (;;) {
    if (!m_Socket.IsValid()) return SetError(-6527004, L"Receiver version");
    if (m_ReceiverVersion >= kMarkerVersion) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      // Without a version of 4096 or more in time, the prefix is emptied, and SendAudioChunk()
      // leaves out the marker byte as well.
      SetCmdPrefix(nullptr, 0);
      break;
    }
    std::unique_lock<std::mutex> guard(m_VersionLock);
    // Capped at one step so that the socket test above is repeated even when no notification
    // comes.
    m_VersionCondition.wait_for(guard, std::min<std::chrono::steady_clock::duration>(
                                           deadline - now, std::chrono::milliseconds(kVersionWaitStepMs)),
                                [this] { return m_ReceiverVersion >= kMarkerVersion; });
  }
  // Version 4096 and below get chunks of 65536 bytes, 4097 and above 196608.
  m_ChunkSize = m_ReceiverVersion > kMarkerVersion ? 0x30000u : 65536u;
  return SetError(0);
}

int AudioProto::ReInit() {
  LMC1_LOG(Logger::LEVEL_INFO, "ReInit");
  return Init(m_InitSocket, m_Host, m_Port, m_SampleRate, m_Channels, m_BitsPerSample);
}

int AudioProto::SendAudioChunk(std::uint32_t length, const void* data, std::int32_t timestamp,
                               std::uint32_t value) {
  if (!IsConnected()) return SetError(-6527004, L"Invalid m_Socket");
  const std::uint16_t version = m_ReceiverVersion;
  const std::int32_t acked = m_AckedSequence;
  const std::int32_t sent = m_SentSequence;
  // Drops the whole call when the receiver lags by more than three chunks. With acked 5 and sent
  // 9, 5 + 3 < 9 drops it and sets acked to 6; the next call finds 6 + 3 not below 9 and goes out,
  // so a silent receiver still gets some audio. Before the first acknowledgement nothing is
  // dropped.
  if (acked != 0 && version <= kLastDroppingVersion &&
      static_cast<std::uint32_t>(acked) + 3u < static_cast<std::uint32_t>(sent)) {
    LMC1_LOG(Logger::LEVEL_NOTICE, "SendAudioChunk drop one audio chunk %d %d", acked, sent);
    m_AckedSequence = sent - 3;
    return SetError(kChunkDropped);
  }
  // Zero stands for not yet set. Without a preset the first timestamp becomes the base: 1000 and
  // then 1020 go out as 0 and 20.
  if (m_TimeBase == 0) m_TimeBase = m_PresetTimeBase != 0 ? m_PresetTimeBase : timestamp;
  const std::uint32_t relative = static_cast<std::uint32_t>(timestamp - m_TimeBase);
  const std::uint32_t chunkSize = m_ChunkSize;
  const auto* bytes = static_cast<const char*>(data);
  std::uint32_t offset = 0;
  std::string chunk;
  while (offset < length) {
    // 150000 bytes at 65536 a chunk go out as 65536, 65536 and 18928, with three sequence numbers
    // but the same time and value.
    const std::uint32_t piece = std::min(chunkSize, length - offset);
    const std::int32_t sequence = ++m_SentSequence;
    chunk.clear();
    if (version >= kMarkerVersion) chunk += static_cast<char>(kMarker);
    AppendBE32(chunk, piece);
    AppendBE32(chunk, static_cast<std::uint32_t>(sequence));
    AppendBE32(chunk, relative);
    AppendBE32(chunk, value);
    chunk.append(20, '\0');
    chunk.append(bytes + offset, piece);
    LMC1_LOG(Logger::LEVEL_VERBOSE, "SendAudioChunk %d %d %lu sock:%d", static_cast<int>(piece), sequence,
             static_cast<unsigned long>(relative), m_Socket.GetSocket());
    // The prefix goes in front; anything short of the whole chunk failed.
    const int whole = static_cast<int>(CommandPrefix().size() + chunk.size());
    const int sent = SendCommandData(chunk.data(), static_cast<int>(chunk.size()), 0, false);
    if (sent != whole) {
      if (sent >= 0) plat::setLastSocketError(plat::SystemError::TimedOut);
      return SetSystemError();
    }
    offset += piece;
  }
  return SetError(0);
}
