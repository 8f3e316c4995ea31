#pragma once
// What the engine tests share: the engine under test (the engine base with
// the two mirroring operations a desktop client gives it), an API object
// whose failures a test scripts, a recorder of the engine's signals, the
// user's secrets file in a scratch folder, and listeners that accept and
// never answer.
#include <QSize>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/client_engine_base.h"
#include "facade/receiver_ports.h"
#include "support/scratch_dir.h"

namespace enginetest {

using namespace std::chrono_literals;

// The engine base as the desktop client completes it for a stream test:
// startMirroring starts the send stream at 1920 x 1080 with the engine's
// layout and marks the screen as mirrored, stopMirroring stops it. The
// renderer look-up of a first-generation login is recorded, not run (it
// would search the network).
class TestEngine : public ClientEngineBase {
 public:
  explicit TestEngine(Lumacast2::Lumacast2ClientAPI* api = nullptr);
  ~TestEngine() override;

  void startMirroring(Device* device) override;
  void stopMirroring(Device* device) override;
  void pauseMirroring(Device* device) override;
  int startDlnaDiscovery(QString ip) override;

  void setPorts(const Lumacast2::ReceiverPorts& ports) { sdkClient()->SetReceiverPorts(ports); }
  // "start <layout> <codec-size>", "stop", "pause", "dlna <ip>" in order.
  std::vector<std::string> calls() const;
  QSize lastPreferred() const;

 private:
  void record(const std::string& call);
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
  QSize preferred_;
};

// The real API object with failures a test switches on.
class ScriptedApi : public Lumacast2::Lumacast2ClientAPI {
 public:
  std::atomic<bool> refuseSenderProperty{false};
  // The n-th read of that record fails (1 = the first; 0 = none).
  std::atomic<int> failCapabilityRead{0};
  std::atomic<int> failPropertyRead{0};
  // Non-zero: what every StartSend answers.
  std::atomic<int> startSendResult{0};
  // Non-zero: the send stream's status as this object reports it.
  std::atomic<int> sendStatus{0};
  // The receiver's status reports conference mode.
  std::atomic<bool> conferenceMode{false};

  std::int32_t SetSenderProperty(const Lumacast2::SenderProperty* property) override;
  std::int32_t GetBaseStationCapability(Lumacast2::BaseStationCapability* capability) override;
  std::int32_t GetBaseStationProperty(Lumacast2::BaseStationProperty* property) override;
  int StartSend(int streamId, int width, int height, int layout, int codec) override;
  int getSendStreamStatus(int streamId) override;
  std::int32_t GetBaseStationStatus(Lumacast2::BaseStationStatus* status) override;
  using Lumacast2ClientAPI::StartSend;
  // What StartSend was asked, "<layout> <codec>", in order.
  std::vector<std::string> starts() const;

 private:
  std::atomic<int> capabilityReads_{0};
  std::atomic<int> propertyReads_{0};
  mutable std::mutex lock_;
  std::vector<std::string> starts_;
};

// The devices a test was handed, deleted when it goes: declared before the
// engine, it outlives it (the engine keeps its current device after a log-out).
class DeviceBin {
 public:
  DeviceBin() = default;
  DeviceBin(const DeviceBin&) = delete;
  DeviceBin& operator=(const DeviceBin&) = delete;
  ~DeviceBin() {
    for (Device* device : devices_) delete device;
  }
  void keep(Device* device) {
    if (device && std::find(devices_.begin(), devices_.end(), device) == devices_.end())
      devices_.push_back(device);
  }

 private:
  std::vector<Device*> devices_;
};

// The engine's signals as they came, from whatever thread.
class Recorder {
 public:
  struct Login {
    Device* device = nullptr;
    int code = 0;
    QString ip, name;
    std::thread::id thread;
  };
  explicit Recorder(ClientEngine& engine);

  // Waits for the n-th login result (1-based).
  bool waitForLogins(std::size_t n, std::chrono::milliseconds limit = 60s) const;
  std::vector<Login> logins() const;
  Login lastLogin() const;
  std::vector<Device*> appended() const;
  std::vector<int> mirrorResults() const;
  std::vector<int> imageResults() const;
  std::vector<QString> closed() const;
  int senderStarts() const;
  std::vector<QRect> resolutions() const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Login> logins_;
  std::vector<Device*> appended_;
  std::vector<int> mirror_, image_;
  std::vector<QString> closed_;
  std::vector<QRect> resolutions_;
  int senderStarts_ = 0;
};

// The user's secrets file, in a scratch configuration folder that
// XDG_CONFIG_HOME names while the object lives. The receivers' authority of
// the unified-protocol test receivers is set unless a test says otherwise.
class SecretsFile {
 public:
  SecretsFile();
  ~SecretsFile();
  // Writes [Receivers] with these settings (RECEIVER_CA_FILE is added
  // unless given) and the mode.
  void write(std::map<std::string, std::string> settings = {}, unsigned mode = 0600, bool withAuthority = true);
  std::string path() const;
  std::string folder() const { return dir_.path(); }

 private:
  testsupport::ScratchDir dir_{"engine-config"};
  QByteArray previous_;
  bool hadPrevious_ = false;
};

// A listener on 127.0.0.1 that accepts (through its backlog) and never
// answers.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Runs `work` on a thread of its own (as the controller runs logins on the
// pool) and waits for it.
void OnPoolThread(const std::function<void()>& work);

}  // namespace enginetest
