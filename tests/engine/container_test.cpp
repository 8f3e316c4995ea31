// The client container over desktop clients with stand-ins: which client an
// operation reaches, the settings a new receiver client gets, the relay of
// the clients' events, and a main thread that no login on the pool and no
// client deletion holds up.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>
#include <atomic>
#include <map>
#include <set>
#include <mutex>
#include <unistd.h>

#include <cctype>

#include "engine/desktop_client.h"
#include "engine/desktop_client_container.h"
#include "engine/services/system_desktop_services.h"
#include "support/engine_fakes.h"
#include "support/support.h"

using enginetest::FakeKit;

namespace {

// Makes every client of a container from stand-ins; addresses in `absent`
// have no receiver behind them, and a connect to `slow` takes a while.
class Kits {
 public:
  std::set<QString> absent;
  QString slow;
  std::chrono::milliseconds slowDelay{0};
  std::shared_ptr<enginetest::CallLog> fullLog = std::make_shared<enginetest::CallLog>();

  ClientCreator::Factory factory() {
    return [this](const QString& key, bool full) {
      auto kit = std::make_shared<FakeKit>();
      if (full) kit->log = fullLog;
      const int generation = absent.count(key) ? 0 : 20;
      const auto delay = key == slow ? slowDelay : std::chrono::milliseconds(0);
      DesktopClient::Options options =
          kit->options(generation, 0, 0, {QStringLiteral("/opt/lumacast/Lumacast")}, false, delay);
      std::lock_guard<std::mutex> guard(lock_);
      kits_[key] = kit;
      return new DesktopClient(nullptr, full, std::move(options));
    };
  }
  std::shared_ptr<FakeKit> kit(const QString& key) {
    std::lock_guard<std::mutex> guard(lock_);
    return kits_[key];
  }

 private:
  std::mutex lock_;
  std::map<QString, std::shared_ptr<FakeKit>> kits_;
};

Device* MakeDevice(const char* ip) { return new Device(QStringLiteral("r"), QString::fromLatin1(ip)); }

class ContainerTest : public ::testing::Test {
 protected:
  Kits kits;
  std::vector<std::unique_ptr<Device>> devices;
  Device* device(const char* ip) {
    devices.emplace_back(MakeDevice(ip));
    return devices.back().get();
  }
};

TEST_F(ContainerTest, AFreshContainerHoldsOnlyTheFullClient) {
  DesktopClientContainer container(nullptr, kits.factory());
  EXPECT_EQ(container.clientKeys(), QStringList{QStringLiteral("DEFAULT")});
  DesktopClient* full = container.clientFor(QStringLiteral("DEFAULT"));
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->isFullClient());
  EXPECT_EQ(full->thread(), QThread::currentThread());
  EXPECT_EQ(container.getClientInfo(), full->getClientInfo());
  // Nothing that the container does not have.
  container.startCameraSharing(nullptr, QSize(640, 480));
  container.sendCameraFrame(nullptr, QVideoFrame());
  container.stopCameraSharing(nullptr);
  container.shareIntent();
  EXPECT_EQ(container.saveImageToAlbum(QStringLiteral("/tmp/x.png")), QString());
  EXPECT_TRUE(container.changeLayoutType(ClientInfo::TOP_LEFT)) << "true although no receiver took it";
  EXPECT_EQ(container.layoutTypeSetting(), ClientInfo::AUTO_LAYOUT);
  EXPECT_FALSE(container.isConnected(QStringLiteral("10.0.0.9")));
  EXPECT_EQ(container.startModeration(device("10.0.0.9"), QString()), -1);
}

