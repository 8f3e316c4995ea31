/*
 * Runs one broadcast discovery protocol on a network thread. Each run binds sockets on the
 * addresses of the running interfaces, hands them to the base class's runMainLoop and drops them
 * when that loop returns. The loop passes datagrams to parseDatagram, whose records the base class
 * stores and reports. The socket and address lists are filled and cleared on the network thread,
 * so start and stop leave them alone.
 */
#include "discovery/broadcast_discoverer.h"

#include "discovery/network_interfaces.h"

#include <QtGlobal>

namespace devicediscovery {

BroadcastDiscoverer::BroadcastDiscoverer(const Protocol& protocol) : protocol_(protocol) {}

bool BroadcastDiscoverer::start()
{
    return startThread();
}

bool BroadcastDiscoverer::start(const std::vector<int32_t>& types)
{
    // The error flag is cleared even when the list does not name this protocol. When it does,
    // start() replaces a thread that is already running.
    clearErrorReported();
    return containsType(types, protocol_.discoveryType) && start();
}

void BroadcastDiscoverer::stop(const std::vector<int32_t>& types)
{
    if (containsType(types, protocol_.discoveryType))
        DiscovererBase::stop();
}

void BroadcastDiscoverer::keep(std::unique_ptr<UdpSocket> socket, uint32_t address)
{
    // runMainLoop compares each datagram's source with this list to drop looped-back queries, so a
    // socket must not be polled without its address being here.
    localAddresses_.push_back(address);
    sockets_.push_back(std::move(socket));
}

void BroadcastDiscoverer::doNetworkThread()
{
    qDebug("%s::doNetworkThread begins", protocol_.className);
    sockets_.clear();
    localAddresses_.clear();
    for (const NetworkInterface& interface : runningInterfaces())
        for (const uint32_t address : interface.addresses)
            bindAt(address);

    // Remembered now because the sockets are gone by the time the last log line needs the answer.
    const bool noSockets = sockets_.empty();
    if (noSockets) {
        qWarning("No sockets available.");
        reportNoSockets();
    } else {
        std::vector<UdpSocket*> polled;
        for (const auto& socket : sockets_)
            polled.push_back(socket.get());
        // Queries go out about every 500 ms, and each wait for datagrams lasts at most 30 ms.
        runMainLoop(polled, std::chrono::milliseconds(500), std::chrono::milliseconds(30));
    }
    sockets_.clear();
    localAddresses_.clear();
    qDebug("%s::doNetworkThread %s", protocol_.className, noSockets ? protocol_.noSocketsEnd : "ends");
}

std::optional<tuapi::BaseUnitProperties> BroadcastDiscoverer::parseDatagram(const uint8_t* data, size_t size,
                                                                            uint32_t sourceAddress)
{
    auto record = protocol_.parseReply(data, size);
    if (!record)
        return std::nullopt;
    // The datagram's source address replaces anything the parser set, because the device table is
    // keyed by it.
    record->ipAddress = ipv4Text(sourceAddress);
    if (record->discoveryType != protocol_.discoveryType)
        return std::nullopt;
    return record;
}

void BroadcastDiscoverer::logFound(const tuapi::BaseUnitProperties& record)
{
    qDebug("Found %s device: ssid=%s, ip=%s", protocol_.foundLabel, record.name.c_str(), record.ipAddress.c_str());
}

}  // namespace devicediscovery
