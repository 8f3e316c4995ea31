/*
 * Runs the test receiver as a child process with a scratch directory of its own. Commands go to
 * its standard input, and its reports come back through a log file that is read afresh for each
 * query. The constructor takes the port from the listening report, so a port of 0 means that the
 * receiver did not get ready.
 */
#include "support/receiver_process.h"

#include <json/reader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace lmc2test {

const char kFixtureKeyHex[] = "6c6d63322d746573742d666978747572652d6b65792d33322d6279746573212a";

// Two hex digits make one byte, so the 64 digits give a 32-byte key.
std::string fixtureKey() {
  std::string out;
  const std::string hex = kFixtureKeyHex;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

ReceiverProcess::ReceiverProcess(std::vector<std::string> options)
    : dir_(std::make_unique<testsupport::ScratchDir>("lmc2rx")) {
  ::mkdir(dir_->file("dump").c_str(), 0700);
  std::vector<std::string> argv{LUMACAST_BINARY_DIR "/tests/peers/lmc2_test_receiver", "--dump",
                                dir_->file("dump")};
  argv.insert(argv.end(), options.begin(), options.end());
  testsupport::PeerOptions peerOptions;
  peerOptions.logPath = dir_->file("reports.jsonl");
  peerOptions.stdinPipe = true;
  peer_ = std::make_unique<testsupport::PeerProcess>(argv, peerOptions);
  if (!peer_->started()) return;
  // The port is known only from this report, so nothing can connect before it.
  const auto ready = waitFor("listening", 1, std::chrono::seconds(10));
  if (!ready.empty()) port_ = static_cast<std::uint16_t>(ready[0]["port"].asUInt());
}

// Reports are checked and printed before the quit command, and the scratch directory outlives the
// process because it is declared first.
ReceiverProcess::~ReceiverProcess() {
  if (!violationsAllowed_ && port_ != 0) {
    const auto violations = reports("violation");
    EXPECT_TRUE(violations.empty()) << "the receiver saw the protocol broken";
  }
  // A failing test shows what the receiver saw.
  if (::testing::Test::HasFailure()) std::fprintf(stderr, "receiver reports:\n%s\n", output().c_str());
  if (peer_ && peer_->started()) {
    command("quit");
    peer_->finish();  // how it ended (its exit checks included) is checked
  }
  peer_.reset();
}

std::vector<Json::Value> ReceiverProcess::reports(const std::string& event) const {
  std::vector<Json::Value> out;
  for (const auto& line : testsupport::readLines(dir_->file("reports.jsonl"))) {
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // A line that does not parse, such as one still being written, is skipped and picked up by a
    // later call.
    if (!reader->parse(line.data(), line.data() + line.size(), &v, nullptr) || !v.isObject()) continue;
    if (event.empty() || v["event"].asString() == event) out.push_back(v);
  }
  return out;
}

// On a time-out the reports found so far are returned, so the caller must check how many there
// are.
std::vector<Json::Value> ReceiverProcess::waitFor(const std::string& event, std::size_t count,
                                                  std::chrono::milliseconds limit) const {
  std::vector<Json::Value> found;
  testsupport::waitUntil([&] {
    found = reports(event);
    return found.size() >= count;
  }, limit, peer_.get());
  return found;
}

void ReceiverProcess::command(const std::string& line) {
  // A receiver that quit already (a test's own "quit") is not written to.
  if (peer_) peer_->writeStdin(line + "\n");
}

std::string ReceiverProcess::output() const { return testsupport::readFile(dir_->file("reports.jsonl")); }

}  // namespace lmc2test
