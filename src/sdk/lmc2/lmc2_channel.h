#pragma once
// The byte pipe under every second-generation connection (command, video and
// audio). Failures go to the channel's own error record.
#include <sys/socket.h>

#include <atomic>
#include <string>

#include "foundation/kt_error_handler.h"

class Lmc2Channel : public KTErrorHandler {
 public:
  ~Lmc2Channel() override = default;

  virtual void Reserved() = 0;
  virtual int Close() = 0;
  // Sends the whole buffer; the byte count, or a negative code.
  virtual int Send(const void* data, int length, int flags) = 0;
  // Receives up to length bytes while *keepWaiting holds (null: always) and
  // the time-out has not passed. The count (0: peer closed), or a negative code.
  virtual int RecvAll(void* buffer, int length, int flags, const std::atomic<bool>* keepWaiting,
                      int timeoutMs) = 0;
  virtual int Recv(void* buffer, int length, int flags, int timeoutMs) = 0;
  virtual int RecvDefault(void* buffer, int length, int flags) = 0;
  virtual int GetChannelType() const { return channelType_; }
  // True while the socket still has a local address (the connection exists).
  virtual bool GetLocalAddress(sockaddr* out) = 0;
  virtual void InitSocket() = 0;
  // 2 ready, 1 not ready within 30 ms, negative on failure.
  virtual int WaitReadable() = 0;
  virtual int WaitWritable() = 0;
  virtual int ReConnect() = 0;
  virtual void SetTimeout(int seconds) { timeoutSeconds_ = seconds; }
  virtual int GetTimeout() const { return timeoutSeconds_; }
  virtual void SetAbort(bool abort) { abort_.store(abort); }

  static constexpr int kDefaultRecvTimeoutMs = 5000;
  // Polling granularity of every wait.
  static constexpr int kPollSliceMs = 30;

 protected:
  int channelType_ = 0;
  std::atomic<int> timeoutSeconds_{30};
  std::atomic<bool> abort_{false};
};
