// The Wi-Fi manager on the simulated Wi-Fi service: the notification state
// machine, profiles it writes and the user's own, scans, and the empty
// results without an adapter.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

#include "discovery/services/windows_wlan_manager.h"
#include "discovery/services/wlan_manager_event_listener.h"
#include "discovery/services/wlan_profile_xml.h"
#include "wlan_recording_listener.h"
#include "platform/linux/wlan/simulated_wlan.h"

namespace {

namespace platform = lumacast::platform;
using platform::wlansim::AirNetwork;
using platform::wlansim::Radio;
using wlantest::RecordingListener;

// Builds a notification for Radio::inject. The tests pass reason 0 with completions and a non-zero
// reason with failures.
platform::WlanNotification acm(unsigned code, std::uint32_t reason, const std::string& ssid,
                               const platform::WlanGuid& guid = {})
{
    platform::WlanNotification n;
    n.source = platform::kWlanSourceAcm;
    n.code = code;
    n.reasonCode = reason;
    n.ssid = ssid;
    n.interfaceGuid = guid;
    return n;
}

// The manager is created on the first call of manager(), not in SetUp, so a test can first change
// the radio or pass its own options.
class WlanManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        radio().reset();
        // The order fixes the indexes used throughout: eth_ is adapter 0 and usb_ is adapter 1.
        eth_ = radio().addAdapter("Simulated Wi-Fi adapter", "lo");
        usb_ = radio().addAdapter("Simulated USB Wi-Fi stick", "lo");
        // These values come back in the BSS list and connection tests, and a join succeeds only
        // with this key. Lobby, added next, has an empty key.
        radio().addNetwork({"Room-42", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, -48, 77, 0x123456789ABCull, {0xDD, 1, 2},
                            "correct horse"});
        radio().addNetwork({"Lobby", {0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03}, -70, 40, 0, {}, ""});
    }
    void TearDown() override
    {
        // The manager goes first: its destruction waits for its tasks, so none of them is still
        // running when the radio is emptied.
        manager_.reset();
        radio().reset();
    }

    static Radio& radio() { return Radio::instance(); }

    // Options count only in the first call of a test; later calls return the existing manager and
    // ignore them.
    wlan::WindowsWlanManager& manager(wlan::WindowsWlanManager::Options options = {})
    {
        if (!manager_) {
            manager_ = std::make_unique<wlan::WindowsWlanManager>(std::move(options));
            manager_->setEventListener(listener_);
        }
        return *manager_;
    }

    // This pointer keeps the listener alive. The manager holds no owning reference, so resetting
    // it destroys the listener.
    std::shared_ptr<RecordingListener> listener_ = std::make_shared<RecordingListener>();
    std::unique_ptr<wlan::WindowsWlanManager> manager_;
    platform::WlanGuid eth_{}, usb_{};
};

TEST_F(WlanManagerTest, OpensOnTheFirstAdapterAndListsEveryAdapter)
{
    auto& m = manager();
    EXPECT_EQ(m.getCurrentInterfaceIndex().index, 0);
    EXPECT_EQ(m.getCurrentInterfaceIndex().description, "Simulated Wi-Fi adapter");
    const auto interfaces = m.getInterfaces();
    ASSERT_EQ(interfaces.size(), 2u);
    EXPECT_EQ(interfaces[1].index, 1);
    EXPECT_EQ(interfaces[1].description, "Simulated USB Wi-Fi stick");
}

