// Auto-detection against real listeners: each generation's test receiver,
// a TLS server that speaks no JSON-RPC, and nothing at all. The right
// generation wins or the detection reports -6528001 within the time-out;
// every connect thread and losing candidate is gone when Connect returns.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "facade/lumacast2_client_all.h"
#include "support/facade_kit.h"
#include "support/support.h"
#include "unifiedprotocol/engine/client_tls_context.h"
#include "upclient/support/receiver_pki.h"
#include "upclient/support/test_receiver.h"

using namespace Lumacast2;
using facadetest::ReceiverSet;

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

struct DetectCase {
  int generation;
};

class AutoDetect : public ::testing::TestWithParam<int> {};

// The winner's own threads stay (its connection); nothing else does.
TEST_P(AutoDetect, TheReceiversGenerationWins) {
  const int generation = GetParam();
  ReceiverSet receivers(generation);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  const std::size_t baseline = testsupport::threadCount();
  {
    auto facade = std::make_unique<Lumacast2ClientAll>();
    facade->SetReceiverPorts(receivers.ports());
    const auto start = Clock::now();
    const int result = facade->Connect("127.0.0.1", 0, 0, 3);
    EXPECT_GE(result, 0) << facade->GetErrorTextUtf8() << receivers.reports();
    EXPECT_EQ(facade->GetProtocolType(), generation);
    EXPECT_TRUE(facade->IsConnected());
    EXPECT_LT(ElapsedMs(start), 3000) << "a present receiver is found without waiting for the time-out";
    facade->Disconnect();
  }
  EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::threadCount() == baseline; },
                                     std::chrono::seconds(5)))
      << testsupport::threadCount() << " threads, " << baseline << " before";
}

INSTANTIATE_TEST_SUITE_P(Generations, AutoDetect,
                         ::testing::Values(PROTOCOL_TYPE_LMCV1, PROTOCOL_TYPE_UP, PROTOCOL_TYPE_LMCV2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Generation" + std::to_string(info.param);
                         });

// Checks a detection that finds no receiver: -6528001 "no protocol is
// compatible" within the time-out and one poll, protocol type 0, and the
// thread count back to where it was.
void ExpectNoWinner(const Lumacast2::ReceiverPorts& ports, int timeoutSeconds) {
  // A sanitizer's own helper thread starts with the first thread: it is
  // there before the baseline is taken.
  std::thread([] {}).join();
  const std::size_t baseline = testsupport::threadCount();
  // The time-out counts from the call; ending and joining the candidates
  // then fits in 100 ms. A busy machine can hold any one run up by more than
  // that, so the bound must hold for the fastest of three runs; everything
  // else must hold for each.
  const long bound = timeoutSeconds * 1000L + 100;
  long fastest = -1;
  for (int attempt = 0; attempt < 3 && !(fastest >= 0 && fastest <= bound); ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
    Lumacast2ClientAll facade;
    facade.SetReceiverPorts(ports);
    const auto start = Clock::now();
    EXPECT_EQ(facade.Connect("127.0.0.1", 0, 0, timeoutSeconds), -6528001);
    const long elapsed = ElapsedMs(start);
    if (fastest < 0 || elapsed < fastest) fastest = elapsed;
    EXPECT_NE(facade.GetErrorTextUtf8().find("no protocol is compatible"), std::string::npos)
        << facade.GetErrorTextUtf8();
    EXPECT_EQ(facade.GetProtocolType(), 0);
    EXPECT_FALSE(facade.IsConnected());
    EXPECT_EQ(testsupport::threadCount(), baseline) << "every connect thread and loser is joined";
  }
  EXPECT_LE(fastest, bound) << "ms for a time-out of " << timeoutSeconds << " s";
}

TEST(AutoDetectFailure, NothingListening) {
  ReceiverSet nothing(0);
  ExpectNoWinner(nothing.ports(), 1);
}

