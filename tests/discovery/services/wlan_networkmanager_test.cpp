// The Wi-Fi manager on NetworkManager over D-Bus, against python3-dbusmock's
// NetworkManager template on a bus of the test's own: the program's choice
// of backend, scans, profiles written as NetworkManager connections, joins
// and their outcomes, disconnecting, and going back to a saved network.
#include <gtest/gtest.h>

#include <cstdlib>

#include "discovery/services/windows_wlan_manager.h"
#include "platform/linux/wlan/nm_wlan_client.h"
#include "platform/linux/wlan/simulated_wlan.h"
#include "wlan_nm_mock.h"
#include "wlan_recording_listener.h"

namespace {

namespace platform = lumacast::platform;
using namespace std::chrono_literals;
using wlantest::NetworkManagerMock;
using wlantest::RecordingListener;

// Object whose ActivateConnection method the failed-join test replaces; it is the manager object
// of the service, not a device.
constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";
// D-Bus interface of the adapter object that carries RequestScan, so scan scripts are set on
// device_ under this name.
constexpr const char* kWireless = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr unsigned kDisconnected = 30;
// Security flags given to an access point that needs a pre-shared key; Lobby gets 0 and so counts
// as open.
constexpr unsigned kWpaPsk = 0x100;

// Sets an environment variable for the test's life.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied before setenv runs, because the pointer getenv returns may no
        // longer hold it afterwards.
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        // An empty old_ leads to unsetenv, so a variable that was absent before the test is absent
        // again after it.
        if (old_.empty())
            ::unsetenv(name_);
        else
            ::setenv(name_, old_.c_str(), 1);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::string old_;
};

// Fixture with one adapter, wlan0, and two access points: Room-42 with a key and Lobby without.
// Tests script the mock through nm_, drive the manager and read the outcome from listener_ or from
// the settings the mock has stored.
class NetworkManagerWlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This has to come before any call into the mock: after an early return from its
        // constructor there may be no bus connection to call on.
        if (!nm_.skipReason().empty())
            GTEST_SKIP() << nm_.skipReason();
        device_ = nm_.addWifiDevice("wlan0dev", "wlan0", kDisconnected);
        // The access points are attached to this object path, so there is no point in going on
        // without it.
        ASSERT_FALSE(device_.empty());
        nm_.addAccessPoint(device_, "room42", "Room-42", "00:1A:2B:3C:4D:5E", 77, kWpaPsk);
        nm_.addAccessPoint(device_, "lobby", "Lobby", "AA:BB:CC:01:02:03", 40, 0);
    }

    // Builds the manager on the first call and returns the same one afterwards. A test can
    // therefore add networks and connections to the mock first, and the client then starts with
    // them in place.
    wlan::WindowsWlanManager& manager()
    {
        if (!manager_) {
            auto client = platform::openNetworkManagerWlanClient(nm_.address());
            EXPECT_NE(client, nullptr);
            manager_ = std::make_unique<wlan::WindowsWlanManager>(std::move(client), wlan::WindowsWlanManager::Options{});
            // The listener is attached before the manager is handed out, so events of the first
            // scan or join are already recorded.
            manager_->setEventListener(listener_);
        }
        return *manager_;
    }

    // The connection NetworkManager keeps under that name, "" when none.
    std::string connectionNamed(const std::string& id)
    {
        // Strings come back in GVariant text form with their quotes, so the name Room-42 has to be
        // compared as 'Room-42'.
        for (const std::string& path : nm_.connections())
            if (nm_.setting(path, "connection.id") == "'" + id + "'")
                return path;
        return {};
    }

    // Declared first and so destroyed last: manager_ and the client it owns are gone before the
    // bus and the mock are stopped.
    NetworkManagerMock nm_;
    std::string device_;
    std::shared_ptr<RecordingListener> listener_ = std::make_shared<RecordingListener>();
    std::unique_ptr<wlan::WindowsWlanManager> manager_;
};

TEST_F(NetworkManagerWlan, TheProgramTakesNetworkManagerWhenItAnswers)
{
    platform::wlansim::Radio::instance().remove();
    // createWlanManager takes no address, so the variable must point to the test's bus before it
    // is called. Being declared before m, it is also restored only after m is destroyed.
    ScopedVariable systemBus("DBUS_SYSTEM_BUS_ADDRESS", nm_.address());
    const std::unique_ptr<wlan::IWlanManager> m = wlan::createWlanManager();
    EXPECT_EQ(m->getCurrentInterfaceIndex().index, 0);
    // This is the interface name SetUp gave the mock's adapter, which shows that the answer came
    // over the test's bus.
    EXPECT_EQ(m->getCurrentInterfaceIndex().description, "wlan0");
    const auto interfaces = m->getInterfaces();
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_EQ(interfaces[0].description, "wlan0");
}

