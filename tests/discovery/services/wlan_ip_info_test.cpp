// The Wi-Fi manager's IP information comes from the real kernel: an adapter
// bound to a veth in a network namespace this test makes, with an address, a
// default route and the namespace's own resolver configuration, compared with
// what `ip -j route` and the file say.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <net/if.h>
#include <unistd.h>

#include <filesystem>

#include "discovery/services/windows_wlan_manager.h"
#include "platform/ip_info.h"
#include "platform/linux/wlan/simulated_wlan.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
namespace platform = lumacast::platform;
using platform::wlansim::Radio;
using testsupport::NetnsEntry;
using testsupport::NetnsLab;

// /etc/netns/<ns>/resolv.conf: what `ip netns exec` shows as /etc/resolv.conf.
class NamespaceResolver {
public:
    // Writes the file at once, so the object has to exist before the code under test reads the
    // resolver configuration. A failed write is reported with EXPECT, because the ASSERT macros
    // cannot be used in a constructor.
    NamespaceResolver(const std::string& ns, const std::string& content)
        : folder_("/etc/netns/" + ns), path_(folder_ + "/resolv.conf")
    {
        std::error_code ignored;
        // True only when a new folder was made. An existing folder gives false, which keeps the
        // destructor from removing a folder this object did not create.
        createdFolder_ = fs::create_directories(folder_, ignored);
        EXPECT_TRUE(testsupport::writeFile(path_, content));
    }
    ~NamespaceResolver()
    {
        std::error_code ignored;
        // The file goes first, since fs::remove deletes a folder only when it is empty. The
        // error_code form keeps the destructor from throwing.
        fs::remove(path_, ignored);
        if (createdFolder_)
            fs::remove(folder_, ignored);  // only when empty
    }

private:
    // Must stay declared before path_, which is built from it; members are initialised in
    // declaration order.
    std::string folder_;
    std::string path_;
    bool createdFolder_ = false;
};

// The first default route with a gateway through dev, as `ip -j route` gives it.
std::string ipRouteGateway(const std::string& ns, const std::string& dev)
{
    // The exit code is checked because empty output parses to an empty array, which would look
    // just like a namespace without a default route.
    const auto r = testsupport::runTool({"ip", "-n", ns, "-j", "route", "show", "default"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const QJsonValue& route : QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array()) {
        const QJsonObject o = route.toObject();
        // A default route without a gateway is passed over; when nothing matches, the result is an
        // empty string.
        if (o.value("dev").toString().toStdString() == dev && o.contains("gateway"))
            return o.value("gateway").toString().toStdString();
    }
    return {};
}

// The radio is shared by the whole process, so it is reset before and after each test. The order
// of the addAdapter calls gives the indexes: 0 is the veth, 1 names a device that does not exist.
class WlanIpInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but TearDown still runs.
        if (!lab_.skipReason().empty())
            GTEST_SKIP() << "network namespaces unavailable: " << lab_.skipReason();
        Radio::instance().reset();
        Radio::instance().addAdapter("Adapter on the veth", NetnsLab::clientInterface(1));
        Radio::instance().addAdapter("Adapter without a device", "no-such-dev0");
    }
    void TearDown() override { Radio::instance().reset(); }

    NetnsLab lab_{1};
};

