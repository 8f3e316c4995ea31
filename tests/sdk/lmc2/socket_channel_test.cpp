// The socket channel against real listeners on 127.0.0.1.
#include "sdk/lmc2/socket_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "foundation/wide_text.h"
#include "platform/sockets.h"
#include "platform/time_services.h"
#include "support/raw_peer.h"

namespace plat = lumacast::platform;
using lmc2test::Listener;

namespace {

// A port on which nothing listens (bound once, then released).
std::uint16_t closedPort() {
  Listener l;
  const std::uint16_t port = l.port();
  l.close();
  return port;
}

// Asks the socket itself who its peer is, not the channel. The port stays 0 if nothing is filled
// in, which matches no listener.
std::uint16_t connectedPeerPort(SocketChannel& channel) {
  std::string host;
  std::uint16_t port = 0;
  plat::peerAddress(channel.GetSocket(), &host, &port);
  return port;
}

// A listener whose accept queue is full: a further connect hangs in SYN.
struct HangingPort {
  // Nothing accepts here, so completed connects stay in the queue of a listener with backlog 0.
  // The first connect that fails within 200 ms shows the queue is full; the earlier ones are kept
  // open to hold their places. With no filler at all the tests skip.
  HangingPort() {
    listener = plat::listenTcp("127.0.0.1", 0, 0, &port);
    for (int i = 0; i < 16; ++i) {
      const int s = plat::connectTcp("127.0.0.1", port, 200);
      if (s < 0) break;
      fillers.push_back(s);
    }
  }
  ~HangingPort() {
    for (int s : fillers) plat::closeSocket(s);
    plat::closeSocket(listener);
  }
  int listener = -1;
  std::uint16_t port = 0;
  std::vector<int> fillers;
};

}  // namespace

TEST(SocketChannel, PicksTheOnlyOpenPortAndLeavesNoSockets) {
  Listener open;
  // Counted after the listener was opened, so any difference later belongs to the channel.
  const int before = lmc2test::openDescriptorCount();
  SocketChannel channel;
  ASSERT_EQ(0, channel.OpenSocket("127.0.0.1", {closedPort(), closedPort(), open.port()}, 2));
  EXPECT_EQ(open.port(), connectedPeerPort(channel));
  // Only the chosen socket is left.
  EXPECT_EQ(before + 1, lmc2test::openDescriptorCount());
  channel.Close();
  EXPECT_EQ(before, lmc2test::openDescriptorCount());
}

TEST(SocketChannel, EarlierOfTwoOpenPortsWins) {
  // Neither listener accepts, but the system completes both handshakes, so both ports are usable
  // and their order in the list decides.
  Listener first, second;
  SocketChannel channel;
  ASSERT_EQ(0, channel.OpenSocket("127.0.0.1", {first.port(), second.port()}, 2));
  EXPECT_EQ(first.port(), connectedPeerPort(channel));
}

TEST(SocketChannel, RefusedConnectsNeverCountAsConnected) {
  const int before = lmc2test::openDescriptorCount();
  SocketChannel channel;
  const std::uint32_t start = plat::tickCountMs();
  // Kept in variables because the error text must name these two ports in the order given.
  const std::uint16_t a = closedPort(), b = closedPort();
  EXPECT_EQ(-6528001, channel.OpenSocket("127.0.0.1", {a, b}, 3));
  EXPECT_LT(plat::tickCountMs() - start, 1000u) << "every port refused: no reason to wait";
  EXPECT_EQ(SocketWrapper::kInvalid, channel.GetSocket());
  const std::string text = WideToUtf8(channel.GetErrorText());
  EXPECT_NE(std::string::npos, text.find("IP:127.0.0.1 Port:" + std::to_string(a) + " " +
                                         std::to_string(b) + " "))
      << text;
  EXPECT_EQ(before, lmc2test::openDescriptorCount());
}

TEST(SocketChannel, TimeoutZeroFailsWithoutWaiting) {
  Listener open;
  SocketChannel channel;
  // The port is open, so only the zero time-out can cause the failure.
  EXPECT_EQ(-6528001, channel.OpenSocket("127.0.0.1", {open.port()}, 0));
  EXPECT_FALSE(channel.GetLocalAddress(nullptr));
}

TEST(SocketChannel, AbortEndsAPendingOpenQuickly) {
  HangingPort hanging;
  if (hanging.fillers.empty()) GTEST_SKIP() << "could not fill an accept queue here";
  SocketChannel channel;
  std::uint32_t abortedAt = 0;
  std::thread aborter([&] {
    plat::sleepMs(150);
    abortedAt = plat::tickCountMs();
    channel.SetAbort(true);
  });
  const int r = channel.OpenSocket("127.0.0.1", {hanging.port}, 5);
  // Taken before the join so that waiting for the thread is not counted; abortedAt is read only
  // after the join, which makes it visible here. Had the open ended before the abort, the unsigned
  // difference would wrap to a huge value and fail the check.
  const std::uint32_t endedAt = plat::tickCountMs();
  aborter.join();
  EXPECT_EQ(-6528001, r);
  // Far under the 5 s time-out, with room for a busy machine's scheduling.
  EXPECT_LE(endedAt - abortedAt, 1000u);
}

