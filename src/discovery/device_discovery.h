#pragma once

#include "discovery/i_discovery.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devicediscovery {

// The process-wide discovery service. It runs the four discoverers and hands
// what they find, from their network threads, to its own callback thread, so
// the listener is only ever called from that one thread. Each distinct error
// text reaches the listener once per run of the callback thread.
//
// Service operations hold the list lock while they wait for the discoverer
// and callback threads, so a listener must not call back into the service.
class DeviceDiscovery : public tuapi::IDiscovery, public tuapi::IDiscovery::EventListener {
public:
    static DeviceDiscovery& getInstance();

    // The four discoverers: first-generation broadcast, JSON broadcast, mDNS, SSDP.
    DeviceDiscovery();
    // Any discoverers, in the given order (tests use their own).
    explicit DeviceDiscovery(std::vector<std::unique_ptr<tuapi::IDiscovery>> discoverers);
    ~DeviceDiscovery() override;
    DeviceDiscovery(const DeviceDiscovery&) = delete;
    DeviceDiscovery& operator=(const DeviceDiscovery&) = delete;

    void setEventListener(std::weak_ptr<tuapi::IDiscovery::EventListener> listener) override;
    bool start() override;
    void stop() override;
    bool start(const std::vector<int32_t>& types) override;
    void stop(const std::vector<int32_t>& types) override;
    std::vector<tuapi::BaseUnitProperties> getDevices() override;
    void clearDevices() override;

    // Intake from the discoverers (through the proxy), on their threads.
    void onNewDevice(const tuapi::BaseUnitProperties& device) override;
    void onErrorOccurred(const std::string& text) override;

private:
    class ListenerProxy;

    bool startCallbackThread(bool anyStarted);
    void doCallback();
    void wake();

    std::vector<std::unique_ptr<tuapi::IDiscovery>> discoverers_;
    std::mutex listLock_;  // the discoverer list and every call into the discoverers

    std::weak_ptr<tuapi::IDiscovery::EventListener> listener_;
    std::shared_ptr<ListenerProxy> proxy_;

    std::thread callbackThread_;
    std::condition_variable wakeUp_;
    std::deque<tuapi::BaseUnitProperties> deviceQueue_;
    std::deque<std::string> errorQueue_;
    std::mutex queueLock_;  // both queues and the listener reference
    std::mutex wakeLock_;   // with wakeUp_, taken alone
    uint64_t wakeCount_ = 0;
    std::atomic<bool> running_{false};
};

}  // namespace devicediscovery
