#pragma once
// Real peers for the discovery tests, each started inside a receiver
// namespace of a NetnsLab: socat playing an SSDP responder or capturing
// datagrams, avahi-daemon, minissdpd and gmediarender. The broadcast
// responder is in broadcast_responder.h.
#include "support/netns_lab.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace discoverytest {

using testsupport::NetnsLab;
using testsupport::PeerProcess;

// avahi-daemon on receiver k with one static service file.
void startAvahi(NetnsLab& lab, int k, const std::string& hostName, const std::string& serviceXml);

// minissdpd on receiver k, told about one service through its socket once
// the daemon accepts there. Returns false (with why) when the service could
// not be handed over.
bool startMinissdpd(NetnsLab& lab, int k, const std::string& searchTarget, const std::string& server,
                    std::string* why);

// socat on port 1900 of receiver k, in the SSDP group, that answers every
// datagram with reply.
void startSsdpResponder(NetnsLab& lab, int k, const std::string& reply);

// gmediarender, a UPnP MediaRenderer, on receiver k.
PeerProcess& startGmediarender(NetnsLab& lab, int k);

// socat in namespace ns that keeps every datagram to port (joined to group on
// interface when a group is given) as one file in folder.
void startCapture(NetnsLab& lab, const std::string& ns, const std::string& interface, uint16_t port,
                  const std::string& group, const std::string& folder);

struct CapturedDatagram {
    std::string sourcePort;
    std::string destination;
    std::string ttl;
    std::string bytes;
};
std::vector<CapturedDatagram> capturedDatagrams(const std::string& folder);
// Waits (at most limit) until the datagrams in folder satisfy condition; the
// capture writes each datagram from a shell of its own, late on a busy machine.
bool waitForCaptured(const std::string& folder,
                     const std::function<bool(const std::vector<CapturedDatagram>&)>& condition,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace discoverytest
