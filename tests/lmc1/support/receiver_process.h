#pragma once
// The first-generation test receiver as a separate process: started by the
// test (optionally inside a network namespace), its JSON report lines
// collected on a thread, commands written to its standard input, stopped by
// its PID when the fixture goes.
#include <json/value.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/peer_process.h"
#include "support/scratch_dir.h"

namespace lmc1test {

class ReceiverProcess {
 public:
  // args: the receiver's options. netns: run inside that namespace ("" none).
  // Its report lines go to a log in a scratch folder of its own, which a
  // thread follows.
  explicit ReceiverProcess(const std::vector<std::string>& args, const std::string& netns = "");
  ~ReceiverProcess();
  ReceiverProcess(const ReceiverProcess&) = delete;
  ReceiverProcess& operator=(const ReceiverProcess&) = delete;

  // True once the receiver reported its ports.
  bool ready() const { return ready_; }
  // Ports of the ready line ("command", "silent", "image", "audio").
  std::vector<std::uint16_t> ports(const char* kind) const;
  std::uint16_t port(const char* kind) const;

  // One command line on the receiver's standard input; waits until the
  // receiver reported that it carried it out.
  bool command(const std::string& line);

  // The first report line (after the ones already taken by earlier waits
  // with consume) for which match is true, waiting up to timeout. A null
  // value when none came.
  Json::Value waitFor(const std::function<bool(const Json::Value&)>& match,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The first line of this event kind.
  Json::Value waitForEvent(const std::string& ev, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The first line of this request name.
  Json::Value waitForRequest(const std::string& name,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Every line so far.
  std::vector<Json::Value> lines();

 private:
  void readLoop();

  testsupport::ScratchDir dir_{"lmc1-receiver"};
  std::unique_ptr<testsupport::PeerProcess> peer_;
  pid_t pid_ = -1;
  std::atomic<bool> stopReading_{false};
  std::thread reader_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Json::Value> lines_;
  std::vector<bool> taken_;
  bool ended_ = false;
  bool ready_ = false;
  Json::Value readyLine_;
};

// The receiver program built beside the tests.
std::string ReceiverPath();

}  // namespace lmc1test
