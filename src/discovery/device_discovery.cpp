/*
 * Combines several discoverers into one service and delivers their results on a single callback
 * thread. A discoverer calls the proxy on its own thread, the proxy forwards to the service, the
 * service queues the item and wakes doCallback, and doCallback calls the listener with no queue
 * lock held. Where listLock_ and queueLock_ are both needed, listLock_ is taken first. A listener
 * has to be set before anything is queued, since items that arrive without a live one are dropped.
 */
#include "discovery/device_discovery.h"

#include "discovery/lumacast_v1_discovery.h"
#include "discovery/lumacast_v2_broadcast.h"
#include "discovery/mdns_discovery.h"
#include "discovery/ssdp_discovery.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>

namespace devicediscovery {

// What the discoverers hold a weak reference to: it can never outlive the
// service in a way that lets a discoverer reach a destroyed service.
class DeviceDiscovery::ListenerProxy : public tuapi::IDiscovery::EventListener {
public:
    explicit ListenerProxy(DeviceDiscovery* owner) : owner_(owner) {}
    ~ListenerProxy() override { owner_.store(nullptr); }

    void onNewDevice(const tuapi::BaseUnitProperties& device) override
    {
        // The pointer is loaded once, so the null test and the call use the same value.
        if (DeviceDiscovery* owner = owner_.load())
            owner->onNewDevice(device);
    }
    void onErrorOccurred(const std::string& text) override
    {
        if (DeviceDiscovery* owner = owner_.load())
            owner->onErrorOccurred(text);
    }

private:
    std::atomic<DeviceDiscovery*> owner_;
};

DeviceDiscovery& DeviceDiscovery::getInstance()
{
    static DeviceDiscovery instance;
    return instance;
}

namespace {

std::vector<std::unique_ptr<tuapi::IDiscovery>> standardDiscoverers()
{
    std::vector<std::unique_ptr<tuapi::IDiscovery>> discoverers;
    discoverers.push_back(std::make_unique<LumacastV1Discovery>());
    discoverers.push_back(std::make_unique<LumacastV2Broadcast>());
    discoverers.push_back(std::make_unique<MDNSDiscovery>());
    discoverers.push_back(std::make_unique<SSDPDiscovery>());
    return discoverers;
}

}  // namespace

DeviceDiscovery::DeviceDiscovery() : DeviceDiscovery(standardDiscoverers()) {}

// The proxy only stores the pointer at this stage; discoverers receive it in setEventListener.
DeviceDiscovery::DeviceDiscovery(std::vector<std::unique_ptr<tuapi::IDiscovery>> discoverers)
    : discoverers_(std::move(discoverers)), proxy_(std::make_shared<ListenerProxy>(this))
{
}

DeviceDiscovery::~DeviceDiscovery()
{
    // Stopping joins the callback thread before the queues go, and the discoverers are destroyed
    // before the service lets go of the proxy.
    stop();
    {
        std::lock_guard<std::mutex> list(listLock_);
        discoverers_.clear();
        std::lock_guard<std::mutex> queue(queueLock_);
        listener_.reset();
        deviceQueue_.clear();
    }
    proxy_.reset();
}

// The new listener is stored before the discoverers get the proxy, so their first reports already
// find it. An expired listener detaches them instead. Devices still queued at the end are dropped,
// while queued errors stay.
void DeviceDiscovery::setEventListener(std::weak_ptr<tuapi::IDiscovery::EventListener> listener)
{
    std::lock_guard<std::mutex> list(listLock_);
    {
        std::lock_guard<std::mutex> queue(queueLock_);
        listener_ = listener;
    }
    const bool alive = !listener.expired();
    for (const auto& discoverer : discoverers_)
        discoverer->setEventListener(alive ? std::weak_ptr<tuapi::IDiscovery::EventListener>(proxy_) : std::weak_ptr<tuapi::IDiscovery::EventListener>());
    std::lock_guard<std::mutex> queue(queueLock_);
    deviceQueue_.clear();
}

bool DeviceDiscovery::start()
{
    std::lock_guard<std::mutex> list(listLock_);
    bool started = false;
    // The call stands before the || so that a discoverer is started even when an earlier one has
    // already returned true.
    for (const auto& discoverer : discoverers_)
        started = discoverer->start() || started;
    return startCallbackThread(started);
}

bool DeviceDiscovery::start(const std::vector<int32_t>& types)
{
    std::lock_guard<std::mutex> list(listLock_);
    bool started = false;
    for (const auto& discoverer : discoverers_)
        started = discoverer->start(types) || started;
    return startCallbackThread(started);
}

// The exchange lets only the first successful start create the thread; a later start keeps the
// running one. Assigning to callbackThread_ requires that it is not joinable, which holds because
// stop() joins it whenever it clears running_.
bool DeviceDiscovery::startCallbackThread(bool anyStarted)
{
    if (anyStarted && !running_.exchange(true))
        callbackThread_ = std::thread([this] { doCallback(); });
    return anyStarted;
}

// The discoverers stop first, so the callback thread is not ended while they are still delivering.
// Items left in the queues are not cleared and wait for the next start.
void DeviceDiscovery::stop()
{
    std::lock_guard<std::mutex> list(listLock_);
    for (const auto& discoverer : discoverers_)
        discoverer->stop();
    bool wasRunning = false;
    {
        std::lock_guard<std::mutex> guard(wakeLock_);
        // The flag changes under wakeLock_, so the callback thread cannot test it as still set and
        // then fall asleep past the notification.
        wasRunning = running_.exchange(false);
    }
    if (wasRunning) {
        wakeUp_.notify_all();
        callbackThread_.join();
    }
}

// The callback thread keeps running even if this stops the last discoverer; only stop() without
// types ends it.
void DeviceDiscovery::stop(const std::vector<int32_t>& types)
{
    std::lock_guard<std::mutex> list(listLock_);
    for (const auto& discoverer : discoverers_)
        discoverer->stop(types);
}

// The lists are joined in discoverer order without merging, so a receiver found by two discoverers
// appears twice.
std::vector<tuapi::BaseUnitProperties> DeviceDiscovery::getDevices()
{
    std::lock_guard<std::mutex> list(listLock_);
    std::vector<tuapi::BaseUnitProperties> devices;
    for (const auto& discoverer : discoverers_) {
        std::vector<tuapi::BaseUnitProperties> found = discoverer->getDevices();
        devices.insert(devices.end(), found.begin(), found.end());
    }
    return devices;
}

void DeviceDiscovery::clearDevices()
{
    std::lock_guard<std::mutex> list(listLock_);
    for (const auto& discoverer : discoverers_)
        discoverer->clearDevices();
    // The queue is emptied after the discoverers' tables, so devices found earlier but not yet
    // delivered are dropped too.
    std::lock_guard<std::mutex> queue(queueLock_);
    deviceQueue_.clear();
}

void DeviceDiscovery::onNewDevice(const tuapi::BaseUnitProperties& device)
{
    {
        std::lock_guard<std::mutex> queue(queueLock_);
        if (listener_.expired())
            return;
        deviceQueue_.push_back(device);
    }
    // queueLock_ is released before wake() takes wakeLock_, so the two are not nested.
    wake();
}

void DeviceDiscovery::onErrorOccurred(const std::string& text)
{
    {
        std::lock_guard<std::mutex> queue(queueLock_);
        if (listener_.expired())
            return;
        errorQueue_.push_back(text);
    }
    wake();
}

void DeviceDiscovery::wake()
{
    {
        std::lock_guard<std::mutex> guard(wakeLock_);
        // A counter keeps a wake that comes while the callback thread is not waiting; a
        // notification alone would be lost.
        ++wakeCount_;
    }
    wakeUp_.notify_all();
}

// Each pass handles at most one item, errors before devices, and sleeps only when it found nothing
// to deliver.
void DeviceDiscovery::doCallback()
{
    qDebug("DeviceDiscovery::doCallback begins");
    std::vector<std::string> reported;
    while (running_.load()) {
        uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> guard(wakeLock_);
            // The count is read before the queues. If seen is 4 and an item arrives just after the
            // queues were found empty, wakeCount_ becomes 5 and the wait below returns at once.
            seen = wakeCount_;
        }

        std::shared_ptr<tuapi::IDiscovery::EventListener> listener;
        bool haveError = false;
        bool haveDevice = false;
        std::string text;
        tuapi::BaseUnitProperties device;
        {
            std::lock_guard<std::mutex> queue(queueLock_);
            if (!errorQueue_.empty()) {
                // The strong reference keeps the listener alive for the call made after queueLock_
                // is released.
                listener = listener_.lock();
                if (listener) {
                    text = std::move(errorQueue_.front());
                    errorQueue_.pop_front();
                } else {
                    errorQueue_.clear();
                }
                // Set even when the listener is gone, so that the branch below also forgets the
                // reported texts.
                haveError = true;
            } else if (!deviceQueue_.empty()) {
                listener = listener_.lock();
                if (listener) {
                    device = std::move(deviceQueue_.front());
                    deviceQueue_.pop_front();
                    haveDevice = true;
                } else {
                    deviceQueue_.clear();
                }
            }
        }

        if (haveError) {
            if (!listener) {
                reported.clear();
            } else if (!text.empty() && std::find(reported.begin(), reported.end(), text) == reported.end()) {
                listener->onErrorOccurred(text);
                reported.push_back(text);
            }
            continue;
        }
        if (haveDevice) {
            // A record of type kDiscoveryNone has left the queue by now and is dropped without a
            // call.
            if (device.discoveryType != tuapi::kDiscoveryNone)
                listener->onNewDevice(device);
            continue;
        }

        std::unique_lock<std::mutex> guard(wakeLock_);
        // The flag is tested again under wakeLock_ because stop() may have cleared it during this
        // pass. The wait lasts at most one second.
        if (running_.load())
            wakeUp_.wait_for(guard, std::chrono::seconds(1),
                             [&] { return !running_.load() || wakeCount_ != seen; });
    }
    qDebug("DeviceDiscovery::doCallback ends");
}

}  // namespace devicediscovery
