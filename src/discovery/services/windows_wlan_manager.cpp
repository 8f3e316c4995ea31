/*
 * Drives Wi-Fi adapters through a WlanClient and turns its notifications into listener calls.
 * Callers name an adapter by its position in a table that getInterfaces refreshes. Scan and
 * connect calls only start the work; the outcome arrives later in onNotification, which leaves the
 * listener calls to task threads. Connection results are matched to requests by the pending SSID,
 * and profiles stored here are remembered so that a failed connection can remove them. mutex_ is
 * not recursive: methods that need getInterfaces call it before locking, and those ending in
 * Locked expect the mutex to be held.
 */
#include "discovery/services/windows_wlan_manager.h"

#include <cstdio>
#include <system_error>

#include "discovery/services/wlan_profile_xml.h"

namespace wlan {

namespace platform = lumacast::platform;

namespace {

constexpr std::uint32_t kReasonKeyWrong = 0x48014;
constexpr std::uint32_t kReasonUnknown = 0x10001;
// Searched for as plain text, so only this exact spelling, without blanks between the tags, is
// found.
constexpr const char* kAutoConnect = "<connectionMode>auto</connectionMode>";

std::string bssidText(const platform::WlanBssid& bssid)
{
    // Twelve hex digits and the closing zero. There are no separators: the bytes 00 1A 2B 3C 4D 5E
    // give "001A2B3C4D5E".
    char text[13];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", bssid[0], bssid[1], bssid[2], bssid[3], bssid[4],
                  bssid[5]);
    return text;
}

std::string hex(std::uint32_t value)
{
    // 32 bits need at most eight digits. The "0x" is left to the callers, so 0x48014 gives
    // "48014".
    char text[12];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

std::unique_ptr<IWlanManager> createWlanManager()
{
    return std::make_unique<WindowsWlanManager>();
}

WindowsWlanManager::WindowsWlanManager() : WindowsWlanManager(Options{}) {}

WindowsWlanManager::WindowsWlanManager(Options options)
    : WindowsWlanManager(platform::openWlanClient(), std::move(options))
{
}

// client may be null. open() then returns early, the table stays empty and validIndexLocked
// refuses every index.
WindowsWlanManager::WindowsWlanManager(std::unique_ptr<platform::WlanClient> client, Options options)
    : options_(std::move(options)), client_(std::move(client))
{
    open();
}

WindowsWlanManager::~WindowsWlanManager()
{
    // Ending the registration waits for a notification being handled; after
    // it no new task can start, so the tasks below are all there will be.
    if (client_)
        client_->registerNotification(platform::kWlanSourceNone, nullptr);
    std::list<std::future<void>> tasks;
    {
        // The list is emptied under the lock but waited for without it, because a listener still
        // running in a task may call keptTaskCount, which takes the same mutex.
        std::lock_guard<std::mutex> lock(tasksMutex_);
        tasks.swap(tasks_);
    }
    // The tasks use this object, so its members must outlive them. For the same reason the manager
    // must not be destroyed from inside a listener call: that task would wait for itself.
    for (auto& task : tasks)
        task.wait();
}

void WindowsWlanManager::open()
{
    if (!client_)
        return;
    // Registered without the mutex: the service holds its delivery lock while
    // a notification handler takes the mutex, so holding it here could
    // deadlock with a notification arriving meanwhile.
    client_->registerNotification(platform::kWlanSourceAll, [this](const platform::WlanNotification& n) {
        onNotification(n);
    });
    // Fills the table first, since the choice of the current interface below takes its first
    // entry.
    getInterfaces();
    std::lock_guard<std::mutex> lock(mutex_);
    if (table_.empty())
        current_ = {kNoInterface, {}};
    else
        current_ = {0, table_.front().description};
}

// An index is a position in the table as last read. After a refresh that found other adapters, the
// same number can mean a different one.
bool WindowsWlanManager::validIndexLocked(std::int32_t index) const
{
    return client_ && index >= 0 && static_cast<size_t>(index) < table_.size();
}

void WindowsWlanManager::setEventListener(std::weak_ptr<EventListener> listener)
{
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listener_ = std::move(listener);
}

std::shared_ptr<IWlanManager::EventListener> WindowsWlanManager::listener()
{
    std::lock_guard<std::mutex> lock(listenerMutex_);
    // The strong reference keeps the listener alive during the call made with it, and is null once
    // the listener is gone. listenerMutex_ is free again before that call, so a handler may itself
    // call setEventListener.
    return listener_.lock();
}

const InterfaceInfo& WindowsWlanManager::getCurrentInterfaceIndex()
{
    return current_;
}

// Tasks ask for the index when they run, not when the notification came, so a scan or connect
// started in between shows in what they report.
std::int32_t WindowsWlanManager::currentIndex()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_.index;
}

std::vector<InterfaceInfo> WindowsWlanManager::getInterfaces()
{
    std::vector<InterfaceInfo> result;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!client_)
        return result;
    std::vector<platform::WlanInterfaceEntry> entries;
    // A failed query returns an empty list but leaves table_ as it was, so indexes handed out
    // earlier still work.
    if (client_->enumInterfaces(&entries) != platform::kWlanOk)
        return result;
    table_ = std::move(entries);
    for (size_t i = 0; i < table_.size(); ++i)
        result.push_back({static_cast<std::int32_t>(i), table_[i].description});
    return result;
}