// Every candidate is refused at once: the detection answers as soon as the
// last of them has, not at the time-out. The refusals come within
// milliseconds of the call, and the answer within 100 ms of the last of
// them; a busy machine may hold a run up, so the fastest of three counts.
TEST(AutoDetectFailure, NothingListeningAnswersAsSoonAsEveryCandidateWasRefused) {
  // The unified protocol's candidate gets as far as its connection.
  upclienttest::receiverPki();
  ReceiverSet nothing(0);
  std::thread([] {}).join();
  const std::size_t baseline = testsupport::threadCount();
  long fastest = -1;
  for (int attempt = 0; attempt < 3 && !(fastest >= 0 && fastest <= 300); ++attempt) {
    Lumacast2ClientAll facade;
    facade.SetReceiverPorts(nothing.ports());
    const auto start = Clock::now();
    EXPECT_EQ(facade.Connect("127.0.0.1", 0, 0, 10), -6528001);
    const long elapsed = ElapsedMs(start);
    if (fastest < 0 || elapsed < fastest) fastest = elapsed;
    EXPECT_EQ(facade.GetProtocolType(), 0);
    EXPECT_EQ(testsupport::threadCount(), baseline) << "every connect thread and loser is joined";
  }
  EXPECT_LE(fastest, 300) << "ms with a time-out of 10 s";
}

// Every candidate's connection is taken and closed at once (a receiver
// that goes away while a sender connects): each generation's connect ends
// there, and the detection answers as soon as the last has, not at the
// time-out. The closes come within milliseconds of the call.
TEST(AutoDetectFailure, ClosedAtOnceAnswersAsSoonAsEveryCandidateWasClosed) {
  upclienttest::receiverPki();
  std::vector<int> listeners;
  auto listen = [&listeners]() -> std::uint16_t {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return 0;
    listeners.push_back(fd);
    return ntohs(address.sin_port);
  };
  Lumacast2::ReceiverPorts ports;
  ports.lmc1.command = {listen()};
  ports.unifiedControl = listen();
  ports.lmc2 = listen();
  ASSERT_EQ(listeners.size(), 3u);
  std::atomic<bool> closing{true};
  std::thread closer([&] {
    std::vector<pollfd> fds;
    for (int fd : listeners) fds.push_back({fd, POLLIN, 0});
    while (closing.load()) {
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      for (const pollfd& p : fds) {
        if (!(p.revents & POLLIN)) continue;
        const int taken = ::accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (taken >= 0) ::close(taken);
      }
    }
  });
  std::thread([] {}).join();
  const std::size_t baseline = testsupport::threadCount();
  long fastest = -1;
  for (int attempt = 0; attempt < 3 && !(fastest >= 0 && fastest <= 300); ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
    Lumacast2ClientAll facade;
    facade.SetReceiverPorts(ports);
    const auto start = Clock::now();
    EXPECT_EQ(facade.Connect("127.0.0.1", 0, 0, 10), -6528001);
    const long elapsed = ElapsedMs(start);
    if (fastest < 0 || elapsed < fastest) fastest = elapsed;
    EXPECT_EQ(facade.GetProtocolType(), 0);
    EXPECT_EQ(testsupport::threadCount(), baseline) << "every connect thread and loser is joined";
  }
  closing = false;
  closer.join();
  for (int fd : listeners) ::close(fd);
  EXPECT_LE(fastest, 300) << "ms with a time-out of 10 s";
}

// Abort ends an auto-detection that waits on listeners that never answer
// (every candidate inside its handshake) at once, from another thread, and
// every Connect after it fails without trying.
TEST(AutoDetectAbort, EndsAWaitingDetectionAtOnce) {
  std::vector<int> listeners;
  Lumacast2::ReceiverPorts ports;
  auto listen = [&listeners]() -> std::uint16_t {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return 0;
    listeners.push_back(fd);
    return ntohs(address.sin_port);
  };
  ports.lmc1.command = {listen()};
  ports.unifiedControl = listen();
  ports.lmc2 = listen();
  ASSERT_EQ(listeners.size(), 3u);
  std::thread([] {}).join();
  const std::size_t baseline = testsupport::threadCount();
  long fastest = -1;
  for (int attempt = 0; attempt < 3 && !(fastest >= 0 && fastest <= 300); ++attempt) {
    Lumacast2ClientAll facade;
    facade.SetReceiverPorts(ports);
    Clock::time_point ended;
    std::int32_t result = 0;
    std::thread connect([&] {
      result = facade.Connect("127.0.0.1", 0, 0, 10);
      ended = Clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto asked = Clock::now();
    facade.Abort();
    connect.join();
    const long took = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - asked).count());
    if (fastest < 0 || took < fastest) fastest = took;
    EXPECT_EQ(result, -6528001);
    EXPECT_FALSE(facade.IsConnected());
    EXPECT_EQ(testsupport::threadCount(), baseline) << "every connect thread and loser is joined";
    const auto again = Clock::now();
    EXPECT_EQ(facade.Connect("127.0.0.1", 0, 0, 10), -6528001);
    EXPECT_LT(ElapsedMs(again), 100) << "a given-up facade does not try again";
  }
  EXPECT_LE(fastest, 300) << "ms from Abort to the end of Connect";
  for (int fd : listeners) ::close(fd);
}