// Without NetworkManager the program has no Wi-Fi: it says so with empty
// results and refusals, never with a simulated success.
TEST(NoNetworkManager, ThereIsNoWifiBackend)
{
    // Starts the bus alone, so the address answers but nobody there owns the NetworkManager name.
    NetworkManagerMock busOnly(false);
    if (!busOnly.skipReason().empty())
        GTEST_SKIP() << busOnly.skipReason();
    platform::wlansim::Radio::instance().remove();
    // Covers two ways of having no service: a socket path where nothing listens, and a working bus
    // without NetworkManager.
    for (const std::string& address : {std::string("unix:path=/nonexistent/system_bus"), busOnly.address()}) {
        SCOPED_TRACE(address);
        ScopedVariable systemBus("DBUS_SYSTEM_BUS_ADDRESS", address);
        EXPECT_EQ(platform::openWlanClient(), nullptr);
        const std::unique_ptr<wlan::IWlanManager> m = wlan::createWlanManager();
        auto listener = std::make_shared<RecordingListener>();
        m->setEventListener(listener);
        const std::int32_t index = m->getCurrentInterfaceIndex().index;
        EXPECT_EQ(index, wlan::kNoInterface);
        EXPECT_TRUE(m->getInterfaces().empty());
        // Joins are tried with the index the manager reported and, on the next line, with 0, the
        // index a first adapter would have; both must be refused.
        EXPECT_FALSE(m->connectWithNewProfile(index, "Room-42", "correct horse", "WPA2PSK", "AES", "passPhrase"));
        EXPECT_FALSE(m->connectWithProfile(0, "Room-42"));
        EXPECT_FALSE(m->getProfiles("Room-42"));
        m->scan(0);
        // Success here means that the wait runs out, so each address costs the full 200 ms.
        EXPECT_FALSE(listener->waitFor(1, 200ms));
    }
}

TEST_F(NetworkManagerWlan, ScansReportCompletionAndTheNetworksInTheAir)
{
    // NetworkManager tells that a scan is done by a new LastScan.
    const std::string scanDone =
        "self.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as', "
        "['org.freedesktop.NetworkManager.Device.Wireless', dbus.Dictionary({'LastScan': dbus.Int64(4711)}, "
        "signature='sv'), dbus.Array([], signature='s')])";
    // The replaced RequestScan emits the signal itself, from the device object. The empty array in
    // the script needs its signature spelled out, since dbus-python cannot infer a type from no
    // elements.
    nm_.setMethod(device_, kWireless, "RequestScan", "a{sv}", "", scanDone);
    auto& m = manager();
    m.scan(0);
    ASSERT_TRUE(listener_->waitFor(1));
    EXPECT_EQ(listener_->events()[0].kind, "scanComplete");
    EXPECT_EQ(listener_->events()[0].index, 0);

    const auto networks = m.getBssList(0);
    // Stops the test on a wrong count, because the lines below index the list directly.
    ASSERT_EQ(networks.size(), 2u);
    EXPECT_EQ(networks[0].ssid, "Room-42");
    // The access point was added as 00:1A:2B:3C:4D:5E; the manager reports the same digits without
    // the colons.
    EXPECT_EQ(networks[0].bssid, "001A2B3C4D5E");
    EXPECT_EQ(networks[0].quality, 77u);
    // Integer division comes first: 77 / 2 is 38, and 38 - 100 gives -62.
    EXPECT_EQ(networks[0].rssi, 77 / 2 - 100);
    EXPECT_EQ(networks[1].ssid, "Lobby");
    EXPECT_EQ(networks[1].bssid, "AABBCC010203");

    // A scan NetworkManager refuses brings no event and blocks no later one.
    nm_.setMethod(device_, kWireless, "RequestScan", "a{sv}", "",
                  "raise dbus.exceptions.DBusException('not now', "
                  "name='org.freedesktop.NetworkManager.Device.NotAllowed')");
    // This call runs into the exception scripted just above. If it left the manager waiting for a
    // scan to end, the next scan would bring no event and the wait below would run out.
    m.scan(0);
    nm_.setMethod(device_, kWireless, "RequestScan", "a{sv}", "", scanDone);
    m.scan(0);
    ASSERT_TRUE(listener_->waitFor(2));
    // Three scans were asked for and two completed; the refused one must not show up as scanFailed
    // either.
    EXPECT_EQ(listener_->count("scanComplete"), 2u);
    EXPECT_EQ(listener_->count("scanFailed"), 0u);
}