TEST_F(ContainerTest, ALoginMakesALightClientOnTheCreatorThreadWithTheStoredSettings) {
  DesktopClientContainer container(nullptr, kits.factory());
  container.setRemoteControl(true, true, false);
  container.setAudioProjecton(true);
  container.setUserName(QStringLiteral("carol"));
  QSignalSpy results(&container, &ClientEngine::loginResult);
  Device* first = device("10.0.0.9");
  container.login(first, QString());
  ASSERT_EQ(container.clientKeys(), (QStringList{QStringLiteral("10.0.0.9"), QStringLiteral("DEFAULT")}));
  EXPECT_EQ(container.clientIPs(), QStringList{QStringLiteral("10.0.0.9")});
  DesktopClient* client = container.clientFor(QStringLiteral("10.0.0.9"));
  ASSERT_NE(client, nullptr);
  EXPECT_FALSE(client->isFullClient());
  EXPECT_EQ(client->thread(), container.creatorThread());
  EXPECT_TRUE(client->isRemoteControl());
  EXPECT_TRUE(client->soundProjected());
  EXPECT_EQ(client->layoutType(), ClientInfo::AUTO_LAYOUT);
  ASSERT_TRUE(results.count() == 1 || results.wait(5000));
  EXPECT_EQ(results.at(0).at(1).value<LoginResultCode>(), LOGIN_SUCCESS);
  // The same address again: the same client, relayed once.
  container.login(first, QString());
  EXPECT_EQ(container.clientFor(QStringLiteral("10.0.0.9")), client);
  QTest::qWait(200);
  EXPECT_EQ(results.count(), 2);

  // A second receiver gets no sound while the first has it.
  container.login(device("10.0.0.10"), QString());
  DesktopClient* second = container.clientFor(QStringLiteral("10.0.0.10"));
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->soundProjected());
  // The sound moves to the receiver connected first, whatever the key order.
  container.setAudioProjecton(false);
  container.switchAudioProjection();
  EXPECT_TRUE(client->soundProjected());
  EXPECT_FALSE(second->soundProjected());
  EXPECT_TRUE(container.clientFor(QStringLiteral("DEFAULT"))->soundProjected());
  container.logout(first);
  container.logout(devices.back().get());
  QTRY_COMPARE_WITH_TIMEOUT(container.clientKeys(), QStringList{QStringLiteral("DEFAULT")}, 10000);
}

// A logging run switches the SDK log on at start, before any receiver has a
// client: the clients made later log too, all into the one log of the run,
// and none of them starts it anew over the others' lines.
TEST_F(ContainerTest, TheSdkLogReachesReceiverClientsMadeAfterItWasSwitchedOn) {
  testsupport::ScratchDir cache("cache");
  const QByteArray previous = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cache.path()));
  const std::string log = cache.path() + "/Velto/lumacast/log/LumacastSDK_.log";
  const auto headers = [&] {
    int count = 0;
    for (const std::string& line : testsupport::readLines(log))
      if (line.find("======== Begin LMC2Client API Log ========") != std::string::npos) ++count;
    return count;
  };
  {
    DesktopClientContainer container(nullptr, kits.factory());
    container.login(device("10.0.0.8"), QString());
    container.setLog();
    EXPECT_EQ(headers(), 2) << "the full client and the receiver's client existing already";
    container.login(device("10.0.0.9"), QString());
    ASSERT_NE(container.clientFor(QStringLiteral("10.0.0.9")), nullptr);
    EXPECT_EQ(headers(), 3) << testsupport::readFile(log);
    container.setLog();
    container.login(device("10.0.0.10"), QString());
    EXPECT_EQ(headers(), 4) << testsupport::readFile(log);
    // Whole lines only ("HH:MM:SS.mmm LEVEL | ..."): none was cut by another
    // client's write.
    for (const std::string& line : testsupport::readLines(log)) {
      if (line.empty()) continue;
      bool whole = line.size() > 16 && line.find("| ") != std::string::npos;
      for (size_t at : {0, 1, 3, 4, 6, 7, 9, 10, 11}) whole = whole && std::isdigit(static_cast<unsigned char>(line[at]));
      whole = whole && line[2] == ':' && line[5] == ':' && line[8] == '.' && line[12] == ' ';
      EXPECT_TRUE(whole) << line;
    }
  }
  {
    // Without the switch no client logs.
    testsupport::ScratchDir other("cache");
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(other.path()));
    DesktopClientContainer container(nullptr, kits.factory());
    container.login(device("10.0.0.11"), QString());
    EXPECT_NE(::access((other.path() + "/Velto/lumacast/log/LumacastSDK_.log").c_str(), F_OK), 0);
  }
  qputenv("XDG_CACHE_HOME", previous);
}

