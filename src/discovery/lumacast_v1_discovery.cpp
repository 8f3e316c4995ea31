#include "discovery/lumacast_v1_discovery.h"

#include "discovery/lumacast_v1_reply.h"
#include "discovery/network_interfaces.h"

#include <QtGlobal>

#include <netinet/in.h>

namespace devicediscovery {

namespace {

constexpr uint16_t kPorts[] = {1047, 1048, 1049};

}  // namespace

LumacastV1Discovery::~LumacastV1Discovery()
{
    DiscovererBase::stop();
}

bool LumacastV1Discovery::start()
{
    return startThread();
}

bool LumacastV1Discovery::start(const std::vector<int32_t>& types)
{
    clearErrorReported();
    return containsType(types, tuapi::kDiscoveryLmc1) && start();
}

void LumacastV1Discovery::stop(const std::vector<int32_t>& types)
{
    if (containsType(types, tuapi::kDiscoveryLmc1))
        DiscovererBase::stop();
}

void LumacastV1Discovery::doNetworkThread()
{
    qDebug("LumacastV1Discovery::doNetworkThread begins");
    sockets_.clear();
    localAddresses_.clear();
    for (const NetworkInterface& interface : runningInterfaces()) {
        for (const uint32_t address : interface.addresses) {
            for (const uint16_t port : kPorts) {
                auto socket = std::make_unique<UdpSocket>();
                if (!socket->bind(address, port, true) || !socket->enableBroadcast()) {
                    qDebug("LumacastV1Discovery::doNetworkThread: failed to bind port %d at ip %s", port,
                           ipv4Text(address).c_str());
                    continue;
                }
                qDebug("LumacastV1Discovery::doNetworkThread: bind %s:%d", ipv4Text(address).c_str(), port);
                localAddresses_.push_back(address);
                sockets_.push_back(std::move(socket));
            }
        }
    }

    if (sockets_.empty()) {
        qWarning("No sockets available.");
        reportNoSockets();
    } else {
        std::vector<UdpSocket*> polled;
        for (const auto& socket : sockets_)
            polled.push_back(socket.get());
        runMainLoop(polled, std::chrono::milliseconds(500), std::chrono::milliseconds(30));
    }
    sockets_.clear();
    localAddresses_.clear();
    qDebug("LumacastV1Discovery::doNetworkThread ends");
}

void LumacastV1Discovery::sendQueries()
{
    // Each socket asks on its own port, where the receivers listen and answer.
    for (const auto& socket : sockets_)
        sendQuery(*socket, kLumacastV1Query, sizeof kLumacastV1Query, INADDR_BROADCAST, socket->localPort());
}

std::optional<tuapi::BaseUnitProperties> LumacastV1Discovery::parseDatagram(const uint8_t* data, size_t size,
                                                                            uint32_t sourceAddress)
{
    auto record = parseLumacastV1Reply(data, size);
    if (!record)
        return std::nullopt;
    record->ipAddress = ipv4Text(sourceAddress);
    if (record->discoveryType != tuapi::kDiscoveryLmc1)
        return std::nullopt;
    return record;
}

void LumacastV1Discovery::logFound(const tuapi::BaseUnitProperties& record)
{
    qDebug("Found v1 device: ssid=%s, ip=%s", record.name.c_str(), record.ipAddress.c_str());
}

}  // namespace devicediscovery
