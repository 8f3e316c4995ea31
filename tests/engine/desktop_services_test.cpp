// The desktop services over the PC: the update check against a local TLS
// server whose test authority comes through the program's own setting, the
// driver downloads checked as the installer is and opened by a recording
// xdg-open, tablet pairing, USB over IP over the simulated library, the
// screenshot, and the PC's speakers muted on a private PulseAudio server.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <QTimer>
#include <fstream>
#include <thread>

#include "capture/services/uoip_controller.h"
#include "capture/support/pulse_server.h"
#include "capture/support/pulse_state.h"
#include "discovery/services/app_log_recorder.h"
#include "discovery/services/curl_controller.h"
#include "discovery/services/tabwing_controller.h"
#include "discovery/services/update_server.h"
#include "engine/desktop_client.h"
#include "engine/services/system_desktop_services.h"
#include "engine/support/engine_fakes.h"
#include "engine/support/engine_kit.h"
#include "lmc1/support/receiver_process.h"
#include "platform/linux/usbip/simulated_usb_over_ip.h"
#include "platform/sockets.h"
#include "sdk/lmc2/support/receiver_process.h"
#include "support/facade_kit.h"
#include "support/support.h"

using namespace enginetest;

namespace {

// A desktop client with the real desktop services (tablet listeners on
// kernel-chosen ports of 127.0.0.1, a short wait before an explicit check)
// and stand-ins for everything else.
struct ServicesKit {
  FakeKit kit;
  SystemDesktopServices::Options options;
  ServicesKit() {
    options.tabletDiscoveryPort = 0;
    options.tabletCommandPort = 0;
    options.tabletBindAddress = QStringLiteral("127.0.0.1");
    options.explicitCheckDelayMs = 100;
  }
  std::unique_ptr<DesktopClient> make(bool full, int generation = 30) {
    DesktopClient::Options o = kit.options(generation);
    const SystemDesktopServices::Options given = options;
    o.services = [given](DesktopClient& client, bool isFull) {
      return std::make_unique<SystemDesktopServices>(client, isFull, given);
    };
    return std::make_unique<DesktopClient>(nullptr, full, std::move(o));
  }
  // The same, with the SDK's own API object pointed at real receivers.
  std::unique_ptr<DesktopClient> makeFor(const Lumacast2::ReceiverPorts& ports, int generation) {
    DesktopClient::Options o = kit.options(generation);
    delete o.api;
    kit.api = nullptr;
    auto* api = new Lumacast2::Lumacast2ClientAPI();
    api->SetReceiverPorts(ports);
    o.api = api;
    const SystemDesktopServices::Options given = options;
    o.services = [given](DesktopClient& client, bool isFull) {
      return std::make_unique<SystemDesktopServices>(client, isFull, given);
    };
    return std::make_unique<DesktopClient>(nullptr, true, std::move(o));
  }
  static SystemDesktopServices& of(DesktopClient& client) {
    return *dynamic_cast<SystemDesktopServices*>(client.services());
  }
};

// Logs the client in to its scripted receiver.
void LogIn(DesktopClient& client) {
  QSignalSpy results(&client, &ClientEngine::loginResult);
  Device device("Room", "127.0.0.1", Device::PV_SW_WINDOWS);
  OnPoolThread([&] { client.loginByIP("127.0.0.1", QString()); });
  ASSERT_TRUE(results.count() == 1 || results.wait(10000));
  ASSERT_EQ(results.at(0).at(1).value<LoginResultCode>(), LOGIN_SUCCESS);
  delete results.at(0).at(0).value<Device*>();
}

// The user's configuration file with an [Update] group.
struct UpdateSettings {
  SecretsFile file;
  explicit UpdateSettings(const std::map<std::string, std::string>& update) {
    file.write({}, 0600, true);
    std::ofstream out(file.path(), std::ios::app);
    out << "\n[Update]\n";
    for (const auto& [key, value] : update) out << key << "=" << value << "\n";
  }
};

// xdg-open first on PATH, writing each URL it is given to a file.
class RecordingOpener {
 public:
  RecordingOpener() {
    const std::string script = dir_.file("xdg-open");
    testsupport::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log() + "'\n");
    ::chmod(script.c_str(), 0755);
    previous_ = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(dir_.path()) + ":" + previous_);
  }
  ~RecordingOpener() { qputenv("PATH", previous_); }
  std::string log() const { return dir_.file("opened.log"); }
  std::vector<std::string> opened() const { return testsupport::readLines(log()); }

 private:
  testsupport::ScratchDir dir_{"opener"};
  QByteArray previous_;
};