TEST_F(ContainerTest, ALoginByAddressThatEndsUnconnectedLeavesNoClient) {
  kits.absent = {QStringLiteral("10.0.0.99")};
  DesktopClientContainer container(nullptr, kits.factory());
  container.login(device("10.0.0.99"), QString());
  EXPECT_TRUE(container.clientKeys().contains(QStringLiteral("10.0.0.99"))) << "login keeps it";
  QSignalSpy results(&container, &ClientEngine::loginResult);
  container.loginByIP(QStringLiteral("10.0.0.99"), QString());
  QTRY_VERIFY_WITH_TIMEOUT(!container.clientKeys().contains(QStringLiteral("10.0.0.99")), 10000);
  EXPECT_TRUE(container.clientIPs().isEmpty());
  // The device made for the address goes to whoever takes the result.
  ASSERT_EQ(results.count(), 1);
  EXPECT_EQ(results.at(0).at(1).value<LoginResultCode>(), LOGIN_CONNECT_FAILED);
  auto* made = results.at(0).at(0).value<Device*>();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getIp(), QStringLiteral("10.0.0.99"));
  devices.emplace_back(made);
}

TEST_F(ContainerTest, LayoutBookkeepingAcrossReceivers) {
  DesktopClientContainer container(nullptr, kits.factory());
  container.login(device("10.0.0.9"), QString());
  ClientInfo* shown = container.getClientInfo();
  EXPECT_TRUE(container.changeLayoutType(ClientInfo::TOP_LEFT));
  EXPECT_EQ(container.layoutTypeSetting(), ClientInfo::TOP_LEFT);
  EXPECT_EQ(shown->layoutType(), ClientInfo::TOP_LEFT);
  const int expected[] = {ClientInfo::AUTO_LAYOUT, ClientInfo::FULL_SCREEN, ClientInfo::AUTO_LAYOUT};
  for (int layout : expected) {
    container.switchAutoLayout();
    EXPECT_EQ(container.layoutTypeSetting(), layout);
    EXPECT_EQ(shown->layoutType(), layout);
    EXPECT_EQ(container.clientFor(QStringLiteral("10.0.0.9"))->layoutType(), layout);
  }
}

TEST_F(ContainerTest, ExtendedDisplayIsStoredOnlyWhenTheFullClientSwitchedIt) {
  DesktopClientContainer container(nullptr, kits.factory());
  EXPECT_TRUE(container.setExtendDisplay(true));
  EXPECT_FALSE(container.setExtendDisplay(false));
  auto* services = static_cast<enginetest::RecordingServices*>(container.clientFor(QStringLiteral("DEFAULT"))->services());
  services->activateAnswer = false;
  EXPECT_FALSE(container.activateExtendDisplay(true));
  EXPECT_TRUE(kits.fullLog->has("activateExtendDisplay 1"));
  // The desktop services the full client owns take the application's calls.
  container.mutePC(true);
  EXPECT_TRUE(kits.fullLog->has("mutePC 1"));
}

TEST_F(ContainerTest, EventsOfAReceiverClientAreRelayedWithItsKey) {
  DesktopClientContainer container(nullptr, kits.factory());
  container.login(device("10.0.0.9"), QString());
  DesktopClient* client = container.clientFor(QStringLiteral("10.0.0.9"));
  ASSERT_NE(client, nullptr);
  QSignalSpy closed(&container, &ClientEngine::connectClose);
  emit client->connectClose(QStringLiteral("somewhere else"));
  ASSERT_TRUE(closed.count() == 1 || closed.wait(5000));
  EXPECT_EQ(closed.at(0).at(0).toString(), QStringLiteral("10.0.0.9"));

  // The receiver asks to be shown: the client starts mirroring and the full
  // client's record follows.
  QSignalSpy started(&container, &ClientEngine::receiveSenderStartEvent);
  emit client->receiveSenderStartEvent();
  ASSERT_TRUE(started.count() == 1 || started.wait(5000));
  QTRY_COMPARE_WITH_TIMEOUT(client->getClientInfo()->sharingType(), ClientInfo::SCREEN_MIRROR, 5000);
  QTRY_COMPARE_WITH_TIMEOUT(container.getClientInfo()->sharingType(), ClientInfo::SCREEN_MIRROR, 5000);
  QSignalSpy stopped(&container, &ClientEngine::receiveSenderStopEvent);
  emit client->receiveSenderStopEvent();
  ASSERT_TRUE(stopped.count() == 1 || stopped.wait(5000));
  QTRY_COMPARE_WITH_TIMEOUT(client->getClientInfo()->sharingType(), ClientInfo::SHARE_NONE, 5000);
}

