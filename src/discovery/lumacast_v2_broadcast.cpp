#include "discovery/lumacast_v2_broadcast.h"

#include "discovery/lumacast_v2_reply.h"
#include "discovery/network_interfaces.h"

#include <QtGlobal>

#include <netinet/in.h>

namespace devicediscovery {

namespace {

constexpr uint16_t kDestinationPorts[] = {1047};

}  // namespace

LumacastV2Broadcast::~LumacastV2Broadcast()
{
    DiscovererBase::stop();
}

bool LumacastV2Broadcast::start()
{
    return startThread();
}

bool LumacastV2Broadcast::start(const std::vector<int32_t>& types)
{
    clearErrorReported();
    return containsType(types, tuapi::kDiscoveryUpc) && start();
}

void LumacastV2Broadcast::stop(const std::vector<int32_t>& types)
{
    if (containsType(types, tuapi::kDiscoveryUpc))
        DiscovererBase::stop();
}

void LumacastV2Broadcast::doNetworkThread()
{
    qDebug("LumacastV2Broadcast::doNetworkThread begins");
    sockets_.clear();
    localAddresses_.clear();
    for (const NetworkInterface& interface : runningInterfaces()) {
        for (const uint32_t address : interface.addresses) {
            auto socket = std::make_unique<UdpSocket>();
            if (!socket->bind(address, 0, false) || !socket->enableBroadcast()) {
                qDebug("LumacastV2Broadcast::doNetworkThread: failed to bind any port at ip %s",
                       ipv4Text(address).c_str());
                continue;
            }
            qDebug("LumacastV2Broadcast::doNetworkThread: bind port:%d %s", socket->localPort(),
                   ipv4Text(address).c_str());
            localAddresses_.push_back(address);
            sockets_.push_back(std::move(socket));
        }
    }

    if (sockets_.empty()) {
        qWarning("No sockets available.");
        reportNoSockets();
        qDebug("LumacastV2Broadcast::doNetworkThread return, no sockets available.");
        localAddresses_.clear();
        return;
    }
    std::vector<UdpSocket*> polled;
    for (const auto& socket : sockets_)
        polled.push_back(socket.get());
    runMainLoop(polled, std::chrono::milliseconds(500), std::chrono::milliseconds(30));
    sockets_.clear();
    localAddresses_.clear();
    qDebug("LumacastV2Broadcast::doNetworkThread ends");
}

void LumacastV2Broadcast::sendQueries()
{
    for (const auto& socket : sockets_)
        for (const uint16_t port : kDestinationPorts)
            sendQuery(*socket, kLumacastV2Query, sizeof kLumacastV2Query, INADDR_BROADCAST, port);
}

std::optional<tuapi::BaseUnitProperties> LumacastV2Broadcast::parseDatagram(const uint8_t* data, size_t size,
                                                                            uint32_t sourceAddress)
{
    auto record = parseLumacastV2Reply(data, size);
    if (!record)
        return std::nullopt;
    record->ipAddress = ipv4Text(sourceAddress);
    if (record->discoveryType != tuapi::kDiscoveryUpc)
        return std::nullopt;
    return record;
}

void LumacastV2Broadcast::logFound(const tuapi::BaseUnitProperties& record)
{
    qDebug("Found UPC device: ssid=%s, ip=%s", record.name.c_str(), record.ipAddress.c_str());
}

}  // namespace devicediscovery