int ResultCode(const QSignalSpy& spy, int i) { return spy.at(i).at(1).toInt(); }

// A port of 127.0.0.1 bound but not listening: a connect to it is refused.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = lumacast::platform::openTcpSocket();
    if (fd_ >= 0 && lumacast::platform::bindSocket(fd_, "127.0.0.1", 0))
      lumacast::platform::localAddress(fd_, nullptr, &port_);
  }
  ~RefusingPort() {
    if (fd_ >= 0) lumacast::platform::closeSocket(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// ---- update check ----

struct CheckRow {
  const char* name;
  enum Server { Signed, SelfSigned, Closed } server;
  bool withAuthority;
  bool explicitCheck;
  int expected;  // 0: nothing is reported
};

class UpdateCheck : public ::testing::TestWithParam<CheckRow> {};

TEST_P(UpdateCheck, ReportsTheOutcomeOfAnExplicitCheck) {
  const CheckRow& row = GetParam();
  updatetest::UpdateServer server;
  if (!server.skipReason().empty()) GTEST_SKIP() << server.skipReason();
  std::map<std::string, std::string> update;
  RefusingPort closed;
  if (row.server == CheckRow::Signed) update["INFO_URL"] = server.https("/Velto");
  if (row.server == CheckRow::SelfSigned) update["INFO_URL"] = server.selfSigned("/Velto");
  if (row.server == CheckRow::Closed) update["INFO_URL"] = "https://127.0.0.1:" + std::to_string(closed.port()) + "/Velto";
  if (row.withAuthority) update["CA_FILE"] = server.caFile();
  UpdateSettings settings(update);
  ServicesKit kit;
  auto client = kit.make(true);
  // The fetch's own wait, long enough for a loaded machine (the outcome, not
  // the time, is under test).
  ServicesKit::of(*client).curl()->setReplyTimeoutMs(20000);
  QSignalSpy results(client.get(), &ClientEngine::softwareUpdateResult);
  // As the settings window does: fetch, then check.
  client->getUpdateInfo();
  client->checkForUpdate(row.explicitCheck);
  if (row.expected == 0) {
    QTest::qWait(1500);
    EXPECT_EQ(results.count(), 0) << "an automatic check that fails says nothing";
    return;
  }
  ASSERT_TRUE(results.count() > 0 || results.wait(10000));
  ASSERT_EQ(results.count(), 1);
  EXPECT_EQ(ResultCode(results, 0), row.expected);
  if (row.expected == ClientInfo::SOFTWARE_NEW_VERSION_AVALIABLE)
    EXPECT_FALSE(results.at(0).at(0).toString().isEmpty()) << "the new version";
  else
    EXPECT_TRUE(results.at(0).at(0).toString().isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, UpdateCheck,
    ::testing::Values(
        CheckRow{"NewerVersionOnTrustedServer", CheckRow::Signed, true, true, ClientInfo::SOFTWARE_NEW_VERSION_AVALIABLE},
        CheckRow{"UntrustedCertificate", CheckRow::SelfSigned, true, true, ClientInfo::SOFTWARE_UPDATE_SSL_HANDSHAKE_FAILED},
        CheckRow{"AuthorityNotGiven", CheckRow::Signed, false, true, ClientInfo::SOFTWARE_UPDATE_SSL_HANDSHAKE_FAILED},
        CheckRow{"UntrustedAutomaticCheck", CheckRow::SelfSigned, true, false, 0},
        CheckRow{"ServerDown", CheckRow::Closed, true, true, ClientInfo::SOFTWARE_UPDATE_FAILED},
        CheckRow{"ServerDownAutomaticCheck", CheckRow::Closed, true, false, 0}),
    [](const ::testing::TestParamInfo<CheckRow>& info) { return std::string(info.param.name); });

TEST(UpdateCheckWithout, ADocumentWithoutAVersionIsAFailureNeverUpToDate) {
  updatetest::UpdateServer server;
  if (!server.skipReason().empty()) GTEST_SKIP() << server.skipReason();
  server.addFile("empty/Velto", R"({"app": [], "driver": []})");
  UpdateSettings settings({{"INFO_URL", server.https("/empty/Velto")}, {"CA_FILE", server.caFile()}});
  ServicesKit kit;
  auto client = kit.make(true);
  ServicesKit::of(*client).curl()->setReplyTimeoutMs(20000);
  QSignalSpy results(client.get(), &ClientEngine::softwareUpdateResult);
  client->getUpdateInfo();
  client->checkForUpdate(true);
  ASSERT_TRUE(results.count() > 0 || results.wait(10000));
  EXPECT_EQ(ResultCode(results, 0), ClientInfo::SOFTWARE_UPDATE_FAILED);
  // A light client has no update fetcher: nothing at all.
  auto light = kit.make(false);
  QSignalSpy silent(light.get(), &ClientEngine::softwareUpdateResult);
  light->getUpdateInfo();
  light->checkForUpdate(true);
  QTest::qWait(500);
  EXPECT_EQ(silent.count(), 0);
}

// The start-up's fetch and automatic check (and a driver download asked for
// meanwhile) return at once, whatever the update server does: a server that
// never answers costs the caller nothing, and one that answers is heard
// later, by the signal.
TEST(UpdateCheckAtStart, NeverWaitsForTheServerAndReportsLater) {
  updatetest::UpdateServer server;
  if (!server.skipReason().empty()) GTEST_SKIP() << server.skipReason();
  const int silent = lumacast::platform::openTcpSocket();
  std::uint16_t silentPort = 0;
  ASSERT_TRUE(silent >= 0 && lumacast::platform::bindSocket(silent, "127.0.0.1", 0) && ::listen(silent, 4) == 0 &&
              lumacast::platform::localAddress(silent, nullptr, &silentPort));
  struct Row {
    const char* name;
    std::string url;
    int reported;  // 0: nothing is reported
  };
  for (const Row& row : {Row{"silent server", "https://127.0.0.1:" + std::to_string(silentPort) + "/Velto", 0},
                         Row{"newer version", server.https("/Velto"), ClientInfo::SOFTWARE_NEW_VERSION_AVALIABLE}}) {
    SCOPED_TRACE(row.name);
    UpdateSettings settings({{"INFO_URL", row.url}, {"CA_FILE", server.caFile()}});
    ServicesKit kit;
    auto client = kit.make(true);
    CurlController* curl = ServicesKit::of(*client).curl();
    curl->setReplyTimeoutMs(3000);
    QSignalSpy results(client.get(), &ClientEngine::softwareUpdateResult);
    QSignalSpy fetched(curl, &CurlController::updateInfoFinished);
    QElapsedTimer clock;
    clock.start();
    // As the start-up does.
    client->getUpdateInfo();
    client->checkForUpdate(false);
    client->downloadDriver(ClientInfo::DOWNLOAD_UOIP_DRIVER);
    // The fetch alone is started here; a wait for it would take seconds.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(curl->isFetching());
    ASSERT_TRUE(fetched.count() > 0 || fetched.wait(20000));
    EXPECT_EQ(fetched.at(0).at(0).toInt(), row.reported == 0 ? -1 : 0);
    if (row.reported == 0) {
      QTest::qWait(300);
      EXPECT_EQ(results.count(), 0) << "an automatic check that fails says nothing";
      continue;
    }
    ASSERT_TRUE(results.count() > 0 || results.wait(10000));
    EXPECT_EQ(ResultCode(results, 0), row.reported);
  }
  ::close(silent);
}

// ---- driver downloads ----

// A driver download is checked as the installer is: fetched over https
// (following at most five redirects, never away from https) into the user's
// download folder, its detached signature checked against the publisher's
// key, and only then opened; the program goes on running. An address that
// is not https is not even taken from the document.
struct DownloadRow {
  const char* name;
  std::string (*target)(const updatetest::UpdateServer&);  // the driver's address in the document
  bool opened;                                              // the checked file is handed to the desktop
  bool taken = true;                                        // the document's address is taken at all
};

class DriverDownload : public ::testing::TestWithParam<DownloadRow> {};

TEST_P(DriverDownload, IsOpenedOnlyOnceFetchedOverHttpsAndItsSignatureChecked) {
  const DownloadRow& row = GetParam();
  updatetest::UpdateServer server;
  if (!server.skipReason().empty()) GTEST_SKIP() << server.skipReason();
  server.addFile("drivers/Velto", R"({"app": [{"product": "Lumacast", "winversion": "2.5.4.70", "winurl": ""}],
    "driver": [{"product": "UoIP", "url": ")" + row.target(server) + R"("}]})");
  testsupport::ScratchDir dir("driver-download");
  testsupport::writeFile(dir.file("publisher.pem"), server.publicKey());
  UpdateSettings settings({{"INFO_URL", server.https("/drivers/Velto")},
                           {"CA_FILE", server.caFile()},
                           {"SIGNATURE_KEY_FILE", dir.file("publisher.pem")}});
  const std::string folder = dir.file("downloads");
  RecordingOpener opener;
  ServicesKit kit;
  kit.options.downloadFolder = QString::fromStdString(folder);
  auto client = kit.make(true);
  ServicesKit::of(*client).curl()->setReplyTimeoutMs(20000);
  auto& log = servicestest::AppLogRecorder::instance();
  const size_t mark = log.mark();
  QSignalSpy said(client.get(), &ClientEngine::downloadFile);
  QSignalSpy fetched(ServicesKit::of(*client).curl(), &CurlController::updateInfoFinished);
  client->getUpdateInfo();
  // The fetch runs in the background; the document's addresses are known once it ends.
  ASSERT_TRUE(fetched.count() > 0 || fetched.wait(20000));
  EXPECT_EQ(ServicesKit::of(*client).curl()->getUpdateInfoResult().uoipPath.isEmpty(), !row.taken);
  client->downloadDriver(ClientInfo::DOWNLOAD_UOIP_DRIVER);
  if (row.opened) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.opened().empty(); }, 20000));
    EXPECT_EQ(opener.opened(), std::vector<std::string>{"file://" + folder + "/installer.bin"});
    EXPECT_EQ(testsupport::readFile(folder + "/installer.bin"), server.installer());
    // The program is not asked to end, as it is for its own installer.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-99); });
    guard.start(2500);
    EXPECT_EQ(QCoreApplication::exec(), -99);
    EXPECT_EQ(said.count(), 0);
    return;
  }
  if (row.taken) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.countSince(mark, "Download file failed") > 0; }, 20000));
  }
  QTest::qWait(300);
  EXPECT_TRUE(opener.opened().empty()) << opener.opened()[0];
  EXPECT_TRUE(QDir(QString::fromStdString(folder)).entryList(QDir::Files).isEmpty()) << "a file was left behind";
  // The user who asked for the driver hears that it did not come.
  ASSERT_EQ(said.count(), 1);
  EXPECT_EQ(said.at(0).at(0).toInt(), ClientInfo::DRIVER_DOWNLOAD_UNAVAILABLE);
}

