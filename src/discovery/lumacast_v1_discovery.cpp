/*
 * Opens a broadcast socket for each query port on the address given to bindAt, and later sends the
 * query through the sockets that were kept. A port that fails to bind is skipped without giving up
 * the others. The sending side reads the port back from each socket, so it follows whatever bindAt
 * achieved.
 */
#include "discovery/lumacast_v1_discovery.h"

#include "discovery/lumacast_v1_reply.h"

#include <QtGlobal>

#include <netinet/in.h>

namespace devicediscovery {

namespace {

constexpr uint16_t kPorts[] = {1047, 1048, 1049};

}  // namespace

LumacastV1Discovery::LumacastV1Discovery()
    : BroadcastDiscoverer({"LumacastV1Discovery", tuapi::kDiscoveryLmc1, parseLumacastV1Reply, "v1", "ends"})
{
}

LumacastV1Discovery::~LumacastV1Discovery()
{
    // Ends the thread while the overrides it calls still exist.
    DiscovererBase::stop();
}

void LumacastV1Discovery::bindAt(uint32_t address)
{
    for (const uint16_t port : kPorts) {
        auto socket = std::make_unique<UdpSocket>();
        if (!socket->bind(address, port, true) || !socket->enableBroadcast()) {
            qDebug("%s::doNetworkThread: failed to bind port %d at ip %s", className(), port,
                   ipv4Text(address).c_str());
            continue;
        }
        // Logged before keep, which takes the socket over.
        qDebug("%s::doNetworkThread: bind %s:%d", className(), ipv4Text(address).c_str(), port);
        keep(std::move(socket), address);
    }
}

void LumacastV1Discovery::sendQueries()
{
    // Each socket asks on its own port, where the receivers listen and answer.
    for (const auto& socket : sockets_)
        sendQuery(*socket, kLumacastV1Query, sizeof kLumacastV1Query, INADDR_BROADCAST, socket->localPort());
}

}  // namespace devicediscovery
