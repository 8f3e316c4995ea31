/*
 * Runs discovery over multicast DNS. The start and stop calls change the list of service types;
 * the network thread turns that list into query packets, opens a group socket per interface
 * address and enters the main loop, which calls back into sendQueries and parseDatagram. Packets
 * and sockets are rebuilt on each run of the thread, so a changed list takes effect through a
 * restart.
 */
#include "discovery/mdns_discovery.h"

#include "discovery/mdns_message.h"
#include "discovery/network_interfaces.h"

#include <QtGlobal>

#include <netinet/in.h>

namespace devicediscovery {

namespace {

constexpr uint32_t kMdnsGroup = 0xE00000FB;  // 224.0.0.251
constexpr uint16_t kMdnsPort = 5353;

// Passed to the base as its NameOf. A list of types 2 and 3 yields one name, since type 2 gives
// nullptr.
const char* serviceTypeOf(int32_t discoveryType)
{
    switch (discoveryType) {
    case tuapi::kDiscoveryLmc2:
        return kLmc2ServiceType;
    case tuapi::kDiscoveryUpc:
        return kUpcServiceType;
    default:
        return nullptr;
    }
}

}  // namespace

MDNSDiscovery::~MDNSDiscovery()
{
    DiscovererBase::stop();
}

bool MDNSDiscovery::start()
{
    return startNames(serviceTypes_, {kLmc2ServiceType, kUpcServiceType});
}

bool MDNSDiscovery::start(const std::vector<int32_t>& types)
{
    return startTypes(serviceTypes_, types, serviceTypeOf);
}

void MDNSDiscovery::stop(const std::vector<int32_t>& types)
{
    stopTypes(serviceTypes_, types, serviceTypeOf);
}

void MDNSDiscovery::doNetworkThread()
{
    qDebug("MDNSDiscovery::doNetworkThread begins");
    // The service types are read without a lock because they change only while this thread is
    // stopped.
    queries_.clear();
    for (const std::string& serviceType : serviceTypes_)
        queries_.push_back(buildMdnsQuery(serviceType));
    sockets_.clear();
    localAddresses_.clear();
    for (const NetworkInterface& interface : runningInterfaces()) {
        for (const uint32_t address : interface.addresses) {
            auto socket = std::make_unique<UdpSocket>();
            if (!socket->bind(INADDR_ANY, kMdnsPort, true)) {
                qDebug("MDNSDiscovery::doNetworkThread: failed to bind port %d at ip %s", kMdnsPort,
                       ipv4Text(address).c_str());
                continue;
            }
            // The first call picks the interface for outgoing queries, the second the one the
            // group is received on. A failure drops this address only.
            if (!socket->setMulticastInterface(address, interface.index) ||
                !socket->joinGroup(kMdnsGroup, address, interface.index)) {
                qWarning("join multicast group %s fail!", "224.0.0.251");
                continue;
            }
            socket->setMulticastTtl(255);
            qDebug("socket bound: ip %s, port %d, intf %s", ipv4Text(socket->localAddress()).c_str(),
                   socket->localPort(), interface.name.c_str());
            localAddresses_.push_back(address);
            sockets_.push_back({std::move(socket), address, interface.index});
        }
    }

    if (sockets_.empty()) {
        qWarning("MDNSDiscovery: No sockets available.");
        reportNoSockets();
    } else {
        // The loop gets bare pointers while sockets_ keeps ownership, so sockets_ must not change
        // until runMainLoop returns.
        std::vector<UdpSocket*> polled;
        for (const GroupSocket& s : sockets_)
            polled.push_back(s.socket.get());
        runMainLoop(polled, std::chrono::milliseconds(500), std::chrono::milliseconds(30));
    }
    // Leaves with the same address and index used to join, while the sockets still exist.
    for (GroupSocket& s : sockets_)
        s.socket->leaveGroup(kMdnsGroup, s.address, s.interfaceIndex);
    sockets_.clear();
    localAddresses_.clear();
    qDebug("MDNSDiscovery::doNetworkThread ends");
}

void MDNSDiscovery::sendQueries()
{
    // Two sockets and two service types make four datagrams a round.
    for (const GroupSocket& s : sockets_)
        for (const std::vector<uint8_t>& query : queries_)
            sendQuery(*s.socket, query.data(), query.size(), kMdnsGroup, kMdnsPort);
}

std::optional<tuapi::BaseUnitProperties> MDNSDiscovery::parseDatagram(const uint8_t* data, size_t size,
                                                                      uint32_t sourceAddress)
{
    std::vector<std::string> diagnostics;
    auto record = parseMdnsResponse(data, size, serviceTypes_, &diagnostics);
    for (const std::string& line : diagnostics)
        qDebug("%s", line.c_str());
    if (!record)
        return std::nullopt;
    // An address from an A record takes precedence over the sender's.
    if (record->ipAddress.empty())
        record->ipAddress = ipv4Text(sourceAddress);
    // The parser sets a type only from an SRV record of a known service, so a reply with just an
    // address or TXT data is dropped.
    if (record->discoveryType == tuapi::kDiscoveryNone)
        return std::nullopt;
    return record;
}

void MDNSDiscovery::logFound(const tuapi::BaseUnitProperties& record)
{
    qDebug("Found v2 device: hostname=%s, ssid=%s, ip=%s", record.hostName.c_str(), record.name.c_str(),
           record.ipAddress.c_str());
}

}  // namespace devicediscovery
