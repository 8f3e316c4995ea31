#pragma once
// What the mirroring benchmarks share: a private 1080p X server whose screen
// changes 30 times a second (a picture with a moving block, drawn by a
// thread of this process whose CPU time is kept apart), the receivers'
// authority in the user's secrets file, unified-protocol test receivers, and
// CPU clocks per process and per thread name.
#include <QImage>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/desktop_client.h"
#include "facade/receiver_ports.h"

namespace capture_test {
class PrivateXServer;
}
namespace upclienttest {
class TestReceiver;
}
namespace testsupport {
class ScratchDir;
}

namespace benchkit {

class AnimatedScreen {
 public:
  AnimatedScreen(int width, int height);
  ~AnimatedScreen();
  bool ready() const { return ready_; }
  const std::string& display() const { return display_; }
  // CPU seconds the drawing thread used so far.
  double drawingCpuSeconds() const;

 private:
  void draw();
  std::unique_ptr<capture_test::PrivateXServer> server_;
  std::string display_;
  int width_;
  int height_;
  QImage picture_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> drawingNs_{0};
  std::thread thread_;
  bool ready_ = false;
};

// Points the engine's unified-protocol certificate check at the test
// receivers' authority (the user's secrets file in a scratch folder).
class Secrets {
 public:
  Secrets();
  ~Secrets();

 private:
  std::unique_ptr<testsupport::ScratchDir> dir_;
};

// A unified-protocol test receiver on a loopback address; options are
// passed on (--media-keys for a bare stream to join a session).
class UpReceiver {
 public:
  explicit UpReceiver(const std::string& address = "127.0.0.1", std::vector<std::string> options = {});
  ~UpReceiver();
  bool ready() const;
  Lumacast2::ReceiverPorts ports() const;
  std::uint16_t mediaPort() const;
  const std::string& address() const { return address_; }
  std::size_t framesReceived() const;

 private:
  std::string address_;
  std::unique_ptr<upclienttest::TestReceiver> receiver_;
};

DesktopClient::Options ClientOptions(const Lumacast2::ReceiverPorts& ports);

// Loopback addresses of this process's own (127.P.Q.n).
std::string LoopbackAddress(int n);

double ProcessCpuSeconds();
double ThreadCpuSeconds();
// CPU seconds per thread name ("comm") of this process, now.
std::map<std::string, double> CpuByThreadName();

double Percentile(std::vector<double> values, double p);

}  // namespace benchkit
