#pragma once
// An SDK log that keeps its lines for the test to look at (every level).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/logger.h"

namespace lmc1test {

class CapturingLog : public Logger {
 public:
  CapturingLog() { Open(nullptr, LEVEL_VERBOSE, true); }
  ~CapturingLog() override { Close(); }

  // True once a line containing text was written (waits up to timeout).
  bool waitForLine(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return containsLocked(text); });
  }
  bool contains(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    return containsLocked(text);
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  std::size_t count(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t n = 0;
    for (const std::string& line : lines_) n += line.find(text) != std::string::npos;
    return n;
  }

 protected:
  void Write(const char* line) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.emplace_back(line);
    changed_.notify_all();
  }

 private:
  bool containsLocked(const std::string& text) const {
    for (const std::string& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

}  // namespace lmc1test
