#pragma once
// The second-generation test receiver as a separate process: started with
// its options, its JSON-line reports read back, commands written to it.
#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/support.h"

namespace lmc2test {

// The fixture stream key (the repository ships none).
extern const char kFixtureKeyHex[];
std::string fixtureKey();

class ReceiverProcess {
 public:
  explicit ReceiverProcess(std::vector<std::string> options = {});
  ~ReceiverProcess();
  bool ok() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  const testsupport::ScratchDir& dir() const { return *dir_; }
  std::string dumpFile(const std::string& name) const { return dir_->file("dump/" + name); }

  // Reports so far (parsed), optionally only those of one event.
  std::vector<Json::Value> reports(const std::string& event = "") const;
  // Waits until `count` reports of the event are there; returns them.
  std::vector<Json::Value> waitFor(const std::string& event, std::size_t count = 1,
                                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  void command(const std::string& line);
  // Everything the receiver wrote (for greps).
  std::string output() const;
  // A receiver that saw the sender break the protocol fails the test when it
  // ends, unless the test provokes that on purpose.
  void allowViolations() { violationsAllowed_ = true; }

 private:
  std::unique_ptr<testsupport::ScratchDir> dir_;
  std::unique_ptr<testsupport::PeerProcess> peer_;
  std::uint16_t port_ = 0;
  bool violationsAllowed_ = false;
};

}  // namespace lmc2test
