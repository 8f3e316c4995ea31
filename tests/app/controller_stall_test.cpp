// The window's thread while the controller works with receivers and a
// renderer that keep it waiting: the real engine (the desktop client
// container with real SDK API objects; the PC's capture and desktop services
// are stand-ins) against a listener on every receiver port that never
// answers, ports where nothing listens, the first-generation test receiver
// once it stopped acknowledging the images, and a renderer that never
// answers. A stall probe beats on the test's main thread (the controller's
// thread): it is never held for a second. Quitting in each of these states
// ends (the quit done and the controller gone) within a second.
//
// Everything runs in a network namespace of the test's (a first-generation
// log-in starts the search for the receiver's renderer, which must not reach
// the machine's own network); the renderer in a lab of namespaces of its own.
#include <gtest/gtest.h>

#include "app/support/app_test_support.h"

#include "app/controller.h"
#include "app/gui_stall_probe.h"
#include "dlna/support/renderer_lab.h"
#include "dlna/support/scratch.h"
#include "engine/client_info.h"
#include "engine/desktop_client.h"
#include "engine/desktop_client_container.h"
#include "engine/device.h"
#include "facade/api/lumacast2_client_api.h"
#include "lmc1/support/receiver_process.h"
#include "support/engine_fakes.h"
#include "support/facade_kit.h"
#include "support/netns_lab.h"
#include "upclient/support/test_receiver.h"
#include "upclient/support/receiver_pki.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

using namespace app_test;

namespace {

constexpr int kWaitMs = 30000;
constexpr qint64 kHeldBoundMs = 1000;
constexpr qint64 kQuitBoundMs = 1000;

// Listeners on 127.0.0.1 that never accept: connections complete in the
// kernel and hear nothing.
class SilentPorts {
public:
    SilentPorts()
    {
        ports_.lmc1.command = {listen()};
        ports_.lmc1.imageBlock = {};
        ports_.unifiedControl = listen();
        ports_.lmc2 = listen();
    }
    ~SilentPorts()
    {
        for (int fd : fds_)
            ::close(fd);
    }
    bool ready() const { return fds_.size() == 3; }
    Lumacast2::ReceiverPorts ports() const { return ports_; }

private:
    std::uint16_t listen()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd >= 0)
                ::close(fd);
            return 0;
        }
        fds_.push_back(fd);
        return ntohs(address.sin_port);
    }

    std::vector<int> fds_;
    Lumacast2::ReceiverPorts ports_;
};