TEST_F(ContainerTest, AHostNameThatDoesNotResolveIsReportedAsAPreparationFailure) {
  DesktopClientContainer container(nullptr, kits.factory());
  QSignalSpy results(&container, &ClientEngine::loginResult);
  container.loginByName(QStringLiteral("receiver.invalid"));
  ASSERT_EQ(results.count(), 1);
  EXPECT_EQ(results.at(0).at(0).value<Device*>(), nullptr);
  EXPECT_EQ(results.at(0).at(1).value<LoginResultCode>(), LOGIN_PREPARE_FAILED);
}

// A screenshot of a receiver goes to that receiver's client (made on demand),
// which writes the last picture it received under the name it is given, as
// the controller names it; without a picture nothing is written. (Pictures
// reach a client only through onImageReceived: no receive path fills it.)
TEST_F(ContainerTest, AScreenshotWritesTheReceiversLastPictureUnderItsName) {
  DesktopClientContainer container(nullptr, [](const QString&, bool full) {
    FakeKit kit;
    DesktopClient::Options options = kit.options(20);
    SystemDesktopServices::Options services;
    services.tabletDiscoveryPort = 0;
    services.tabletCommandPort = 0;
    services.tabletBindAddress = QStringLiteral("127.0.0.1");
    options.services = [services](DesktopClient& client, bool isFull) {
      return std::make_unique<SystemDesktopServices>(client, isFull, services);
    };
    return new DesktopClient(nullptr, full, std::move(options));
  });
  QTemporaryDir desktop;
  ASSERT_TRUE(desktop.isValid());
  const QString path = desktop.filePath(QDateTime::currentDateTime().toString("yyyy_MM_dd_hh_mm_ss") + ".jpg");
  Device* receiver = device("10.0.0.9");
  container.screenShot(receiver, path);
  DesktopClient* client = container.clientFor(QStringLiteral("10.0.0.9"));
  ASSERT_NE(client, nullptr) << "made on demand";
  EXPECT_FALSE(QFileInfo::exists(path)) << "no picture received yet";

  QImage picture(320, 180, QImage::Format_RGB32);
  picture.fill(QColor(200, 40, 40));
  for (int y = 0; y < 180; ++y)
    for (int x = 160; x < 320; ++x) picture.setPixelColor(x, y, QColor(30, 60, 220));
  client->onImageReceived(receiver, &picture);
  container.screenShot(receiver, path);
  const QImage back(path, "JPEG");
  ASSERT_FALSE(back.isNull()) << path.toStdString();
  EXPECT_EQ(back.size(), QSize(320, 180));
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
  };
  EXPECT_TRUE(near(back.pixelColor(40, 90), QColor(200, 40, 40))) << back.pixelColor(40, 90).name().toStdString();
  EXPECT_TRUE(near(back.pixelColor(280, 90), QColor(30, 60, 220))) << back.pixelColor(280, 90).name().toStdString();
}

