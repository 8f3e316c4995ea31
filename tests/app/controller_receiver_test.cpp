// The controller over the real engine (the desktop client container with
// real SDK API objects; only the PC's capture and desktop services are
// stand-ins) and the unified-protocol test receiver, a process of its own:
// logins by address and by name, the code prompt and a wrong code, a lost
// connection, and the notifications the engine's failures become.
#include <gtest/gtest.h>

#include "app/support/app_test_support.h"

#include "app/controller.h"
#include "app/device_list_model.h"
#include "engine/client_info.h"
#include "engine/desktop_client.h"
#include "engine/desktop_client_container.h"
#include "engine/device.h"
#include "facade/api/lumacast2_client_api.h"
#include "support/engine_fakes.h"
#include "support/facade_kit.h"
#include "upclient/support/receiver_pki.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <memory>
#include <mutex>
#include <sys/stat.h>

using namespace app_test;

namespace {

// Passed as the receiver's generation, to the kit's options and to the user name, so that both
// ends of a test are set up from one number.
constexpr int kUnified = 20;
// An upper limit and not a delay: the waits return as soon as their condition holds, so only a
// failing test takes the full 30 seconds.
constexpr int kWaitMs = 30000;

class ControllerWithReceiver : public ::testing::Test {
protected:
    // The controller goes first, while the receiver process still exists to be talked to. The kits
    // and the scratch home are members declared earlier, so they outlive both.
    ~ControllerWithReceiver() override
    {
        ctrl.reset();
        receivers.reset();
    }

    // The receiver (generation 0: none, every port refusing) and a
    // controller whose engine reaches it.
    void start(int generation, std::vector<std::string> options = {})
    {
        const std::string folder = home.configFolder() + "/Velto";
        ::mkdir(folder.c_str(), 0700);
        {
            // The inner block closes the stream, so the whole file is written out before its mode
            // is changed and before an engine exists to read it.
            std::ofstream secrets(folder + "/secrets.conf", std::ios::trunc);
            secrets << "[Receivers]\nRECEIVER_CA_FILE=" << upclienttest::receiverPki().authority << "\n";
        }
        ::chmod((folder + "/secrets.conf").c_str(), 0600);
        // Started before the container is built, because the factory below needs the ports by
        // value.
        receivers = std::make_unique<facadetest::ReceiverSet>(generation, options);
        // A fatal assertion leaves only this function, not the test that called it. That is why
        // each test wraps start() in ASSERT_NO_FATAL_FAILURE: without it the test would go on with
        // a null ctrl.
        ASSERT_TRUE(receivers->ready()) << receivers->error();
        const Lumacast2::ReceiverPorts ports = receivers->ports();
        // The factory captures this shared pointer and not the fixture, so the list of kits lives
        // as long as either of them needs it.
        std::shared_ptr<Kits> kits = kits_;
        // Makes one client per call, each with a kit and an API object of its own. The ports are
        // copied into the lambda, so every client made here is pointed at the same receiver.
        auto* container = new DesktopClientContainer(nullptr, [ports, kits](const QString&, bool full) {
            auto kit = std::make_shared<enginetest::FakeKit>();
            DesktopClient::Options options = kit->options(kUnified);
            // The kit's options arrive with a fake API object. It is deleted and the kit's own
            // pointer to it cleared, so nothing in the kit refers to freed memory once the real
            // object takes its place.
            delete options.api;
            kit->api = nullptr;
            auto* api = new Lumacast2::Lumacast2ClientAPI;
            api->SetReceiverPorts(ports);
            options.api = api;
            {
                std::lock_guard<std::mutex> guard(kits->lock);
                // The local pointer ends with this call, so the list keeps the kit, and the fakes
                // in it, alive while the client uses them. The lock covers calls arriving from
                // different threads.
                kits->all.push_back(kit);
            }
            return new DesktopClient(nullptr, full, std::move(options));
        });
        engine = container;
        ctrl = std::make_unique<Controller>(nullptr, container);
        ctrl->setUsername(facadetest::UserFor(kUnified));
    }

    // Waits (running the main thread's events) for a signal count.
    static bool waitFor(QSignalSpy& spy, int count = 1)
    {
        // The count is the total since the spy was made, not the number of new signals: a test
        // that has already seen one must ask for 2 to wait for the next. Returns false on a
        // timeout.
        return QTest::qWaitFor([&] { return spy.count() >= count; }, kWaitMs);
    }

