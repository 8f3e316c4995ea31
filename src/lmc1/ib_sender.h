#pragma once
// The image-block video connection of a first-generation send stream. Every
// encoded frame (JPEG or H.264) travels as one image-block packet (46-byte
// header, payload, 42-byte trailer) written raw; the receiver answers with
// acknowledgement frames ("vyrib\0\0", 0x10, sequence number) and nothing
// else. A connection counts only after the receiver's opening
// acknowledgement, and at most queue size + offset packets are on their way
// unacknowledged before the sender holds back.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "lmc1/protocol_base.h"

class IBSender : public ProtocolBase {
 public:
  static constexpr std::uint16_t kDefaultPorts[2] = {515, 8080};
  static constexpr std::size_t kHeaderSize = 46;
  static constexpr std::size_t kTrailerSize = 42;
  // Longest time one packet may take to leave.
  static constexpr unsigned kSendLimitMs = 30000;

  IBSender();
  ~IBSender() override;

  int ServerHandshake(Handle socket) override;

  virtual void SetHandshake(bool required);
  // Builds and sends one packet; the bytes sent or a negative error. x or y
  // negative centres the image in the receiver's area (dw x dh).
  virtual int SendImageData(const std::uint8_t* data, std::uint32_t size, int x, int y, int w, int h,
                            std::uint8_t cd, std::uint16_t dw, std::uint16_t dh, std::uint8_t layout,
                            std::uint32_t value);
  // Connects to every port at once (10 s) and takes the first socket whose
  // opening acknowledgement arrives.
  virtual int OpenConnect(std::uint32_t addressNetworkOrder, const std::vector<std::uint16_t>& ports);
  using ProtocolBase::OpenConnect;
  virtual int InitSocket(Handle socket);
  using ProtocolBase::InitSocket;
  virtual void SetIbQueueSize(int count);
  virtual void SetIbQueueSizeOffset(int count);
  // Packets sent and not yet acknowledged.
  virtual int GetSendVideoQueueUsed();
  // Waits until at most limit packets are unacknowledged; false on time-out
  // or a lost connection.
  virtual bool WaitSendVideoQueue(int limit, int timeoutMs);
  // Appends the payload to the packet being built; false when it cannot be
  // protected as the connection requires (nothing is sent then).
  virtual bool AppendPayload(std::string& packet, const std::uint8_t* data, std::uint32_t size);
  // The payload bytes as they go on the wire: the caller's own bytes when
  // they go as they are (no copy is made), else a copy built by
  // AppendPayload into scratch; nullptr when they cannot be protected. A
  // class that changes what AppendPayload writes overrides this as well.
  virtual const std::uint8_t* WirePayload(const std::uint8_t* data, std::uint32_t size, std::string& scratch);
  // An acknowledgement (on the network thread, as soon as it is read).
  virtual int OnRecvIbAck(const std::string& params);

  // The whole acknowledgement frames at the front of data (prefix, code
  // 0x10, a 4-byte sequence number), at most `most` of them: their numbers
  // go to numbers, their count to *count. Returns the bytes they take; it
  // stops at the first byte that does not continue an acknowledgement, and
  // leaves a frame cut short for the next read.
  static std::size_t ParseAcknowledgements(const char* data, std::size_t size, const std::string& prefix,
                                           std::uint32_t* numbers, std::size_t most, std::size_t* count);

  std::uint32_t GetSentCount() const { return m_SentCount; }
  std::uint32_t GetAckedCount() const { return m_AckedCount; }

 protected:
  // Every acknowledgement waiting in the bytes read, taken in one pass.
  std::size_t TakeFramesInPlace(const std::string& prefix) override;

 private:
  int AfterConnect(const char* what);

  std::atomic<bool> m_bHandshake{true};
  std::mutex m_HandshakeLock;
  std::map<Handle, std::string> m_HandshakeBuffers;
  std::atomic<int> m_QueueSize{4};
  std::atomic<int> m_QueueSizeOffset{0};
  std::atomic<std::uint32_t> m_AckedCount{0};
  std::atomic<std::uint32_t> m_SentCount{0};
  std::mutex m_AckLock;
  std::condition_variable m_AckCondition;
  std::mutex m_PacketLock;
  // A protected copy of the payload being sent (only when one is needed).
  std::string m_Payload;
};
