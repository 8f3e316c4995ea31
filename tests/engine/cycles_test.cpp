// Many rounds of the whole road through the container: a receiver client
// made, logged in, mirroring until a frame went out, stopped, logged out and
// deleted. After each round the process has the threads it had before it;
// the sanitizers check for leaks and races at the end.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "engine/desktop_client.h"
#include "engine/desktop_client_container.h"
#include "support/e2e_kit.h"

using namespace enginetest;

namespace {

constexpr int kRounds = 100;

TEST(EngineCycles, LoginMirrorStopLogoutLeavesNoThreadBehind) {
  for (const char* tool : {"Xvfb", "openssl"})
    if (!testsupport::toolAvailable(tool)) GTEST_SKIP() << tool << " is not installed";
  // A small screen: the rounds are about the road, not the encoder.
  Screen screen(320, 240);
  if (!screen.ready()) GTEST_SKIP() << "no X server: " << screen.whyNot();
  TestSecrets secrets;
  Receiver receiver(Lumacast2::PROTOCOL_TYPE_UP);
  ASSERT_TRUE(receiver.ready()) << receiver.error();
  const Lumacast2::ReceiverPorts ports = receiver.ports();
  DesktopClientContainer container(nullptr, [ports](const QString&, bool full) {
    return new DesktopClient(nullptr, full, ClientOptions(ports));
  });
  const QString address = QStringLiteral("127.0.0.1");
  int baseline = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Device device(QStringLiteral("receiver"), address);
    QSignalSpy results(&container, &ClientEngine::loginResult);
    container.login(&device, QString());
    ASSERT_TRUE(results.count() == 1 || results.wait(20000));
    ASSERT_EQ(results.at(0).at(1).value<LoginResultCode>(), LOGIN_SUCCESS) << receiver.reports();
    DesktopClient* client = container.clientFor(address);
    ASSERT_NE(client, nullptr);
    container.startMirroring(&device);
    ASSERT_TRUE(testsupport::waitUntil([&] { return client->pipelineStats().sent >= 1; }, std::chrono::seconds(30)))
        << receiver.reports();
    container.stopMirroring(&device);
    container.logout(&device);
    // The deletion goes on on the creator thread.
    QTRY_VERIFY_WITH_TIMEOUT(container.clientFor(address) == nullptr, 20000);
    // The first round makes what lives as long as the process (the X
    // connection of the screen saver, the thread pool's threads).
    if (round == 0) {
      QTest::qWait(500);
      baseline = ThreadCount();
      continue;
    }
    const bool back = testsupport::waitUntil([&] { return ThreadCount() <= baseline; }, std::chrono::seconds(10));
    ASSERT_TRUE(back) << ThreadCount() << " threads against " << baseline << " after the first round";
  }
}

}  // namespace
