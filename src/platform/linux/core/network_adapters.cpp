#include "platform/network_adapters.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace lumacast::platform {

std::vector<Ipv4AdapterAddress> ipv4AdapterAddresses() {
  std::vector<Ipv4AdapterAddress> result;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
    Ipv4AdapterAddress entry;
    entry.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
    if (a->ifa_netmask) entry.mask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
    result.push_back(entry);
  }
  ::freeifaddrs(list);
  return result;
}

}  // namespace lumacast::platform
