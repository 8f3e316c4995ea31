#pragma once
// A blocking TCP socket with receive-all and send-all under time-outs and an
// emulated peek, shared by the older receiver transports.
//
// Waiting is bounded: a receive never waits longer than its time-out (nor
// past a cleared keep-waiting flag), a send never longer than 30 s, and
// Close() from another thread wakes a waiting receive or send at once.
#include <atomic>
#include <mutex>
#include <string>

#include "platform/sockets.h"

class SocketWrapper {
 public:
  using Handle = lumacast::platform::SocketHandle;
  static constexpr Handle kInvalid = lumacast::platform::kInvalidSocket;
  // Longest time Send() keeps trying to write one buffer.
  static constexpr unsigned kSendTimeoutMs = 30000;
  // Pause between partial receives.
  static constexpr unsigned kPollSliceMs = 5;

  explicit SocketWrapper(Handle socket = kInvalid);
  // Does not close the socket (the owner calls Close()).
  ~SocketWrapper();
  SocketWrapper(const SocketWrapper&) = delete;
  SocketWrapper& operator=(const SocketWrapper&) = delete;

  // Closes the current socket, takes the new one, forgets peeked bytes.
  void Attach(Handle socket);
  // Wakes any receive or send waiting on the socket, then closes it under
  // both locks. Returns the close result (0, or -1 with
  // lastSocketError()); -1 when no socket was open.
  int Close();
  // Gives the socket up without closing it (marks the wrapper invalid);
  // returns the handle, kInvalid when there was none.
  Handle Detach();
  Handle GetSocket() const;
  bool IsValid() const { return GetSocket() != kInvalid; }

  // Receives exactly length bytes, serving peeked bytes first. flags may
  // hold MSG_PEEK: the bytes are then kept for the next receive.
  // keepWaiting (may be null) is read between waits; once false the call
  // returns what it has. Returns:
  //   length             all bytes delivered;
  //   1 .. length-1      time-out or stop after a partial receive;
  //   0                  the peer closed the connection (even after a partial receive);
  //   -1                 socket error, or time-out / stop before any byte
  //                      (lastSocketError() TimedOut / Interrupted).
  int RecvAll(void* buffer, int length, int flags, const std::atomic<bool>* keepWaiting,
              unsigned timeoutMs);
  // RecvAll() that waits the whole time-out.
  int Recv(void* buffer, int length, int flags, unsigned timeoutMs);

  // Sends all bytes; returns length, the count sent when 30 s pass without
  // finishing, or -1 on a socket error (a closed peer gives -1, never
  // SIGPIPE).
  // Reads what has arrived, up to most bytes, into the peek buffer (served
  // first by later receives), waiting up to timeoutMs when nothing is
  // there: the bytes buffered, 0 peer closed, or -1 (time-out or error).
  // One system call then serves several small frames.
  int Fill(std::size_t most, unsigned timeoutMs);
  // Bytes in the peek buffer.
  std::size_t Buffered();
  // Hands the peek buffer's bytes to parse, where they lie (under the
  // receive lock: parse must not use this wrapper), and drops the first
  // bytes it says it took (never more than it was given). Returns that count.
  using BufferedParser = std::size_t (*)(const char* data, std::size_t size, void* context);
  std::size_t TakeBuffered(BufferedParser parse, void* context);
  int Send(const void* data, int length, int flags);
  // Send() of the pieces one after another as one stream of bytes, in as
  // few system calls as the socket takes them (no copy into one buffer).
  // At most 8 pieces and 2 GiB in all.
  int SendPieces(const lumacast::platform::SendPiece* pieces, std::size_t count, int flags);

 private:
  std::atomic<Handle> socket_;
  std::recursive_mutex sendLock_;
  std::recursive_mutex receiveLock_;
  std::string peekBuffer_;
};