TEST_F(WlanManagerTest, WithoutAdapterOrServiceEveryOperationGivesItsEmptyResult)
{
    // Both rounds use a local manager, built after the radio has been emptied and the flag set, so
    // it meets that state from its construction on.
    for (const bool openFails : {false, true}) {
        SCOPED_TRACE(openFails ? "service cannot be opened" : "no adapter");
        radio().reset();
        radio().setOpenFails(openFails);
        wlan::WindowsWlanManager m;
        auto listener = std::make_shared<RecordingListener>();
        m.setEventListener(listener);
        const std::int32_t index = m.getCurrentInterfaceIndex().index;
        EXPECT_EQ(index, wlan::kNoInterface);
        EXPECT_EQ(m.getCurrentInterfaceIndex().description, "");
        EXPECT_TRUE(m.getInterfaces().empty());
        EXPECT_TRUE(m.getCurrentConnection(index).ssid.empty());
        EXPECT_FALSE(m.getProfiles("Room-42"));
        const wlan::IPInfo ip = m.getIPInfo(index);
        EXPECT_TRUE(ip.gateway.empty() && ip.dhcpServer.empty() && ip.dnsServer.empty());
        EXPECT_TRUE(m.getGateway(index).empty());
        EXPECT_TRUE(m.getBssList(index).empty());
        EXPECT_FALSE(m.connectWithNewProfile(index, "Room-42", "k", "WPA2PSK", "AES", "passPhrase"));
        EXPECT_FALSE(m.connectWithProfile(index, "Room-42"));
        m.scan(index);
        m.restoreAutoConnect(index);
        m.disconnect(index);
        // Empty results alone could also come from refused requests; the counters show that no
        // request reached the service.
        EXPECT_EQ(radio().scanRequests(), 0);
        EXPECT_EQ(radio().connectRequests(), 0);
    }
}

TEST_F(WlanManagerTest, InvalidIndexGivesEmptyResults)
{
    auto& m = manager();
    // One index below the range, one just past the two adapters (0 and 1), and the value that
    // stands for no adapter.
    for (const std::int32_t index : {-1, 2, wlan::kNoInterface}) {
        EXPECT_TRUE(m.getBssList(index).empty());
        EXPECT_TRUE(m.getIPInfo(index).gateway.empty());
        EXPECT_FALSE(m.connectWithProfile(index, "Room-42"));
        EXPECT_FALSE(m.connectWithNewProfile(index, "Room-42", "", "", "", ""));
    }
    EXPECT_EQ(radio().connectRequests(), 0);
}

TEST_F(WlanManagerTest, JoiningWithTheRightKeyReportsChangeAndCompletion)
{
    auto& m = manager();
    // Connected now but not given to the manager until the second join, so its counters stay at 0
    // during the first one.
    auto qtListener = std::make_shared<WlanManagerEventListener>();
    int completes = 0, changes = 0, failures = 0;
    // Counted on this thread: a receiver here makes the signals of the task
    // threads arrive queued, as the engine's slots get them.
    QObject here;
    QObject::connect(qtListener.get(), &WlanManagerEventListener::sgConnectComplete, &here, [&] { ++completes; });
    QObject::connect(qtListener.get(), &WlanManagerEventListener::sgConnectionChanged, &here, [&] { ++changes; });
    QObject::connect(qtListener.get(), &WlanManagerEventListener::sgConnectFailed, &here, [&] { ++failures; });

    ASSERT_TRUE(m.connectWithNewProfile(1, "Room-42", "correct horse", "WPA2PSK", "AES", "passPhrase"));
    // A successful join gives two events, connectionChanged and connectComplete; checking after
    // only one could miss the other.
    ASSERT_TRUE(listener_->waitFor(2));
    EXPECT_EQ(listener_->count("connectionChanged"), 1u);
    ASSERT_EQ(listener_->count("connectComplete"), 1u);
    const auto complete = *listener_->find("connectComplete");
    EXPECT_EQ(complete.ssid, "Room-42");
    EXPECT_EQ(complete.index, 1);  // the request made adapter 1 the current one
    EXPECT_EQ(radio().connectedSsid(usb_), "Room-42");
    EXPECT_TRUE(m.getProfiles("Room-42"));

    const wlan::NetworkInfo now = m.getCurrentConnection(1);
    EXPECT_EQ(now.ssid, "Room-42");
    // The address is written as upper-case hex digits without separators.
    EXPECT_EQ(now.bssid, "001A2B3C4D5E");
    EXPECT_EQ(now.quality, 77u);
    // Stays 0 although the network was added with -48; for the current connection the signal shows
    // in quality, while the BSS list gives the rssi.
    EXPECT_EQ(now.rssi, 0);
    EXPECT_TRUE(m.getCurrentConnection(0).ssid.empty());
    m.disconnect(0);  // another adapter: nothing changes here
    EXPECT_EQ(radio().connectedSsid(usb_), "Room-42");

    // The same events through the Qt listener: signals without arguments,
    // emitted on the task threads and delivered here queued.
    m.setEventListener(qtListener);
    // Needs no key: the profile written by the first join is kept because that join succeeded.
    ASSERT_TRUE(m.connectWithProfile(1, "Room-42"));
    QEventLoop loop;
    // Upper limit of five seconds, so a missing signal ends in failed counts below instead of a
    // test that hangs.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QTimer poll;
    // Runs on this thread, like the counting slots, so the plain int counters need no lock.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (completes == 1 && changes == 1)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(failures, 0);
    // qt_metacast gives null for a name the class does not declare, so both the class and the
    // listener interface must be known to Qt's meta system.
    EXPECT_NE(qtListener->qt_metacast("WlanManagerEventListener"), nullptr);
    EXPECT_NE(qtListener->qt_metacast("wlan::IWlanManager::EventListener"), nullptr);

    m.disconnect(1);
    EXPECT_EQ(radio().connectedSsid(usb_), "");
    EXPECT_TRUE(m.getCurrentConnection(1).ssid.empty());
}

