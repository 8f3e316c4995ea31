#include "lmc1/support/receiver_process.h"

#include <fcntl.h>
#include <json/reader.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace lmc1test {

namespace {

// True until the process has ended (it is not reaped here).
bool ProcessRunning(pid_t pid) {
  if (pid <= 0) return false;
  siginfo_t info{};
  return !(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid);
}

}  // namespace

std::string ReceiverPath() { return std::string(LUMACAST_BINARY_DIR) + "/tests/peers/lmc1_test_receiver"; }

ReceiverProcess::ReceiverProcess(const std::vector<std::string>& args, const std::string& netns) {
  std::vector<std::string> argv;
  if (!netns.empty()) argv = {"ip", "netns", "exec", netns};
  argv.push_back(ReceiverPath());
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::PeerOptions options;
  options.logPath = dir_.file("receiver.log");
  options.stdinPipe = true;
  peer_ = std::make_unique<testsupport::PeerProcess>(argv, options);
  // The reader looks at the process by its id only: the peer object belongs
  // to the test's thread.
  pid_ = peer_->pid();
  reader_ = std::thread([this] { readLoop(); });
  const Json::Value line = waitFor([](const Json::Value& l) { return l.isMember("ready"); });
  std::lock_guard<std::mutex> guard(lock_);
  ready_ = !line.isNull();
  readyLine_ = line;
}

ReceiverProcess::~ReceiverProcess() {
  stopReading_ = true;
  if (reader_.joinable()) reader_.join();
  // The end of its standard input ends the receiver; how it ended is checked.
  peer_->closeStdin();
  peer_->finish();
}

void ReceiverProcess::readLoop() {
  // Follows the log the receiver appends to; lines that are not JSON (its
  // standard error shares the file) are skipped.
  const int fd = open(dir_.file("receiver.log").c_str(), O_RDONLY | O_CLOEXEC | O_CREAT, 0600);
  std::string pending;
  char buffer[65536];
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
  bool finalPass = false;
  for (;;) {
    const ssize_t n = fd >= 0 ? read(fd, buffer, sizeof buffer) : -1;
    if (n > 0) {
      pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        const std::string text = pending.substr(0, end);
        pending.erase(0, end + 1);
        Json::Value line;
        std::string errors;
        if (text.empty() || text[0] != '{' ||
            !parser->parse(text.data(), text.data() + text.size(), &line, &errors))
          continue;
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(line);
        taken_.push_back(false);
        changed_.notify_all();
      }
      continue;
    }
    if (finalPass) break;
    // Nothing new: the receiver ended (one more pass drains the file), or
    // the test is done with it; else look again shortly.
    if (stopReading_ || !ProcessRunning(pid_)) {
      finalPass = true;
      continue;
    }
    usleep(2000);
  }
  if (fd >= 0) close(fd);
  std::lock_guard<std::mutex> guard(lock_);
  ended_ = true;
  changed_.notify_all();
}

std::vector<std::uint16_t> ReceiverProcess::ports(const char* kind) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::uint16_t> result;
  for (const Json::Value& p : readyLine_[kind]) result.push_back(static_cast<std::uint16_t>(p.asUInt()));
  return result;
}

std::uint16_t ReceiverProcess::port(const char* kind) const {
  const std::vector<std::uint16_t> all = ports(kind);
  return all.empty() ? 0 : all.front();
}

bool ReceiverProcess::command(const std::string& line) {
  const std::string text = line + "\n";
  if (!peer_->writeStdin(text)) return false;
  const std::string name = line.substr(0, line.find(' '));
  return !waitFor([&](const Json::Value& l) { return l["ev"] == "control" && l["command"] == name; }).isNull();
}

Json::Value ReceiverProcess::waitFor(const std::function<bool(const Json::Value&)>& match,
                                     std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(lock_);
  std::size_t next = 0;
  Json::Value found;
  changed_.wait_for(guard, timeout, [&] {
    for (; next < lines_.size(); ++next) {
      if (!taken_[next] && match(lines_[next])) {
        taken_[next] = true;
        found = lines_[next];
        return true;
      }
    }
    return ended_;
  });
  return found;
}

Json::Value ReceiverProcess::waitForEvent(const std::string& ev, std::chrono::milliseconds timeout) {
  return waitFor([&](const Json::Value& l) { return l["ev"] == ev; }, timeout);
}

Json::Value ReceiverProcess::waitForRequest(const std::string& name, std::chrono::milliseconds timeout) {
  return waitFor([&](const Json::Value& l) { return l["ev"] == "request" && l["name"] == name; }, timeout);
}

std::vector<Json::Value> ReceiverProcess::lines() {
  std::lock_guard<std::mutex> guard(lock_);
  return lines_;
}

}  // namespace lmc1test