TEST_F(NetworkManagerWlan, JoiningWritesTheProfileAndReportsTheOutcome)
{
    auto& m = manager();
    ASSERT_TRUE(m.connectWithNewProfile(0, "Room-42", "correct horse", "WPA2PSK", "AES", "passPhrase"));
    // A successful join brings two events, connectionChanged and connectComplete, which are
    // counted separately so that their order does not matter here.
    ASSERT_TRUE(listener_->waitFor(2));
    EXPECT_EQ(listener_->count("connectionChanged"), 1u);
    // Has to be an ASSERT, because the next line dereferences what find returns.
    ASSERT_EQ(listener_->count("connectComplete"), 1u);
    EXPECT_EQ(listener_->find("connectComplete")->ssid, "Room-42");

    // The profile as NetworkManager keeps it: not joined by itself, bound to
    // the adapter, with the key for WPA2 personal.
    const std::string saved = connectionNamed("Room-42");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(nm_.setting(saved, "connection.type"), "'802-11-wireless'");
    EXPECT_EQ(nm_.setting(saved, "connection.autoconnect"), "false");
    EXPECT_EQ(nm_.setting(saved, "connection.interface-name"), "'wlan0'");
    // NetworkManager stores an SSID as a byte array and not as a string; these seven bytes are the
    // ASCII codes of Room-42.
    EXPECT_EQ(nm_.setting(saved, "802-11-wireless.ssid"), "[byte 0x52, 0x6f, 0x6f, 0x6d, 0x2d, 0x34, 0x32]");
    EXPECT_EQ(nm_.setting(saved, "802-11-wireless-security.key-mgmt"), "'wpa-psk'");
    EXPECT_EQ(nm_.setting(saved, "802-11-wireless-security.psk"), "'correct horse'");
    EXPECT_TRUE(m.getProfiles("Room-42"));
    // Room-4 is a prefix of the saved name, so this fails if profiles are matched by anything less
    // than the whole name.
    EXPECT_FALSE(m.getProfiles("Room-4"));

    const wlan::NetworkInfo now = m.getCurrentConnection(0);
    EXPECT_EQ(now.ssid, "Room-42");
    EXPECT_EQ(now.bssid, "001A2B3C4D5E");
    EXPECT_EQ(now.quality, 77u);

    m.disconnect(0);
    // Read straight after disconnect without waiting, so the manager must already report no
    // connection when disconnect returns.
    EXPECT_TRUE(m.getCurrentConnection(0).ssid.empty());

    // An open network gets no security at all.
    ASSERT_TRUE(m.connectWithNewProfile(0, "Lobby", "", "open", "none", ""));
    // The recorder keeps counting across joins: two events from Room-42 and two from Lobby make
    // four.
    ASSERT_TRUE(listener_->waitFor(4));
    const std::string lobby = connectionNamed("Lobby");
    ASSERT_FALSE(lobby.empty());
    // setting returns "" for a missing section as well as for a missing key, so this holds when
    // the profile has no security section.
    EXPECT_EQ(nm_.setting(lobby, "802-11-wireless-security.key-mgmt"), "");
    // Profiles NetworkManager cannot be given here are refused before anything is stored.
    EXPECT_FALSE(m.connectWithNewProfile(0, "Corp", "secret", "WPA2", "AES", "passPhrase"));
    EXPECT_EQ(connectionNamed("Corp"), "");
}

