// The command client's first-generation broadcast discovery, in network
// namespaces of the test's own (broadcasts never leave them).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "lmc1/cmd_client.h"
#include "platform/sockets.h"
#include "support/netns_lab.h"

namespace {

namespace plat = lumacast::platform;

// A first-generation receiver's discovery responder: answers every "VYRS"
// on its port with its 128-byte record, twice, and once with a short
// datagram and a query of its own that the sender must ignore.
class Responder {
 public:
  // Returns only when the thread has either bound its port or failed, so ready() gives a final
  // answer and no query can be sent before the responder listens.
  Responder(const std::string& ns, std::uint16_t port) {
    thread_ = std::thread([this, ns, port] {
      // A network namespace applies to the calling thread, and a socket belongs to the namespace
      // it was opened in. The thread therefore enters first and opens the socket afterwards.
      testsupport::NetnsEntry inside(ns);
      const int s = plat::openUdpSocket(AF_INET);
      plat::setBroadcast(s, true);
      if (!inside.entered() || !plat::bindSocket(s, "0.0.0.0", port)) {
        // -1 also ends the constructor's wait; leaving the value at 0 would hang the test.
        ready_ = -1;
        plat::closeSocket(s);
        return;
      }
      ready_ = 1;
      std::uint8_t record[128] = {'Q', 'V', 'Y', 'R', 10, 200, 1, 1};
      // The rest of the record is zero, which ends the name after its 12 letters.
      std::memcpy(record + 16, "Meeting Room", 12);
      record[88] = 0x01;
      // The version is stored high byte first: 0x0128 = 256 + 40 = 296.
      record[89] = 0x28;  // version 296
      record[79] = 0xA0;
      while (!stop_) {
        // The 50 ms limit lets the loop look at stop_ regularly, so the destructor does not wait
        // for another query.
        if (plat::waitSocket(s, plat::kWaitReadable, 50) <= 0) continue;
        char query[64];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const int n = plat::socketRecvFrom(s, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // Only the exact four bytes count as a query; other traffic is neither answered nor
        // counted.
        if (n != 4 || std::memcmp(query, "VYRS", 4) != 0) continue;
        ++queries_;
        auto* to = reinterpret_cast<sockaddr*>(&from);
        plat::socketSendTo(s, "VYRS", 4, 0, to, length);
        // This has the right first four bytes but only 10 of the 128, so a client that checks the
        // prefix alone would take it for a receiver.
        plat::socketSendTo(s, "QVYR-short", 10, 0, to, length);
        plat::socketSendTo(s, record, sizeof record, 0, to, length);
        plat::socketSendTo(s, record, sizeof record, 0, to, length);
      }
      plat::closeSocket(s);
    });
    while (ready_ == 0) std::this_thread::yield();
  }
  ~Responder() {
    // The flag must be set before the join, because the thread's loop ends on nothing else.
    stop_ = true;
    thread_.join();
  }
  bool ready() const { return ready_ == 1; }
  int queries() const { return queries_; }

 private:
  // 0 while starting, 1 once bound, -1 on failure. It is atomic because the thread writes it while
  // the constructor polls it.
  std::atomic<int> ready_{0};
  std::atomic<bool> stop_{false};
  std::atomic<int> queries_{0};
  std::thread thread_;
};

TEST(DeviceDiscoverTest, EachReceiverOnceAndNeverOurOwnQuery) {
  testsupport::NetnsLab lab(1);
  if (!lab.skipReason().empty()) GTEST_SKIP() << lab.skipReason();
  Responder responder(lab.receiver(1), 1048);
  ASSERT_TRUE(responder.ready());
  // Only the test's thread moves to the client side; the responder's thread stays in its own
  // namespace. Ports are separate per namespace, so both sides can use 1048.
  testsupport::NetnsEntry inside(lab.client());
  ASSERT_TRUE(inside.entered());
  CmdClient client;
  std::vector<Lmc1DeviceRecord> devices;
  EXPECT_EQ(client.DeviceDiscover(devices, nullptr, false, 1047, 1049, 2, true), 0);
  // The four datagrams sent for a query must come down to one entry: the echo and the short one
  // are ignored, and the second record is a duplicate.
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].Name(), "Meeting Room");
  EXPECT_EQ(devices[0].ProtocolVersion(), 296);
  EXPECT_FALSE(devices[0].FullEncryption()) << "versions 294 to 297 lose their encryption bits";
  // At least one, since a client may repeat its query during the search.
  EXPECT_GE(responder.queries(), 1);

  // Stop at the first answer.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.DeviceDiscover(devices, nullptr, true, 1047, 1049, 5, false), 0);
  // The list already held one device from the first search, and the same receiver must not be
  // added to it again.
  EXPECT_EQ(devices.size(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(DeviceDiscoverTest, NoSocketAtAllIsAnError) {
  testsupport::NetnsLab lab(0);
  if (!lab.skipReason().empty()) GTEST_SKIP() << lab.skipReason();
  testsupport::NetnsEntry inside(lab.client());
  ASSERT_TRUE(inside.entered());
  // Both ports taken by sockets that do not share them.
  const int a = plat::openUdpSocket(AF_INET), b = plat::openUdpSocket(AF_INET);
  // Binding in the lab's own namespace means that these ports cannot already be in use by the
  // host.
  ASSERT_TRUE(plat::bindSocket(a, "0.0.0.0", 1047));
  ASSERT_TRUE(plat::bindSocket(b, "0.0.0.0", 1048));
  CmdClient client;
  std::vector<Lmc1DeviceRecord> devices;
  // The range covers exactly the two taken ports, so no socket can be opened. That has to be an
  // error, different from a search that finds no device and returns normally.
  EXPECT_EQ(client.DeviceDiscover(devices, nullptr, false, 1047, 1048, 1, false), -6528104);
  EXPECT_NE(client.GetErrorTextUtf8().find("[1047, 1048]"), std::string::npos) << client.GetErrorTextUtf8();
  plat::closeSocket(a);
  plat::closeSocket(b);
}

}  // namespace
