// The second-generation command connection's reader on hostile bytes: prefix
// search, keep-alives, forwarded messages and unknown codes. The network
// thread's rounds run right here over a channel that holds the input and
// then reads as closed, and what they queue is run on this thread too: no
// thread, socket or sleep per input.
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "sdk/lmc2/client_base_upc.h"
#include "sdk/lmc2/lmc2_channel.h"

namespace {

// The input as the peer's bytes, then the end of the connection. Whatever
// the client writes goes nowhere.
class InputChannel : public Lmc2Channel {
 public:
  InputChannel(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  void Reserved() override {}
  int Close() override {
    closed_ = true;
    return 0;
  }
  int Send(const void*, int length, int) override { return closed_ ? -1 : length; }
  int RecvAll(void* buffer, int length, int flags, const std::atomic<bool>*, int) override {
    if (length <= 0) return 0;
    const size_t n = std::min(static_cast<size_t>(length), size_ - offset_);
    if (n > 0) std::memcpy(buffer, data_ + offset_, n);
    if (!(flags & MSG_PEEK)) offset_ += n;
    return static_cast<int>(n);
  }
  int Recv(void* buffer, int length, int flags, int timeoutMs) override {
    return RecvAll(buffer, length, flags, nullptr, timeoutMs);
  }
  int RecvDefault(void* buffer, int length, int flags) override {
    return RecvAll(buffer, length, flags, nullptr, kDefaultRecvTimeoutMs);
  }
  bool GetLocalAddress(sockaddr*) override { return !closed_; }
  void InitSocket() override {}
  // Always readable: bytes, or the end of the connection.
  int WaitReadable() override { return 2; }
  int WaitWritable() override { return 2; }
  int ReConnect() override { return -1; }

  size_t consumed() const { return offset_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  bool closed_ = false;
};

class FuzzClient : public Lumacast2::ClientBaseUPC {
 public:
  ~FuzzClient() override { StopCarrierThreads(); }

  // The rounds of the network thread until the reader ends the connection
  // or stops making progress (a partial prefix at the end of the input is
  // waited for forever by a real connection).
  void Read(const std::shared_ptr<InputChannel>& channel) {
    if (Attach(channel, true, false) != 0) return;
    size_t before = channel->consumed();
    int idle = 0;
    while (running_.load() && idle < 2) {
      int error = 0;
      if (NetworkRound(error) != RoundResult::Continue) break;
      const size_t now = channel->consumed();
      idle = now == before ? idle + 1 : 0;
      before = now;
    }
    running_.store(false);
    DrainQueue();
    DetachChannel();
  }

 protected:
  // No network, keep-alive or dispatcher thread: Read() runs the rounds.
  int StartThreads(bool noDispatch) override {
    noDispatch_.store(noDispatch);
    running_.store(true);
    return 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzClient client;
  client.SetUserData("{\"SupportUPC\":true}");
  client.Read(std::make_shared<InputChannel>(data, size));
  return 0;
}