TEST_F(NetworkManagerWlan, AFailedJoinSaysWhyAndRemovesTheProfileItWrote)
{
    // Activations that stay pending until the test ends them.
    nm_.setMethod(kNmPath, "org.freedesktop.NetworkManager", "ActivateConnection", "ooo", "o",
                  "path = args[0].replace('/Settings/', '/ActiveConnection/')\n"
                  "self.AddObject(path, 'org.freedesktop.NetworkManager.Connection.Active', "
                  "{'State': dbus.UInt32(1), 'Connection': args[0], 'SpecificObject': args[2], "
                  "'Devices': dbus.Array([args[1]], signature='o'), 'Id': 'pending', 'Uuid': 'u', "
                  "'Type': '802-11-wireless', 'Vpn': False, 'Default': False, 'Default6': False, "
                  "'Master': dbus.ObjectPath('/')}, [])\n"
                  "ret = dbus.ObjectPath(path)");
    // One way for NetworkManager to end a pending join, with the failure kind and the bracketed
    // code the manager must report for it.
    struct Case {
        unsigned reason;  // NetworkManager's reason for the end
        int failureKind;
        std::string code;
    };
    const Case cases[] = {
        {9, 2, "[0x48014]"},   // secrets refused or missing: the key
        {6, 1, "[0x28002]"},   // timed out: not in reach
        {13, 1, "[0x7000d]"},  // any other: NetworkManager's own reason
    };
    auto& m = manager();
    // Each failed join adds exactly one event, so the rounds wait for totals of 1, 2 and 3.
    size_t events = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ASSERT_TRUE(m.connectWithNewProfile(0, "Room-42", "wrong horse", "WPA2PSK", "AES", "passPhrase"));
        // Looked up without waiting: the profile must be stored by the time connectWithNewProfile
        // returns.
        const std::string saved = connectionNamed("Room-42");
        ASSERT_FALSE(saved.empty());
        std::string active = saved;
        // Repeats the path rule of the scripted ActivateConnection to find the object it created.
        // "/Settings/" is 10 characters long, so .../Settings/x becomes .../ActiveConnection/x.
        active.replace(active.find("/Settings/"), 10, "/ActiveConnection/");
        // State 4 is the deactivated state of an active connection, and the second number is the
        // reason under test. Both texts carry their type so that they match the signature uu.
        nm_.emitSignal(active, "org.freedesktop.NetworkManager.Connection.Active", "StateChanged", "uu",
                       {"uint32 4", "uint32 " + std::to_string(c.reason)});
        ASSERT_TRUE(listener_->waitFor(++events));
        const auto failed = listener_->events().back();
        EXPECT_EQ(failed.kind, "connectFailed");
        EXPECT_EQ(failed.ssid, "Room-42");
        EXPECT_EQ(failed.failureKind, c.failureKind);
        // The last code keeps the reason in its low digits: 13 is 0xd, hence 0x7000d.
        EXPECT_NE(failed.message.find("WiFi connect failed " + c.code), std::string::npos) << failed.message;
        // Polled, since the removal may come after the failure event. The next round needs it
        // done, or connectionNamed could find the old profile.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !m.getProfiles("Room-42"); }, 5s))
            << "the profile the manager wrote is removed";
        // Frees the object path, so that a later join whose profile gets the same path can add its
        // active connection there again.
        nm_.removeObject(active);
    }
    EXPECT_EQ(listener_->count("connectComplete"), 0u);
}

// A network the user saved to be joined by itself, and in the air, is
// where the PC goes back to; the manager's own profiles are not.
TEST_F(NetworkManagerWlan, GoingBackJoinsASavedNetworkInTheAir)
{
    // The access point and the saved connection are both added before the first manager() call, so
    // the client finds them when it starts.
    nm_.addAccessPoint(device_, "home", "Home", "02:00:00:00:00:01", 60, kWpaPsk);
    nm_.addWifiConnection(device_, "home", "Home");
    auto& m = manager();
    // Leaves a second saved profile whose network is also in the air, but one written with
    // autoconnect off. restoreAutoConnect therefore has a wrong candidate it must pass over.
    ASSERT_TRUE(m.connectWithNewProfile(0, "Room-42", "correct horse", "WPA2PSK", "AES", "passPhrase"));
    ASSERT_TRUE(listener_->waitFor(2));
    m.disconnect(0);

    m.restoreAutoConnect(0);
    ASSERT_TRUE(listener_->waitFor(4));
    EXPECT_EQ(listener_->count("connectComplete"), 2u);
    const auto events = listener_->events();
    // Events 0 and 1 belong to the Room-42 join. The Home events must follow directly, so
    // disconnect may not add one of its own in between.
    EXPECT_TRUE(events[2].ssid == "Home" && events[3].ssid == "Home");
    EXPECT_EQ(m.getCurrentConnection(0).ssid, "Home");
}

}  // namespace
