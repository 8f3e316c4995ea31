#pragma once
// The IPv4 addresses of the machine's network adapters, in place of the
// adapter table of IP Helper.
#include <cstdint>
#include <vector>

namespace lumacast::platform {

struct Ipv4AdapterAddress {
  std::uint32_t address = 0;  // network byte order
  std::uint32_t mask = 0;     // network byte order
};

// Every IPv4 address of every interface that is up, loopback included, in
// the kernel's order.
std::vector<Ipv4AdapterAddress> ipv4AdapterAddresses();

}  // namespace lumacast::platform
