/*
 * Turns the command client's callbacks into lines of text in a list under one mutex, and passes
 * each call on to the base class. Most overrides record first and then return the base's result;
 * the close callback runs the base first and records last. The test side waits in waitForCall or
 * copies the list with calls, and record wakes the waiter. Lines are never removed, so a call made
 * before the wait began still satisfies it.
 */
#pragma once
// A command client that records what the receiver's events called, for tests
// to wait on.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "lmc1/cmd_client.h"

namespace lmc1test {

class RecordingCmdClient : public CmdClient {
 public:
  explicit RecordingCmdClient(std::atomic<int>* closeCount = nullptr) : closeCount_(closeCount) {}
  // Threads that may still be in a callback have to stop here, while the overrides and the members
  // they use exist; in the base destructor both would be gone.
  ~RecordingCmdClient() override { StopCommandThreads(); }

  // "name arg arg" per callback, in call order.
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  // The match is on the prefix alone: "OnTouchEvent 1" also accepts a line for id 12, so a closing
  // blank is needed to pin a number.
  bool waitForCall(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] {
      for (const std::string& c : calls_)
        if (c.compare(0, prefix.size(), prefix) == 0) return true;
      return false;
    });
  }
  int closes() const { return closes_; }

  void OnConnectClose() override {
    CmdClient::OnConnectClose();
    // Counted before the line is recorded, so a test woken by "OnConnectClose" already reads the
    // new count.
    ++closes_;
    if (closeCount_) ++*closeCount_;
    record("OnConnectClose");
  }
  int OnDeviceNotice(std::uint8_t notice) override {
    record("OnDeviceNotice " + std::to_string(notice));
    return CmdClient::OnDeviceNotice(notice);
  }
  int OnLogin(const std::string& text) override {
    record("OnLogin " + text);
    return CmdClient::OnLogin(text);
  }
  int OnStopVideo(std::uint8_t value, const std::string& path, const std::string& extra) override {
    record("OnStopVideo " + std::to_string(value) + " " + path + " " + std::to_string(extra.size()));
    return CmdClient::OnStopVideo(value, path, extra);
  }
  int OnTouchEvent(std::uint8_t id, std::uint16_t x, std::uint16_t y, std::uint8_t state) override {
    record("OnTouchEvent " + std::to_string(id) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
           std::to_string(state));
    return CmdClient::OnTouchEvent(id, x, y, state);
  }
  int OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::string& data, std::string& reply) override {
    record("OnForwardMessage " + std::to_string(id) + " " + std::to_string(size) + " " + data);
    reply = forwardReply;
    return CmdClient::OnForwardMessage(id, size, data, reply);
  }
  int OnStringInput(const std::string& params) override {
    record("OnStringInput " + std::to_string(params.size()));
    return CmdClient::OnStringInput(params);
  }
  int OnSidebar(std::uint8_t value) override {
    record("OnSidebar " + std::to_string(value));
    return CmdClient::OnSidebar(value);
  }
  int OnRefreshScreen(const std::string& params) override {
    record("OnRefreshScreen " + std::to_string(params.size()));
    return CmdClient::OnRefreshScreen(params);
  }
  int OnChangeValue(const std::string& name, const std::string& value) override {
    // Cuts each text at its first zero byte; without one, find gives npos and the whole text is
    // kept.
    record("OnChangeValue " + name.substr(0, name.find('\0')) + " " + value.substr(0, value.find('\0')));
    return CmdClient::OnChangeValue(name, value);
  }

  std::string forwardReply;

  // Transport operations the tests drive directly.
  using ProtocolBase::ReadFrame;

 private:
  void record(const std::string& call) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(call);
    changed_.notify_all();
  }
  std::atomic<int>* closeCount_;
  std::atomic<int> closes_{0};
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

}  // namespace lmc1test
