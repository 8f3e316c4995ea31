#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devicediscovery {

// A running network interface with the IPv4 addresses the discoverers may use.
struct NetworkInterface {
    std::string name;
    int index = 0;
    std::vector<uint32_t> addresses;  // host byte order, in the kernel's order
};

// Every interface that is running (IFF_RUNNING), in the kernel's order, with
// its usable addresses: IPv4 only, never 0.0.0.0 nor 127.0.0.1. An interface
// without a usable address is still listed (SSDP joins its group on it).
std::vector<NetworkInterface> runningInterfaces();

}  // namespace devicediscovery
