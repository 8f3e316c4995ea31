#pragma once
// Framing and threads of every second-generation connection: frames of a
// fixed prefix, a one-byte code and the code's parameters; a network thread
// that reads and classifies frames, a dispatcher thread that runs the
// handlers of incoming events, and requests that wait for one answer code.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/command_event.h"
#include "foundation/kt_error_handler.h"
#include "sdk/lmc2/lmc2_channel.h"

namespace Lumacast2 {

class ProtocolBase2 : public virtual KTErrorHandler {
 public:
  using Handle = int;
  // Events read but not yet handled, by count and by parameter bytes. While
  // either is reached the network thread reads nothing more (the peer is
  // held back by TCP) until the dispatcher has made room.
  static constexpr std::size_t kMaxQueuedEvents = 1024;
  static constexpr std::size_t kMaxQueuedEventBytes = 8u << 20;
  // Reads the code's parameter bytes from the channel into the string; the
  // count read (below 1 is a failure, negative an error code).
  using Reader = std::function<int(std::string&)>;
  // Runs an incoming event on the dispatcher thread.
  using Handler = std::function<int(const std::string&)>;

  ProtocolBase2();
  ~ProtocolBase2() override;

  void SetCmdPrefix(const char* prefix, int length);
  void SetCustCmdPrefix(const char* prefix);
  void SetSndRcvTimeout(int seconds);
  // Registers the reader and the handler of a code. A quiet code is logged
  // at VERBOSE when it arrives.
  void RegisterCommand(std::uint8_t code, Reader reader, Handler handler, bool quiet = false);
  bool IsRegistered(std::uint8_t code) const;

  virtual int OpenConnect(const char* host, const std::vector<std::uint16_t>& ports,
                          bool noDispatch, int timeoutSeconds);
  virtual int ReConnect();
  virtual int InitSocket(Handle socket, bool noDispatch, bool ownsChannel);
  virtual int InitSocket(Handle socket, bool noDispatch) { return InitSocket(socket, noDispatch, true); }
  virtual int Attach(std::shared_ptr<Lmc2Channel> channel, bool noDispatch, bool ownsChannel);
  virtual int StartThreads(bool noDispatch);
  // Sends a request frame and waits (whole seconds) for the answer code.
  // Time-out 0 sends and returns 0 at once.
  virtual int RequestCommand(std::uint8_t request, std::uint8_t answer, const wchar_t* name,
                             const std::string& parameters, bool peek, int timeoutSeconds);
  virtual int AckCommand(std::uint8_t code, const wchar_t* name, const std::string& parameters,
                         bool verbose);
  virtual int AckCommand(std::uint8_t code, const wchar_t* name, const std::string& parameters,
                         const void* data, unsigned length, bool verbose);
  virtual int SendCommandData(const void* data, unsigned length, int flags, bool verbose);
  virtual void Abort();
  virtual void CloseConnect();
  virtual bool IsBusy() const { return busy_.load(); }
  virtual bool IsChannelConnected();
  virtual std::shared_ptr<Lmc2Channel> GetChannel() const;
  virtual int OpenSocket(const char* host, const std::vector<std::uint16_t>& ports,
                         int timeoutSeconds);
  virtual void DetachChannel();
  virtual void OnConnectClose();
  virtual int Handshake(Handle socket);
  virtual bool AreThreadsStopped();
  virtual void OnCommandDone(std::uint8_t, int) {}
  virtual int OnCustCommand() { return 1; }
  virtual void OnPeerAlive() {}
  virtual bool IsPeerAlive() { return true; }
  virtual void NetworkThread();

  // Channel calls for readers; -6529006 without a channel.
  int Send(const void* data, int length, int flags);
  int Recv(void* buffer, int length, int flags);
  int RecvAll(void* buffer, int length, int flags, const std::atomic<bool>* keepWaiting,
              int timeoutMs);
  int WaitReadable();
  int WaitWritable();

  bool IsRunning() const { return running_.load(); }
  // Closes the connection and joins the threads (the owner's last word).
  void Shutdown() { StopThreads(); }
  const std::atomic<bool>* RunningFlag() const { return &running_; }
  const std::string& GetCmdPrefix() const { return cmdPrefix_; }
  // Events waiting for the dispatcher, and their bytes.
  virtual std::size_t QueuedEvents();
  virtual std::size_t QueuedEventBytes();

 protected:
  // Reads exactly n bytes into out while the transport runs; n on success,
  // otherwise the short count or a negative code.
  int ReadExact(std::string& out, std::size_t n, int timeoutMs = Lmc2Channel::kDefaultRecvTimeoutMs);
  // The network loop's prefix search and frame reading, one round. Returns
  // >0 to continue, otherwise the error that ends the thread.
  enum class RoundResult { Continue, End, EndQuiet };
  RoundResult NetworkRound(int& error);
  // What the loop does with a complete event frame; the transport queues it.
  virtual void OnEventFrame(std::uint8_t code, std::string&& parameters);
  // True while the events waiting for the dispatcher fill their queue; then
  // waits up to waitMs for room. The network thread reads nothing meanwhile.
  virtual bool EventQueueFull(int waitMs);
  // Ends the network thread: records the error, closes when still running.
  void EndNetworkThread(int error, bool closeConnection);
  // Stops and joins the threads; every subclass destructor calls it so that
  // no thread runs into a half-destroyed object.
  void StopThreads();
  void DispatcherThread();
  void JoinThreads();
  void SignalDispatcher();
  std::shared_ptr<Lmc2Channel> Channel() const;
  int NoChannel(const char* detail);

  std::atomic<bool> running_{false};
  std::atomic<bool> noDispatch_{false};
  std::atomic<bool> busy_{false};
  bool ownsChannel_ = true;

 private:
  struct Entry {
    Reader reader;
    Handler handler;
    bool quiet = false;
  };
  Entry table_[256];

  std::recursive_mutex queueLock_;
  std::recursive_mutex requestLock_;
  std::recursive_mutex connectLock_;
  std::recursive_mutex receiveLock_;
  // Held by a whole request, so two callers never share the pending code.
  std::mutex requestSerial_;
  std::condition_variable_any dispatcherEvent_;
  std::condition_variable_any queueSpace_;
  std::mutex answerMutex_;
  std::condition_variable answerEvent_;
  std::thread* dispatcherThread_ = nullptr;
  std::thread* networkThread_ = nullptr;
  std::mutex threadsLock_;
  std::deque<CommandEvent> queue_;
  std::size_t queuedBytes_ = 0;
  std::atomic<int> pendingAnswer_{-1};
  std::string cmdPrefix_;
  std::string custPrefix_;
  mutable std::shared_mutex channelLock_;
  std::shared_ptr<Lmc2Channel> channel_;
};

}  // namespace Lumacast2