// Without update information (never fetched, fetched in vain, or naming no
// such driver) the driver's OK is answered with why nothing comes.
TEST(DriverDownloadWithoutAddress, IsSaidInsteadOfDoingNothing) {
  updatetest::UpdateServer server;
  if (!server.skipReason().empty()) GTEST_SKIP() << server.skipReason();
  server.addFile("drivers/Velto", R"({"app": [{"product": "Lumacast", "winversion": "2.5.4.70", "winurl": ""}],
    "driver": [{"product": "UoIP", "url": ")" + server.https("/installer.bin") + R"("}]})");
  struct Row {
    const char* name;
    std::string infoUrl;  // empty: not fetched
    int kind;
  };
  const Row rows[] = {{"not fetched", "", ClientInfo::DOWNLOAD_UOIP_DRIVER},
                      {"fetched in vain", server.https("/no-such-document"), ClientInfo::DOWNLOAD_UOIP_DRIVER},
                      {"no such driver", server.https("/drivers/Velto"), ClientInfo::DOWNLOAD_AUDIO_DRIVER}};
  for (const Row& row : rows) {
    UpdateSettings settings({{"INFO_URL", row.infoUrl.empty() ? server.https("/drivers/Velto") : row.infoUrl},
                             {"CA_FILE", server.caFile()}});
    RecordingOpener opener;
    ServicesKit kit;
    auto client = kit.make(true);
    ServicesKit::of(*client).curl()->setReplyTimeoutMs(20000);
    QSignalSpy said(client.get(), &ClientEngine::downloadFile);
    if (!row.infoUrl.empty()) client->getUpdateInfo();
    client->downloadDriver(row.kind);
    // A fetch still running is waited for (without holding the thread) first.
    ASSERT_TRUE(said.count() > 0 || said.wait(20000)) << row.name;
    QTest::qWait(100);
    ASSERT_EQ(said.count(), 1) << row.name;
    EXPECT_EQ(said.at(0).at(0).toInt(), ClientInfo::DRIVER_DOWNLOAD_UNAVAILABLE) << row.name;
    QTest::qWait(100);
    EXPECT_TRUE(opener.opened().empty()) << row.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, DriverDownload,
    ::testing::Values(
        DownloadRow{"Direct", [](const updatetest::UpdateServer& s) { return s.https("/installer.bin"); }, true},
        DownloadRow{"TwoRedirects", [](const updatetest::UpdateServer& s) { return s.https("/r2"); }, true},
        DownloadRow{"FiveRedirects", [](const updatetest::UpdateServer& s) { return s.https("/r5"); }, true},
        DownloadRow{"SixRedirects", [](const updatetest::UpdateServer& s) { return s.https("/r6"); }, false},
        DownloadRow{"RedirectToHttp", [](const updatetest::UpdateServer& s) { return s.https("/down"); }, false},
        DownloadRow{"Unsigned", [](const updatetest::UpdateServer& s) { return s.https("/unsigned.bin"); }, false},
        DownloadRow{"Tampered", [](const updatetest::UpdateServer& s) { return s.https("/tampered.bin"); }, false},
        DownloadRow{"HttpAddress", [](const updatetest::UpdateServer& s) { return s.http("/installer.bin"); }, false,
                    false},
        DownloadRow{"FileAddress", [](const updatetest::UpdateServer&) { return std::string("file:///etc/passwd"); },
                    false, false},
        DownloadRow{"UntrustedServer", [](const updatetest::UpdateServer& s) { return s.selfSigned("/installer.bin"); },
                    false},
        DownloadRow{"NotFound", [](const updatetest::UpdateServer& s) { return s.https("/no-such-driver.zip"); },
                    false}),
    [](const ::testing::TestParamInfo<DownloadRow>& info) { return std::string(info.param.name); });