TEST_F(WlanManagerTest, FailedJoinReportsKindAndMessageAndRemovesOnlyItsOwnProfile)
{
    struct Case {
        const char* ssid;
        const char* key;
        std::int32_t kind;
        std::string message;
    };
    // A key that does not match is kind 2, an absent network kind 1. The message joins a fixed
    // prefix, the reason code in hex and the reason's text.
    const Case cases[] = {
        {"Room-42", "wrong horse", 2, "WiFi connect failed [0x48014]The network key does not match the key of the profile."},
        {"Gone", "whatever", 1, "WiFi connect failed [0x28002]The network is not available."},
    };
    auto& m = manager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid);
        // The listener keeps the events of earlier cases, so each case waits for one more than it
        // found.
        const size_t before = listener_->events().size();
        ASSERT_TRUE(m.connectWithNewProfile(0, c.ssid, c.key, "WPA2PSK", "AES", "passPhrase"));
        ASSERT_TRUE(listener_->waitFor(before + 1));
        const auto e = listener_->events().back();
        EXPECT_EQ(e.kind, "connectFailed");
        EXPECT_EQ(e.ssid, c.ssid);
        EXPECT_EQ(e.failureKind, c.kind);
        EXPECT_EQ(e.message, c.message);
        // The event alone does not tell that the profile is already gone, so the check waits until
        // the radio is idle.
        radio().waitIdle();
        EXPECT_TRUE(radio().profiles(eth_).empty()) << "the profile this manager wrote is removed";
    }

    // A profile the user saved is kept when a connection with it fails.
    const std::string users = *wlan::buildProfileXml("Room-42", "old horse", "WPA2PSK", "AES", "passPhrase");
    radio().addProfile(eth_, "Room-42", users);
    const size_t before = listener_->events().size();
    ASSERT_TRUE(m.connectWithProfile(0, "Room-42"));
    ASSERT_TRUE(listener_->waitFor(before + 1));
    EXPECT_EQ(listener_->events().back().failureKind, 2);
    manager_.reset();  // waits for every task
    ASSERT_EQ(radio().profiles(eth_).size(), 1u);
    EXPECT_EQ(radio().profiles(eth_)[0].xml, users);
}