NetworkInfo WindowsWlanManager::getCurrentConnection(std::int32_t index)
{
    // The connection state tested below is part of the table, so it is read afresh first.
    getInterfaces();
    NetworkInfo info;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!validIndexLocked(index) || table_[static_cast<size_t>(index)].state != platform::kWlanStateConnected)
        return info;
    platform::WlanAssociation association;
    if (client_->queryCurrentConnection(table_[static_cast<size_t>(index)].guid, &association) != platform::kWlanOk)
        return info;
    info.bssid = bssidText(association.bssid);
    info.ssid = association.ssid;
    info.quality = association.signalQuality;
    return info;
}

bool WindowsWlanManager::getProfiles(const std::string& profileName)
{
    getInterfaces();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!client_)
        return false;
    for (const auto& entry : table_) {
        std::vector<std::string> names;
        // The first adapter whose list cannot be read ends the search, so false means either not
        // found or not readable.
        if (client_->getProfileList(entry.guid, &names) != platform::kWlanOk)
            return false;
        for (const std::string& name : names)
            if (name == profileName)
                return true;
    }
    return false;
}

std::string WindowsWlanManager::getGateway(std::int32_t index)
{
    return getIPInfo(index).gateway;
}

std::string WindowsWlanManager::getDhcpServer(std::int32_t index)
{
    return getIPInfo(index).dhcpServer;
}

std::string WindowsWlanManager::getDnsServer(std::int32_t index)
{
    return getIPInfo(index).dnsServer;
}

// Works on the table as last read, without refreshing it. The three getters above each run this
// whole query, so a caller that wants several of the values should call this once.
IPInfo WindowsWlanManager::getIPInfo(std::int32_t index)
{
    std::string device;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!validIndexLocked(index))
            return {};
        device = table_[static_cast<size_t>(index)].deviceName;
    }
    // The kernel query runs without the mutex: it may take a moment.
    const platform::AdapterIpInfo kernel = platform::queryAdapterIpInfo(device, options_.ipSources);
    return {kernel.gateway, kernel.dhcpServer, kernel.dnsServer};
}

bool WindowsWlanManager::scanBlocked()
{
    if (!scanInProgress_.load())
        return false;
    // The start time is kept as a bare tick count so that it fits an atomic, and becomes a
    // duration again here. With the default limit of 10000 ms, a scan begun 4 s ago still blocks;
    // one begun 10 s ago does not, even though its flag is still set.
    const Clock::duration running = options_.now().time_since_epoch() - Clock::duration(scanStarted_.load());
    return running < options_.scanTimeout;
}

void WindowsWlanManager::scan(std::int32_t index)
{
    if (scanBlocked())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!validIndexLocked(index))
        return;
    current_ = {index, table_[static_cast<size_t>(index)].description};
    // The time is stored before the flag, so a thread that sees the flag also sees the matching
    // start. Both come before the request, because its notification may arrive before the call
    // returns; setting the flag afterwards could leave it on with nothing to clear it.
    scanStarted_.store(options_.now().time_since_epoch().count());
    scanInProgress_.store(true);
    // A refused request brings no notification: nothing would clear the flag.
    if (client_->scan(table_[static_cast<size_t>(index)].guid) != platform::kWlanOk)
        scanInProgress_.store(false);
}

