#pragma once
// IP information of one network device from the kernel, in place of the
// adapter-address query of the Windows IP helper.
#include <string>
#include <vector>

namespace lumacast::platform {

struct AdapterIpInfo {
    std::string gateway;     // first IPv4 default gateway through the device
    std::string dhcpServer;  // the DHCP server of the device's lease, when one is known
    std::string dnsServer;   // first name server of the resolver configuration
};

// Where the information comes from; the defaults are the system's.
struct IpInfoSources {
    // Empty: the resolver configuration of the calling thread's network
    // namespace (/etc/netns/<name>/resolv.conf inside a named namespace, as
    // `ip netns exec` would show it; else /etc/resolv.conf, followed to the
    // upstream list when it names only the local stub resolver).
    std::string resolverConfig;
    // Empty: the lease folders of systemd-networkd, NetworkManager and dhclient.
    std::vector<std::string> leaseFolders;
};

// All fields empty when the device does not exist in the calling thread's
// network namespace. The routing table is read over netlink.
AdapterIpInfo queryAdapterIpInfo(const std::string& deviceName, const IpInfoSources& sources = {});

}  // namespace lumacast::platform
