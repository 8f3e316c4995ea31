#pragma once
// SessionMediaServer: the media server of one renderer session. The HTTP
// file server is started once for the session (its port checked once, when
// it starts), may be started ahead of the first push while the session
// opens, and stays up between the session's pushes: each push publishes its
// file in place of the one published before. The session's end withdraws
// the file and lets go of the server, which stops when no other publisher
// holds it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace dlna {

class VideoFileStream;

class SessionMediaServer {
 public:
  // Where a publication failed: the three steps of a publisher's start.
  enum class Step { kNone, kShutdown, kInitialize, kStart };
  struct Outcome {
    int result = 0;  // 0, or the publisher's code
    Step failedAt = Step::kNone;
    std::string urlPath;
    int listeningPort = 0;
  };

  SessionMediaServer();
  ~SessionMediaServer();
  SessionMediaServer(const SessionMediaServer&) = delete;
  SessionMediaServer& operator=(const SessionMediaServer&) = delete;

  // Begins the server's start on port on a thread of its own and returns at
  // once; the next Publish takes the server it started (or waits for it).
  void StartAhead(int port);
  // Publishes path, in place of the file published before, on the session's
  // server on port: started (and probed) now when it does not run there.
  Outcome Publish(const std::wstring& path, int port);
  // The session's end: the file withdrawn, the server let go of.
  void End();
  // Whether the session holds a running server, and on which port.
  bool Holding() const;
  int Port() const;

  // Servers started by sessions in this process so far (tests).
  static int Starts();

 private:
  Outcome StartLocked(int port);
  bool HoldingLocked() const;
  void JoinStarter();

  mutable std::mutex lock_;  // held while the server starts and a file is published
  std::unique_ptr<VideoFileStream> publisher_;
  int port_ = 0;
  bool published_ = false;
  std::mutex starterLock_;
  std::thread starter_;
};

}  // namespace dlna
