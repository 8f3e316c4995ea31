// The generation-client wrappers as the auto-detection sees them: the
// first generation's connecting mark is up exactly while its Connect runs,
// and the second generation's adaptor reaches its own port whatever port the
// caller names, as generation 30 throughout.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "facade/client_adaptor_to_v2.h"
#include "facade/lumacast2_client_all.h"
#include "facade/my_lumacast2_client_to_v1.h"
#include "support/facade_kit.h"
#include "support/support.h"

using namespace Lumacast2;
using facadetest::ClosedPort;
using facadetest::ReceiverSet;

namespace {

// Takes connections into its backlog and never says a word.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Runs a Connect on a thread of its own, as a detection candidate's thread
// does, and checks the mark before, while and after it runs.
void ExpectMarkOnlyWhileConnecting(MyLumacast2ClientToV1& client, bool succeeds) {
  EXPECT_FALSE(client.IsConnecting()) << "before Connect";
  std::atomic<int> result{1};
  std::atomic<bool> done{false};
  std::atomic<bool> seen{false};
  std::thread connecting([&] {
    result = client.Connect("127.0.0.1", 0, 2);
    done = true;
  });
  // A silent receiver holds Connect for its time-out; a real one may answer
  // before the first look, so the mark is required only of the silent one.
  EXPECT_TRUE(testsupport::waitUntil(
      [&] {
        if (client.IsConnecting()) seen = true;
        return seen.load() || done.load();
      },
      std::chrono::seconds(10)));
  connecting.join();
  if (!succeeds) {
    EXPECT_TRUE(seen.load()) << "the mark is up while Connect waits";
  }
  EXPECT_FALSE(client.IsConnecting()) << "after Connect";
  if (succeeds) {
    EXPECT_GE(result.load(), 0) << client.GetErrorTextUtf8();
  } else {
    EXPECT_LT(result.load(), 0);
  }
}

TEST(Wrappers, FirstGenerationMarkIsUpOnlyWhileConnectRuns) {
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  Lumacast2ClientAll facade;
  {
    MyLumacast2ClientToV1 client(&facade);
    Lmc1Ports ports;
    ports.command = {silent.port()};
    client.SetPorts(ports);
    ExpectMarkOnlyWhileConnecting(client, false);
  }
  ReceiverSet receivers(PROTOCOL_TYPE_LMCV1);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  MyLumacast2ClientToV1 client(&facade);
  client.SetPorts(receivers.ports().lmc1);
  ExpectMarkOnlyWhileConnecting(client, true);
  EXPECT_TRUE(client.IsConnected()) << receivers.reports();
  client.Disconnect();
}

TEST(Wrappers, SecondGenerationAdaptorUsesItsOwnPort) {
  ReceiverSet receivers(PROTOCOL_TYPE_LMCV2);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  Lumacast2ClientAll facade;
  ClientAdaptorToV2 adaptor(&facade);
  adaptor.SetPort(receivers.ports().lmc2);
  EXPECT_EQ(adaptor.GetProtocolType(), PROTOCOL_TYPE_LMCV2);
  // The port named here refuses; the adaptor never tries it.
  ClosedPort named;
  EXPECT_GE(adaptor.Connect("127.0.0.1", named.port(), 3), 0) << adaptor.GetErrorTextUtf8() << receivers.reports();
  EXPECT_TRUE(adaptor.IsConnected());
  EXPECT_FALSE(adaptor.IsConnecting()) << "never counts as connecting";
  EXPECT_EQ(adaptor.GetProtocolType(), PROTOCOL_TYPE_LMCV2);
  adaptor.Disconnect();
  EXPECT_FALSE(adaptor.IsConnected());
}

}  // namespace