TEST_F(WlanIpInfoTest, GatewayAndNameServerAreTheKernelsAndTheResolversOfTheNamespace)
{
    const std::string ns = lab_.client();
    const std::string dev = NetnsLab::clientInterface(1);
    ASSERT_TRUE(lab_.ip(ns, {"route", "add", "default", "via", NetnsLab::receiverAddress(1), "dev", dev}));
    NamespaceResolver resolver(ns, "# written by the test\nsearch example.test\nnameserver 10.200.1.53\n"
                                   "nameserver 10.200.1.54\n");

    // Before any route there was none; now `ip` and the manager agree.
    const std::string expectedGateway = ipRouteGateway(ns, dev);
    // Pins the value to the address just added, so that two empty strings cannot pass as
    // agreement.
    ASSERT_EQ(expectedGateway, NetnsLab::receiverAddress(1));

    wlan::IPInfo info, missing;
    {
        // Only the manager's calls need the namespace; the results are kept in variables outside
        // the block and compared after it.
        NetnsEntry inside(ns);
        ASSERT_TRUE(inside.entered());
        wlan::WindowsWlanManager manager;
        info = manager.getIPInfo(0);
        missing = manager.getIPInfo(1);
        EXPECT_EQ(manager.getGateway(0), expectedGateway);
        EXPECT_EQ(manager.getDnsServer(0), "10.200.1.53");
    }
    EXPECT_EQ(info.gateway, expectedGateway);
    EXPECT_EQ(info.dnsServer, "10.200.1.53");
    // An unknown device must give empty fields, not the gateway or name server found for adapter
    // 0.
    EXPECT_TRUE(missing.gateway.empty() && missing.dnsServer.empty() && missing.dhcpServer.empty());
}

TEST_F(WlanIpInfoTest, NoDefaultRouteThroughTheDeviceMeansNoGateway)
{
    const std::string ns = lab_.client();
    // The zone suffix "%vc1" is dropped from the result, which is expected to be plain "fe80::53".
    NamespaceResolver resolver(ns, "nameserver fe80::53%vc1\n");
    NetnsEntry inside(ns);
    ASSERT_TRUE(inside.entered());
    const platform::AdapterIpInfo info = platform::queryAdapterIpInfo(NetnsLab::clientInterface(1));
    EXPECT_EQ(info.gateway, "");
    EXPECT_EQ(info.dnsServer, "fe80::53");
}

TEST_F(WlanIpInfoTest, DhcpServerComesFromTheDevicesLease)
{
    testsupport::ScratchDir leases("wlan-leases");
    const std::string ns = lab_.client();
    const std::string dev = NetnsLab::clientInterface(1);
    // These sources take the place of the system's own paths, so the result depends only on files
    // written here.
    platform::IpInfoSources sources;
    sources.resolverConfig = leases.file("resolv.conf");
    ASSERT_TRUE(testsupport::writeFile(sources.resolverConfig, "nameserver 192.0.2.1\n"));

    NetnsEntry inside(ns);
    ASSERT_TRUE(inside.entered());
    // Looked up after entering, because interface indexes belong to the thread's current network
    // namespace; 0 means there is no such interface. The first case uses the number as its file
    // name.
    const unsigned ifindex = if_nametoindex(dev.c_str());
    ASSERT_NE(ifindex, 0u);

    struct Case {
        const char* name;
        std::string file;
        std::string content;
    };
    const Case cases[] = {
        {"systemd-networkd", std::to_string(ifindex), "# lease\nADDRESS=10.200.1.2\nSERVER_ADDRESS=10.200.1.1\n"},
        {"NetworkManager", "internal-0b1c-" + dev + ".lease", "ADDRESS=10.200.1.2\nSERVER_ADDRESS=10.200.1.7\n"},
        {"dhclient", "dhclient." + dev + ".leases",
         "lease {\n  interface \"" + dev + "\";\n  option dhcp-server-identifier 10.200.1.8;\n}\n"
         "lease {\n  interface \"other0\";\n  option dhcp-server-identifier 10.9.9.9;\n}\n"
         "lease {\n  interface \"" + dev + "\";\n  option dhcp-server-identifier 10.200.1.9;\n}\n"},
    };
    // Matched to cases by position, so a new case needs an entry here too.
    const char* const expected[] = {"10.200.1.1", "10.200.1.7", "10.200.1.9"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string folder = leases.file(cases[i].name);
        fs::create_directories(folder);
        ASSERT_TRUE(testsupport::writeFile(folder + "/" + cases[i].file, cases[i].content));
        // Only this case's folder is searched, so a lease from an earlier case cannot supply the
        // answer.
        sources.leaseFolders = {folder};
        const platform::AdapterIpInfo info = platform::queryAdapterIpInfo(dev, sources);
        EXPECT_EQ(info.dhcpServer, expected[i]);
        EXPECT_EQ(info.dnsServer, "192.0.2.1");
    }
}

}  // namespace
