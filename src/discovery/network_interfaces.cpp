#include "discovery/network_interfaces.h"

#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace devicediscovery {

std::vector<NetworkInterface> runningInterfaces()
{
    std::vector<NetworkInterface> result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return result;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name || !(entry->ifa_flags & IFF_RUNNING))
            continue;
        auto it = std::find_if(result.begin(), result.end(),
                               [&](const NetworkInterface& i) { return i.name == entry->ifa_name; });
        if (it == result.end()) {
            NetworkInterface added;
            added.name = entry->ifa_name;
            added.index = static_cast<int>(::if_nametoindex(entry->ifa_name));
            result.push_back(added);
            it = result.end() - 1;
        }
        // Every protocol here is IPv4 (limited broadcast and IPv4 groups), so an
        // IPv6 address could only yield a socket whose sends fail and a false
        // "Cannot send queries." on every start.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const uint32_t address =
            ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        if (address == 0 || address == INADDR_LOOPBACK)
            continue;
        it->addresses.push_back(address);
    }
    ::freeifaddrs(list);
    return result;
}

}  // namespace devicediscovery
