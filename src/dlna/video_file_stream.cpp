#include "dlna/video_file_stream.h"

#include <chrono>
#include <list>
#include <mutex>

#include "dlna/pseudo_web_server.h"
#include "foundation/wide_text.h"
#include "lmc1/protocol_base.h"

namespace dlna {

namespace {

std::atomic<int> gReferenceCount{0};

// Server threads outlive the publisher that started them (each runs until the
// server shuts down); they are kept here and joined once finished, and at exit.
class ServerThreads {
 public:
  using Done = std::shared_ptr<std::atomic<bool>>;
  // Runs the server on a thread of its own; the flag tells when it ended.
  Done Start(const PwsFunctions* functions, int port) {
    std::lock_guard<std::mutex> guard(lock_);
    ReapLocked();
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back({std::thread([functions, port, done] {
                          functions->init(port);
                          *done = true;
                        }),
                        done});
    return done;
  }
  ~ServerThreads() {
    BuiltInPws().shutdown();
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& t : threads_)
      if (t.thread.joinable()) t.thread.join();
  }

 private:
  struct Entry {
    std::thread thread;
    Done done;
  };
  void ReapLocked() {
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (*it->done) {
        it->thread.join();
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::mutex lock_;
  std::list<Entry> threads_;
};

ServerThreads& Threads() {
  static ServerThreads threads;
  return threads;
}

bool Complete(const PwsFunctions* f) {
  return f && f->init && f->registerW && f->deregisterW && f->deregisterByURL && f->shutdown;
}

constexpr int kProbes = 10;
// The server thread starts listening (or finds the port served and ends)
// within a millisecond or two; a push waits for that, so it is looked at
// often.
constexpr std::chrono::microseconds kStartPoll{250};

// Whether port on this host accepts a connection within a second, asked the
// way every first-generation connection is made.
bool PortAnswers(int port) {
  ProtocolBase probe;
  return probe.OpenConnect("127.0.0.1", {static_cast<std::uint16_t>(port)}, 1, 1) >= 0;
}

}  // namespace

// ---- PWSTStream ----

int PWSTStream::Initialize(std::uint16_t) { return SetError(kPwstNotEnabled); }
int PWSTStream::Register(const std::wstring&) { return SetError(kPwstNotEnabled); }
int PWSTStream::Deregister() { return SetError(kPwstNotEnabled); }
int PWSTStream::Shutdown() { return SetError(kPwstNotEnabled); }

// ---- PWSStream ----

PWSStream::PWSStream() {
  functions_ = LoadPws();
  if (!functions_) {
    KT_LOG(GetLog(), Logger::LEVEL_FATAL, "the media server cannot be loaded");
    SetError(kPwsLoadFailure);
    return;
  }
  Logger* log = GetLog();
  KT_LOG(log, Logger::LEVEL_DEBUG, "PWS module handle = %p", static_cast<const void*>(functions_));
  KT_LOG(log, Logger::LEVEL_DEBUG, "PWS API: Init = %p", reinterpret_cast<void*>(functions_->init));
  KT_LOG(log, Logger::LEVEL_DEBUG, "PWS API: RegisterW = %p", reinterpret_cast<void*>(functions_->registerW));
  KT_LOG(log, Logger::LEVEL_DEBUG, "PWS API: DeregisterW = %p", reinterpret_cast<void*>(functions_->deregisterW));
  KT_LOG(log, Logger::LEVEL_DEBUG, "PWS API: DeregisterByURL = %p",
         reinterpret_cast<void*>(functions_->deregisterByURL));
  KT_LOG(log, Logger::LEVEL_DEBUG, "PWS API: Shutdown = %p", reinterpret_cast<void*>(functions_->shutdown));
  if (!Complete(functions_)) {
    KT_LOG(log, Logger::LEVEL_FATAL, "the media server lacks functions it needs");
    SetError(kPwsLoadFailure);
    return;
  }
  SetError(0);
}

PWSStream::~PWSStream() = default;

int PWSStream::Initialize(std::uint16_t port) {
  if (!Complete(functions_)) return SetError(kPwsLoadFailure);
  port_ = port;
  const bool builtIn = functions_ == &BuiltInPws();
  const bool serverWasRunning = builtIn && PwsListeningPort() != 0;
  ServerThreads::Done ended;
  try {
    ended = Threads().Start(functions_, port);
  } catch (const std::system_error&) {
    return SetError(kCreateObjectFailed, std::string("m_pHttpServerThread"));
  }
  // Ten probes a second apart. A refused connect answers at once, so each
  // probe first waits, for the rest of its second, until the built-in server
  // says it listens. A server thread that has ended and left the port
  // unanswered will not start listening later (an earlier server that holds
  // the port does answer the probe).
  for (int probe = 0; probe < kProbes; ++probe) {
    const auto second = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (builtIn && PwsListeningPort() == 0 && !*ended && std::chrono::steady_clock::now() < second)
      std::this_thread::sleep_for(kStartPoll);
    const int target = ListeningPort();
    // Another program may hold the port: its answer to the probe would send
    // the renderer's request for the secret file path there. With the
    // built-in server only our own server listening on the port counts.
    const bool ours = !builtIn || (PwsListeningPort() != 0 && PwsListeningPort() == target);
    if (target != 0 && ours && PortAnswers(target)) {
      // The server that was running answered; our own thread finds the port
      // served and ends at once. Wait for that: a thread of ours still
      // starting when the publishers shut the server down would start a
      // server that nobody stops.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (serverWasRunning && !*ended && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(kStartPoll);
      return SetError(0);
    }
    if (*ended) break;
    while (!*ended && std::chrono::steady_clock::now() < second)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return SetError(kPwsInitFailed, std::to_string(port));
}

int PWSStream::ListeningPort() const {
  if (port_ != 0) return port_;
  return functions_ == &BuiltInPws() ? PwsListeningPort() : 0;
}

int PWSStream::Register(const std::wstring& path, std::string* urlPath) {
  if (!Complete(functions_)) return SetError(kPwsLoadFailure);
  char buffer[kPwsUrlPathBuffer] = {0};
  if (!functions_->registerW(path.c_str(), buffer)) {
    return SetError(kPwsRegisterFailed, "bTranscode=0,pws(t) err=0");
  }
  buffer[kPwsUrlPathBuffer - 1] = '\0';
  lastUrlPath_ = buffer;
  *urlPath = lastUrlPath_;
  return SetError(0);
}

int PWSStream::Deregister() {
  if (!Complete(functions_)) return SetError(kPwsLoadFailure);
  const std::string path = lastUrlPath_;
  lastUrlPath_.clear();
  if (!functions_->deregisterByURL(path.c_str())) return SetError(kPwsDeregisterFailed, path);
  return SetError(0);
}

int PWSStream::Shutdown() {
  if (!Complete(functions_)) return SetError(kPwsLoadFailure);
  if (!functions_->shutdown()) return SetError(kPwsShutdownFailed);
  return SetError(0);
}

// ---- VideoFileStream ----

VideoFileStream::VideoFileStream() { SetError(0); }

VideoFileStream::~VideoFileStream() {
  // Nothing stays published once its publisher is gone, and the holds it
  // took on the server go with it, so the last publisher stops the server.
  if (started_) Stop(std::wstring());
  while (holds_ > 0) Release();
  Shutdown();
}

void VideoFileStream::Release() {
  if (holds_ > 0) --holds_;
  int count = gReferenceCount.load();
  while (count > 0 && !gReferenceCount.compare_exchange_weak(count, count - 1)) {
  }
}

int VideoFileStream::ReferenceCount() { return gReferenceCount; }

int VideoFileStream::Initialize(std::uint16_t port, bool transcode) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Initialize %hu %d %d %d", port, initialized_ ? 1 : 0, transcode ? 1 : 0,
         gReferenceCount.load());
  if (initialized_ || transcode) {
    if (transcode) {
      if (!transcode_ && gReferenceCount > 0) return SetError(kPwsMultipleInstances);
    } else if (!transcode_ && gReferenceCount > 0) {
      ++gReferenceCount;
      ++holds_;
      KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "vfs bypass init, ref count = %d", gReferenceCount.load());
      return SetError(0);
    }
  }
  Shutdown();
  port_ = port;
  transcode_ = transcode;
  int result;
  if (transcode) {
    result = transcoding_.Initialize(port);
  } else {
    result = plain_.Initialize(port);
  }
  if (result < 0) {
    initialized_ = false;
    gReferenceCount = 0;
    holds_ = 0;
    KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "vfs init fail, ref count=0");
    CopyError(transcode ? static_cast<KTErrorHandler&>(transcoding_) : static_cast<KTErrorHandler&>(plain_));
  } else {
    initialized_ = true;
    // Every publisher that holds the server counts once, so one publisher's
    // shutdown never takes the server from under another's files.
    ++gReferenceCount;
    ++holds_;
    KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "vfs init ok, ref count=%d,usPort=%d", gReferenceCount.load(), port);
    SetError(0);
  }
  started_ = false;
  return result;
}