// TLS is spoken on the unified protocol's port, but no JSON-RPC: the session
// never comes up, which is the same failure as an unreachable receiver.
TEST(AutoDetectFailure, TlsServerWithoutJsonRpc) {
  if (!testsupport::toolAvailable("openssl")) GTEST_SKIP() << "openssl missing";
  const upclienttest::ReceiverPki& pki = upclienttest::receiverPki();
  testsupport::ScratchDir dir("facade-tls");
  testsupport::PeerOptions options;
  options.logPath = dir.file("s_server.log");
  testsupport::PeerProcess server({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", pki.certificate,
                                   "-key", pki.key},
                                  options);
  ASSERT_TRUE(server.started()) << server.error();
  std::uint16_t port = 0;
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        const std::string log = testsupport::readFile(dir.file("s_server.log"));
        const auto at = log.find("ACCEPT 127.0.0.1:");
        if (at == std::string::npos) return false;
        port = static_cast<std::uint16_t>(std::stoi(log.substr(at + 17)));
        return true;
      },
      std::chrono::seconds(10), &server));
  ReceiverSet nothing(0);
  Lumacast2::ReceiverPorts ports = nothing.ports();
  ports.unifiedControl = port;
  ExpectNoWinner(ports, 2);
}

// Without a usable receivers' authority the unified-protocol candidate
// cannot try the receiver (nothing runs unverified). The detection goes on
// with the other generations, and a result without a winner names the
// missing setting instead of passing over it in silence.
TEST(AutoDetectFailure, MissingReceiversAuthorityIsNamedInTheResult) {
  const std::string trusted = upclienttest::receiverPki().authority;
  ReceiverSet receivers(PROTOCOL_TYPE_UP);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  testsupport::ScratchDir dir("facade-ca");
  unifiedprotocol::setReceiverAuthorityFile(dir.file("missing.pem"));
  Lumacast2ClientAll facade;
  facade.SetReceiverPorts(receivers.ports());
  const auto start = Clock::now();
  EXPECT_EQ(facade.Connect("127.0.0.1", 0, 0, 20), -6528001);
  EXPECT_LT(ElapsedMs(start), 10000) << "every other candidate is refused at once";
  const std::string text = facade.GetErrorTextUtf8();
  EXPECT_NE(text.find("no protocol is compatible"), std::string::npos) << text;
  EXPECT_NE(text.find("unified protocol not tried"), std::string::npos) << text;
  EXPECT_NE(text.find("LUMACAST_RECEIVER_CA_FILE"), std::string::npos) << text;
  EXPECT_EQ(facade.GetProtocolType(), 0);
  EXPECT_TRUE(receivers.up()->events("session").empty()) << receivers.reports();

  // With the authority there, the same facade finds the receiver.
  unifiedprotocol::setReceiverAuthorityFile(trusted);
  EXPECT_GE(facade.Connect("127.0.0.1", 0, 0, 5), 0) << facade.GetErrorTextUtf8() << receivers.reports();
  EXPECT_EQ(facade.GetProtocolType(), PROTOCOL_TYPE_UP);
  facade.Disconnect();
}

// The unified-protocol candidate that cannot try ends at once, and so does
// the first generation's on a refused port: the second generation's
// candidate still counts as connecting until its own attempt has ended, also
// before its thread got going, and wins every time.
TEST(AutoDetectFailure, SecondGenerationWinsWhenTheOthersEndAtOnce) {
  const std::string trusted = upclienttest::receiverPki().authority;
  ReceiverSet receivers(PROTOCOL_TYPE_LMCV2);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  testsupport::ScratchDir dir("facade-ca");
  unifiedprotocol::setReceiverAuthorityFile(dir.file("missing.pem"));
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    Lumacast2ClientAll facade;
    facade.SetReceiverPorts(receivers.ports());
    EXPECT_GE(facade.Connect("127.0.0.1", 0, 0, 5), 0) << facade.GetErrorTextUtf8() << receivers.reports();
    EXPECT_EQ(facade.GetProtocolType(), PROTOCOL_TYPE_LMCV2);
    facade.Disconnect();
  }
  unifiedprotocol::setReceiverAuthorityFile(trusted);
}

}  // namespace
