#pragma once
// A discovery listener that records what reaches it and on which thread.
#include "discovery/i_discovery.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace discoverytest {

class RecordingListener : public tuapi::IDiscovery::EventListener {
public:
    void onNewDevice(const tuapi::BaseUnitProperties& device) override;
    void onErrorOccurred(const std::string& text) override;

    std::vector<tuapi::BaseUnitProperties> devices() const;
    std::vector<std::string> errors() const;
    std::set<std::thread::id> threads() const;
    // Both kinds in the order they came: "device <address>" or "error <text>".
    std::vector<std::string> events() const;

    // Waits (at most limit) until the condition holds over the devices seen.
    bool waitFor(const std::function<bool(const std::vector<tuapi::BaseUnitProperties>&)>& condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(15));
    bool waitForDevices(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(15));
    bool waitForErrors(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(15));

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<tuapi::BaseUnitProperties> devices_;
    std::vector<std::string> errors_;
    std::vector<std::string> events_;
    std::set<std::thread::id> threads_;
};

}  // namespace discoverytest