TEST_F(WlanManagerTest, NotificationsForAnotherSsidLeaveThePendingRequestOpen)
{
    // The radio no longer answers joins by itself, so the events come only from the notifications
    // injected here.
    radio().setAutomaticOutcomes(false);
    auto& m = manager();
    ASSERT_TRUE(m.connectWithNewProfile(0, "Room-42", "correct horse", "WPA2PSK", "AES", "passPhrase"));

    // A completion for another network is still a connection change, but not the end of our
    // request. The failure for it that follows reports nothing.
    radio().inject(acm(platform::kWlanAcmConnectionComplete, 0, "Neighbour", eth_));
    radio().inject(acm(platform::kWlanAcmConnectionAttemptFail, 0x48014, "Neighbour", eth_));
    radio().inject(acm(platform::kWlanAcmConnectionStart, 0, "Room-42", eth_));  // ignored
    // Has the right code, adapter and SSID; only the source bits differ, every one except the ACM
    // source, and that alone must be enough to ignore it.
    radio().inject({platform::kWlanSourceAll & ~platform::kWlanSourceAcm, platform::kWlanAcmConnectionComplete, eth_,
                    0, "Room-42"});                                               // another source: ignored
    radio().waitIdle();
    ASSERT_TRUE(listener_->waitFor(1));
    // Then the answer to our request arrives.
    radio().inject(acm(platform::kWlanAcmConnectionAttemptFail, 0x10001, "Room-42", eth_));
    // This second event proves the request was still open: had one of the earlier notifications
    // closed it, the failure would have found nothing to report.
    ASSERT_TRUE(listener_->waitFor(2));
    // Destroying the manager waits for its tasks, so an event too many would be in the list before
    // it is counted.
    manager_.reset();
    const auto events = listener_->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "connectionChanged");
    EXPECT_EQ(events[0].ssid, "Neighbour");
    EXPECT_EQ(events[1].kind, "connectFailed");
    EXPECT_EQ(events[1].failureKind, 1);
    // A reason code without a known text gives "Unknown reason" and kind 1, the same kind as a
    // missing network.
    EXPECT_EQ(events[1].message, "WiFi connect failed [0x10001]Unknown reason");
}

TEST_F(WlanManagerTest, SecondAnswerForTheSameSsidFindsNothingPending)
{
    radio().setAutomaticOutcomes(false);
    auto& m = manager();
    // A refused request must not stay pending, or the failure injected below could be taken for
    // its answer.
    EXPECT_FALSE(m.connectWithProfile(0, "Room-42"));  // no such profile: the service refuses
    ASSERT_TRUE(m.connectWithNewProfile(0, "Room-42", "correct horse", "WPA2PSK", "AES", "passPhrase"));
    // Closes the request and gives both connectionChanged and connectComplete. The failure that
    // follows has the same SSID but no request left to match, so it stays silent.
    radio().inject(acm(platform::kWlanAcmConnectionComplete, 0, "Room-42", eth_));
    radio().inject(acm(platform::kWlanAcmConnectionAttemptFail, 0x48014, "Room-42", eth_));
    radio().waitIdle();
    manager_.reset();
    EXPECT_EQ(listener_->count("connectionChanged"), 1u);
    EXPECT_EQ(listener_->count("connectComplete"), 1u);
    EXPECT_EQ(listener_->count("connectFailed"), 0u);
}

TEST_F(WlanManagerTest, ListenerGoneBeforeItsTaskReceivesNothingButTheProfileStillGoes)
{
    auto& m = manager();
    radio().setAutomaticOutcomes(false);
    ASSERT_TRUE(m.connectWithNewProfile(0, "Room-42", "wrong", "WPA2PSK", "AES", "passPhrase"));
    // Shows whether the manager keeps the listener alive: once the fixture's pointer is reset, it
    // must have expired.
    std::weak_ptr<RecordingListener> watch = listener_;
    listener_.reset();
    EXPECT_TRUE(watch.expired());
    // There is nobody left to tell, but the task must still remove the profile this manager wrote
    // for the failed join.
    radio().inject(acm(platform::kWlanAcmConnectionAttemptFail, 0x48014, "Room-42", eth_));
    radio().waitIdle();
    manager_.reset();
    EXPECT_TRUE(radio().profiles(eth_).empty());
}