class ControllerStall : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lab_.skipReason().empty())
            GTEST_SKIP() << lab_.skipReason();
        inside_ = std::make_unique<testsupport::NetnsEntry>(lab_.client());
        ASSERT_TRUE(inside_->entered());
    }
    ~ControllerStall() override
    {
        stopFrames();
        ctrl.reset();
    }

    // A controller whose engine reaches receivers at these ports.
    void start(const Lumacast2::ReceiverPorts& ports)
    {
        const std::string folder = home.configFolder() + "/Velto";
        ::mkdir(folder.c_str(), 0700);
        {
            std::ofstream secrets(folder + "/secrets.conf", std::ios::trunc);
            secrets << "[Receivers]\nRECEIVER_CA_FILE=" << upclienttest::receiverPki().authority << "\n";
        }
        ::chmod((folder + "/secrets.conf").c_str(), 0600);
        auto screens = screens_;
        auto* container = new DesktopClientContainer(nullptr, [ports, screens](const QString&, bool full) {
            auto kit = std::make_shared<enginetest::FakeKit>();
            DesktopClient::Options options = kit->options(Lumacast2::PROTOCOL_TYPE_LMCV1);
            delete options.api;
            kit->api = nullptr;
            auto* api = new Lumacast2::Lumacast2ClientAPI;
            api->SetReceiverPorts(ports);
            options.api = api;
            {
                std::lock_guard<std::mutex> guard(screens->lock);
                screens->kits.push_back(kit);
            }
            return new DesktopClient(nullptr, full, std::move(options));
        });
        engine = container;
        ctrl = std::make_unique<Controller>(nullptr, container);
        ctrl->setUsername(facadetest::UserFor(Lumacast2::PROTOCOL_TYPE_LMCV1));
        probe.start();
    }

    // Frames at 30 per second on every receiver client's screen, from a
    // thread of the test (as a capture thread would deliver them).
    void startFrames()
    {
        framing_ = true;
        frames_ = std::thread([this] {
            std::uint8_t seed = 0;
            while (framing_.load()) {
                std::vector<std::shared_ptr<enginetest::FakeKit>> kits;
                {
                    std::lock_guard<std::mutex> guard(screens_->lock);
                    kits = screens_->kits;
                }
                for (auto& kit : kits)
                    enginetest::Deliver(*kit->screen, 640, 360, seed);
                ++seed;
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
            }
        });
    }
    void stopFrames()
    {
        framing_ = false;
        if (frames_.joinable())
            frames_.join();
    }

    // Logs in to a test receiver of the generation, mirrors, and makes the
    // receiver stop acknowledging: the first generation's holds the image
    // acknowledgements back, the unified protocol's falls silent after the
    // first frame (its connections stay open, nothing more is read or
    // written). The sender's images then wait.
    void mirrorToAReceiverThatStoppedAcknowledging(int generation)
    {
        const bool first = generation == Lumacast2::PROTOCOL_TYPE_LMCV1;
        receivers = std::make_unique<facadetest::ReceiverSet>(
            generation, first ? std::vector<std::string> {} : std::vector<std::string> {"--silent-after", "frame"});
        ASSERT_TRUE(receivers->ready()) << receivers->error();
        start(receivers->ports());
        ctrl->setUsername(facadetest::UserFor(generation));
        QSignalSpy success(ctrl.get(), &Controller::loginSuccess);
        ASSERT_TRUE(ctrl->login("127.0.0.1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return success.count() > 0; }, kWaitMs)) << receivers->reports();
        startFrames();
        ASSERT_TRUE(ctrl->startMirroring("127.0.0.1"));
        if (first) {
            ASSERT_FALSE(receivers->lmc1()->waitForEvent("image", std::chrono::seconds(30)).isNull())
                << receivers->reports();
            ASSERT_TRUE(receivers->lmc1()->command("image-ack hold"));
            ASSERT_TRUE(receivers->lmc1()->command("audio-ack hold"));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !receivers->up()->events("silence").empty(); }, kWaitMs))
                << receivers->reports();
        }
        // Long enough for the sender to wait in a send.
        QTest::qWait(1500);
    }

    // The light client of the receiver, while it exists.
    ClientInfo* receiverInfo() const
    {
        DesktopClient* client = engine->clientFor("127.0.0.1");
        return client ? client->getClientInfo() : nullptr;
    }

    // Quits as the program does (the controller's quit until it is done, then
    // its destruction); the milliseconds that took.
    qint64 quitMs()
    {
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QObject::connect(ctrl.get(), &Controller::quitFinished, &loop, [&loop] { loop.quit(); });
        QTimer::singleShot(0, ctrl.get(), [this] { ctrl->quit(); });
        QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        stopFrames();
        ctrl.reset();
        return clock.elapsed();
    }

    struct Screens {
        std::mutex lock;
        std::vector<std::shared_ptr<enginetest::FakeKit>> kits;
    };
    testsupport::NetnsLab lab_ {0};
    std::unique_ptr<testsupport::NetnsEntry> inside_;
    ScratchHome home {"ctrl-stall"};
    std::shared_ptr<Screens> screens_ = std::make_shared<Screens>();
    std::atomic<bool> framing_ {false};
    std::thread frames_;
    std::unique_ptr<facadetest::ReceiverSet> receivers;
    DesktopClientContainer* engine = nullptr;
    std::unique_ptr<Controller> ctrl;
    GuiStallProbe probe;
};

TEST_F(ControllerStall, LoggingInToASilentListenerAndQuitting)
{
    SilentPorts silent;
    ASSERT_TRUE(silent.ready());
    start(silent.ports());
    ASSERT_TRUE(ctrl->login("127.0.0.1"));
    QTest::qWait(1500);
    EXPECT_LT(probe.longestGapMs(), kHeldBoundMs) << "ms the thread was held while the log-in waits";
    probe.reset();
    EXPECT_LT(quitMs(), kQuitBoundMs) << "the pending log-in is given up, not waited for";
    EXPECT_LT(probe.longestGapMs(), kHeldBoundMs);
}