std::vector<NetworkInfo> WindowsWlanManager::getBssList(std::int32_t index)
{
    Guid adapter;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!validIndexLocked(index))
            return {};
        // Only the identifier is copied under the mutex, so the query below does not hold up other
        // calls or notifications.
        adapter = table_[static_cast<size_t>(index)].guid;
    }
    std::vector<platform::WlanBssEntry> entries;
    if (client_->getNetworkBssList(adapter, &entries) != platform::kWlanOk)
        return {};
    std::vector<NetworkInfo> result;
    result.reserve(entries.size());
    for (const auto& e : entries) {
        NetworkInfo info;
        info.bssid = bssidText(e.bssid);
        info.ssid = e.ssid;
        info.rssi = e.rssi;
        info.quality = e.linkQuality;
        info.timestamp = static_cast<std::uint32_t>(e.timestamp / 10000);
        info.informationElements = e.informationElements;
        result.push_back(std::move(info));
    }
    return result;
}

bool WindowsWlanManager::connectWithNewProfile(std::int32_t index, const std::string& ssid, const std::string& key,
                                               const std::string& authentication, const std::string& encryption,
                                               const std::string& keyType)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!validIndexLocked(index))
        return false;
    const std::optional<std::string> xml = buildProfileXml(ssid, key, authentication, encryption, keyType);
    if (!xml)
        return false;
    const Guid adapter = table_[static_cast<size_t>(index)].guid;
    if (client_->setProfile(adapter, *xml, true) != platform::kWlanOk)
        return false;
    // Noted only once the service has accepted the profile, and before connecting, so that a
    // failure notification finds the entry.
    ownProfiles_.insert({adapter, ssid});
    // buildProfileXml names the profile after the SSID, so the SSID serves as the profile name
    // here.
    return connectLocked(index, ssid);
}

bool WindowsWlanManager::connectWithProfile(std::int32_t index, const std::string& profileName)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connectLocked(index, profileName);
}

bool WindowsWlanManager::connectLocked(std::int32_t index, const std::string& profileName)
{
    if (!validIndexLocked(index))
        return false;
    current_ = {index, table_[static_cast<size_t>(index)].description};
    // The name is compared with the SSID of later notifications. A new request replaces the
    // pending one, whose result is then no longer reported as completed or failed. The value
    // returned below says only that the service took the request, not that the connection stands.
    pendingSsid_ = profileName;
    return client_->connect(table_[static_cast<size_t>(index)].guid, profileName) == platform::kWlanOk;
}

// Goes through the profiles of all adapters in table order and takes the first one set to connect
// automatically whose name equals the SSID of a network the chosen adapter can see. That adapter
// then connects, even if the profile was listed for another one.
void WindowsWlanManager::restoreAutoConnect(std::int32_t index)
{
    getInterfaces();
    std::vector<platform::WlanInterfaceEntry> adapters;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!validIndexLocked(index))
            return;
        // The search uses a copy, so the many service calls run without the mutex.
        adapters = table_;
    }
    std::vector<platform::WlanAvailableNetwork> available;
    if (client_->getAvailableNetworkList(adapters[static_cast<size_t>(index)].guid, &available) != platform::kWlanOk)
        return;
    for (const auto& adapter : adapters) {
        std::vector<std::string> names;
        if (client_->getProfileList(adapter.guid, &names) != platform::kWlanOk)
            return;
        for (const std::string& name : names) {
            std::string xml;
            if (client_->getProfile(adapter.guid, name, &xml) != platform::kWlanOk ||
                xml.find(kAutoConnect) == std::string::npos)
                continue;
            for (const auto& network : available)
                if (network.ssid == name) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    // connectLocked checks the index again, which matters because the table may
                    // have been replaced while the mutex was free.
                    connectLocked(index, name);
                    return;
                }
        }
    }
}

void WindowsWlanManager::disconnect(std::int32_t index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (validIndexLocked(index))
        client_->disconnect(table_[static_cast<size_t>(index)].guid);
}

// Used only in tasks started by notifications, which exist only when client_ does, so there is no
// null test.
std::string WindowsWlanManager::reasonText(std::uint32_t reasonCode)
{
    if (reasonCode == kReasonUnknown)
        return "Unknown reason";
    return client_->reasonCodeToString(reasonCode);
}

