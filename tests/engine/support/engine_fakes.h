#pragma once
// Stand-ins for what a desktop client is made with, for the rules that need
// no receiver and no screen: an SDK API object that logs in to a scripted
// generation client and records the stream operations, a capture engine the
// test feeds by hand, recording desktop services and profile handling, and a
// recording input injector.
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/capture_engine.h"
#include "capture/control_input_base.h"
#include "capture/services/content_sharing.h"
#include "engine/desktop_client.h"
#include "engine/services/desktop_services.h"
#include "engine/services/receiver_profile.h"
#include "facade/api/lumacast2_client_api.h"
#include "support/fake_client.h"

namespace enginetest {

// One frame as SendVideo or SendThumbnail got it.
struct SentFrame {
  int codec = 0;
  int type = 0;
  int width = 0;
  int height = 0;
  std::string bytes;
};

// Logs in to a scripted client of one generation; the stream operations the
// desktop client uses are recorded here instead of reaching a receiver.
class RecordingApi : public facadetest::Scripted<Lumacast2::Lumacast2ClientAPI> {
 public:
  // generation: 10, 20 or 30 (0: no receiver); vendor and product: the
  // receiver's ids; connectDelay: how long its connect takes.
  // loginResult: what the receiver's Login answers (negative: refused).
  explicit RecordingApi(int generation, std::uint32_t vendor = 0, std::uint32_t product = 0,
                        std::chrono::milliseconds connectDelay = std::chrono::milliseconds(0), int loginResult = 0);

  int StartSend(int streamId, int width, int height, int layout, int codec) override;
  int StopSend(int streamId) override;
  int getSendStreamStatus(int streamId) override;
  int SendVideo(int streamId, Lumacast2::VideoFrame* frame, int latencyBuffer, int timeoutMs) override;
  int GetSendVideoQueueUsed(int streamId) override;
  bool WaitSendVideoQueue(int streamId, int limit, int timeoutMs) override;
  int SendThumbnail(int streamId, Lumacast2::VideoFrame* frame) override;
  using Lumacast2::Lumacast2ClientAPI::SendThumbnail;
  int SendAudio(int streamId, Lumacast2::AudioFrame* frame) override;
  bool isMuteByReceiver(int streamId) override;
  QSize calcPreferredSizeByStream(int streamId, int width, int height) override;

  // The size the stream answers for any capture size (empty: the size asked).
  void setPreferredSize(QSize size);
  void setStartResult(int result);

