/*
 * Plays a Wi-Fi service in memory, so that code written against WlanClient can run without a
 * radio. One process-wide Service holds the adapters, networks, switches and counters under
 * mutex_; Radio changes them from the test's side and SimulatedClient reads and changes them from
 * the program's side. Outcomes are not returned by the calls but queued, and one delivery thread
 * hands them to the registered clients. Callbacks run without mutex_, so they may call back into
 * the client. openWlanClient picks this service only while it is installed, which Radio::reset
 * does and Radio::remove undoes.
 */
#include "platform/linux/wlan/simulated_wlan.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/linux/wlan/nm_wlan_client.h"
#include "platform/linux/wlan/profile_reader.h"

namespace lumacast::platform {
namespace wlansim {
namespace {

// An adapter with its own profiles. connectedSsid and entry.state change together: the SSID is
// empty exactly while the state is disconnected, unless the network joined has an empty SSID.
struct Adapter {
    WlanInterfaceEntry entry;
    std::vector<SavedProfile> profiles;
    std::string connectedSsid;
};

// One registered client: the callback runs under callMutex, so that ending
// the registration waits for a delivery in progress.
struct Subscription {
    std::mutex callMutex;
    unsigned mask = kWlanSourceNone;
    WlanClient::NotificationCallback callback;
};

// The shared state and its delivery thread. The fields are public because the clients and Radio
// work on them directly, and whoever does so must hold mutex_; find and inAir return pointers into
// the vectors, valid only while that lock is kept.
class Service {
public:
    static Service& get()
    {
        static Service service;
        return service;
    }

    ~Service()
    {
        {
            // The flag is set under the lock so that the delivery thread cannot miss it between
            // testing its condition and going to sleep. The lock is released before the join,
            // since the thread needs it to wake up and leave.
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    std::mutex mutex_;
    std::vector<Adapter> adapters_;
    std::vector<AirNetwork> air_;
    // Weak references: the client owns its subscription, and entries whose client is gone are
    // dropped at the next delivery.
    std::vector<std::weak_ptr<Subscription>> subscriptions_;
    bool installed_ = false;
    bool openFails_ = false;
    bool enumFails_ = false;
    bool scanRefused_ = false;
    bool scanSilent_ = false;
    std::optional<std::uint32_t> scanFailure_;
    bool automatic_ = true;
    int connectRequests_ = 0;
    int scanRequests_ = 0;

    Adapter* find(const WlanGuid& guid)
    {
        for (Adapter& a : adapters_)
            if (a.entry.guid == guid)
                return &a;
        return nullptr;
    }

    // With several entries of the same SSID the first one added is found, and its key and BSSID
    // decide.
    const AirNetwork* inAir(const std::string& ssid) const
    {
        for (const AirNetwork& n : air_)
            if (n.ssid == ssid)
                return &n;
        return nullptr;
    }

    // mutex_ held.
    void queue(const WlanNotification& notification)
    {
        queue_.push_back(notification);
        // The thread starts with the first notification. It blocks on mutex_ until the caller lets
        // go, so state changed in the same locked section is in place before the callback runs.
        if (!thread_.joinable())
            thread_ = std::thread([this] { deliverLoop(); });
        wake_.notify_all();
    }

    void waitIdle()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // An empty queue is not enough, because a notification leaves the queue before its
        // callbacks run; delivering_ covers that gap. For the same reason a callback must not wait
        // here: its own delivery would never end.
        idle_.wait(lock, [this] { return queue_.empty() && !delivering_; });
    }

private:
    void deliverLoop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping comes before the queue, so notifications still pending at shutdown are
            // dropped.
            if (stopping_)
                return;
            const WlanNotification notification = queue_.front();
            queue_.pop_front();
            delivering_ = true;
            // Recipients are chosen at delivery, not when the notification was queued. The shared
            // pointers keep each subscription alive through its callback even if its client is
            // destroyed meanwhile.
            std::vector<std::shared_ptr<Subscription>> targets;
            for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
                if (auto s = it->lock()) {
                    targets.push_back(std::move(s));
                    ++it;
                } else {
                    it = subscriptions_.erase(it);
                }
            }
            // Callbacks run without mutex_: a callback that asks for a scan or a connection takes
            // that mutex itself and would otherwise deadlock.
            lock.unlock();
            for (const auto& s : targets) {
                // Mask and callback are read under callMutex at the last moment, so a client that
                // unregistered after the list was made is skipped.
                std::lock_guard<std::mutex> call(s->callMutex);
                const bool wanted = s->mask == kWlanSourceAll || (s->mask & notification.source) != 0;
                if (s->callback && wanted)
                    s->callback(notification);
            }
            lock.lock();
            delivering_ = false;
            if (queue_.empty())
                idle_.notify_all();
        }
    }