// Every connection is refused at once: the log-in fails at once, and the
// user hears it.
TEST_F(ControllerStall, LoggingInWhereNothingListensFailsAtOnce)
{
    receivers = std::make_unique<facadetest::ReceiverSet>(0);
    start(receivers->ports());
    QSignalSpy notes(ctrl.get(), &Controller::notifyEvent);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(ctrl->login("127.0.0.1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes.count() > 0; }, kWaitMs));
    EXPECT_LT(clock.elapsed(), 2000) << "ms to a failure whose connections were all refused (time-out: 10 s)";
    EXPECT_EQ(notes.at(0), (QVariantList {ClientInfo::CONNECTION_FAILED, QString()}));
    EXPECT_LT(probe.longestGapMs(), kHeldBoundMs);
    ASSERT_TRUE(ctrl->login("127.0.0.1"));
    probe.reset();
    EXPECT_LT(quitMs(), kQuitBoundMs);
    EXPECT_LT(probe.longestGapMs(), kHeldBoundMs);
}

struct StopCase {
    const char* name;
    int generation;
    bool logout;  // Disconnect (log-out) rather than Stop
};

class ControllerStallStop : public ControllerStall, public ::testing::WithParamInterface<StopCase> {};

// Stop and Disconnect while the receiver stopped acknowledging: the thread
// is not held, and the stop itself ends within a few seconds (a send that
// waits for the receiver gives way), not at the send's 10 s time-out; so
// does a quit afterwards.
TEST_P(ControllerStallStop, WithAReceiverThatStoppedAcknowledging)
{
    ASSERT_NO_FATAL_FAILURE(mirrorToAReceiverThatStoppedAcknowledging(GetParam().generation));
    ClientInfo* info = receiverInfo();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->sharingType(), ClientInfo::SCREEN_MIRROR);
    probe.reset();
    QElapsedTimer clock;
    clock.start();
    if (GetParam().logout)
        ASSERT_TRUE(ctrl->logout("127.0.0.1"));
    else
        ASSERT_TRUE(ctrl->stopMirroring("127.0.0.1"));
    EXPECT_LT(clock.elapsed(), 200) << "ms the call itself took";
    if (GetParam().logout)
        EXPECT_TRUE(QTest::qWaitFor([&] { return engine->clientKeys() == QStringList {"DEFAULT"}; }, kWaitMs));
    else
        EXPECT_TRUE(QTest::qWaitFor([&] { return info->streamState() == ClientInfo::STREAM_STOP; }, kWaitMs));
    EXPECT_LT(clock.elapsed(), 3000) << "ms until the stop was done";
    EXPECT_LT(probe.longestGapMs(), kHeldBoundMs) << "ms the thread was held";
    probe.reset();
    EXPECT_LT(quitMs(), kQuitBoundMs);
    EXPECT_LT(probe.longestGapMs(), kHeldBoundMs);
}

INSTANTIATE_TEST_SUITE_P(Ways, ControllerStallStop,
                         ::testing::Values(StopCase {"StopFirstGeneration", Lumacast2::PROTOCOL_TYPE_LMCV1, false},
                                           StopCase {"DisconnectFirstGeneration", Lumacast2::PROTOCOL_TYPE_LMCV1, true},
                                           StopCase {"StopUnifiedProtocol", Lumacast2::PROTOCOL_TYPE_UP, false},
                                           StopCase {"DisconnectUnifiedProtocol", Lumacast2::PROTOCOL_TYPE_UP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class ControllerStallQuit : public ControllerStall, public ::testing::WithParamInterface<int> {};

TEST_P(ControllerStallQuit, WhileMirroringToAReceiverThatStoppedAcknowledging)
{
    ASSERT_NO_FATAL_FAILURE(mirrorToAReceiverThatStoppedAcknowledging(GetParam()));
    probe.reset();
    EXPECT_LT(quitMs(), kQuitBoundMs);
    EXPECT_LT(probe.longestGapMs(), kHeldBoundMs);
}

INSTANTIATE_TEST_SUITE_P(Generations, ControllerStallQuit,
                         ::testing::Values(Lumacast2::PROTOCOL_TYPE_LMCV1, Lumacast2::PROTOCOL_TYPE_UP),
                         [](const auto& info) { return "Generation" + std::to_string(info.param); });

// The renderer lab gives the test its namespaces (the test's own would
// hide the renderer's link from the search).
class ControllerStallDlna : public ControllerStall {
protected:
    void SetUp() override {}
};

TEST_F(ControllerStallDlna, PushingAVideoToARendererThatNeverAnswers)
{
    dlnatest::ScriptedRenderer scripted;
    dlnatest::RendererLab renderers(scripted);
    if (!renderers.skipReason().empty())
        GTEST_SKIP() << renderers.skipReason();
    renderers.script(R"({"silent": ["SetAVTransportURI", "Play"]})");
    const std::string clip = renderers.scratch() + "/clip.mp4";
    ASSERT_TRUE(dlnatest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "2", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip}));
    receivers = std::make_unique<facadetest::ReceiverSet>(Lumacast2::PROTOCOL_TYPE_LMCV1);
    ASSERT_TRUE(receivers->ready()) << receivers->error();
    start(receivers->ports());
    QSignalSpy success(ctrl.get(), &Controller::loginSuccess);
    ASSERT_TRUE(ctrl->login("127.0.0.1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return success.count() > 0; }, kWaitMs)) << receivers->reports();
    probe.reset();
    const QString renderer = QString::fromStdString(dlnatest::RendererLab::rendererAddress());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(ctrl->setDlnaVideo(renderer, QUrl::fromLocalFile(QString::fromStdString(clip)).toString()), 0);
    EXPECT_LT(clock.elapsed(), 200) << "ms the call itself took";
    EXPECT_TRUE(QTest::qWaitFor([&] { return renderers.actionCount("AVTransport SetAVTransportURI") > 0; }, kWaitMs))
        << "the renderer was reached";
    QTest::qWait(1000);
    EXPECT_LT(probe.longestGapMs(), kHeldBoundMs) << "ms the thread was held while the renderer kept silent";
    probe.reset();
    EXPECT_LT(quitMs(), kQuitBoundMs) << "the push is given up, not waited for";
    EXPECT_LT(probe.longestGapMs(), kHeldBoundMs);
}

} // namespace
