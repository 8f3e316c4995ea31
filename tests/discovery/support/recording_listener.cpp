/*
 * Collects discovery callbacks from whichever thread delivers them and lets a test block until
 * enough have come. Both callbacks append to their own list and to the shared event list under one
 * mutex, note the calling thread and then wake the waiters. The getters return copies taken under
 * that mutex.
 */
#include "discovery/support/recording_listener.h"

namespace discoverytest {

void RecordingListener::onNewDevice(const tuapi::BaseUnitProperties& device)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        devices_.push_back(device);
        events_.push_back("device " + device.ipAddress);
        threads_.insert(std::this_thread::get_id());
    }
    // The guard's scope has closed by now, so a woken waiter can take lock_ at once.
    changed_.notify_all();
}

void RecordingListener::onErrorOccurred(const std::string& text)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        errors_.push_back(text);
        events_.push_back("error " + text);
        threads_.insert(std::this_thread::get_id());
    }
    changed_.notify_all();
}

std::vector<tuapi::BaseUnitProperties> RecordingListener::devices() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return devices_;
}

std::vector<std::string> RecordingListener::errors() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return errors_;
}

std::vector<std::string> RecordingListener::events() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

std::set<std::thread::id> RecordingListener::threads() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return threads_;
}

bool RecordingListener::waitFor(
    const std::function<bool(const std::vector<tuapi::BaseUnitProperties>&)>& condition,
    std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> guard(lock_);
    // The condition runs with lock_ held, so it must not call this listener's getters, which would
    // lock the same non-recursive mutex again. On timeout the result is the condition's last
    // value.
    return changed_.wait_for(guard, limit, [&] { return condition(devices_); });
}

bool RecordingListener::waitForDevices(size_t count, std::chrono::milliseconds limit)
{
    return waitFor([count](const auto& devices) { return devices.size() >= count; }, limit);
}

bool RecordingListener::waitForErrors(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return errors_.size() >= count; });
}

}  // namespace discoverytest