    std::deque<WlanNotification> queue_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool delivering_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

WlanNotification acm(const WlanGuid& guid, unsigned code, std::uint32_t reason, const std::string& ssid)
{
    WlanNotification n;
    n.source = kWlanSourceAcm;
    n.code = code;
    n.interfaceGuid = guid;
    n.reasonCode = reason;
    n.ssid = ssid;
    return n;
}

class SimulatedClient final : public WlanClient {
public:
    // The subscription is listed at once but with an empty mask and no callback, so nothing is
    // delivered until registerNotification is called.
    SimulatedClient() : subscription_(std::make_shared<Subscription>())
    {
        Service& s = Service::get();
        std::lock_guard<std::mutex> lock(s.mutex_);
        s.subscriptions_.push_back(subscription_);
    }

    // Waits for a callback in progress and clears it, so no callback starts once the client is
    // gone. Destroying the client from inside its own callback would block on callMutex, which
    // that thread already holds.
    ~SimulatedClient() override { registerNotification(kWlanSourceNone, nullptr); }

    int registerNotification(unsigned sourceMask, NotificationCallback callback) override
    {
        // Replaces any earlier registration. Once this returns, the earlier callback is neither
        // running nor called again. It must not be called from this client's own callback, because
        // callMutex is not recursive.
        std::lock_guard<std::mutex> call(subscription_->callMutex);
        subscription_->mask = sourceMask;
        subscription_->callback = sourceMask == kWlanSourceNone ? nullptr : std::move(callback);
        return kWlanOk;
    }

    int enumInterfaces(std::vector<WlanInterfaceEntry>* interfaces) override
    {
        Service& s = Service::get();
        std::lock_guard<std::mutex> lock(s.mutex_);
        // The failure returns before the clear, so the caller's list is left as it was.
        if (s.enumFails_)
            return kWlanNotReady;
        interfaces->clear();
        for (const Adapter& a : s.adapters_)
            interfaces->push_back(a.entry);
        return kWlanOk;
    }

    int queryCurrentConnection(const WlanGuid& adapter, WlanAssociation* association) override
    {
        Service& s = Service::get();
        std::lock_guard<std::mutex> lock(s.mutex_);
        Adapter* a = s.find(adapter);
        if (!a)
            return kWlanNotFound;
        // The empty SSID is tested first because a network in the air with an empty SSID would
        // otherwise match an unconnected adapter.
        const AirNetwork* n = a->connectedSsid.empty() ? nullptr : s.inAir(a->connectedSsid);
        if (!n)
            return kWlanNotReady;
        association->ssid = n->ssid;
        association->bssid = n->bssid;
        association->signalQuality = n->quality;
        return kWlanOk;
    }

    int getProfileList(const WlanGuid& adapter, std::vector<std::string>* names) override
    {
        Service& s = Service::get();
        std::lock_guard<std::mutex> lock(s.mutex_);
        Adapter* a = s.find(adapter);
        if (!a)
            return kWlanNotFound;
        names->clear();
        for (const SavedProfile& p : a->profiles)
            names->push_back(p.name);
        return kWlanOk;
    }

