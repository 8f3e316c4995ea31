#pragma once
// The listener an engine hands to the discovery service. The service holds
// it weakly and the engine owns it, so a result the service delivers after
// the engine is gone finds no listener. While it is attached it passes
// every call on to the engine's own listener part; detach waits for a call
// still running, so that the engine may go right after.
#include <mutex>
#include <shared_mutex>
#include <string>

#include "discovery/i_discovery.h"

class DiscoveryListenerWrapper : public tuapi::IDiscovery::EventListener {
 public:
  explicit DiscoveryListenerWrapper(tuapi::IDiscovery::EventListener* target) : target_(target) {}
  void onNewDevice(const tuapi::BaseUnitProperties& device) override {
    std::shared_lock<std::shared_mutex> guard(lock_);
    if (target_) target_->onNewDevice(device);
  }
  void onErrorOccurred(const std::string& text) override {
    std::shared_lock<std::shared_mutex> guard(lock_);
    if (target_) target_->onErrorOccurred(text);
  }
  // No call reaches the target from now on.
  void detach() {
    std::unique_lock<std::shared_mutex> guard(lock_);
    target_ = nullptr;
  }

 private:
  std::shared_mutex lock_;
  tuapi::IDiscovery::EventListener* target_;
};
