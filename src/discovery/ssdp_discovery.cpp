/*
 * Searches for receivers over SSDP on a network thread. A run builds the requests from targets_,
 * opens a listening socket on port 1900 and a sending socket for each local address that can be
 * set up, then hands the sockets to the base class's main loop. The overrides for sending, parsing
 * and logging supply the protocol's part of that work. The start and stop calls change targets_
 * through base helpers, and the thread reads it without a lock, so it must stay unchanged while
 * the thread runs.
 */
#include "discovery/ssdp_discovery.h"

#include "discovery/network_interfaces.h"
#include "discovery/ssdp_message.h"

#include <QtGlobal>

#include <netinet/in.h>

namespace devicediscovery {

namespace {

constexpr uint32_t kGroup = 0xEFFFFFFA;  // 239.255.255.250

// Maps a discovery type to its search target. Types that SSDP does not search for give nullptr.
const char* targetOf(int32_t discoveryType)
{
    switch (discoveryType) {
    case tuapi::kDiscoveryLmc2:
        return kBaseUnitSearchTarget;
    case tuapi::kDiscoveryLmc1:
        return kDeviceSearchTarget;
    default:
        return nullptr;
    }
}

}  // namespace

SSDPDiscovery::~SSDPDiscovery()
{
    // The thread uses this class's overrides and sockets, so it is stopped here, while they still
    // exist; the base destructor would run after they are gone.
    DiscovererBase::stop();
}

bool SSDPDiscovery::start()
{
    return startNames(targets_, {kBaseUnitSearchTarget, kDeviceSearchTarget});
}

bool SSDPDiscovery::start(const std::vector<int32_t>& types)
{
    return startTypes(targets_, types, targetOf);
}

void SSDPDiscovery::stop(const std::vector<int32_t>& types)
{
    stopTypes(targets_, types, targetOf);
}

void SSDPDiscovery::doNetworkThread()
{
    qDebug("SSDPDiscovery::doNetworkThread begins");
    searches_.clear();
    for (const std::string& target : targets_)
        searches_.push_back(buildSsdpSearch(target));

    // The port is bound with address reuse because other SSDP programs on the host may hold it
    // too. A failed bind is logged and the run goes on, since answers to our own searches come to
    // the sending sockets.
    listening_ = std::make_unique<UdpSocket>();
    if (!listening_->bind(INADDR_ANY, kSsdpPort, true))
        qCritical("SSDPDiscovery failed to bind port!");
    sockets_.clear();
    joined_.clear();
    localAddresses_.clear();
    for (const NetworkInterface& interface : runningInterfaces()) {
        // Announcements may come on any running interface; a failed join only
        // means none will be heard there.
        const uint32_t joinAddress = interface.addresses.empty() ? 0 : interface.addresses.front();
        // Successful joins are noted with the address and index used, so that the cleanup leaves
        // exactly those groups.
        if (listening_->joinGroup(kGroup, joinAddress, interface.index))
            joined_.emplace_back(joinAddress, interface.index);
        for (const uint32_t address : interface.addresses) {
            auto socket = std::make_unique<UdpSocket>();
            // Port 0 lets the system pick a free port, and receivers send their unicast answers
            // back to it. An address that fails one of these steps is skipped and the others still
            // serve.
            if (!socket->bind(address, 0, false) || !socket->setMulticastTtl(4) ||
                !socket->setMulticastInterface(address, interface.index)) {
                qDebug("SSDPDiscovery::doNetworkThread: failed to bind port %d at ip %s", socket->localPort(),
                       ipv4Text(address).c_str());
                continue;
            }
            qDebug("SSDPDiscovery::doNetworkThread: bind %s:%d", ipv4Text(address).c_str(), socket->localPort());
            localAddresses_.push_back(address);
            sockets_.push_back(std::move(socket));
        }
    }

    if (sockets_.empty()) {
        qWarning("SSDPDiscovery: No sockets available.");
        reportNoSockets();
    } else {
        // These are borrowed pointers: sockets_ and listening_ must not change until the main loop
        // returns.
        std::vector<UdpSocket*> polled;
        for (const auto& socket : sockets_)
            polled.push_back(socket.get());
        if (listening_->isOpen())
            polled.push_back(listening_.get());
        runMainLoop(polled, std::chrono::milliseconds(1000), std::chrono::milliseconds(100));
    }
    sockets_.clear();
    // The groups are left while the listening socket still exists; listening_ may be reset only
    // after this loop.
    for (const auto& [address, index] : joined_)
        listening_->leaveGroup(kGroup, address, index);
    joined_.clear();
    listening_.reset();
    localAddresses_.clear();
    qDebug("SSDPDiscovery::doNetworkThread ends");
}

void SSDPDiscovery::sendQueries()
{
    // Sends each request from each socket: two targets on three addresses make six datagrams.
    for (const std::string& search : searches_)
        for (const auto& socket : sockets_)
            sendQuery(*socket, search.data(), search.size(), kGroup, kSsdpPort);
}

std::optional<tuapi::BaseUnitProperties> SSDPDiscovery::parseDatagram(const uint8_t* data, size_t size,
                                                                      uint32_t sourceAddress)
{
    std::vector<std::string> warnings;
    auto record = parseSsdpMessage(data, size, targets_, &warnings);
    for (const std::string& line : warnings)
        qWarning("%s", line.c_str());
    if (!record)
        return std::nullopt;
    // The message fields do not supply the address, so it is taken from the sender of the
    // datagram.
    record->ipAddress = ipv4Text(sourceAddress);
    if (record->discoveryType == tuapi::kDiscoveryNone)
        return std::nullopt;
    return record;
}

void SSDPDiscovery::logFound(const tuapi::BaseUnitProperties& record)
{
    qDebug("Found device by SSDP: hostname=%s, ssid=%s, ip=%s", record.hostName.c_str(), record.name.c_str(),
           record.ipAddress.c_str());
}

}  // namespace devicediscovery