  struct Start {
    int width, height, layout, codec;
  };
  std::vector<Start> starts() const;
  std::vector<SentFrame> frames() const;
  std::vector<SentFrame> thumbnails() const;
  int stops() const;
  // Waits until at least `count` frames were sent.
  bool waitForFrames(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  bool waitForThumbnails(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Start> starts_;
  std::vector<SentFrame> frames_;
  std::vector<SentFrame> thumbnails_;
  int stops_ = 0;
  int status_ = 200;
  int startResult_ = 0;
  QSize preferred_;
};

// A screen the test paints: frames reach the client when the test delivers
// them, and only between Start and Stop (as a capture thread would).
class HandCapture : public CaptureEngine {
 public:
  struct State {
    std::mutex lock;
    CaptureCallback callback = nullptr;
    void* user = nullptr;
    int width = 0;
    int height = 0;
    bool started = false;
    int screenWidth = 640;
    int screenHeight = 360;
    int opens = 0;
    // What Open answers (a negative value: the screen cannot be captured).
    int openResult = 0;
  };
  explicit HandCapture(std::shared_ptr<State> state) : state_(std::move(state)) {}

  void Initialize(int32_t, int32_t) override {}
  void SetCaptureBltMode(int32_t) override {}
  int32_t Open(CaptureCallback callback, void* user, int32_t width, int32_t height, uintptr_t) override;
  void Start() override;
  void Stop() override;
  void Close() override;
  void SetExtendMode(int32_t) override {}
  void SetScreenCapture(int32_t& width, int32_t& height) override;
  void GetWindowBitCount(uint16_t& bits) override { bits = 32; }

 private:
  std::shared_ptr<State> state_;
};

// Delivers one frame of the given picture size filled with a pattern, or of
// the given byte size when `bytes` is not 0; false when the capture is not
// started.
bool Deliver(HandCapture::State& state, int width, int height, std::uint8_t seed, std::int32_t bytes = 0);

// What the services and the profile handling were asked, in order.
class CallLog {
 public:
  void add(const std::string& call);
  std::vector<std::string> calls() const;
  bool has(const std::string& call) const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
};

class RecordingServices : public DesktopServices {
 public:
  RecordingServices(DesktopClient& client, bool full, std::shared_ptr<CallLog> log)
      : DesktopServices(client, full), log_(std::move(log)) {}
  void takeProcessServices() override { log_->add("takeProcessServices"); }
  void rememberStartState() override { log_->add("rememberStartState"); }
  void connectUpdateSignals() override { log_->add("connectUpdateSignals"); }
  void prepareHotkeys() override { log_->add("prepareHotkeys"); }
  void startFullClientServices() override { log_->add("startFullClientServices"); }
  void deleteHotkeys() override { log_->add("deleteHotkeys"); }
  void deleteDownloadManager() override { log_->add("deleteDownloadManager"); }
  void restoreDisplay() override { log_->add("restoreDisplay"); }
  void restoreMute() override { log_->add("restoreMute"); }
  void releaseUsbOverIp() override { log_->add("releaseUsbOverIp"); }
  void releaseFullClientServices() override { log_->add("releaseFullClientServices"); }
  void mutePC(bool mute) override { log_->add(mute ? "mutePC 1" : "mutePC 0"); }
  bool setUoIP(bool enable, const QString& address) override {
    log_->add((enable ? "setUoIP 1 " : "setUoIP 0 ") + address.toStdString());
    return true;
  }
  bool activateExtendDisplay(bool on) override {
    log_->add(on ? "activateExtendDisplay 1" : "activateExtendDisplay 0");
    return activateAnswer;
  }
  void onHotkeyEvent(int id) override { log_->add("onHotkeyEvent " + std::to_string(id)); }
  bool activateAnswer = true;

 private:
  std::shared_ptr<CallLog> log_;
};

class RecordingProfile : public ReceiverProfile {
 public:
  RecordingProfile(DesktopClient& client, bool full, std::shared_ptr<CallLog> log)
      : ReceiverProfile(client, full), log_(std::move(log)) {}
  bool loadDeviceProfile(const QString& path) override {
    log_->add("loadDeviceProfile " + path.toStdString());
    return false;
  }
  void createWlanManager() override { log_->add("createWlanManager"); }
  void restoreWiFi() override { log_->add("restoreWiFi"); }
  void stopPing() override { log_->add("stopPing"); }
  void onGetIPAddress() override { log_->add("onGetIPAddress"); }
  void setDeviceProfileLoginOnly() override { log_->add("setDeviceProfileLoginOnly"); }

 private:
  std::shared_ptr<CallLog> log_;
};

class RecordingInjector : public Lumacast2::ControlInputBase {
 public:
  explicit RecordingInjector(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  int32_t Init(int32_t screen) override {
    log_->add("init " + std::to_string(screen));
    return 0;
  }
  void ControlTouch(int32_t id, int32_t x, int32_t y, int32_t state) override;
  void ControlMouse(int32_t x, int32_t y, uint32_t buttons, int32_t wheel) override;
  uint32_t ControlMouseMove(int32_t x, int32_t y) override;
  void ControlKey(uint16_t code, int32_t state, int32_t) override;
  void ControlString(const std::string& text) override;

 private:
  std::shared_ptr<CallLog> log_;
};

// A document opener that opens nothing and finds no window.
class RecordingContentSharing : public ContentSharing {
 public:
  explicit RecordingContentSharing(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void openFile(const QString& path) override { log_->add("openFile " + path.toStdString()); }
  void resetContentSize() override {}
  void closeFile() override { log_->add("closeFile"); }
  uintptr_t getWindow() override { return 0; }
  std::pair<int, int> getWindowSize() override { return {-1, -1}; }
  void setContentSize(int, int) override {}

 private:
  std::shared_ptr<CallLog> log_;
};

// A desktop client made of the stand-ins above.
struct FakeKit {
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::shared_ptr<HandCapture::State> screen = std::make_shared<HandCapture::State>();
  RecordingApi* api = nullptr;  // owned by the client
  // What the receiver answers a login with (negative: refused).
  int loginResult = 0;
  // The options with every stand-in; `generation` names the receiver.
  DesktopClient::Options options(int generation, std::uint32_t vendor = 0, std::uint32_t product = 0,
                                 QStringList arguments = {QStringLiteral("/opt/lumacast/Lumacast")},
                                 bool removable = false,
                                 std::chrono::milliseconds connectDelay = std::chrono::milliseconds(0));
};

}  // namespace enginetest