    struct Kits {
        std::mutex lock;
        std::vector<std::shared_ptr<enginetest::FakeKit>> all;
    };
    ScratchHome home{"ctrl-receiver"};
    std::shared_ptr<Kits> kits_ = std::make_shared<Kits>();
    std::unique_ptr<facadetest::ReceiverSet> receivers;
    // The same container the controller was given, kept so that tests can look at its clients and
    // raise its signals. Null until start() has run.
    DesktopClientContainer* engine = nullptr;
    std::unique_ptr<Controller> ctrl;
};

TEST_F(ControllerWithReceiver, LoginByAddressAndLogOut)
{
    ASSERT_NO_FATAL_FAILURE(start(kUnified));
    QSignalSpy success(ctrl.get(), &Controller::loginSuccess);
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(ctrl->login("127.0.0.1"));
    // login() returning true means only that the attempt began; the outcome comes later through a
    // signal, which is why the spy exists before the call.
    EXPECT_LT(took.elapsed(), 1000) << "the log-in runs on the pool";
    ASSERT_TRUE(waitFor(success)) << receivers->reports();
    EXPECT_EQ(success.at(0).at(0).toString(), "127.0.0.1");
    ASSERT_EQ(ctrl->currentReceivers()->rowCount(), 1);
    EXPECT_EQ(ctrl->currentReceivers()->get(0).value("ip").toString(), "127.0.0.1");
    ASSERT_NE(ctrl->currentDevice(), nullptr);
    EXPECT_EQ(ctrl->currentDevice()->getIp(), "127.0.0.1");
    EXPECT_EQ(engine->getClientInfo(), engine->clientFor(DesktopClientContainer::kDefaultKey)->getClientInfo())
        << "the QML's record is the full client's while a receiver's client exists";
    EXPECT_TRUE(engine->clientKeys().contains("127.0.0.1"));

    EXPECT_TRUE(ctrl->logout("127.0.0.1"));
    EXPECT_EQ(ctrl->currentReceivers()->rowCount(), 0);
    // The receiver's client may go some time after logout() returns, so the keys are polled until
    // the default client alone is left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine->clientKeys() == QStringList{"DEFAULT"}; }, kWaitMs));
}

TEST_F(ControllerWithReceiver, LoginByAListedNameAndByAHostName)
{
    ASSERT_NO_FATAL_FAILURE(start(kUnified));
    auto* listed = new Device("Meeting room", "127.0.0.1", Device::PV_HW_TRUX);
    // Raised by hand in place of a search, so the controller knows the name before the log-in asks
    // for it.
    emit engine->deviceAppended(listed);
    QSignalSpy success(ctrl.get(), &Controller::loginSuccess);
    ASSERT_TRUE(ctrl->login("Meeting room"));
    ASSERT_TRUE(waitFor(success)) << receivers->reports();
    EXPECT_EQ(ctrl->currentDevice(), listed) << "the listed device logs in";
    EXPECT_EQ(success.at(0), (QVariantList{"127.0.0.1", "Meeting room"}));
    EXPECT_TRUE(ctrl->logoutAll());
    // The next log-in reaches the same address, so the first client has to be gone before it
    // starts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine->clientKeys() == QStringList{"DEFAULT"}; }, kWaitMs));

    const QList<QHostAddress> addresses = QHostInfo::fromName("localhost").addresses();
    if (addresses.isEmpty() || addresses.first() != QHostAddress("127.0.0.1"))
        GTEST_SKIP() << "localhost does not resolve to 127.0.0.1 first here";
    ASSERT_TRUE(ctrl->login("localhost"));
    ASSERT_TRUE(waitFor(success, 2)) << receivers->reports();
    EXPECT_EQ(success.at(1).at(0).toString(), "127.0.0.1");
    EXPECT_NE(ctrl->currentDevice(), listed) << "a device made for the name";
    EXPECT_EQ(ctrl->currentReceivers()->rowCount(), 1);
}

TEST_F(ControllerWithReceiver, TheCodePromptAWrongCodeAndTheRightOne)
{
    ASSERT_NO_FATAL_FAILURE(start(kUnified, {"--pin", "1234"}));
    QSignalSpy lack(ctrl.get(), &Controller::lackCode);
    QSignalSpy fail(ctrl.get(), &Controller::loginFail);
    QSignalSpy success(ctrl.get(), &Controller::loginSuccess);
    ASSERT_TRUE(ctrl->login("127.0.0.1"));
    ASSERT_TRUE(waitFor(lack)) << receivers->reports();
    EXPECT_EQ(lack.at(0).at(0).toString(), "127.0.0.1");
    EXPECT_FALSE(lack.at(0).at(2).toBool()) << "a code of digits";
    EXPECT_EQ(success.count(), 0);
    // Only the code is passed: the controller still holds the receiver from login(). It holds it
    // after a refused code too, since "1234" below succeeds without a new login().
    ASSERT_TRUE(ctrl->loginWithCode("9999"));
    ASSERT_TRUE(waitFor(fail)) << receivers->reports();
    EXPECT_EQ(fail.at(0).at(0).toString(), "127.0.0.1");
    EXPECT_EQ(ctrl->currentReceivers()->rowCount(), 0);
    ASSERT_TRUE(ctrl->loginWithCode("1234"));
    ASSERT_TRUE(waitFor(success)) << receivers->reports();
    EXPECT_EQ(ctrl->currentReceivers()->rowCount(), 1);
}

TEST_F(ControllerWithReceiver, ALostConnectionLogsOutAndTellsTheUser)
{
    ASSERT_NO_FATAL_FAILURE(start(kUnified));
    QSignalSpy success(ctrl.get(), &Controller::loginSuccess);
    QSignalSpy notes(ctrl.get(), &Controller::notifyEvent);
    ASSERT_TRUE(ctrl->login("127.0.0.1"));
    ASSERT_TRUE(waitFor(success)) << receivers->reports();
    // Read while the device is still logged in, as the lost connection empties the list of
    // receivers.
    const QString name = ctrl->currentDevice()->getName();
    receivers->dropConnection();
    ASSERT_TRUE(waitFor(notes)) << receivers->reports();
    EXPECT_EQ(notes.at(0).at(0).toInt(), ClientInfo::RECEIVER_DISCONNECT);
    EXPECT_EQ(notes.at(0).at(1).toString(), name);
    EXPECT_EQ(ctrl->currentReceivers()->rowCount(), 0);
    EXPECT_EQ(ctrl->getDisconnectAudioDeviceName(), name) << "the only receiver carried the sound";
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine->clientKeys() == QStringList{"DEFAULT"}; }, kWaitMs));
}