    int getProfile(const WlanGuid& adapter, const std::string& name, std::string* xml) override
    {
        Service& s = Service::get();
        std::lock_guard<std::mutex> lock(s.mutex_);
        Adapter* a = s.find(adapter);
        if (!a)
            return kWlanNotFound;
        for (const SavedProfile& p : a->profiles)
            if (p.name == name) {
                *xml = p.xml;
                return kWlanOk;
            }
        return kWlanNotFound;
    }

    int setProfile(const WlanGuid& adapter, const std::string& xml, bool overwrite) override
    {
        // Parsing needs no shared state and is done before taking the lock. The name inside the
        // XML, with references resolved, identifies the profile: "A&amp;B" is stored as "A&B".
        const std::optional<ProfileFields> fields = readProfile(xml);
        if (!fields)
            return kWlanInvalidProfile;
        Service& s = Service::get();
        std::lock_guard<std::mutex> lock(s.mutex_);
        Adapter* a = s.find(adapter);
        if (!a)
            return kWlanNotFound;
        for (SavedProfile& p : a->profiles)
            if (p.name == fields->name) {
                if (!overwrite)
                    return kWlanInvalidParameter;
                // Overwriting in place keeps the profile's position in the list. The text is
                // stored as given, and getProfile hands back the same text.
                p.xml = xml;
                return kWlanOk;
            }
        a->profiles.push_back({fields->name, xml});
        return kWlanOk;
    }

    int deleteProfile(const WlanGuid& adapter, const std::string& name) override
    {
        Service& s = Service::get();
        std::lock_guard<std::mutex> lock(s.mutex_);
        Adapter* a = s.find(adapter);
        if (!a)
            return kWlanNotFound;
        auto it = std::find_if(a->profiles.begin(), a->profiles.end(),
                               [&](const SavedProfile& p) { return p.name == name; });
        if (it == a->profiles.end())
            return kWlanNotFound;
        a->profiles.erase(it);
        return kWlanOk;
    }

    // Answers whether the request was accepted; whether the connection succeeded comes only as a
    // notification. The request is counted before any check, so refused ones count too. A failed
    // attempt leaves an existing connection as it was.
    int connect(const WlanGuid& adapter, const std::string& profileName) override
    {
        Service& s = Service::get();
        std::lock_guard<std::mutex> lock(s.mutex_);
        ++s.connectRequests_;
        Adapter* a = s.find(adapter);
        if (!a)
            return kWlanNotFound;
        std::optional<ProfileFields> fields;
        for (const SavedProfile& p : a->profiles)
            if (p.name == profileName)
                fields = readProfile(p.xml);
        // An unknown name and a stored profile that cannot be read both end here, since addProfile
        // stores XML without checking it.
        if (!fields)
            return kWlanNotFound;
        if (!s.automatic_)
            return kWlanOk;
        const AirNetwork* n = s.inAir(fields->ssid);
        if (!n) {
            s.queue(acm(adapter, kWlanAcmConnectionAttemptFail, kReasonNetworkNotAvailable, fields->ssid));
        } else if (!n->key.empty() && n->key != fields->keyMaterial) {
            s.queue(acm(adapter, kWlanAcmConnectionAttemptFail, kReasonKeyMismatch, fields->ssid));
        } else {
            a->connectedSsid = n->ssid;
            a->entry.state = kWlanStateConnected;
            s.queue(acm(adapter, kWlanAcmConnectionComplete, 0, fields->ssid));
        }
        return kWlanOk;
    }

    int disconnect(const WlanGuid& adapter) override
    {
        Service& s = Service::get();
        std::lock_guard<std::mutex> lock(s.mutex_);
        Adapter* a = s.find(adapter);
        if (!a)
            return kWlanNotFound;
        // Queued before the SSID is cleared, because the notification carries it. An adapter that
        // is not connected gets kWlanOk and no notification.
        if (!a->connectedSsid.empty())
            s.queue(acm(adapter, kWlanAcmDisconnected, 0, a->connectedSsid));
        a->connectedSsid.clear();
        a->entry.state = kWlanStateDisconnected;
        return kWlanOk;
    }

