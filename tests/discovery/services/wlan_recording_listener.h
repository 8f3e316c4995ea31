/*
 * Turns every callback into one Event, named by the callback, and appends it to a single list that
 * is never cleared. Callbacks write under the same mutex that the waiting call and the lookups
 * take, and lookups hand out copies, so a test may read while more callbacks arrive. A test
 * usually waits for a total first and then looks at what came in.
 */
#pragma once
// A listener that records the Wi-Fi manager's calls (from any thread) and
// lets a test wait for them with a bound.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "discovery/services/i_wlan_manager.h"

namespace wlantest {

// A callback fills just the fields it has; the others stay empty or 0, so kind decides which of
// them mean anything.
struct Event {
    std::string kind;  // "scanComplete", "scanFailed", "connectComplete", ...
    std::int32_t index = 0;
    std::string ssid;
    std::int32_t failureKind = 0;
    std::string message;
};

class RecordingListener : public wlan::IWlanManager::EventListener {
public:
    void onScanComplete(std::int32_t i) override { add({"scanComplete", i, {}, 0, {}}); }
    void onScanFailed(std::int32_t i, const std::string& m) override { add({"scanFailed", i, {}, 0, m}); }
    void onConnectComplete(std::int32_t i, const std::string& s) override { add({"connectComplete", i, s, 0, {}}); }
    void onConnectFailed(std::int32_t i, const std::string& s, std::int32_t k, const std::string& m) override
    {
        add({"connectFailed", i, s, k, m});
    }
    void onConnectionChanged(std::int32_t i, const std::string& s) override { add({"connectionChanged", i, s, 0, {}}); }
    void onDisconnected(std::int32_t i) override { add({"disconnected", i, {}, 0, {}}); }

    // True once at least count events arrived (within the bound).
    bool waitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The count is a total since construction, not new arrivals: after two events, waitFor(3)
        // waits for one more and waitFor(2) returns at once. On timeout the result is the
        // condition's last value.
        return changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
    }
    std::vector<Event> events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    size_t count(const std::string& kind)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto& e : events_)
            n += e.kind == kind;
        return n;
    }
    std::optional<Event> find(const std::string& kind)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Scans in arrival order, so the earliest event of that kind wins over later ones.
        for (const auto& e : events_)
            if (e.kind == kind)
                return e;
        return std::nullopt;
    }

private:
    void add(Event e)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(e));
        // Wakes all waiters because each may be waiting for a different total.
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

}  // namespace wlantest