// ---- tablet pairing ----

TEST(TabletPairing, ALoginRequestIsActedOnOnlyWithPairingOnAndACodeProved) {
  ServicesKit kit;
  auto client = kit.make(true);
  QSignalSpy logins(client.get(), &ClientEngine::loginByDefaultIP);
  struct Row {
    bool on;
    const char* code;
    const char* address;
    bool acted;
  };
  const Row rows[] = {{false, "1234", "192.168.3.9", false}, {true, "", "192.168.3.9", false},
                      {true, "1234", "", false},             {true, "1234", "192.168.3.9", true}};
  for (const Row& row : rows) {
    logins.clear();
    client->setTabwing(row.on, row.code);
    client->onTabwingConnect(QHostAddress(QString::fromLatin1(row.address)));
    ASSERT_EQ(logins.count(), row.acted ? 1 : 0) << row.on << " '" << row.code << "' " << row.address;
    if (row.acted) {
      EXPECT_EQ(logins.at(0).at(0).toString(), row.address);
      EXPECT_TRUE(logins.at(0).at(1).toString().isNull());
      EXPECT_TRUE(logins.at(0).at(2).toBool());
      EXPECT_TRUE(logins.at(0).at(3).toBool());
    }
  }
}

// A tablet's secured start over the command port, end to end.
TEST(TabletPairing, SecuredStartWithTheCodeReachesTheEngine) {
  ServicesKit kit;
  auto client = kit.make(true);
  TabwingController* tabwing = ServicesKit::of(*client).tabwing();
  ASSERT_NE(tabwing, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tabwing->boundCommandPort() != 0; }, 5000));
  client->setTabwing(true, "8642");
  QSignalSpy logins(client.get(), &ClientEngine::loginByDefaultIP);
  auto send = [&](const std::string& command) {
    int fd = -1;
    const std::string text = command;
    std::thread([&] {
      fd = lumacast::platform::connectTcp("127.0.0.1", tabwing->boundCommandPort(), 2000);
      if (fd >= 0) {
        lumacast::platform::socketSend(fd, text.data(), text.size(), 0);
        char reply[32];
        lumacast::platform::waitSocket(fd, lumacast::platform::kWaitReadable, 5000);
        lumacast::platform::socketRecv(fd, reply, sizeof reply, 0);
        lumacast::platform::closeSocket(fd);
      }
    }).join();
  };
  send("STARTSECUREDSENDER192.168.3.9|1111");
  send("STARTSENDER192.168.3.9");
  QTest::qWait(300);
  EXPECT_EQ(logins.count(), 0) << "a wrong code and a plain start are refused";
  send("STARTSECUREDSENDER192.168.3.9|8642");
  ASSERT_TRUE(logins.count() == 1 || logins.wait(5000));
  EXPECT_EQ(logins.at(0).at(0).toString(), "192.168.3.9");
}