    int scan(const WlanGuid& adapter) override
    {
        Service& s = Service::get();
        std::lock_guard<std::mutex> lock(s.mutex_);
        ++s.scanRequests_;
        // The order of the checks sets which switch wins: an unknown adapter, then refused, then
        // silent, then failing. With both silent and a failure reason set, nothing is queued.
        if (!s.find(adapter))
            return kWlanNotFound;
        if (s.scanRefused_)
            return kWlanBusy;
        if (s.scanSilent_)
            return kWlanOk;
        if (s.scanFailure_)
            s.queue(acm(adapter, kWlanAcmScanFail, *s.scanFailure_, {}));
        else
            s.queue(acm(adapter, kWlanAcmScanComplete, 0, {}));
        return kWlanOk;
    }

    int getAvailableNetworkList(const WlanGuid& adapter, std::vector<WlanAvailableNetwork>* networks) override
    {
        Service& s = Service::get();
        std::lock_guard<std::mutex> lock(s.mutex_);
        if (!s.find(adapter))
            return kWlanNotFound;
        networks->clear();
        // One row per entry in the air, with equal SSIDs not merged. The list follows addNetwork
        // directly and needs no scan first.
        for (const AirNetwork& n : s.air_)
            networks->push_back({n.ssid, n.quality});
        return kWlanOk;
    }

    int getNetworkBssList(const WlanGuid& adapter, std::vector<WlanBssEntry>* entries) override
    {
        Service& s = Service::get();
        std::lock_guard<std::mutex> lock(s.mutex_);
        if (!s.find(adapter))
            return kWlanNotFound;
        entries->clear();
        for (const AirNetwork& n : s.air_)
            entries->push_back({n.ssid, n.bssid, n.rssi, n.quality, n.timestamp, n.informationElements});
        return kWlanOk;
    }

