#pragma once
// The Wi-Fi manager over the native Wi-Fi service (platform/wlan_api.h).
//
// Notifications arrive on a thread of the service; each event becomes a task
// on a thread of its own, so the service's thread returns at once and the
// listener may be called from several threads. The mutex guards the
// interface table, the current interface, the pending SSID and the profiles
// this manager wrote.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "discovery/services/i_wlan_manager.h"
#include "platform/ip_info.h"
#include "platform/wlan_api.h"

namespace wlan {

class WindowsWlanManager : public IWlanManager {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        // A scan whose notification never came stops blocking new scans after this.
        std::chrono::milliseconds scanTimeout{10000};
        std::function<Clock::time_point()> now = [] { return Clock::now(); };
        lumacast::platform::IpInfoSources ipSources;
    };

    // Opens the Wi-Fi service (openWlanClient); without it every operation
    // gives its empty result.
    WindowsWlanManager();
    explicit WindowsWlanManager(Options options);
    WindowsWlanManager(std::unique_ptr<lumacast::platform::WlanClient> client, Options options);
    ~WindowsWlanManager() override;
    WindowsWlanManager(const WindowsWlanManager&) = delete;
    WindowsWlanManager& operator=(const WindowsWlanManager&) = delete;

    void setEventListener(std::weak_ptr<EventListener> listener) override;
    const InterfaceInfo& getCurrentInterfaceIndex() override;
    std::vector<InterfaceInfo> getInterfaces() override;
    NetworkInfo getCurrentConnection(std::int32_t index) override;
    bool getProfiles(const std::string& profileName) override;
    std::string getGateway(std::int32_t index) override;
    std::string getDhcpServer(std::int32_t index) override;
    std::string getDnsServer(std::int32_t index) override;
    IPInfo getIPInfo(std::int32_t index) override;
    void scan(std::int32_t index) override;
    std::vector<NetworkInfo> getBssList(std::int32_t index) override;
    bool connectWithNewProfile(std::int32_t index, const std::string& ssid, const std::string& key,
                               const std::string& authentication, const std::string& encryption,
                               const std::string& keyType) override;
    void restoreAutoConnect(std::int32_t index) override;
    bool connectWithProfile(std::int32_t index, const std::string& profileName) override;
    void disconnect(std::int32_t index) override;

    // Notification tasks kept (finished ones are dropped as new ones start).
    size_t keptTaskCount();

private:
    using Guid = lumacast::platform::WlanGuid;

    void open();
    bool validIndexLocked(std::int32_t index) const;
    bool connectLocked(std::int32_t index, const std::string& profileName);
    void onNotification(const lumacast::platform::WlanNotification& notification);
    void onConnectionNotification(bool success, const Guid& adapter, std::uint32_t reasonCode,
                                  const std::string& ssid);
    void startTask(std::function<void()> task);
    std::int32_t currentIndex();
    std::shared_ptr<EventListener> listener();
    std::string reasonText(std::uint32_t reasonCode);
    bool scanBlocked();

    Options options_;
    std::unique_ptr<lumacast::platform::WlanClient> client_;

    std::mutex mutex_;
    InterfaceInfo current_{kNoInterface, {}};
    std::vector<lumacast::platform::WlanInterfaceEntry> table_;
    std::string pendingSsid_;
    // Profiles this manager stored (adapter, name): only these are removed
    // after a failed connection, never a profile the user saved.
    std::set<std::pair<Guid, std::string>> ownProfiles_;

    std::atomic<bool> scanInProgress_{false};
    std::atomic<Clock::rep> scanStarted_{0};

    std::mutex listenerMutex_;
    std::weak_ptr<EventListener> listener_;

    std::mutex tasksMutex_;
    std::list<std::future<void>> tasks_;
};

}  // namespace wlan