void WindowsWlanManager::onNotification(const platform::WlanNotification& n)
{
    if (n.source != platform::kWlanSourceAcm)
        return;
    switch (n.code) {
    case platform::kWlanAcmScanComplete:
        // Cleared here and not in the task, so that a listener may start the next scan from within
        // onScanComplete.
        scanInProgress_.store(false);
        startTask([this] {
            if (auto l = listener())
                l->onScanComplete(currentIndex());
        });
        break;
    case platform::kWlanAcmScanFail: {
        scanInProgress_.store(false);
        // The task may run after this handler has returned, so it takes a copy and not the
        // reference n.
        const std::uint32_t reason = n.reasonCode;
        startTask([this, reason] {
            const std::string message =
                "wlan_notification_acm_scan_fail, reason code [0x" + hex(reason) + "]" + reasonText(reason);
            if (auto l = listener())
                l->onScanFailed(currentIndex(), message);
        });
        break;
    }
    case platform::kWlanAcmConnectionComplete:
        onConnectionNotification(true, n.interfaceGuid, n.reasonCode, n.ssid);
        break;
    case platform::kWlanAcmConnectionAttemptFail:
        onConnectionNotification(false, n.interfaceGuid, n.reasonCode, n.ssid);
        break;
    default:
        break;
    }
}

void WindowsWlanManager::onConnectionNotification(bool success, const Guid& adapter, std::uint32_t reasonCode,
                                                  const std::string& ssid)
{
    // Held to the end of the handler. Tasks started below that ask for currentIndex wait until it
    // is released.
    std::lock_guard<std::mutex> lock(mutex_);
    // A completion notification can also report failure: a reason other than 0 sends it down the
    // failure path.
    const bool connected = success && reasonCode == 0;
    // Sent for every successful connection, also one not requested here, while onConnectComplete
    // needs the pending SSID. The two run on separate threads, so the listener may get them in
    // either order.
    if (connected)
        startTask([this, ssid] {
            if (auto l = listener())
                l->onConnectionChanged(currentIndex(), ssid);
        });
    if (ssid != pendingSsid_)
        return;
    // With the name cleared, a second notification about the same attempt no longer matches and is
    // not reported again.
    pendingSsid_.clear();
    if (connected) {
        startTask([this, ssid] {
            if (auto l = listener())
                l->onConnectComplete(currentIndex(), ssid);
        });
        return;
    }
    // The profile goes only when this manager wrote it; the deletion targets
    // the adapter of the current interface, as the request did.
    const Guid current = validIndexLocked(current_.index) ? table_[static_cast<size_t>(current_.index)].guid : adapter;
    // erase both tells whether the profile is ours and forgets it, so it is deleted only once. A
    // successful connection leaves the entry in place, so a later failed attempt can still remove
    // the profile.
    const bool deleteProfile = ownProfiles_.erase({current, ssid}) > 0;
    startTask([this, ssid, reasonCode, current, deleteProfile] {
        const std::string message = "WiFi connect failed [0x" + hex(reasonCode) + "]" + reasonText(reasonCode);
        // For example, 0x48014 gives kind 2, while 0x10001 gives kind 1 and the message "WiFi
        // connect failed [0x10001]Unknown reason".
        const std::int32_t failureKind = reasonCode == kReasonKeyWrong ? 2 : 1;
        // Deleted before the listener hears of the failure, so that a retry from the handler does
        // not have its new profile of the same name removed.
        if (deleteProfile)
            client_->deleteProfile(current, ssid);
        if (auto l = listener())
            l->onConnectFailed(currentIndex(), ssid, failureKind, message);
    });
}

void WindowsWlanManager::startTask(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(tasksMutex_);
    // Drops finished tasks so that the list does not grow with each event. The zero wait only asks
    // for the state and does not block.
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        if (it->wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            it = tasks_.erase(it);
        else
            ++it;
    }
    try {
        // The future must be kept: the destructor of a future from std::async waits for its task,
        // and a caller holding mutex_ would then wait for a task that needs it.
        tasks_.push_back(std::async(std::launch::async, std::move(task)));
    } catch (const std::system_error&) {
        // No thread to be had. Running the task here could deadlock (the
        // caller may hold the mutex the task takes), so this event is lost;
        // the service's thread must not be brought down by it.
    }
}

size_t WindowsWlanManager::keptTaskCount()
{
    std::lock_guard<std::mutex> lock(tasksMutex_);
    return tasks_.size();
}

}  // namespace wlan