TEST_F(WlanManagerTest, ScanFlagIgnoresASecondScanAndRecoversFromRefusalAndSilence)
{
    // Shared with the lambda below, which copies the pointer and so stays valid as long as the
    // manager keeps it. Atomic because the manager may ask for the time on another thread.
    auto clock = std::make_shared<std::atomic<std::int64_t>>(0);
    wlan::WindowsWlanManager::Options options;
    // Measured with the test's own clock, so the ten seconds pass by storing a number, without
    // real waiting.
    options.scanTimeout = std::chrono::milliseconds(10000);
    options.now = [clock] {
        return wlan::WindowsWlanManager::Clock::time_point(std::chrono::milliseconds(clock->load()));
    };
    // Must be the first call of manager() in this test, otherwise the options would have no
    // effect.
    auto& m = manager(options);

    // Completed scan, then a failed one.
    m.scan(1);
    ASSERT_TRUE(listener_->waitFor(1));
    EXPECT_EQ(listener_->events()[0].kind, "scanComplete");
    EXPECT_EQ(listener_->events()[0].index, 1);
    // Set after the first scan has been answered. That answer cleared the flag, so the next scan
    // reaches the radio and the count becomes 2, even though it then fails.
    radio().setScanFailure(0x10001);
    m.scan(0);
    ASSERT_TRUE(listener_->waitFor(2));
    EXPECT_EQ(listener_->events()[1].kind, "scanFailed");
    EXPECT_EQ(listener_->events()[1].message, "wlan_notification_acm_scan_fail, reason code [0x10001]Unknown reason");
    EXPECT_EQ(radio().scanRequests(), 2);

    // Unanswered: the second request is ignored until the time-out passes.
    radio().setScanFailure(std::nullopt);
    // Requests are accepted but never answered, so only the time-out can free the flag. At time 0
    // the first scan is sent as the third request and the second is dropped.
    radio().setScanSilent(true);
    m.scan(0);
    m.scan(0);
    EXPECT_EQ(radio().scanRequests(), 3);
    // One millisecond short of the limit the scan is still dropped. At exactly 10000 it is sent as
    // the fourth, so the limit itself counts as expired.
    clock->store(9999);
    m.scan(0);
    EXPECT_EQ(radio().scanRequests(), 3);
    clock->store(10000);
    m.scan(0);
    EXPECT_EQ(radio().scanRequests(), 4);

    // Refused: no notification will come, so the flag is cleared at once.
    radio().setScanSilent(false);
    radio().setScanRefused(true);
    // The silent scan was sent at 10000 and expires at 20000, so it is no longer in the way. Both
    // refused scans reach the radio, from 4 to 6; a flag left set would have stopped the second.
    clock->store(30000);
    m.scan(0);
    m.scan(0);
    EXPECT_EQ(radio().scanRequests(), 6);
}

TEST_F(WlanManagerTest, BssListCarriesEveryField)
{
    // The entries come in the order in which SetUp added the networks.
    const auto list = manager().getBssList(0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].bssid, "001A2B3C4D5E");
    EXPECT_EQ(list[0].ssid, "Room-42");
    EXPECT_EQ(list[0].rssi, -48);
    EXPECT_EQ(list[0].quality, 77u);
    // The radio's value is divided by 10000 and kept in 32 bits: 20015998343868 becomes
    // 2001599834.
    EXPECT_EQ(list[0].timestamp, static_cast<std::uint32_t>(0x123456789ABCull / 10000));
    EXPECT_EQ(list[0].informationElements, (std::vector<std::uint8_t>{0xDD, 1, 2}));
    // Each byte takes two digits, so 0x01 appears as "01".
    EXPECT_EQ(list[1].bssid, "AABBCC010203");
}

