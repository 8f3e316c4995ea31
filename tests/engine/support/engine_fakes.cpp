#include "support/engine_fakes.h"

#include <cstring>

namespace enginetest {

RecordingApi::RecordingApi(int generation, std::uint32_t vendor, std::uint32_t product,
                           std::chrono::milliseconds connectDelay, int loginResult)
    : Scripted([generation, vendor, product, connectDelay, loginResult](facadetest::FakeClient& client) {
        // A unified-protocol candidate that got no answer says so (any other
        // refusal is a unified-protocol receiver's).
        const int none = client.GetProtocolType() == Lumacast2::PROTOCOL_TYPE_UP ? -6527010 : -6528001;
        client.connectResult = client.GetProtocolType() == generation ? 0 : none;
        if (client.GetProtocolType() == generation) {
          client.connectDelay = connectDelay;
          client.loginResult = loginResult;
        }
        client.vendorId = vendor;
        client.productId = product;
      }) {}

int RecordingApi::StartSend(int, int width, int height, int layout, int codec) {
  std::lock_guard<std::mutex> guard(lock_);
  starts_.push_back({width, height, layout, codec});
  if (startResult_ < 0) return startResult_;
  status_ = 2;
  changed_.notify_all();
  return 0;
}

int RecordingApi::StopSend(int) {
  std::lock_guard<std::mutex> guard(lock_);
  ++stops_;
  status_ = 1;
  return 0;
}

int RecordingApi::getSendStreamStatus(int) {
  std::lock_guard<std::mutex> guard(lock_);
  return isLoggedIn() ? status_ : 200;
}

int RecordingApi::SendVideo(int, Lumacast2::VideoFrame* frame, int, int) {
  if (!frame || !isLoggedIn()) return -1;
  SentFrame sent;
  sent.codec = frame->GetCodec();
  sent.type = frame->GetType();
  sent.width = frame->GetWidth();
  sent.height = frame->GetHeight();
  sent.bytes.assign(static_cast<const char*>(frame->PeekData()), frame->GetSize());
  std::lock_guard<std::mutex> guard(lock_);
  frames_.push_back(std::move(sent));
  changed_.notify_all();
  return 0;
}

int RecordingApi::GetSendVideoQueueUsed(int) { return 0; }

bool RecordingApi::WaitSendVideoQueue(int, int, int) { return true; }

int RecordingApi::SendThumbnail(int, Lumacast2::VideoFrame* frame) {
  if (!frame) return -1;
  SentFrame sent;
  sent.codec = frame->GetCodec();
  sent.width = frame->GetWidth();
  sent.height = frame->GetHeight();
  sent.bytes.assign(static_cast<const char*>(frame->PeekData()), frame->GetSize());
  std::lock_guard<std::mutex> guard(lock_);
  thumbnails_.push_back(std::move(sent));
  changed_.notify_all();
  return 0;
}

int RecordingApi::SendAudio(int, Lumacast2::AudioFrame*) { return 0; }

bool RecordingApi::isMuteByReceiver(int) { return false; }

QSize RecordingApi::calcPreferredSizeByStream(int, int width, int height) {
  std::lock_guard<std::mutex> guard(lock_);
  return preferred_.isEmpty() ? QSize(width, height) : preferred_;
}

void RecordingApi::setPreferredSize(QSize size) {
  std::lock_guard<std::mutex> guard(lock_);
  preferred_ = size;
}

void RecordingApi::setStartResult(int result) {
  std::lock_guard<std::mutex> guard(lock_);
  startResult_ = result;
}

std::vector<RecordingApi::Start> RecordingApi::starts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return starts_;
}

std::vector<SentFrame> RecordingApi::frames() const {
  std::lock_guard<std::mutex> guard(lock_);
  return frames_;
}

std::vector<SentFrame> RecordingApi::thumbnails() const {
  std::lock_guard<std::mutex> guard(lock_);
  return thumbnails_;
}

int RecordingApi::stops() const {
  std::lock_guard<std::mutex> guard(lock_);
  return stops_;
}

bool RecordingApi::waitForFrames(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, limit, [&] { return frames_.size() >= count; });
}

bool RecordingApi::waitForThumbnails(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, limit, [&] { return thumbnails_.size() >= count; });
}

// ---- HandCapture ----