// What the engine's failures become, the engine raising them on its own
// threads: no receiver answers (-106), a name that resolves to nothing (-102).
TEST_F(ControllerWithReceiver, FailedLoginsBecomeNotifications)
{
    // With generation 0 the ports refuse, so the first log-in fails at connecting, while the
    // second fails earlier, at the name.
    ASSERT_NO_FATAL_FAILURE(start(0));
    QSignalSpy notes(ctrl.get(), &Controller::notifyEvent);
    ASSERT_TRUE(ctrl->login("127.0.0.1"));
    ASSERT_TRUE(waitFor(notes));
    EXPECT_EQ(notes.at(0), (QVariantList{ClientInfo::CONNECTION_FAILED, QString()}));
    // The .invalid domain is reserved and never resolves, so this result does not depend on the
    // network's names.
    ASSERT_TRUE(ctrl->login("receiver.invalid"));
    ASSERT_TRUE(waitFor(notes, 2));
    EXPECT_EQ(notes.at(1), (QVariantList{ClientInfo::WRONG_HOST_OR_IP, QString()}));
    EXPECT_EQ(ctrl->currentReceivers()->rowCount(), 0);
}

// A command record's log-in (as the command line or a second start gives
// it) runs on the pool: the main thread's timers keep running meanwhile.
TEST_F(ControllerWithReceiver, ACommandLineLoginLeavesTheMainThreadFree)
{
    ASSERT_NO_FATAL_FAILURE(start(kUnified));
    QSignalSpy success(ctrl.get(), &Controller::loginSuccess);
    // The first entry takes the program's place, as in argv.
    std::vector<const char*> arguments = {"lumacast", "-L", "-IP", "127.0.0.1"};
    CCommandLineParser parser;
    ASSERT_EQ(parser.Parse(arguments.data(), static_cast<int>(arguments.size()), false), 1);
    CCommandLineParser::SParserData record;
    ASSERT_TRUE(parser.GetParserData(&record));
    QElapsedTimer took;
    took.start();
    ctrl->onRecvCommandLine(record);
    EXPECT_LT(took.elapsed(), 1000);
    ASSERT_TRUE(waitFor(success)) << receivers->reports();
    EXPECT_EQ(ctrl->currentDevice()->getIp(), "127.0.0.1");
}

} // namespace