// ---- USB over IP ----

namespace sim = lumacast::platform::usbip_sim;

class UsbOverIp : public ::testing::Test {
 protected:
  void TearDown() override {
    client_.reset();
    sim::Remove();
  }
  DesktopClient& Start(const sim::Script& script, int generation) {
    sim::Configure(script);
    client_ = kit_.make(true, generation);
    UoIPController::getInstance()->setSleepFunction([](uint32_t) {});
    LogIn(*client_);
    return *client_;
  }
  std::vector<int> Results(QSignalSpy& spy, std::size_t count) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<std::size_t>(spy.count()) >= count; }, 10000));
    std::vector<int> out;
    for (int i = 0; i < spy.count(); ++i) out.push_back(spy.at(i).at(0).toInt());
    return out;
  }
  ServicesKit kit_;
  std::unique_ptr<DesktopClient> client_;
};

TEST_F(UsbOverIp, EnableThenDisableReportTheirSteps) {
  sim::Script script;
  script.canAttach = {true};
  DesktopClient& client = Start(script, 30);
  QSignalSpy results(&client, &ClientEngine::setUoIPResult);
  EXPECT_TRUE(client.setUoIP(true, "192.168.7.20"));
  EXPECT_EQ(Results(results, 2), (std::vector<int>{ClientInfo::UOIP_LOADING, ClientInfo::UOIP_WAIT_INSTALLATION}));
  EXPECT_FALSE(client.setUoIP(true, "192.168.7.20")) << "enabled already";
  results.clear();
  EXPECT_FALSE(client.setUoIP(false, "192.168.7.21")) << "enabled for another receiver";
  QTest::qWait(200);
  EXPECT_EQ(results.count(), 0);
  EXPECT_TRUE(client.setUoIP(false, "192.168.7.20"));
  EXPECT_EQ(Results(results, 1).front(), ClientInfo::UOIP_REMOVING);
  EXPECT_TRUE(QTest::qWaitFor([] { return !UoIPController::getInstance()->isUoIPEnabled(); }, 5000));
}

