/*
 * Wraps one IPv4 UDP descriptor for its whole life, from the constructor to the close in the
 * destructor. Callers pass addresses and ports in host byte order, and the helpers here turn them
 * into network order for the system calls. Calls that fail in the system store the reason through
 * fail(), while the two local getters just return 0.
 */
#include "discovery/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devicediscovery {

namespace {

sockaddr_in endpoint(uint32_t address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

// Linux prefers a non-zero interface index to the address, so interfaces without an address can
// still be named.
ip_mreqn membership(uint32_t group, uint32_t interfaceAddress, int interfaceIndex)
{
    ip_mreqn m{};
    m.imr_multiaddr.s_addr = htonl(group);
    m.imr_address.s_addr = htonl(interfaceAddress);
    m.imr_ifindex = interfaceIndex;
    return m;
}

}  // namespace

std::string ipv4Text(uint32_t address)
{
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

UdpSocket::UdpSocket()
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        fail();
}

UdpSocket::~UdpSocket()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Must run right after the failed call, before something else changes errno. The result is false
// in every case, which lets the setters end in "== 0 || fail()".
bool UdpSocket::fail()
{
    error_ = std::strerror(errno);
    return false;
}

bool UdpSocket::bind(uint32_t address, uint16_t port, bool reuseAddress)
{
    // Without a descriptor the constructor's error text is kept, as it tells the real cause.
    if (fd_ < 0)
        return false;
    // Address reuse has an effect only when it is set before bind().
    if (reuseAddress) {
        int on = 1;
        if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
            return fail();
    }
    const sockaddr_in sa = endpoint(address, port);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        return fail();
    return true;
}

bool UdpSocket::enableBroadcast()
{
    int on = 1;
    return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 || fail();
}

bool UdpSocket::setMulticastTtl(int ttl)
{
    // The system default of 1 keeps multicast datagrams on the local network segment; a larger
    // value lets routers pass them on.
    return ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0 || fail();
}

bool UdpSocket::setMulticastInterface(uint32_t address, int interfaceIndex)
{
    // The group is left at 0 because choosing the outgoing interface does not use it.
    const ip_mreqn m = membership(0, address, interfaceIndex);
    return ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m) == 0 || fail();
}

bool UdpSocket::joinGroup(uint32_t group, uint32_t interfaceAddress, int interfaceIndex)
{
    const ip_mreqn m = membership(group, interfaceAddress, interfaceIndex);
    return ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0 || fail();
}

bool UdpSocket::leaveGroup(uint32_t group, uint32_t interfaceAddress, int interfaceIndex)
{
    // Has to name the same group, address and index as the join did.
    const ip_mreqn m = membership(group, interfaceAddress, interfaceIndex);
    return ::setsockopt(fd_, IPPROTO_IP, IP_DROP_MEMBERSHIP, &m, sizeof m) == 0 || fail();
}

bool UdpSocket::sendTo(const void* data, size_t size, uint32_t address, uint16_t port)
{
    if (fd_ < 0)
        return false;
    const sockaddr_in sa = endpoint(address, port);
    const ssize_t sent = ::sendto(fd_, data, size, MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (sent < 0)
        return fail();
    return static_cast<size_t>(sent) == size;
}

long UdpSocket::receiveFrom(uint8_t* buffer, size_t capacity, uint32_t& sourceAddress)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    const ssize_t got = ::recvfrom(fd_, buffer, capacity, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&sa), &length);
    // An empty queue also ends here, with the "try again" error as its text, so -1 alone does not
    // mean a broken socket. A result of 0 is a valid empty datagram. Datagrams longer than
    // capacity are cut to it.
    if (got < 0) {
        fail();
        return -1;
    }
    sourceAddress = sa.sin_family == AF_INET ? ntohl(sa.sin_addr.s_addr) : 0;
    return static_cast<long>(got);
}

uint32_t UdpSocket::localAddress() const
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return 0;
    return ntohl(sa.sin_addr.s_addr);
}

// After a bind to port 0 this tells which port the system picked. 0 means the socket is not bound
// or the query failed.
uint16_t UdpSocket::localPort() const
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

}  // namespace devicediscovery