TEST(SocketChannel, TimeoutIsKeptOnAHangingPort) {
  HangingPort hanging;
  if (hanging.fillers.empty()) GTEST_SKIP() << "could not fill an accept queue here";
  SocketChannel channel;
  const std::uint32_t start = plat::tickCountMs();
  EXPECT_EQ(-6528001, channel.OpenSocket("127.0.0.1", {hanging.port}, 1));
  const std::uint32_t took = plat::tickCountMs() - start;
  // The lower bound shows the full second was waited, the upper one leaves 100 ms for the channel
  // to give up.
  EXPECT_GE(took, 1000u);
  EXPECT_LT(took, 1100u);
}

TEST(SocketChannel, TextThatIsNoAddressCreatesNoSocket) {
  const int before = lmc2test::openDescriptorCount();
  SocketChannel channel;
  // Host names are not looked up: the text yields no address, so the message has nothing between
  // "IP:" and "Port:". Those first 45 characters are compared.
  EXPECT_EQ(-6528001, channel.OpenSocket("receiver.local", {1234}, 1));
  EXPECT_EQ(before, lmc2test::openDescriptorCount());
  EXPECT_EQ("No TCP connection could be built to IP: Port:", WideToUtf8(channel.GetErrorText()).substr(0, 45));
}

TEST(SocketChannel, EmptyPortListAndSecondOpenAreRefused) {
  Listener open;
  SocketChannel channel;
  // The refusal leaves the channel usable, as the next open succeeds.
  EXPECT_EQ(-6528004, channel.OpenSocket("127.0.0.1", {}, 1));
  ASSERT_EQ(0, channel.OpenSocket("127.0.0.1", {open.port()}, 1));
  // Remembered to show that the refused second open neither replaces nor closes the connection in
  // use.
  const int socket = channel.GetSocket();
  EXPECT_EQ(-6528005, channel.OpenSocket("127.0.0.1", {open.port()}, 1));
  EXPECT_EQ(socket, channel.GetSocket());
  EXPECT_TRUE(channel.GetLocalAddress(nullptr));
}

TEST(SocketChannel, SendAndReceiveAfterCloseAreRefused) {
  Listener open;
  SocketChannel channel;
  ASSERT_EQ(0, channel.OpenSocket("127.0.0.1", {open.port()}, 1));
  channel.Close();
  char byte = 0;
  EXPECT_EQ(-6527004, channel.Send("x", 1, 0));
  EXPECT_NE(std::string::npos, WideToUtf8(channel.GetErrorText()).find("Invalid m_Socket"));
  EXPECT_EQ(-6527004, channel.RecvDefault(&byte, 1, 0));
}

TEST(SocketChannel, SendToAClosedPeerFailsWithoutSignal) {
  Listener open;
  SocketChannel channel;
  ASSERT_EQ(0, channel.OpenSocket("127.0.0.1", {open.port()}, 1));
  { lmc2test::RawPeer peer(open.accept()); }
  std::string block(1 << 16, 'x');
  int r = 0;
  // The first sends may still succeed, because the data only goes into the socket buffer before
  // the peer's reset arrives. Up to 50 blocks of 65,536 bytes give the error time to show. A
  // SIGPIPE would end the whole test program here.
  for (int i = 0; i < 50 && r >= 0; ++i) r = channel.Send(block.data(), static_cast<int>(block.size()), 0);
  EXPECT_LT(r, 0);
  // The failed send also leaves the channel without a connection.
  EXPECT_FALSE(channel.GetLocalAddress(nullptr));
}

// With descriptors above 1,024 in use the waits still work (poll, not select).
TEST(SocketChannel, WorksWithDescriptorsAboveTheSelectLimit) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_max < 1300) GTEST_SKIP() << "descriptor limit too low";
  const rlimit saved = limit;
  // Raises the soft limit to 1,300 if it is lower and never reduces a higher one; the hard limit
  // was checked above.
  limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, 1300);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
  std::vector<int> filler;
  // New descriptors take the lowest free number, so 1,100 open files push the sockets opened next
  // above 1,024.
  for (int i = 0; i < 1100; ++i) filler.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  {
    Listener open;
    SocketChannel channel;
    ASSERT_EQ(0, channel.OpenSocket("127.0.0.1", {closedPort(), open.port()}, 2));
    EXPECT_GT(channel.GetSocket(), 1024);
    lmc2test::RawPeer peer(open.accept());
    ASSERT_TRUE(peer.write("ping"));
    EXPECT_EQ(2, channel.WaitReadable());
    char buf[4];
    EXPECT_EQ(4, channel.RecvDefault(buf, 4, 0));
  }
  // The listener, channel and peer have gone with their block, so only the fillers remain to be
  // closed before the old limit returns.
  for (int fd : filler) ::close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
}