TEST_F(UsbOverIp, ALoadFailureIsReported) {
  sim::Script script;
  script.bindResult = -1;
  DesktopClient& client = Start(script, 30);
  QSignalSpy results(&client, &ClientEngine::setUoIPResult);
  client.setUoIP(true, "192.168.7.20");
  const std::vector<int> got = Results(results, 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], ClientInfo::UOIP_LOADING);
  EXPECT_EQ(got[1], ClientInfo::UOIP_LOAD_FAILED);
}

TEST_F(UsbOverIp, WithoutTheLibraryTheFailureIsReported) {
  sim::Remove();
  client_ = kit_.make(true, 10);
  LogIn(*client_);
  QSignalSpy results(client_.get(), &ClientEngine::setUoIPResult);
  // The answer is the controller's last outcome when the worker has just
  // started: a worker that fails at once may already have set it. The
  // outcome is what the signals say.
  client_->setUoIP(true, "192.168.7.20");
  EXPECT_EQ(Results(results, 2), (std::vector<int>{ClientInfo::UOIP_LOADING, ClientInfo::UOIP_UNKNOWN_FAILED}));
  EXPECT_FALSE(UoIPController::getInstance()->isUoIPEnabled()) << "nothing pretends to forward";
}

TEST_F(UsbOverIp, TheUnifiedProtocolAndLightClientsHaveNone) {
  DesktopClient& client = Start(sim::Script(), 20);
  QSignalSpy results(&client, &ClientEngine::setUoIPResult);
  EXPECT_FALSE(client.setUoIP(true, "192.168.7.20"));
  EXPECT_FALSE(client.setUoIP(true, ""));
  auto light = kit_.make(false, 30);
  EXPECT_FALSE(light->setUoIP(true, "192.168.7.20"));
  QTest::qWait(200);
  EXPECT_EQ(results.count(), 0);
}

// ---- screenshot ----

TEST(Screenshot, TheLastReceivedPictureIsWrittenInTheFormatOfTheName) {
  ServicesKit kit;
  auto client = kit.make(false);
  testsupport::ScratchDir dir("shot");
  const QString none = QString::fromStdString(dir.file("none.png"));
  client->screenShot(nullptr, none);
  EXPECT_FALSE(QFileInfo::exists(none)) << "no picture yet: nothing written";
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(QColor(10, 200, 30));
  client->onImageReceived(nullptr, &picture);
  picture.fill(Qt::black);  // the client kept its own copy
  for (const char* name : {"shot.png", "shot.jpg"}) {
    const QString path = QString::fromStdString(dir.file(name));
    client->screenShot(nullptr, path);
    const QImage back(path);
    ASSERT_EQ(back.size(), QSize(64, 48)) << name;
    EXPECT_GT(qGreen(back.pixel(5, 5)), 150) << name;
  }
}

// ---- the receiver's information screen ----

