/*
 * Lets a test drive the adapter and its stream and see, in one ordered log, what the receiver's
 * events called on either. The client and the stream each hold a plain pointer to a log that the
 * test owns, so the log has to outlive both. An open request reaches the client, which hands over
 * the stream the test put in streamToOpen; the stream's own callbacks then write to the log.
 * Settings such as acceptStart and the forward reply decide what the callbacks answer.
 */
#pragma once
// The generation adapter and its send stream as the facade would subclass
// them, recording the callbacks the receiver's events raise.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "lmc1/lumacast2_client_to_v1.h"
#include "lmc1/send_screen_stream_to_v1.h"

namespace lmc1test {

class CallLog {
 public:
  void record(const std::string& call) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(call);
    changed_.notify_all();
  }
  bool waitFor(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> guard(lock_);
    // The condition is checked before the first sleep and under the lock record takes, so a call
    // that came earlier or comes just now is not missed.
    return changed_.wait_for(guard, timeout, [&] {
      for (const std::string& c : calls_)
        if (c.compare(0, prefix.size(), prefix) == 0) return true;
      return false;
    });
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

class TestStream : public Lumacast2::SendScreenStreamToV1 {
 public:
  explicit TestStream(CallLog* log) : log_(log) {}
  // Closing here, not in the base, keeps the overrides and log_ usable for callbacks raised while
  // the stream closes.
  ~TestStream() override { CloseStream(); }

  bool OnStart(Lumacast2::ScreenParamType* param, std::int32_t layout) override {
    log_->record("OnStart " + std::to_string(layout) + " " + std::to_string(param->VideoParam.usWidth) + "x" +
                 std::to_string(param->VideoParam.usHeight) + " codec " +
                 std::to_string(param->VideoParam.VideoCodec));
    // The attempt is logged before the answer, so a refused start shows up in the log as well.
    return acceptStart;
  }
  void OnSendReserved(Lumacast2::ScreenParamType* param, std::int32_t layout, bool started) override {
    log_->record("started " + std::to_string(layout) + " " + std::to_string(param->VideoParam.usWidth) + "x" +
                 std::to_string(param->VideoParam.usHeight) + " " + std::to_string(started));
  }
  bool OnRequestFullFrame() override {
    log_->record("OnRequestFullFrame");
    return true;
  }
  void OnStop() override { log_->record("OnStop"); }
  void OnVideoDisconnect() override { log_->record("OnVideoDisconnect"); }
  void OnAudioDisconnect() override { log_->record("OnAudioDisconnect"); }
  void OnKeyboardNotification(Lumacast2::KeybordNotificationParams key) override {
    log_->record("key " + std::to_string(key.ScanCode) + " " + std::to_string(key.KeybordState));
  }
  void OnABSMouseNotification(std::int32_t x, std::int32_t y) override {
    log_->record("abs " + std::to_string(x) + " " + std::to_string(y));
  }
  void OnMouseNotification(Lumacast2::MouseNotificationParams m) override {
    // The three button values are written without blanks between them: at 5, 6 with values 1, 0, 0
    // and no wheel the line is "mouse 5 6 100 0".
    log_->record("mouse " + std::to_string(m.x) + " " + std::to_string(m.y) + " " +
                 std::to_string(m.bMouseButtonDown1) + std::to_string(m.bMouseButtonDown2) +
                 std::to_string(m.bMouseButtonDown3) + " " + std::to_string(m.MouseWheel));
  }
  void OnTouchNotification(Lumacast2::TouchNotificationParams t) override {
    log_->record("touch " + std::to_string(t.id) + " " + std::to_string(t.x) + " " + std::to_string(t.y) + " " +
                 std::to_string(t.TouchState));
  }

  bool acceptStart = true;

 private:
  CallLog* log_;
};

class TestClient : public Lumacast2::Lumacast2ClientToV1 {
 public:
  explicit TestClient(CallLog* log) : log_(log) {}
  ~TestClient() override { Shutdown(); }

  bool IsConnecting() override { return false; }
  bool OnOpenStream(std::int32_t streamId, std::int32_t gender, bool audio, bool video) override {
    log_->record("OnOpenStream " + std::to_string(streamId) + " " + std::to_string(gender));
    // Loaded once, so the null check and the call use the same pointer even if the test changes
    // streamToOpen meanwhile. With no stream set the request is refused, and a nonzero result of
    // OpenStream refuses it too.
    Lumacast2::SendScreenStreamToV1* stream = streamToOpen;
    return stream && OpenStream(stream, streamId, audio, video) == 0;
  }
  void OnConnectClose() override {
    Lumacast2ClientToV1::OnConnectClose();
    ++closes;
    log_->record("OnConnectClose");
  }
  void OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                        std::string& reply) override {
    // Built from pointer and size, so the data needs no terminating zero and zero bytes inside it
    // are kept.
    log_->record("OnForwardMessage " + std::to_string(id) + " " +
                 std::string(reinterpret_cast<const char*>(data), size));
    // The test may replace the reply while a message is being answered; the lock keeps the copy
    // whole.
    std::lock_guard<std::mutex> guard(replyLock_);
    reply = forwardReply_;
  }
  void SetForwardReply(const std::string& reply) {
    std::lock_guard<std::mutex> guard(replyLock_);
    forwardReply_ = reply;
  }

  // The events arrive on the client's threads while the test sets these.
  std::atomic<Lumacast2::SendScreenStreamToV1*> streamToOpen{nullptr};
  std::atomic<int> closes{0};

 private:
  CallLog* log_;
  std::mutex replyLock_;
  std::string forwardReply_;
};

}  // namespace lmc1test
