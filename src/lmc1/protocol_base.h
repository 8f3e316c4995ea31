#pragma once
// The blocking TCP transport of every first-generation connection (command,
// image-block and audio channels).
//
// A frame is a fixed prefix, a one-byte code and parameters whose size only
// the code's reader knows (there is no length field). Connecting tries a list
// of ports at once and keeps the first socket whose ServerHandshake accepts.
// A network thread reads frames: the answer a request waits for is read at
// once into the requester's output, any other code goes through its
// parameter reader into a queue that a dispatcher thread hands, one event at
// a time, to the code's handler. Unknown bytes in front of a prefix are
// dropped one at a time until the stream is in step again.
//
// Derived classes fill the two 256-entry tables and override the hooks.
// Their destructors must call StopThreads() first: the threads call into the
// derived part.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/command_event.h"
#include "foundation/kt_error_handler.h"
#include "foundation/socket_wrapper.h"

class ProtocolBase : public KTErrorHandler {
 public:
  using Handle = SocketWrapper::Handle;
  // Reads exactly the parameters of one code from the socket into params:
  // a positive count on success, 0 or -1 when the socket failed.
  using ParamReader = std::function<int(std::string& params)>;
  // Handles one queued event on the dispatcher thread; the result goes to
  // HandleRetVal.
  using CommandHandler = std::function<int(const std::string& params)>;

  // Time-out of every parameter read.
  static constexpr unsigned kParamReadTimeoutMs = 5000;
  // Period of the network thread's wait, the connect poll, the dispatcher
  // and answer waits.
  static constexpr int kPollPeriodMs = 30;
  // At most this many connect candidates are polled at once.
  static constexpr std::size_t kMaxCandidates = 64;
  // ServerHandshake result for a candidate that can never be accepted (its
  // socket is given up at once instead of being polled until the time-out).
  static constexpr int kHandshakeRefused = -2;
  // Events read but not yet handled, by count and by parameter bytes. While
  // either is reached the network thread reads nothing more (the receiver
  // is held back by TCP) until the dispatcher has made room.
  static constexpr std::size_t kMaxQueuedEvents = 1024;
  static constexpr std::size_t kMaxQueuedEventBytes = 4u << 20;

  ProtocolBase();
  ~ProtocolBase() override;

  // The frame prefix (may be empty); also the start of every sent frame.
  virtual void SetCmdPrefix(const void* bytes, int length);
  // A second accepted prefix, as long as the command prefix (set that first).
  virtual void SetCustCmdPrefix(const void* bytes);
  // Socket send/receive time-out (seconds) of later connections.
  virtual void SetSndRcvTimeout(int seconds);
  // CloseConnect, then connect to host at every port at once (see
  // OpenSocket) and start the threads. flags != 0: no dispatcher thread.
  virtual int OpenConnect(const std::string& host, const std::vector<std::uint16_t>& ports,
                          std::uint8_t flags, int timeoutSeconds);
  // Connects again with the stored host, ports, flags and time-out.
  virtual int ReConnect();
  // Adopts a connected socket and starts the threads.
  virtual int InitSocket(Handle socket, std::uint8_t flags);
  virtual int StartThreads(std::uint8_t flags);
  // Sends request with params and waits up to timeoutSeconds for the answer
  // code (0: does not wait and returns 0). The answer's reader fills the
  // output the caller set up beforehand. Waiting runs the caller's message
  // pump every 30 ms (all messages when pumpAll, else timer and paint).
  virtual int RequestCommand(std::uint8_t request, std::uint8_t answer, const std::wstring& name,
                             const std::string& params, bool pumpAll, int timeoutSeconds);
  // Sends prefix, code and params; the byte count or -1; sets no error.
  virtual int AckCommand(std::uint8_t code, const std::wstring& name, const std::string& params);
  // Sends the prefix followed by data (which begins with the code); the
  // byte count or -1.
  virtual int SendCommandData(const void* data, int length, int flags, bool log);
  // Makes a running connect give up within one poll period.
  virtual void CancelConnect();
  // Stops the network thread and closes the socket (the dispatcher stops by
  // itself within one period).
  virtual void CloseConnect();
  virtual bool IsPending();
  virtual bool IsConnected();
  virtual Handle GetSocket();
  // The connect work of OpenConnect, without starting threads.
  virtual int OpenSocket(const std::string& host, const std::vector<std::uint16_t>& ports,
                         int timeoutSeconds);
  // Gives the socket up without closing it.
  virtual Handle DetachSocket();
  // The connection was lost (called on a thread of its own, never on the
  // network thread); the base closes the connection.
  virtual void OnConnectClose();
  // Called by the dispatcher after every handler.
  virtual void HandleRetVal(std::uint8_t code, int result);
  // Reads what follows the custom prefix: bytes consumed, or 0 / -1 to end
  // the network thread.
  virtual int OnCustCommand();
  // Called for every received prefix.
  virtual void OnPeerAlive();
  // Decides on a connected candidate: >= 0 accept, < 0 not (yet).
  virtual int ServerHandshake(Handle socket);
  virtual bool IsPeerAlive();
  virtual void NetworkThread();

  // Host of the last successful connect ("" after CloseConnect).
  std::string GetHost();
  // Events waiting for the dispatcher, and their parameter bytes.
  std::size_t QueuedEvents();
  std::size_t QueuedEventBytes();

  // Closes the connection and joins every thread of this object (the
  // object can connect again afterwards). Derived destructors call it before
  // their members go; owners call it before they go away themselves.
  void StopThreads();