// A log-out on the main thread hands the client's deletion to the creator;
// while the creator is still busy, a new log-in to the same receiver makes a
// client of its own instead of logging in through the one about to go.
TEST_F(ContainerTest, ALoginNeverReusesAClientWhoseDeletionIsQueued) {
  DesktopClientContainer container(nullptr, kits.factory());
  const QString ip = QStringLiteral("10.0.0.9");
  container.login(device("10.0.0.9"), QString());
  ASSERT_NE(container.clientFor(ip), nullptr);

  // The creator thread is held until the test lets it go.
  QSemaphore release;
  auto* busy = new QObject;
  busy->moveToThread(container.creatorThread());
  QMetaObject::invokeMethod(busy, [&release] { release.acquire(); }, Qt::QueuedConnection);

  container.logout(devices[0].get());
  QSignalSpy results(&container, &ClientEngine::loginResult);
  Device* again = device("10.0.0.9");
  QFuture<void> login = QtConcurrent::run([&] { container.login(again, QString()); });
  QTest::qWait(300);
  release.release();
  QTRY_VERIFY_WITH_TIMEOUT(login.isFinished(), 10000);

  QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 1, 5000);
  EXPECT_EQ(results.last().at(1).value<LoginResultCode>(), LOGIN_SUCCESS);
  // The creator has done all it was asked; what stays is the new client.
  QSemaphore settled;
  QMetaObject::invokeMethod(busy, [&settled] { settled.release(); }, Qt::QueuedConnection);
  ASSERT_TRUE(settled.tryAcquire(1, 10000));
  busy->deleteLater();
  DesktopClient* now = container.clientFor(ip);
  ASSERT_NE(now, nullptr) << "the log-in reported success for a client that was then deleted";
  EXPECT_TRUE(container.isConnected(ip));
  EXPECT_EQ(container.clientIPs(), QStringList{ip});
  container.logout(again);
  QTRY_COMPARE_WITH_TIMEOUT(container.clientKeys(), QStringList{QStringLiteral("DEFAULT")}, 10000);
}

// While a login waits seconds for its receiver on the pool, and clients are
// deleted (one the login holds, one other), the main thread's event loop
// keeps its 10 ms timer and its own calls into the container on time.
TEST_F(ContainerTest, NoLoginOnThePoolAndNoDeletionHoldsTheMainThread) {
  kits.slow = QStringLiteral("10.0.0.50");
  kits.slowDelay = std::chrono::milliseconds(3000);
  DesktopClientContainer container(nullptr, kits.factory());
  container.login(device("10.0.0.9"), QString());
  container.login(device("10.0.0.10"), QString());

  qint64 longest = 0;
  QElapsedTimer sinceTick;
  int calls = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    longest = std::max(longest, sinceTick.restart());
    // What the main thread asks of the container meanwhile.
    container.getClientInfo();
    container.isConnected(QStringLiteral("10.0.0.9"));
    container.clientKeys();
    ++calls;
  });
  Device* slowDevice = device("10.0.0.50");
  QFuture<void> login = QtConcurrent::run([&] { container.login(slowDevice, QString()); });
  // The slow client exists once the login is past the creator.
  QTRY_VERIFY_WITH_TIMEOUT(container.clientFor(QStringLiteral("10.0.0.50")) != nullptr, 5000);
  sinceTick.start();
  probe.start();
  QElapsedTimer window;
  window.start();
  // Deleting the client the login holds waits on the pool for the login.
  QFuture<void> held = QtConcurrent::run([&] { container.disconnectByIP(QStringLiteral("10.0.0.50")); });
  QFuture<void> other = QtConcurrent::run([&] { container.logout(devices[0].get()); });
  // And a deletion the main thread itself asks for.
  container.logout(devices[1].get());
  while (!(login.isFinished() && held.isFinished() && other.isFinished()) && window.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  probe.stop();
  ASSERT_TRUE(login.isFinished() && held.isFinished() && other.isFinished());
  EXPECT_GE(window.elapsed(), 2000) << "the login did wait for its receiver";
  EXPECT_GT(calls, 50);
  // Well below the login's seconds, and above what a busy machine's
  // scheduler alone may cost the timer.
  EXPECT_LT(longest, 1000) << "the main thread's 10 ms timer waited " << longest << " ms";
  RecordProperty("longestMainThreadWaitMs", static_cast<int>(longest));
  QTRY_COMPARE_WITH_TIMEOUT(container.clientKeys(), QStringList{QStringLiteral("DEFAULT")}, 10000);
}

}  // namespace
