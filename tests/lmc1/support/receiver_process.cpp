#include "lmc1/support/receiver_process.h"

#include <fcntl.h>
#include <json/reader.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

extern char** environ;

namespace lmc1test {

std::string ReceiverPath() { return std::string(LUMACAST_BINARY_DIR) + "/tests/peers/lmc1_test_receiver"; }

ReceiverProcess::ReceiverProcess(const std::vector<std::string>& args, const std::string& netns) {
  std::vector<std::string> argv;
  if (!netns.empty()) argv = {"ip", "netns", "exec", netns};
  argv.push_back(ReceiverPath());
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);

  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (posix_spawnp(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  stdin_ = in[1];
  stdout_ = out[0];
  reader_ = std::thread([this] { readLoop(); });
  const Json::Value line = waitFor([](const Json::Value& l) { return l.isMember("ready"); });
  std::lock_guard<std::mutex> guard(lock_);
  ready_ = !line.isNull();
  readyLine_ = line;
}

ReceiverProcess::~ReceiverProcess() {
  if (stdin_ >= 0) close(stdin_);
  if (pid_ > 0) {
    // Closing its input ends it; a receiver that hangs is ended by force.
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
      ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!ended) usleep(10000);
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (reader_.joinable()) reader_.join();
  if (stdout_ >= 0) close(stdout_);
}

void ReceiverProcess::readLoop() {
  std::string pending;
  char buffer[4096];
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
  for (;;) {
    const ssize_t n = read(stdout_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string text = pending.substr(0, end);
      pending.erase(0, end + 1);
      Json::Value line;
      std::string errors;
      if (!parser->parse(text.data(), text.data() + text.size(), &line, &errors)) continue;
      std::lock_guard<std::mutex> guard(lock_);
      lines_.push_back(line);
      taken_.push_back(false);
      changed_.notify_all();
    }
  }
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
  if (stdin_ < 0 || write(stdin_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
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