::testing::AssertionResult LogInTo(DesktopClient& client, int generation) {
  QSignalSpy results(&client, &ClientEngine::loginResult);
  client.setUserName(facadetest::UserFor(generation));
  OnPoolThread([&] { client.loginByIP("127.0.0.1", facadetest::CodeFor(generation)); });
  if (results.count() != 1 && !results.wait(20000)) return ::testing::AssertionFailure() << "no login result";
  delete results.at(0).at(0).value<Device*>();
  const LoginResultCode code = results.at(0).at(1).value<LoginResultCode>();
  if (code != LOGIN_SUCCESS) return ::testing::AssertionFailure() << "login result " << code;
  return ::testing::AssertionSuccess();
}

// A first-generation receiver is asked on the logged-in connection.
TEST(DeviceInfo, AFirstGenerationReceiverIsAskedOnItsConnection) {
  facadetest::ReceiverSet receivers(10);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  ServicesKit kit;
  auto client = kit.makeFor(receivers.ports(), 10);
  client->showDeviceInfo("127.0.0.1");  // not logged in: nothing is sent
  ASSERT_TRUE(LogInTo(*client, 10)) << receivers.reports();
  client->showDeviceInfo("127.0.0.1");
  const Json::Value forward = receivers.lmc1()->waitForRequest("ForwardMessage", std::chrono::seconds(20));
  ASSERT_FALSE(forward.isNull()) << receivers.reports();
  EXPECT_EQ(forward["id"].asUInt(), 0x1000002u);
  EXPECT_EQ(forward["data"].asString(), "53484f57") << "SHOW";
  EXPECT_TRUE(receivers.lmc1()->waitForRequest("ForwardMessage", std::chrono::milliseconds(500)).isNull())
      << "one request, and none before the login";
  client->logout(nullptr);
}

// Another receiver shows its information while a sender connects: a
// connection of its own comes and goes beside the logged-in one.
TEST(DeviceInfo, ASecondGenerationReceiverSeesAConnectionComeAndGo) {
  facadetest::ReceiverSet receivers(30);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  ServicesKit kit;
  auto client = kit.makeFor(receivers.ports(), 30);
  client->showDeviceInfo("127.0.0.1");
  ASSERT_TRUE(LogInTo(*client, 30)) << receivers.reports();
  const std::size_t before = receivers.lmc2()->reports("connect").size();
  EXPECT_EQ(before, 1u) << "the login's connection only";
  client->showDeviceInfo("127.0.0.1");
  EXPECT_EQ(receivers.lmc2()->waitFor("connect", before + 1, std::chrono::seconds(20)).size(), before + 1)
      << receivers.reports();
  EXPECT_FALSE(receivers.lmc2()->waitFor("disconnect", 1, std::chrono::seconds(20)).empty()) << receivers.reports();
  EXPECT_TRUE(client->sdkClient()->isLoggedIn()) << "the client's own connection stays";
  client->logout(nullptr);
}

// ---- PC mute ----

// The PulseAudio server of a test, reached through PULSE_SERVER, with the
// user's runtime folder (where what is to be put back is written) in a
// scratch folder; both as they were afterwards.
class PcMuteServer {
 public:
  explicit PcMuteServer(const std::string& server) {
    previousServer_ = qgetenv("PULSE_SERVER");
    previousRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("PULSE_SERVER", QByteArray::fromStdString(server));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_.path()));
  }
  ~PcMuteServer() {
    qputenv("PULSE_SERVER", previousServer_);
    qputenv("XDG_RUNTIME_DIR", previousRuntime_);
  }

 private:
  testsupport::ScratchDir runtime_{"runtime"};
  QByteArray previousServer_;
  QByteArray previousRuntime_;
};

bool Pactl(const capture_test::PulseServer& server, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"pactl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return testsupport::runTool(argv, std::chrono::seconds(20), {{"PULSE_SERVER", server.server()}}).exitCode == 0;
}

constexpr auto kPulseSettle = std::chrono::seconds(30);
constexpr char kOurSink[] = "lumacast_speakers_muted";

