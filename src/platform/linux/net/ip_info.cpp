/*
 * Finds the gateway, DHCP server and DNS server of one network device, from the kernel's routing
 * table, DHCP lease files and the resolver configuration. The device name is first turned into an
 * interface index, which the route and lease lookups match against; the DNS lookup does not depend
 * on the device. The three lookups are independent, and one that finds nothing leaves its field
 * empty without stopping the others. The caller's sources can replace the lease folders and the
 * resolver file, but not the routing table.
 */
#include "platform/ip_info.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace lumacast::platform {
namespace {

constexpr std::streamsize kMaxConfigBytes = 256 * 1024;

std::string readSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    // Allocated at the full limit and then cut to what was read, so a longer file is silently
    // truncated and an unreadable one gives an empty string.
    std::string text(static_cast<size_t>(kMaxConfigBytes), '\0');
    in.read(&text[0], kMaxConfigBytes);
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

bool fileExists(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts, as resolv.conf often is.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Numeric text of an IPv4 or IPv6 address; empty when it is not one. A zone
// ("%eth0") is dropped, as the text form of a socket address has none.
std::string numericAddress(std::string text)
{
    const size_t zone = text.find('%');
    if (zone != std::string::npos)
        text.resize(zone);
    // Sized for IPv6, which also holds the four bytes of IPv4. Converting to binary and back gives
    // one uniform spelling, whatever letter case or leading zeros an IPv6 text had.
    unsigned char raw[sizeof(in6_addr)];
    char buffer[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, text.c_str(), raw) == 1)
        return inet_ntop(AF_INET, raw, buffer, sizeof buffer) ? buffer : "";
    if (inet_pton(AF_INET6, text.c_str(), raw) == 1)
        return inet_ntop(AF_INET6, raw, buffer, sizeof buffer) ? buffer : "";
    return {};
}

std::string firstNameServer(const std::string& path)
{
    std::istringstream lines(readSmallFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword, value;
        // Lines with fewer than two words fail the extraction, and a commented-out entry has a
        // different first word. An entry whose value is not an address is skipped and the search
        // goes on.
        if (words >> keyword >> value && keyword == "nameserver") {
            const std::string address = numericAddress(value);
            if (!address.empty())
                return address;
        }
    }
    return {};
}

// The name under /run/netns of the calling thread's namespace, if it has one.
std::string namedNamespace()
{
    // Namespaces belong to threads, so the thread's own entry is read, not that of the process.
    struct stat own {};
    if (::stat("/proc/thread-self/ns/net", &own) != 0)
        return {};
    DIR* dir = ::opendir("/run/netns");
    if (!dir)
        return {};
    std::string name;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st {};
        const std::string path = std::string("/run/netns/") + entry->d_name;
        // Entries in /run/netns are mounts of the namespace itself, so equal inode and device
        // numbers mean the same namespace.
        if (::stat(path.c_str(), &st) == 0 && st.st_ino == own.st_ino && st.st_dev == own.st_dev) {
            name = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return name;
}

std::string dnsServer(const IpInfoSources& sources)
{
    // A configured file is final: if it names no server the result is empty, with no fallback to
    // the system's files.
    if (!sources.resolverConfig.empty())
        return firstNameServer(sources.resolverConfig);
    const std::string ns = namedNamespace();
    if (!ns.empty()) {
        // A thread that entered the namespace by itself still sees the ordinary /etc/resolv.conf,
        // so the namespace's own file is looked up by path. Once that file exists it decides, even
        // when it names no server.
        const std::string own = "/etc/netns/" + ns + "/resolv.conf";
        if (fileExists(own))
            return firstNameServer(own);
    }
    std::string server = firstNameServer("/etc/resolv.conf");
    // The local stub of systemd-resolved stands for the real servers it uses.
    if (server == "127.0.0.53" && fileExists("/run/systemd/resolve/resolv.conf")) {
        const std::string upstream = firstNameServer("/run/systemd/resolve/resolv.conf");
        // Without a usable upstream entry the stub's address is kept, so the result is not
        // emptied.
        if (!upstream.empty())
            server = upstream;
    }
    return server;
}

// Value of "KEY=value" lines (systemd-networkd and NetworkManager leases).
std::string keyValue(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    return {};
}

// The server of the last lease for the device in a dhclient lease file.
std::string dhclientServer(const std::string& text, const std::string& device)
{
    // Leases are appended to the file, so each later match overwrites the earlier one and the
    // newest remains.
    std::string server;
    size_t pos = 0;
    while ((pos = text.find("lease {", pos)) != std::string::npos) {
        const size_t end = text.find('}', pos);
        const std::string block = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // An unterminated last block runs to the end of the text; setting the position there makes
        // the next search fail and ends the loop.
        pos = end == std::string::npos ? text.size() : end;
        // One lease file can hold leases of several devices, so blocks without this device's
        // interface line are passed over.
        if (block.find("interface \"" + device + "\";") == std::string::npos)
            continue;
        const std::string option = "option dhcp-server-identifier ";
        const size_t at = block.find(option);
        if (at == std::string::npos)
            continue;
        // Without a closing semicolon the length below is 0, the text is no address, and the
        // server found earlier stays.
        const size_t stop = block.find(';', at);
        const std::string address =
            numericAddress(block.substr(at + option.size(), stop == std::string::npos ? 0 : stop - at - option.size()));
        if (!address.empty())
            server = address;
    }
    return server;
}

std::string dhcpServer(const std::string& device, unsigned ifindex, const IpInfoSources& sources)
{
    const std::vector<std::string> folders =
        sources.leaseFolders.empty()
            ? std::vector<std::string>{"/run/systemd/netif/leases", "/var/lib/NetworkManager", "/var/lib/dhcp"}
            : sources.leaseFolders;
    // Folders are tried in order and the first address found wins; a missing folder or a lease
    // without a usable server just moves the search on.
    for (const std::string& folder : folders) {
        // systemd-networkd: one file per interface index.
        const std::string networkd = folder + "/" + std::to_string(ifindex);
        if (fileExists(networkd)) {
            const std::string address = numericAddress(keyValue(readSmallFile(networkd), "SERVER_ADDRESS"));
            if (!address.empty())
                return address;
        }
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        // readdir gives no particular order, so among several matching leases in a folder the
        // first with a valid address is taken, not the newest.
        std::string found;
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            const std::string path = folder + "/" + name;
            // NetworkManager: internal-<connection>-<device>.lease
            if (name.size() > device.size() + 7 && name.compare(0, 9, "internal-") == 0 &&
                name.compare(name.size() - device.size() - 7, std::string::npos, "-" + device + ".lease") == 0) {
                // The 7 in the test above is the length of "-" plus ".lease": for eth0 the name
                // must end in the 11 characters "-eth0.lease". The size check comes first so that
                // the subtraction cannot wrap.
                found = numericAddress(keyValue(readSmallFile(path), "SERVER_ADDRESS"));
            } else if (name == "dhclient." + device + ".leases" || name == "dhclient.leases") {
                found = dhclientServer(readSmallFile(path), device);
            }
            if (!found.empty())
                break;
        }
        ::closedir(dir);
        if (!found.empty())
            return found;
    }
    return {};
}

// First gateway of an IPv4 default route of the main table through ifindex.
std::string defaultGateway(unsigned ifindex)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return {};
    // Each receive waits at most one second, so a missing reply cannot hang the caller; the loop
    // then ends with what was found so far.
    timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    // A dump returns the IPv4 routes of all tables and devices, so the selection is done on the
    // replies below.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        ::close(fd);
        return {};
    }

    std::string gateway;
    // Aligned because the netlink headers are read in place.
    alignas(nlmsghdr) char buffer[32768];
    bool done = false;
    while (!done) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        int remaining = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, remaining); h = NLMSG_NEXT(h, remaining)) {
            // A dump spans several messages and datagrams, and only one of these two types marks
            // its end.
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            // Once a gateway is known the remaining routes are skipped, but reading continues to
            // the end marker.
            if (h->nlmsg_type != RTM_NEWROUTE || !gateway.empty() || h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
                continue;
            const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(h));
            // A prefix length of 0 is the default route; the unicast test leaves out blackhole and
            // unreachable routes.
            if (route->rtm_family != AF_INET || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
                continue;
            // The header field has only 8 bits, so the RTA_TABLE attribute, when present,
            // overrides it with the full table number.
            unsigned table = route->rtm_table;
            unsigned oif = 0;
            // Points into the receive buffer, so it must be turned into text before the next recv
            // overwrites it.
            const void* via = nullptr;
            int attributesLength = static_cast<int>(RTM_PAYLOAD(h));
            for (auto* a = RTM_RTA(route); RTA_OK(a, attributesLength); a = RTA_NEXT(a, attributesLength)) {
                const size_t size = RTA_PAYLOAD(a);
                if (a->rta_type == RTA_TABLE && size >= 4)
                    std::memcpy(&table, RTA_DATA(a), 4);
                else if (a->rta_type == RTA_OIF && size >= 4)
                    std::memcpy(&oif, RTA_DATA(a), 4);
                else if (a->rta_type == RTA_GATEWAY && size >= 4)
                    via = RTA_DATA(a);
                else if (a->rta_type == RTA_MULTIPATH && !via) {
                    // Equal-cost routes: the first hop through our device.
                    int hopsLength = static_cast<int>(size);
                    // Each hop has its own length and attributes. A length below the header size
                    // ends the walk, which otherwise might not advance.
                    auto* hop = static_cast<rtnexthop*>(RTA_DATA(a));
                    while (hopsLength >= static_cast<int>(sizeof(rtnexthop)) && hop->rtnh_len >= sizeof(rtnexthop) &&
                           hop->rtnh_len <= hopsLength) {
                        if (static_cast<unsigned>(hop->rtnh_ifindex) == ifindex) {
                            int hopAttributes = hop->rtnh_len - static_cast<int>(sizeof(rtnexthop));
                            for (auto* ha = RTNH_DATA(hop); RTA_OK(ha, hopAttributes); ha = RTA_NEXT(ha, hopAttributes))
                                if (ha->rta_type == RTA_GATEWAY && RTA_PAYLOAD(ha) >= 4) {
                                    via = RTA_DATA(ha);
                                    // A multipath route names its devices per hop, not in a
                                    // route-wide RTA_OIF, so the index is filled in here for the
                                    // test below to pass.
                                    oif = ifindex;
                                }
                            if (via)
                                break;
                        }
                        // Kept signed because the rounded-up length of the last hop can exceed
                        // what is left; a negative rest then ends the loop.
                        hopsLength -= RTNH_ALIGN(hop->rtnh_len);
                        hop = RTNH_NEXT(hop);
                    }
                }
            }
            // Decided only after all attributes are read, as no order is assumed. A default route
            // without a gateway leaves via null and is skipped.
            if (table == RT_TABLE_MAIN && oif == ifindex && via) {
                char text[INET_ADDRSTRLEN];
                if (inet_ntop(AF_INET, via, text, sizeof text))
                    gateway = text;
            }
        }
    }
    ::close(fd);
    return gateway;
}

}  // namespace

AdapterIpInfo queryAdapterIpInfo(const std::string& deviceName, const IpInfoSources& sources)
{
    AdapterIpInfo info;
    // Index 0 means no such interface, so an empty or unknown name returns an empty result. The
    // name, like the route query, is resolved in the calling thread's network namespace, which the
    // caller must have entered first.
    const unsigned ifindex = deviceName.empty() ? 0 : if_nametoindex(deviceName.c_str());
    if (ifindex == 0)
        return info;
    info.gateway = defaultGateway(ifindex);
    info.dhcpServer = dhcpServer(deviceName, ifindex, sources);
    info.dnsServer = dnsServer(sources);
    return info;
}

}  // namespace lumacast::platform
