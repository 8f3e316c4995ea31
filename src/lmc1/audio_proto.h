#pragma once
// The PCM audio connection of a first-generation send stream. After
// connecting, the sender announces the format with a raw 44-byte header and
// waits up to 10.5 s for the receiver's version message; the version decides
// whether chunks carry the 0x12 marker (from 4096), how large a chunk may be
// (192 KiB above 4096, else 64 KiB) and whether late chunks are dropped (up
// to 4097). A receiver that never tells its version is still served, without
// prefix, marker or dropping.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "lmc1/protocol_base.h"

class AudioProto : public ProtocolBase {
 public:
  static constexpr std::uint16_t kDefaultPort = 1688;
  static constexpr std::size_t kFormatHeaderSize = 44;
  static constexpr std::size_t kChunkHeaderSize = 36;
  // The result of a chunk dropped by the drop rule.
  static constexpr int kChunkDropped = 10;
  // Longest wait for the receiver's version: 700 waits of 15 ms.
  static constexpr int kVersionWaitSteps = 700;
  static constexpr int kVersionWaitStepMs = 15;

  AudioProto();
  ~AudioProto() override;

  // Connects (socket -1) or adopts the socket, sends the format header and
  // waits for the receiver's version; 0 or a negative error.
  int Init(Handle socket, const std::string& host, std::uint16_t port, int sampleRate, int channels,
           int bitsPerSample);
  // Init again with the stored socket, host, port and format.
  int ReInit();
  // Sends PCM as chunks: 0, kChunkDropped, or a negative error.
  int SendAudioChunk(std::uint32_t length, const void* data, std::int32_t timestamp, std::uint32_t value);
  int SendAudioChunk(std::uint32_t length, const void* data, std::int32_t timestamp) {
    return SendAudioChunk(length, data, timestamp, 0);
  }
  int OnRecvChunkAck(const std::string& params);
  int OnRecvReceiverVer(const std::string& params);

  std::uint16_t GetReceiverVersion() const { return m_ReceiverVersion; }
  std::uint32_t GetChunkSize() const { return m_ChunkSize; }
  std::int32_t GetAckedSequence() const { return m_AckedSequence; }
  std::int32_t GetSentSequence() const { return m_SentSequence; }

 private:
  int FormatStep();

  std::atomic<std::int32_t> m_AckedSequence{0};
  std::atomic<std::int32_t> m_SentSequence{0};
  std::atomic<std::uint16_t> m_ReceiverVersion{0};
  std::atomic<std::int32_t> m_ReceiverSampleRate{44100};
  std::atomic<std::uint32_t> m_ChunkSize{65536};
  std::atomic<std::int32_t> m_ReceiverValue{8192};
  Handle m_InitSocket = -1;
  std::string m_Host;
  std::uint16_t m_Port = 0;
  int m_SampleRate = 44100, m_Channels = 2, m_BitsPerSample = 16;
  std::int32_t m_TimeBase = 0;
  std::int32_t m_PresetTimeBase = 0;
  std::mutex m_VersionLock;
  std::condition_variable m_VersionCondition;
};