int VideoFileStream::Start(const std::wstring& path, std::string* urlPath) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Start in %s", WideToUtf8(path).c_str());
  if (!initialized_) return SetError(kPwsNotRunning);
  if (started_) return SetError(0);
  int result;
  if (transcode_) {
    result = transcoding_.Register(path);
  } else {
    result = plain_.Register(path, urlPath);
  }
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Start out %s", urlPath->c_str());
  if (result < 0)
    return SetError(kPwsRegisterFailed,
                    std::string("bTranscode=") + (transcode_ ? "1" : "0") + ",pws(t) err=" + std::to_string(result));
  started_ = true;
  return SetError(0);
}

int VideoFileStream::Stop(const std::wstring& path) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Stop %s", WideToUtf8(path).c_str());
  if (!initialized_) return SetError(kPwsNotRunning);
  if (!started_) return SetError(0);
  const int result = transcode_ ? transcoding_.Deregister() : plain_.Deregister();
  Release();
  started_ = false;
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "vfs stop, ref count = %d", gReferenceCount.load());
  if (result < 0) {
    CopyError(transcode_ ? static_cast<KTErrorHandler&>(transcoding_) : static_cast<KTErrorHandler&>(plain_));
    return result;
  }
  return SetError(0);
}

int VideoFileStream::Republish(const std::wstring& path, std::string* urlPath) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Republish %s", WideToUtf8(path).c_str());
  if (!initialized_) return SetError(kPwsNotRunning);
  if (started_) {
    const int withdrawn = transcode_ ? transcoding_.Deregister() : plain_.Deregister();
    started_ = false;
    // The old file may stay reachable then, as it would after a failed
    // Stop; the new one is published all the same.
    if (withdrawn < 0) KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Republish: the last file was not withdrawn (%d)", withdrawn);
  }
  return Start(path, urlPath);
}

int VideoFileStream::Shutdown() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "Shutdown %d %d", initialized_ ? 1 : 0, gReferenceCount.load());
  if (!initialized_) return SetError(0);
  initialized_ = false;
  if (transcode_ || gReferenceCount >= 1) return transcoding_.Shutdown();
  const int result = plain_.Shutdown();
  if (result < 0) return SetError(kPwsShutdownFailed);
  return SetError(0);
}

}  // namespace dlna
