#pragma once
// A TCP channel: parallel connect to a list of ports (first to connect wins),
// whole-buffer sends and bounded receives over SocketWrapper.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/socket_wrapper.h"
#include "sdk/lmc2/lmc2_channel.h"

class SocketChannel : public Lmc2Channel {
 public:
  using Handle = SocketWrapper::Handle;

  SocketChannel();
  // Adopts an already connected socket.
  explicit SocketChannel(Handle socket);
  ~SocketChannel() override;

  void Reserved() override {}
  int Close() override;
  int Send(const void* data, int length, int flags) override;
  int RecvAll(void* buffer, int length, int flags, const std::atomic<bool>* keepWaiting,
              int timeoutMs) override;
  int Recv(void* buffer, int length, int flags, int timeoutMs) override;
  int RecvDefault(void* buffer, int length, int flags) override;
  bool GetLocalAddress(sockaddr* out) override;
  void InitSocket() override;
  int WaitReadable() override;
  int WaitWritable() override;
  int ReConnect() override;
  void SetTimeout(int seconds) override;

  // Connects to the first port of the list that accepts, all tried at once.
  // 0, or a negative code with the details in the error record.
  int OpenSocket(const char* host, const std::vector<std::uint16_t>& ports, int timeoutSeconds);
  // The options every socket gets before it connects.
  void InitSocket(Handle socket);
  Handle GetSocket() const { return wrapper_.GetSocket(); }

 private:
  // The negated Windows number of the last socket failure.
  static int LastSocketCode();
  bool CheckSocket();
  int Wait(unsigned events);

  SocketWrapper wrapper_;
  std::mutex openLock_;
  std::string host_;
  std::vector<std::uint16_t> ports_;
  int connectTimeoutSeconds_ = 10;
};
