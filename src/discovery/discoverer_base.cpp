/*
 * Gives a discoverer its network thread, its table of found devices and its error reporting. The
 * start functions launch the thread, which runs the derived class's doNetworkThread; that calls
 * runMainLoop to send queries and pass replies through parseDatagram to offer. control_ serialises
 * starting and stopping, while lock_ guards the table and the listener, and listeners are called
 * with lock_ released. stopThread, launchThread and relaunchWith expect the caller to hold
 * control_.
 */
#include "discovery/discoverer_base.h"

#include <QtGlobal>

#include <algorithm>

namespace devicediscovery {

namespace {

// An IPv4 UDP payload is at most 65507 bytes, so a datagram fits whole.
constexpr size_t kMaxDatagram = 65536;

}  // namespace

bool containsType(const std::vector<int32_t>& types, int32_t type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

DiscovererBase::DiscovererBase() = default;

// The derived destructor has stopped the thread already.
DiscovererBase::~DiscovererBase() = default;

void DiscovererBase::setEventListener(std::weak_ptr<EventListener> listener)
{
    std::lock_guard<std::mutex> guard(lock_);
    listener_ = std::move(listener);
}

// Returns a strong reference, so the listener stays alive while it is called outside the lock;
// null when it is unset or gone.
std::shared_ptr<tuapi::IDiscovery::EventListener> DiscovererBase::listener()
{
    std::lock_guard<std::mutex> guard(lock_);
    return listener_.lock();
}

std::vector<tuapi::BaseUnitProperties> DiscovererBase::getDevices()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<tuapi::BaseUnitProperties> devices;
    devices.reserve(devices_.size());
    for (const auto& entry : devices_)
        devices.push_back(entry.second);
    return devices;
}

void DiscovererBase::clearDevices()
{
    std::lock_guard<std::mutex> guard(lock_);
    // With the table empty, the next reply from a known address counts as a new device again.
    devices_.clear();
}

void DiscovererBase::stop()
{
    std::lock_guard<std::mutex> control(control_);
    stopThread();
}

// This waits for the network thread, so it must not be called from it. It may be called when no
// thread was ever started.
void DiscovererBase::stopThread()
{
    if (running_.exchange(false))
        poller_.wake();
    // The thread may have ended by itself (no sockets) with the flag still set.
    if (thread_.joinable())
        thread_.join();
}

bool DiscovererBase::startThread()
{
    std::lock_guard<std::mutex> control(control_);
    stopThread();
    // Cleared after the old thread has ended, so a late failure of that run cannot set the flag
    // again.
    clearErrorReported();
    launchThread();
    return true;
}

void DiscovererBase::launchThread()
{
    poller_.reset();  // the stop signal of the last run
    // Set before the thread exists; otherwise runMainLoop could see false and return at once.
    running_.store(true);
    thread_ = std::thread([this] { doNetworkThread(); });
}

// The names replace the active ones and the thread is relaunched even if they are the same. An
// empty list just stops it and returns false.
bool DiscovererBase::startNames(std::vector<std::string>& active, std::vector<std::string> names)
{
    clearErrorReported();
    std::lock_guard<std::mutex> control(control_);
    relaunchWith(active, std::move(names));
    return isRunning();
}

// Adds the names of the given types to the active ones. With "a" active and types that map to "a"
// and "b", the thread is relaunched with both; with only "a" given, a running thread is left
// undisturbed. Types without a name are skipped, and if none has one the result is false even
// while the thread runs.
bool DiscovererBase::startTypes(std::vector<std::string>& active, const std::vector<int32_t>& types, NameOf nameOf)
{
    clearErrorReported();
    std::lock_guard<std::mutex> control(control_);
    std::vector<std::string> wanted = active;
    bool given = false;
    bool added = false;
    for (const int32_t type : types) {
        const char* name = nameOf(type);
        if (!name)
            continue;
        given = true;
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
            wanted.emplace_back(name);
            added = true;
        }
    }
    if (!given)
        return false;
    if (added || !isRunning())
        relaunchWith(active, std::move(wanted));
    return isRunning();
}