int32_t HandCapture::Open(CaptureCallback callback, void* user, int32_t width, int32_t height, uintptr_t) {
  std::lock_guard<std::mutex> guard(state_->lock);
  ++state_->opens;
  if (state_->openResult < 0) {
    state_->callback = nullptr;
    state_->started = false;
    return state_->openResult;
  }
  state_->callback = callback;
  state_->user = user;
  state_->width = width;
  state_->height = height;
  state_->started = false;
  return 0;
}

void HandCapture::Start() {
  std::lock_guard<std::mutex> guard(state_->lock);
  if (state_->callback) state_->started = true;
}

void HandCapture::Stop() {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->started = false;
}

void HandCapture::Close() {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->started = false;
  state_->callback = nullptr;
  state_->user = nullptr;
}

void HandCapture::SetScreenCapture(int32_t& width, int32_t& height) {
  std::lock_guard<std::mutex> guard(state_->lock);
  width = state_->screenWidth;
  height = state_->screenHeight;
}

bool Deliver(HandCapture::State& state, int width, int height, std::uint8_t seed, std::int32_t bytes) {
  const std::int32_t size = bytes ? bytes : width * height * 4;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(std::max(size, 0)) + 64);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
      if (at + 4 > pixels.size()) break;
      pixels[at] = static_cast<std::uint8_t>(x + seed);
      pixels[at + 1] = static_cast<std::uint8_t>(y * 2 + seed);
      pixels[at + 2] = static_cast<std::uint8_t>((x + y) / 3);
      pixels[at + 3] = 255;
    }
  // The lock is held through the callback, as the shared capture holds its
  // delivery lock: a Stop that returned has no delivery behind it.
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.started || !state.callback) return false;
  DLCapFrame frame;
  frame.data = pixels.data();
  frame.flag = 0;
  frame.timestamp = 0;
  frame.size = size;
  frame.width = width;
  frame.height = height;
  state.callback(&frame, state.user);
  return true;
}

// ---- CallLog ----

void CallLog::add(const std::string& call) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back(call);
}

std::vector<std::string> CallLog::calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

bool CallLog::has(const std::string& call) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const std::string& c : calls_)
    if (c == call) return true;
  return false;
}

// ---- RecordingInjector ----

void RecordingInjector::ControlTouch(int32_t id, int32_t x, int32_t y, int32_t state) {
  log_->add("touch " + std::to_string(id) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
            std::to_string(state));
}

void RecordingInjector::ControlMouse(int32_t x, int32_t y, uint32_t buttons, int32_t wheel) {
  log_->add("mouse " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(buttons) + " " +
            std::to_string(wheel));
}

uint32_t RecordingInjector::ControlMouseMove(int32_t x, int32_t y) {
  log_->add("move " + std::to_string(x) + " " + std::to_string(y));
  return 1;
}

void RecordingInjector::ControlKey(uint16_t code, int32_t state, int32_t) {
  log_->add("key " + std::to_string(code) + " " + std::to_string(state));
}

void RecordingInjector::ControlString(const std::string& text) { log_->add("text " + text); }

// ---- FakeKit ----

DesktopClient::Options FakeKit::options(int generation, std::uint32_t vendor, std::uint32_t product,
                                        QStringList arguments, bool removable,
                                        std::chrono::milliseconds connectDelay) {
  DesktopClient::Options o;
  api = new RecordingApi(generation, vendor, product, connectDelay, loginResult);
  o.api = api;
  o.arguments = std::move(arguments);
  o.removableDrive = [removable] { return removable; };
  auto screenState = screen;
  o.screenCapture = [screenState] { return std::make_unique<HandCapture>(screenState); };
  o.windowCapture = [screenState] { return std::make_unique<HandCapture>(screenState); };
  auto calls = log;
  o.inputInjector = [calls] { return std::make_unique<RecordingInjector>(calls); };
  o.contentSharing = [calls] { return std::make_unique<RecordingContentSharing>(calls); };
  o.services = [calls](DesktopClient& client, bool full) {
    return std::make_unique<RecordingServices>(client, full, calls);
  };
  o.profile = [calls](DesktopClient& client, bool full) {
    return std::make_unique<RecordingProfile>(client, full, calls);
  };
  return o;
}

}  // namespace enginetest