TEST_F(WlanManagerTest, RestoreAutoConnectJoinsTheFirstAutomaticProfileInRange)
{
    const std::string manual = *wlan::buildProfileXml("Room-42", "correct horse", "WPA2PSK", "AES", "passPhrase");
    std::string automatic = *wlan::buildProfileXml("Lobby", "", "", "", "");
    // A built profile is manual, so the word is exchanged in the XML; 6 is the length of "manual".
    // If it were not found, replace would throw and the test would fail here.
    automatic.replace(automatic.find("manual"), 6, "auto");
    // The same XML as Lobby's; only the name it is saved under differs, and no network of that
    // name is in range.
    std::string away = automatic;
    radio().addProfile(eth_, "Room-42", manual);  // in range, but manual
    radio().addProfile(usb_, "Away", away);       // automatic, not in range
    // Added after Away on purpose of the check: the search has to go past an automatic profile
    // that is out of range to reach this one.
    radio().addProfile(usb_, "Lobby", automatic);
    auto& m = manager();

    m.restoreAutoConnect(1);
    EXPECT_EQ(radio().connectRequests(), 1);
    ASSERT_TRUE(listener_->waitFor(2));
    EXPECT_EQ(radio().connectedSsid(usb_), "Lobby");
    EXPECT_EQ(listener_->find("connectComplete")->ssid, "Lobby");

    // Nothing automatic in range of adapter 0's list: no request.
    radio().reset();
    // The reset removed the adapters and set the counters back, so the adapter is added again and
    // eth_ takes its new id. The manager from above stays in use.
    eth_ = radio().addAdapter("Simulated Wi-Fi adapter", "lo");
    radio().addProfile(eth_, "Room-42", manual);
    // In range and with the matching key, so the profile's manual mode is the only thing that
    // holds the request back.
    radio().addNetwork({"Room-42", {}, -40, 90, 0, {}, "correct horse"});
    m.restoreAutoConnect(0);
    EXPECT_EQ(radio().connectRequests(), 0);
}

TEST_F(WlanManagerTest, FinishedTasksArePruned)
{
    auto& m = manager();
    // Four times the limit checked at the end, so keeping an entry for each notification would
    // fail clearly.
    constexpr int kNotifications = 200;
    for (int i = 0; i < kNotifications; ++i)
        radio().inject(acm(platform::kWlanAcmScanComplete, 0, {}, eth_));
    ASSERT_TRUE(listener_->waitFor(kNotifications, std::chrono::seconds(30)));
    radio().waitIdle();
    // Every task has run; the next one drops their entries.
    radio().inject(acm(platform::kWlanAcmScanComplete, 0, {}, eth_));
    ASSERT_TRUE(listener_->waitFor(kNotifications + 1));
    radio().waitIdle();
    // A limit, not an exact number: the entry of the latest task, or of one not quite finished
    // when the pruning ran, may remain.
    EXPECT_LT(m.keptTaskCount(), 50u);
}

// Checks no results. It lets three threads use one manager at once, so that a deadlock or a crash,
// or a data race under a thread checker, shows up.
TEST_F(WlanManagerTest, CallsFromSeveralThreadsWhileNotificationsFlow)
{
    auto& m = manager();
    std::atomic<bool> stop{false};
    // Alternates between scan completions for even i and connection completions for odd i, at most
    // 300, and ends early once stop is set.
    std::thread notifier([&] {
        for (int i = 0; !stop.load() && i < 300; ++i)
            radio().inject(acm(i % 2 ? platform::kWlanAcmConnectionComplete : platform::kWlanAcmScanComplete, 0,
                               "Room-42", eth_));
    });
    std::thread caller([&] {
        for (int i = 0; i < 100; ++i) {
            // No profile is saved in this test, so the service refuses the join; the call still
            // takes the whole path of a request.
            m.connectWithProfile(i % 2, "Lobby");
            m.getBssList(i % 2);
            m.getIPInfo(i % 2);
        }
    });
    for (int i = 0; i < 100; ++i) {
        m.scan(i % 2);
        m.getInterfaces();
        m.restoreAutoConnect(0);
        // Every third call, starting with i = 0, takes the listener away, so tasks meet both a
        // present and an empty one. The last call, i = 99, leaves it empty.
        m.setEventListener(i % 3 ? std::weak_ptr<RecordingListener>(listener_) : std::weak_ptr<RecordingListener>());
    }
    // The caller is joined before stop is set, so notifications can go on during its whole loop.
    // Both threads use m by reference and must have ended before the manager is destroyed.
    caller.join();
    stop.store(true);
    notifier.join();
    radio().waitIdle();
    manager_.reset();
    SUCCEED();
}

}  // namespace