// The remaining names are relaunched, or the thread stays stopped if none remain. When nothing was
// removed, a running thread is not interrupted.
void DiscovererBase::stopTypes(std::vector<std::string>& active, const std::vector<int32_t>& types, NameOf nameOf)
{
    std::lock_guard<std::mutex> control(control_);
    std::vector<std::string> remaining = active;
    bool removed = false;
    for (const int32_t type : types) {
        const char* name = nameOf(type);
        auto it = name ? std::find(remaining.begin(), remaining.end(), name) : remaining.end();
        if (it != remaining.end()) {
            remaining.erase(it);
            removed = true;
        }
    }
    if (removed)
        relaunchWith(active, std::move(remaining));
}

void DiscovererBase::relaunchWith(std::vector<std::string>& active, std::vector<std::string> names)
{
    stopThread();
    // The list is replaced while no network thread runs, so that thread can read it without a
    // lock.
    active = std::move(names);
    if (!active.empty())
        launchThread();
}

void DiscovererBase::reportNoSockets()
{
    if (auto l = listener())
        l->onErrorOccurred("No sockets available.");
    // Set even without a listener, which also silences sendQuery for the rest of this run.
    errorReported_.store(true);
}

void DiscovererBase::sendQuery(UdpSocket& socket, const void* data, size_t size, uint32_t address,
                               uint16_t port)
{
    // The exchange is evaluated only after a failed send, so the first failure sets the flag and
    // is reported, and later ones return here.
    if (socket.sendTo(data, size, address, port) || errorReported_.exchange(true))
        return;
    qWarning("Error during sent query from %s: %s", ipv4Text(socket.localAddress()).c_str(),
             socket.errorText().c_str());
    if (auto l = listener())
        l->onErrorOccurred("Cannot send queries.");
}

void DiscovererBase::runMainLoop(const std::vector<UdpSocket*>& sockets, std::chrono::milliseconds period,
                                 std::chrono::milliseconds idle)
{
    std::vector<uint8_t> buffer(kMaxDatagram);
    // Starting one second in the past makes the first pass send queries at once.
    Clock::time_point nextQuery = Clock::now() - std::chrono::seconds(1);
    while (running_.load()) {
        const Clock::time_point now = Clock::now();
        if (now > nextQuery) {
            sendQueries();
            nextQuery = now + period;
        }
        // Waiting in poll instead of sleeping answers a datagram at once; the
        // loop still comes round at least once per idle time.
        const std::vector<bool> readable = poller_.wait(sockets, idle);
        // Each pass takes one datagram per readable socket; others stay queued for the next wait.
        // Testing running_ here lets a stop take effect between sockets.
        for (size_t i = 0; i < sockets.size() && running_.load(); ++i) {
            if (!readable[i])
                continue;
            uint32_t source = 0;
            const long size = sockets[i]->receiveFrom(buffer.data(), buffer.size(), source);
            // Only errors are skipped; an empty datagram has size 0 and still reaches the parser.
            if (size < 0)
                continue;
            if (std::find(localAddresses_.begin(), localAddresses_.end(), source) != localAddresses_.end())
                continue;  // our own query, looped back
            if (auto record = parseDatagram(buffer.data(), static_cast<size_t>(size), source))
                offer(*record);
        }
    }
}

void DiscovererBase::offer(const tuapi::BaseUnitProperties& record)
{
    bool inserted = false;
    std::shared_ptr<EventListener> l;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // emplace keeps the first record for an address, so a later reply with another name
        // neither updates the table nor reaches the listener until clearDevices is called.
        inserted = devices_.emplace(record.ipAddress, record).second;
        if (inserted)
            l = listener_.lock();
    }
    if (!inserted)
        return;
    logFound(record);
    // Called after lock_ is released, so the listener's code cannot block on it. The device stays
    // in the table even when there is no listener.
    if (l)
        l->onNewDevice(record);
}

}  // namespace devicediscovery