    std::string reasonCodeToString(std::uint32_t reasonCode) override
    {
        switch (reasonCode) {
        case 0:
            return "The operation succeeded.";
        case kReasonKeyMismatch:
            return "The network key does not match the key of the profile.";
        case kReasonNetworkNotAvailable:
            return "The network is not available.";
        default:
            return "Unrecognised reason code.";
        }
    }

private:
    std::shared_ptr<Subscription> subscription_;
};

}  // namespace

Radio& Radio::instance()
{
    static Radio radio;
    return radio;
}

void Radio::reset()
{
    Service& s = Service::get();
    // Waits before taking the lock, as waitIdle locks mutex_ itself, so that notifications of the
    // previous setup are delivered before its state is cleared. Subscriptions are kept: a client
    // still open stays registered across a reset.
    s.waitIdle();
    std::lock_guard<std::mutex> lock(s.mutex_);
    s.installed_ = true;
    s.adapters_.clear();
    s.air_.clear();
    s.openFails_ = s.enumFails_ = s.scanRefused_ = s.scanSilent_ = false;
    s.scanFailure_.reset();
    s.automatic_ = true;
    s.connectRequests_ = s.scanRequests_ = 0;
}

WlanGuid Radio::addAdapter(const std::string& description, const std::string& deviceName)
{
    Service& s = Service::get();
    std::lock_guard<std::mutex> lock(s.mutex_);
    Adapter a;
    // A fixed, recognisable GUID per position: 5A1D0000-...-<position>.
    a.entry.guid = {0x5A, 0x1D, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 0};
    // The last byte is the position counted from one, so the first adapter ends in 1 and the
    // second in 2. Counting starts again after reset, which gives the same GUIDs to the same order
    // of calls.
    a.entry.guid[15] = static_cast<std::uint8_t>(s.adapters_.size() + 1);
    a.entry.description = description;
    a.entry.state = kWlanStateDisconnected;
    a.entry.deviceName = deviceName;
    s.adapters_.push_back(a);
    return a.entry.guid;
}

void Radio::addNetwork(const AirNetwork& network)
{
    Service& s = Service::get();
    std::lock_guard<std::mutex> lock(s.mutex_);
    s.air_.push_back(network);
}

void Radio::addProfile(const WlanGuid& adapter, const std::string& name, const std::string& xml)
{
    Service& s = Service::get();
    std::lock_guard<std::mutex> lock(s.mutex_);
    // An unknown adapter is ignored without a sign to the caller, and a name already present is
    // not replaced.
    if (Adapter* a = s.find(adapter))
        a->profiles.push_back({name, xml});
}

std::vector<SavedProfile> Radio::profiles(const WlanGuid& adapter) const
{
    Service& s = Service::get();
    std::lock_guard<std::mutex> lock(s.mutex_);
    Adapter* a = s.find(adapter);
    return a ? a->profiles : std::vector<SavedProfile>{};
}

std::string Radio::connectedSsid(const WlanGuid& adapter) const
{
    Service& s = Service::get();
    std::lock_guard<std::mutex> lock(s.mutex_);
    Adapter* a = s.find(adapter);
    return a ? a->connectedSsid : std::string();
}

namespace {

// One switch of the service, set under its lock.
template <typename T>
void setSwitch(T Service::*field, T value)
{
    Service& s = Service::get();
    std::lock_guard<std::mutex> lock(s.mutex_);
    s.*field = std::move(value);
}

}  // namespace

void Radio::setOpenFails(bool fails)
{
    setSwitch(&Service::openFails_, fails);
}

void Radio::setEnumFails(bool fails)
{
    setSwitch(&Service::enumFails_, fails);
}

void Radio::setScanRefused(bool refused)
{
    setSwitch(&Service::scanRefused_, refused);
}

void Radio::setScanSilent(bool silent)
{
    setSwitch(&Service::scanSilent_, silent);
}

// A set reason makes scans fail even when its value is 0; nullopt lets them complete again.
void Radio::setScanFailure(std::optional<std::uint32_t> reason)
{
    setSwitch(&Service::scanFailure_, reason);
}

void Radio::setAutomaticOutcomes(bool automatic)
{
    setSwitch(&Service::automatic_, automatic);
}

// Only the notification is sent: the adapter's state and connectedSsid stay as they were, even for
// an injected "connection complete".
void Radio::inject(const WlanNotification& notification)
{
    Service& s = Service::get();
    std::lock_guard<std::mutex> lock(s.mutex_);
    s.queue(notification);
}

void Radio::waitIdle()
{
    Service::get().waitIdle();
}

int Radio::connectRequests() const
{
    Service& s = Service::get();
    std::lock_guard<std::mutex> lock(s.mutex_);
    return s.connectRequests_;
}

int Radio::scanRequests() const
{
    Service& s = Service::get();
    std::lock_guard<std::mutex> lock(s.mutex_);
    return s.scanRequests_;
}

}  // namespace wlansim

void wlansim::Radio::remove()
{
    // reset takes mutex_ itself and marks the service installed, so it has to run before the lock
    // and before the flag is cleared.
    reset();
    wlansim::Service& s = wlansim::Service::get();
    std::lock_guard<std::mutex> lock(s.mutex_);
    s.installed_ = false;
}

std::unique_ptr<WlanClient> openWlanClient()
{
    wlansim::Service& s = wlansim::Service::get();
    bool simulated = false;
    {
        // The lock covers only the reading of the flags. It must be released before a
        // SimulatedClient is made, because that constructor locks the same mutex.
        std::lock_guard<std::mutex> lock(s.mutex_);
        if (s.installed_ && s.openFails_)
            return nullptr;
        simulated = s.installed_;
    }
    if (simulated)
        return std::make_unique<wlansim::SimulatedClient>();
    // Never a simulated radio in the program: NetworkManager, or nothing.
    return openNetworkManagerWlanClient(systemBusAddress());
}

}  // namespace lumacast::platform
