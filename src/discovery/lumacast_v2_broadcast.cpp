/*
 * Opens one broadcast socket per address, on a port the system picks, and sends the query from it
 * to the fixed destination port. An address whose socket cannot be set up is left out.
 */
#include "discovery/lumacast_v2_broadcast.h"

#include "discovery/lumacast_v2_reply.h"

#include <QtGlobal>

#include <netinet/in.h>

namespace devicediscovery {

namespace {

constexpr uint16_t kDestinationPorts[] = {1047};

}  // namespace

LumacastV2Broadcast::LumacastV2Broadcast()
    : BroadcastDiscoverer({"LumacastV2Broadcast", tuapi::kDiscoveryUpc, parseLumacastV2Reply, "UPC",
                           "return, no sockets available."})
{
}

LumacastV2Broadcast::~LumacastV2Broadcast()
{
    DiscovererBase::stop();
}

void LumacastV2Broadcast::bindAt(uint32_t address)
{
    auto socket = std::make_unique<UdpSocket>();
    // Port 0 leaves the choice to the system, so the log line below asks the socket which port it
    // got.
    if (!socket->bind(address, 0, false) || !socket->enableBroadcast()) {
        qDebug("%s::doNetworkThread: failed to bind any port at ip %s", className(), ipv4Text(address).c_str());
        return;
    }
    qDebug("%s::doNetworkThread: bind port:%d %s", className(), socket->localPort(), ipv4Text(address).c_str());
    keep(std::move(socket), address);
}

void LumacastV2Broadcast::sendQueries()
{
    // Each socket sends to each destination port: two sockets make two datagrams a round.
    for (const auto& socket : sockets_)
        for (const uint16_t port : kDestinationPorts)
            sendQuery(*socket, kLumacastV2Query, sizeof kLumacastV2Query, INADDR_BROADCAST, port);
}

}  // namespace devicediscovery
