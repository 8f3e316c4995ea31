#include "engine/shared_screen_capture.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "capture/dl_cap_engine.h"
#include "engine/engine_log.h"
#include "platform/thread_services.h"

struct SharedScreenCapture::Subscriber {
  CaptureCallback callback = nullptr;
  void* user = nullptr;
  bool started = false;  // under the source's delivery lock
};

namespace {

std::atomic<int> gActiveGrabs{0};
std::atomic<int> gBoundClients{0};
std::atomic<std::uint64_t> gFramesGrabbed{0};
std::atomic<int> gFrameRate{30};

}  // namespace

// One grab of a screen at one size, and the clients bound to it.
struct SharedScreenCapture::Source {
  Source(int32_t extend, int32_t w, int32_t h) : extendMode(extend), width(w), height(h) {}
  ~Source() {
    std::lock_guard<std::mutex> guard(control);
    if (running) gActiveGrabs.fetch_sub(1);
    running = false;
    engine.Close();
  }

  // The grab's callback, on its capture thread: every started client in turn.
  static int32_t OnFrame(DLCapFrame* frame, void* context) {
    auto* self = static_cast<Source*>(context);
    // The grab's thread, as the system's tools show it.
    // It paces the pipeline: as urgent as the encode and send threads.
    thread_local const bool named = lumacast::platform::nameCurrentThread("ScreenGrab");
    thread_local const bool raised = lumacast::platform::raiseCurrentThreadToTimeCritical();
    (void)named;
    (void)raised;
    gFramesGrabbed.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(self->delivery);
    for (Subscriber* subscriber : self->subscribers)
      if (subscriber->started && subscriber->callback) subscriber->callback(frame, subscriber->user);
    return 0;
  }

  const int32_t extendMode;
  const int32_t width;
  const int32_t height;
  // Opening, starting and stopping the grab. Taken before `delivery`.
  std::mutex control;
  DLCapEngine engine;
  bool opened = false;
  bool running = false;
  // The clients; held by the capture thread while it hands a frame out.
  std::mutex delivery;
  std::vector<Subscriber*> subscribers;
  int started = 0;
};

namespace {

using Key = std::tuple<int32_t, int32_t, int32_t>;

struct Hub {
  std::mutex lock;
  std::map<Key, std::weak_ptr<SharedScreenCapture::Source>> sources;
};

Hub& TheHub() {
  // Lives as long as the process: capture threads may still end while
  // static objects go.
  static Hub* hub = new Hub;
  return *hub;
}

}  // namespace

SharedScreenCapture::SharedScreenCapture() = default;

SharedScreenCapture::~SharedScreenCapture() { Close(); }

void SharedScreenCapture::Initialize(int32_t, int32_t) {}

void SharedScreenCapture::SetExtendMode(int32_t mode) { extendMode_ = mode; }

// The questions go to a capture engine of their own, connected only for
// the question: a display that went away since cannot hold up the answer.
void SharedScreenCapture::SetScreenCapture(int32_t& width, int32_t& height) {
  DLCapEngine prober;
  prober.Initialize(0, 0);
  prober.SetExtendMode(extendMode_);
  prober.SetScreenCapture(width, height);
}

void SharedScreenCapture::GetWindowBitCount(uint16_t& bits) {
  DLCapEngine prober;
  prober.GetWindowBitCount(bits);
}

int32_t SharedScreenCapture::Open(CaptureCallback callback, void* user, int32_t width, int32_t height,
                                  uintptr_t window) {
  Close();
  if (window != 0 || width <= 0 || height <= 0 || !callback) return -4;
  std::shared_ptr<Source> source;
  {
    Hub& hub = TheHub();
    std::lock_guard<std::mutex> guard(hub.lock);
    const Key key(extendMode_, width, height);
    source = hub.sources[key].lock();
    if (!source) {
      source = std::make_shared<Source>(extendMode_, width, height);
      hub.sources[key] = source;
    }
  }
  {
    std::lock_guard<std::mutex> control(source->control);
    if (!source->opened) {
      source->engine.Initialize(0, 0);
      source->engine.library().SetMaxFPS(gFrameRate.load(), 1);
      source->engine.SetExtendMode(extendMode_);
      const int32_t rc = source->engine.Open(&Source::OnFrame, source.get(), width, height, 0);
      if (rc < 0) {
        EngineLog() << "SharedScreenCapture::Open failed: " << rc;
        return rc;
      }
      source->opened = true;
    }
    auto subscriber = std::make_unique<Subscriber>();
    subscriber->callback = callback;
    subscriber->user = user;
    std::lock_guard<std::mutex> delivery(source->delivery);
    source->subscribers.push_back(subscriber.get());
    subscriber_ = std::move(subscriber);
  }
  source_ = std::move(source);
  gBoundClients.fetch_add(1);
  return 0;
}

void SharedScreenCapture::Start() {
  if (!source_ || !subscriber_) return;
  Source& source = *source_;
  std::lock_guard<std::mutex> control(source.control);
  {
    std::lock_guard<std::mutex> delivery(source.delivery);
    if (!subscriber_->started) {
      subscriber_->started = true;
      ++source.started;
    }
  }
  if (!source.running && source.opened) {
    source.engine.Start();
    source.running = true;
    gActiveGrabs.fetch_add(1);
  }
}

void SharedScreenCapture::Stop() {
  if (!source_ || !subscriber_) return;
  Source& source = *source_;
  std::lock_guard<std::mutex> control(source.control);
  int remaining = 0;
  {
    // Once this lock was held, no hand-out to this client runs, and none
    // that starts later includes it.
    std::lock_guard<std::mutex> delivery(source.delivery);
    if (subscriber_->started) {
      subscriber_->started = false;
      --source.started;
    }
    remaining = source.started;
  }
  if (remaining == 0 && source.running) {
    // The capture thread is joined here; it takes only the delivery lock.
    source.engine.Stop();
    source.running = false;
    gActiveGrabs.fetch_sub(1);
  }
}

void SharedScreenCapture::Close() {
  if (!source_) return;
  Stop();
  {
    Source& source = *source_;
    std::lock_guard<std::mutex> control(source.control);
    std::lock_guard<std::mutex> delivery(source.delivery);
    auto it = std::find(source.subscribers.begin(), source.subscribers.end(), subscriber_.get());
    if (it != source.subscribers.end()) source.subscribers.erase(it);
  }
  subscriber_.reset();
  gBoundClients.fetch_sub(1);
  // The last client's reference takes the grab with it.
  std::shared_ptr<Source> last = std::move(source_);
  Hub& hub = TheHub();
  std::lock_guard<std::mutex> guard(hub.lock);
  if (last.use_count() == 1) {
    const Key key(last->extendMode, last->width, last->height);
    auto it = hub.sources.find(key);
    if (it != hub.sources.end() && it->second.lock() == last) hub.sources.erase(it);
    last.reset();
  }
}

int SharedScreenCapture::activeGrabs() { return gActiveGrabs.load(); }

int SharedScreenCapture::boundClients() { return gBoundClients.load(); }

std::uint64_t SharedScreenCapture::framesGrabbed() { return gFramesGrabbed.load(); }

void SharedScreenCapture::setFrameRate(int framesPerSecond) {
  if (framesPerSecond > 0) gFrameRate.store(framesPerSecond);
}

int SharedScreenCapture::frameRate() { return gFrameRate.load(); }
