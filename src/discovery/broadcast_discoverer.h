#pragma once

#include "discovery/discoverer_base.h"

#include <memory>
#include <vector>

namespace devicediscovery {

// What the two broadcast discoverers share: one discovery type, broadcast
// sockets bound on every running interface address, and replies read by a
// parser and kept when they carry that type.
//
// A derived class binds the sockets (bindAt) and sends the queries; its
// destructor must call stop(), as for every discoverer.
class BroadcastDiscoverer : public DiscovererBase {
public:
    using DiscovererBase::stop;
    bool start() override;
    bool start(const std::vector<int32_t>& types) override;
    void stop(const std::vector<int32_t>& types) override;

protected:
    using ReplyParser = std::optional<tuapi::BaseUnitProperties> (*)(const uint8_t* data, size_t size);

    struct Protocol {
        const char* className;     // names the network thread's log lines
        int32_t discoveryType;
        ReplyParser parseReply;
        const char* foundLabel;    // "Found <label> device: ..."
        const char* noSocketsEnd;  // the thread's last log line when no socket was bound
    };

    explicit BroadcastDiscoverer(const Protocol& protocol);

    // Binds the sockets of one interface address and keeps the ones that work.
    virtual void bindAt(uint32_t address) = 0;
    // Keeps a bound socket: it is polled, and its address's own queries dropped.
    void keep(std::unique_ptr<UdpSocket> socket, uint32_t address);
    const char* className() const { return protocol_.className; }

    std::vector<std::unique_ptr<UdpSocket>> sockets_;  // network thread only

private:
    void doNetworkThread() override;
    std::optional<tuapi::BaseUnitProperties> parseDatagram(const uint8_t* data, size_t size,
                                                           uint32_t sourceAddress) override;
    void logFound(const tuapi::BaseUnitProperties& record) override;

    const Protocol protocol_;
};

}  // namespace devicediscovery
