#pragma once

#include "discovery/i_discovery.h"
#include "discovery/socket_poller.h"
#include "discovery/udp_socket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace devicediscovery {

// What the four discoverers have in common: the device table keyed by address
// text, the listener, one network thread with its running flag, the
// error-reported flag, and the query/poll/parse main loop.
//
// A derived class implements doNetworkThread() and the two loop hooks; its
// destructor must call stop() so the thread never runs into a half-destroyed
// object.
class DiscovererBase : public tuapi::IDiscovery {
public:
    ~DiscovererBase() override;

    void setEventListener(std::weak_ptr<EventListener> listener) override;
    void stop() override;
    std::vector<tuapi::BaseUnitProperties> getDevices() override;
    void clearDevices() override;

protected:
    using Clock = std::chrono::steady_clock;

    DiscovererBase();

    // The common start: stop, clear the error-reported flag, run a new thread.
    bool startThread();
    void clearErrorReported() { errorReported_.store(false); }

    // For discoverers that query a list of names (service types, search
    // targets): `active` is that list, changed only here, under the control
    // lock with the thread stopped; nameOf gives a discovery type's name, or
    // nullptr for a type the discoverer does not serve.
    using NameOf = const char* (*)(int32_t type);
    // Restarts with these names.
    bool startNames(std::vector<std::string>& active, std::vector<std::string> names);
    // Adds the names of the types served (false when none is), restarting
    // when one is new or the thread is not running.
    bool startTypes(std::vector<std::string>& active, const std::vector<int32_t>& types, NameOf nameOf);
    // Removes the names of the given types, restarting on what remains.
    void stopTypes(std::vector<std::string>& active, const std::vector<int32_t>& types, NameOf nameOf);

    virtual void doNetworkThread() = 0;
    // Sends the protocol's queries (main loop step 1).
    virtual void sendQueries() = 0;
    // Parses one datagram from a foreign address into a record to accept, or nothing.
    virtual std::optional<tuapi::BaseUnitProperties> parseDatagram(const uint8_t* data, size_t size,
                                                                   uint32_t sourceAddress) = 0;
    // The protocol's debug line for a newly found receiver.
    virtual void logFound(const tuapi::BaseUnitProperties& record) = 0;

    // The common no-socket handling: report "No sockets available." once.
    void reportNoSockets();
    // Sends one query datagram; a failure is logged and reported once per start.
    void sendQuery(UdpSocket& socket, const void* data, size_t size, uint32_t address, uint16_t port);
    // Polls sockets (in the given order) and the stop signal until stopped;
    // queries every period and waits at most idle for a datagram.
    void runMainLoop(const std::vector<UdpSocket*>& sockets, std::chrono::milliseconds period,
                     std::chrono::milliseconds idle);

    // Interface addresses of the sockets kept, so our own looped-back queries
    // are dropped. Only the network thread touches it.
    std::vector<uint32_t> localAddresses_;

private:
    // With the control lock held: end the thread (stop()), and set the running
    // flag and start a new thread after stopping the old one.
    void stopThread();
    void launchThread();
    bool isRunning() const { return running_.load(); }
    // With the control lock held: stops, takes the names and runs when there are any.
    void relaunchWith(std::vector<std::string>& active, std::vector<std::string> names);
    void offer(const tuapi::BaseUnitProperties& record);
    std::shared_ptr<EventListener> listener();

    std::mutex control_;  // serialises start and stop calls on one discoverer
    std::mutex lock_;  // listener and device table
    std::weak_ptr<EventListener> listener_;
    std::map<std::string, tuapi::BaseUnitProperties> devices_;

    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> errorReported_{false};
    SocketPoller poller_;  // stop() wakes the thread out of its wait
};

bool containsType(const std::vector<int32_t>& types, int32_t type);

}  // namespace devicediscovery