 protected:
  // Table entries. A code without a handler is unknown: its arrival outside
  // an awaited answer is an exceptional event and nothing more is read.
  void SetParamReader(std::uint8_t code, ParamReader reader);
  void SetCommandHandler(std::uint8_t code, CommandHandler handler);
  // Logs arrivals of this code at level 800 instead of 600.
  void SetQuietEvent(std::uint8_t code, bool quiet);
  // The code's reader does all there is to do (on the network thread): no
  // event is queued for the dispatcher. For frequent, tiny frames whose
  // handling must not wait for the dispatcher's turn.
  void SetHandledByReader(std::uint8_t code);

  // Reads exactly length more bytes into params (parameter readers use it):
  // 1..length on success (length), 0 peer closed, -1 error or time-out.
  int RecvParams(std::string& params, int length);
  // Default reader and handler.
  int RecvNoParam(std::string& params);
  int OnUnknownCommand(const std::string& params);

  // Joins a thread and deletes it; a thread that would join itself lets go
  // of its own object instead (it is on its way out).
  static void JoinThread(std::thread*& thread);

  // Records a failed socket call: minus the system error, or -6528002 when
  // the socket reports none (peer closed).
  int SetSocketFailure(const char* sourcePath = __builtin_FILE(), int line = __builtin_LINE());
  // Records minus the system error of the last socket call (send failures).
  int SetSystemError(const char* sourcePath = __builtin_FILE(), int line = __builtin_LINE());

  // The connection and the flags the threads run under.
  SocketWrapper m_Socket;
  std::atomic<bool> m_bRunning{false};
  // Set while this object's caller pumps messages (and while the command
  // channel waits for pre-buffering): requests and connects fail with
  // -6527002 meanwhile.
  std::atomic<bool> m_bPending{false};
  // Serialises building and sending frames and the test of the awaited answer.
  std::recursive_mutex m_RequestLock;
  // Held while one frame is read; SetCmdPrefix takes it.
  std::recursive_mutex m_ReceiveLock;
  std::recursive_mutex m_ConnectLock;

  std::string CommandPrefix();

  // Runs one pass of the network thread's frame reading (one frame, one
  // resync step or nothing): false ends the thread. Exposed to derived
  // classes for tests that read from a prepared socket.
  bool ReadFrame();
  // Reads the frames that are there (waiting up to waitMs for the first
  // byte; taking up to readAhead bytes from the socket at once): 1 a frame
  // was read, 0 nothing came, 2 (with waitMs > 0) another thread is reading
  // and nothing was waited for, -1 the connection failed. Lets a thread that waits for a
  // frame read it itself instead of waiting for the network thread.
  int ReadFrameIfReady(int waitMs, std::size_t readAhead);
  // Called by ReadFrameIfReady, under the receive lock, with the bytes just
  // read still in the socket's buffer and no answer awaited: a class whose
  // peer sends many small frames of one kind takes the whole ones (with the
  // command prefix given) at the front of the buffer where they lie
  // (SocketWrapper::TakeBuffered) and returns the bytes taken; whatever it
  // leaves is read frame by frame.
  virtual std::size_t TakeFramesInPlace(const std::string& /*prefix*/) { return 0; }
  // Threads that read frames themselves for a while (ReadFrameIfReady with
  // a wait); meanwhile the network thread leaves the socket to them and only
  // looks in every millisecond, so that a frame wakes one thread, not two.
  std::atomic<int> m_ForegroundReaders{0};
  // Hands every queued event to its handler on the calling thread.
  void DispatchQueuedEvents();
  // Makes code the awaited answer, as a request does before it waits.
  void ExpectAnswer(std::uint8_t code) { m_AwaitedAnswer = code; }

 private:
  struct Candidate;

  void DispatcherThread();
  // Takes the oldest queued event (the queue lock held); false when empty.
  bool PopEvent(CommandEvent& event);
  // True while the queue is full; then waits up to one poll period for room.
  bool EventQueueFull();
  void ApplySocketOptions(Handle socket);
  void JoinNetworkThread();
  // Records a failed read (result: what the receive gave, 0 for a closed
  // peer) unless the owner is closing the connection; returns false.
  bool FailRead(int result);
  void PumpWhilePending(bool all);

  ParamReader m_ParamReaders[256];
  CommandHandler m_CommandHandlers[256];
  bool m_HasHandler[256] = {};
  bool m_HandledByReader[256] = {};
  std::uint8_t m_QuietEvents[256] = {};

  std::mutex m_QueueLock;
  std::condition_variable m_QueueCondition;
  std::condition_variable m_QueueSpaceCondition;
  std::deque<CommandEvent> m_EventQueue;
  std::size_t m_QueuedBytes = 0;

  std::mutex m_AnswerWaitLock;
  std::condition_variable m_AnswerCondition;
  std::atomic<std::uint8_t> m_AwaitedAnswer{0};

  // A thread that reports a lost connection; done once it returned.
  struct CloseThread {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  std::mutex m_ThreadLock;  // guards the thread objects below
  std::thread* m_pNetworkThread = nullptr;
  std::thread* m_pDispatcherThread = nullptr;
  // Close threads still running or not yet joined. They are reaped when
  // finished, never waited for by a network thread: a close thread may be
  // the one joining that network thread.
  std::vector<std::unique_ptr<CloseThread>> m_CloseThreads;
  // Counts attached connections, so that a loss reported late does not
  // close a newer connection.
  std::atomic<std::uint32_t> m_ConnectionSerial{0};

  std::string m_CmdPrefix;
  std::string m_CustPrefix;
  std::string m_SendBuffer;
  std::atomic<int> m_SndRcvTimeout{30};
  std::atomic<bool> m_bAbortConnect{false};
  std::string m_strHost;
  std::vector<std::uint16_t> m_vecPort;
  std::uint8_t m_ConnectFlags = 0;
  int m_ConnectTimeout = 10;
};
