#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace devicediscovery {

// IPv4 address in host byte order with its dotted text.
std::string ipv4Text(uint32_t address);

// A non-blocking IPv4 UDP socket owned by a discoverer thread. Every call
// reports failure by its result; errorText() then tells why.
class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // reuseAddress: the address may be shared with other sockets (SO_REUSEADDR).
    bool bind(uint32_t address, uint16_t port, bool reuseAddress);
    bool enableBroadcast();
    bool setMulticastTtl(int ttl);
    bool setMulticastInterface(uint32_t address, int interfaceIndex);
    bool joinGroup(uint32_t group, uint32_t interfaceAddress, int interfaceIndex);
    bool leaveGroup(uint32_t group, uint32_t interfaceAddress, int interfaceIndex);

    bool sendTo(const void* data, size_t size, uint32_t address, uint16_t port);
    // One datagram into buffer; returns its size, or -1 when none is pending.
    long receiveFrom(uint8_t* buffer, size_t capacity, uint32_t& sourceAddress);

    uint32_t localAddress() const;
    uint16_t localPort() const;
    std::string errorText() const { return error_; }

private:
    bool fail();
    int fd_ = -1;
    std::string error_;
};

}  // namespace devicediscovery