// The speakers' sink keeps its mute and volume, the tone's stream plays on
// our sink while muted and comes back to the speakers; the full client's
// end puts the speakers back, a light client's end does not.
TEST(PcMute, TheSpeakersAreSilencedWithoutMutingTheUsersSinkAndTheEndPutsThemBack) {
  if (!testsupport::toolAvailable("paplay") || !testsupport::toolAvailable("sox"))
    GTEST_SKIP() << "paplay/sox not installed";
  capture_test::PulseServer server({"speakers"});
  if (!server.running()) GTEST_SKIP() << server.whyNot();
  PcMuteServer use(server.server());
  ASSERT_TRUE(Pactl(server, {"set-sink-volume", "speakers", "70%"}));
  const std::string tone = server.dir().file("tone.wav");
  ASSERT_EQ(testsupport::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "120", "sine",
                                  "1000", "vol", "0.5"})
                .exitCode,
            0);
  testsupport::PeerOptions options;
  options.env = {{"PULSE_SERVER", server.server()}};
  testsupport::PeerProcess player({"paplay", tone}, options);
  ASSERT_TRUE(player.started()) << player.error();
  const auto stateOf = [&] { return capture_test::ReadPulseState(server.server()); };
  ASSERT_TRUE(testsupport::waitUntil([&] { return stateOf().placement.size() == 1; }, kPulseSettle));
  const capture_test::PulseState before = stateOf();
  const auto muted = [&] {
    const capture_test::PulseState now = stateOf();
    return now.defaultSink == kOurSink && !now.placement.empty() && now.placement.begin()->second == kOurSink;
  };
  const auto asBefore = [&] {
    const capture_test::PulseState now = stateOf();
    return now.defaultSink == before.defaultSink && now.sinks == before.sinks && now.placement == before.placement &&
           now.levels == before.levels;
  };
  {
    ServicesKit kit;
    auto client = kit.make(true);
    client->mutePC(true);
    EXPECT_TRUE(testsupport::waitUntil(muted, kPulseSettle)) << capture_test::Describe(stateOf());
    EXPECT_EQ(stateOf().levels.at("speakers"), before.levels.at("speakers")) << "the user's sink keeps its mute and volume";
    EXPECT_TRUE(testsupport::waitUntil([&] { return ServicesKit::of(*client).getMutePC(); }, kPulseSettle));
    // A light client leaves the mute as it is when it goes.
    kit.make(false).reset();
    EXPECT_TRUE(muted());
    client->mutePC(false);
    EXPECT_TRUE(testsupport::waitUntil(asBefore, kPulseSettle)) << capture_test::Describe(stateOf());
    EXPECT_FALSE(ServicesKit::of(*client).getMutePC());
    client->mutePC(true);
    EXPECT_TRUE(testsupport::waitUntil(muted, kPulseSettle)) << capture_test::Describe(stateOf());
  }
  // The end puts the speakers back (without waiting long for the server:
  // what is left is finished shortly after).
  EXPECT_TRUE(testsupport::waitUntil(asBefore, kPulseSettle)) << capture_test::Describe(stateOf());
}

// The user's own mute is the user's: our switch neither lifts it nor
// reports it away, and the end leaves it on.
TEST(PcMute, TheUsersOwnMuteStays) {
  capture_test::PulseServer server({"speakers"});
  if (!server.running()) GTEST_SKIP() << server.whyNot();
  PcMuteServer use(server.server());
  ASSERT_TRUE(Pactl(server, {"set-sink-mute", "speakers", "1"}));
  {
    ServicesKit kit;
    auto client = kit.make(true);
    client->mutePC(false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return ServicesKit::of(*client).getMutePC(); }, kPulseSettle));
    client->mutePC(true);
    client->mutePC(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(ServicesKit::of(*client).getMutePC());
  }
  const capture_test::PulseState after = capture_test::ReadPulseState(server.server());
  EXPECT_NE(after.levels.at("speakers").find("Mute: yes"), std::string::npos) << capture_test::Describe(after);
  EXPECT_EQ(after.defaultSink, "speakers");
}

// A unix socket that takes connections and never answers: a hung server.
class SilentSoundServer {
 public:
  SilentSoundServer() {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir_.file("pa");
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ready_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(fd_, 16) == 0;
    server_ = "unix:" + path;
  }
  ~SilentSoundServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ready() const { return ready_; }
  const std::string& server() const { return server_; }

 private:
  testsupport::ScratchDir dir_{"silentpulse"};
  int fd_ = -1;
  bool ready_ = false;
  std::string server_;
};

// Without a sound server, or with one that never answers, nothing is
// muted and nothing the caller does waits on it.
TEST(PcMute, NoServerOrAHungOneNeverHoldsTheCaller) {
  testsupport::ScratchDir dir("nopulse");
  SilentSoundServer silent;
  ASSERT_TRUE(silent.ready());
  for (const std::string& address : {"unix:" + dir.file("none"), silent.server()}) {
    SCOPED_TRACE(address);
    PcMuteServer use(address);
    ServicesKit kit;
    const auto started = std::chrono::steady_clock::now();
    auto client = kit.make(true);
    EXPECT_FALSE(ServicesKit::of(*client).getMutePC());
    client->mutePC(true);
    EXPECT_FALSE(ServicesKit::of(*client).getMutePC());
    client.reset();
    // Each used to wait up to 3 s for the server (and the end twice).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  }
}
}  // namespace
