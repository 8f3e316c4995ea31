#pragma once
// What the receiver tests share: ports that refuse connections, each
// generation's test receiver as a separate process, and the real media.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "facade/receiver_ports.h"
#include "support/support.h"

namespace lmc1test {
class ReceiverProcess;
}
namespace lmc2test {
class ReceiverProcess;
}
namespace upclienttest {
class TestReceiver;
}

namespace facadetest {

// A port on 127.0.0.1 bound but never listening: a connect to it is refused
// at once, and nobody else can take it while the object lives.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// One receiver of a generation (or none) with every other generation's port
// refusing; ports() points a facade at them.
class ReceiverSet {
 public:
  // generation: 10, 20, 30, or 0 for none.
  explicit ReceiverSet(int generation, std::vector<std::string> options = {});
  ~ReceiverSet();

  bool ready() const;
  std::string error() const;
  Lumacast2::ReceiverPorts ports() const { return ports_; }
  // Where the receiver dumps the video and audio payloads it received.
  std::string videoDump() const;
  std::string audioDump() const;
  // Makes the receiver drop the sender's connection.
  void dropConnection();
  // The receiver's reports, for failure messages.
  std::string reports() const;

  lmc1test::ReceiverProcess* lmc1() { return lmc1_.get(); }
  lmc2test::ReceiverProcess* lmc2() { return lmc2_.get(); }
  upclienttest::TestReceiver* up() { return up_.get(); }

 private:
  int generation_;
  ClosedPort lmc1Port_, upPort_, lmc2Port_;
  testsupport::ScratchDir dir_{"facade"};
  std::unique_ptr<lmc1test::ReceiverProcess> lmc1_;
  std::unique_ptr<lmc2test::ReceiverProcess> lmc2_;
  std::unique_ptr<upclienttest::TestReceiver> up_;
  Lumacast2::ReceiverPorts ports_;
};

// Login arguments each test receiver accepts.
const char* UserFor(int generation);
const char* CodeFor(int generation);

}  // namespace facadetest
