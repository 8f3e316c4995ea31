#include "dlna/session_media_server.h"

#include "dlna/pseudo_web_server.h"
#include "dlna/video_file_stream.h"

namespace dlna {

namespace {

std::atomic<int> gStarts{0};

}  // namespace

SessionMediaServer::SessionMediaServer() = default;

SessionMediaServer::~SessionMediaServer() { End(); }

void SessionMediaServer::JoinStarter() {
  std::thread starter;
  {
    std::lock_guard<std::mutex> guard(starterLock_);
    starter = std::move(starter_);
  }
  if (starter.joinable()) starter.join();
}

void SessionMediaServer::StartAhead(int port) {
  JoinStarter();
  std::lock_guard<std::mutex> guard(starterLock_);
  starter_ = std::thread([this, port] {
    std::lock_guard<std::mutex> server(lock_);
    if (!HoldingLocked() || port_ != port) StartLocked(port);
  });
}

bool SessionMediaServer::Holding() const {
  std::lock_guard<std::mutex> guard(lock_);
  return HoldingLocked();
}

bool SessionMediaServer::HoldingLocked() const {
  if (!publisher_ || !publisher_->Initialized()) return false;
  // The built-in server can be asked whether it still listens; a server
  // of another kind is taken to run while it is held.
  if (LoadPws() != &BuiltInPws()) return true;
  const int listening = PwsListeningPort();
  return listening != 0 && (port_ == 0 || listening == port_);
}

int SessionMediaServer::Port() const {
  std::lock_guard<std::mutex> guard(lock_);
  return publisher_ ? publisher_->ListeningPort() : 0;
}

SessionMediaServer::Outcome SessionMediaServer::StartLocked(int port) {
  Outcome outcome;
  // A server of the session that went away (or runs on another port) is
  // let go of first.
  publisher_.reset();
  published_ = false;
  port_ = 0;
  auto publisher = std::make_unique<VideoFileStream>();
  int result = publisher->Shutdown();
  if (result < 0) {
    outcome.result = result;
    outcome.failedAt = Step::kShutdown;
    return outcome;
  }
  result = publisher->Initialize(static_cast<std::uint16_t>(port), false);
  if (result < 0) {
    outcome.result = result;
    outcome.failedAt = Step::kInitialize;
    return outcome;
  }
  publisher_ = std::move(publisher);
  port_ = port;
  gStarts.fetch_add(1);
  return outcome;
}

SessionMediaServer::Outcome SessionMediaServer::Publish(const std::wstring& path, int port) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!HoldingLocked() || port_ != port) {
    Outcome started = StartLocked(port);
    if (started.result != 0) return started;
  }
  Outcome outcome;
  std::string urlPath;
  const int result = published_ ? publisher_->Republish(path, &urlPath) : publisher_->Start(path, &urlPath);
  published_ = publisher_->Started();
  if (result < 0) {
    outcome.result = result;
    outcome.failedAt = Step::kStart;
    return outcome;
  }
  outcome.urlPath = urlPath;
  outcome.listeningPort = publisher_->ListeningPort();
  return outcome;
}

void SessionMediaServer::End() {
  JoinStarter();
  std::unique_ptr<VideoFileStream> publisher;
  {
    std::lock_guard<std::mutex> guard(lock_);
    publisher = std::move(publisher_);
    published_ = false;
    port_ = 0;
  }
  // Nothing stays published once its publisher is gone; the last holder
  // of the server stops it.
  publisher.reset();
}

int SessionMediaServer::Starts() { return gStarts.load(); }

}  // namespace dlna
