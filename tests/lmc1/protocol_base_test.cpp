// The command transport against the test receiver: connecting to several
// ports, framing and resynchronisation, requests, time-outs and losses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/netns_lab.h"
#include "foundation/wait_utils.h"
#include "lmc1/support/capturing_log.h"
#include "lmc1/support/receiver_process.h"
#include "lmc1/support/recording_cmd_client.h"
#include "platform/sockets.h"
#include "platform/time_services.h"

namespace {

using lmc1test::CapturingLog;
using lmc1test::ReceiverProcess;
using lmc1test::RecordingCmdClient;
using Clock = std::chrono::steady_clock;

// A loopback port nothing listens on (taken from the kernel, then freed).
std::uint16_t FreePort() {
  std::uint16_t port = 0;
  // Port 0 lets the kernel choose, and the chosen number comes back through the last argument.
  const int s = lumacast::platform::listenTcp("127.0.0.1", 0, 1, &port);
  // With the listener closed again, a connect to this port is refused at once, which the callers
  // rely on for their timing.
  lumacast::platform::closeSocket(s);
  return port;
}

// Asks the connected socket for its peer, so the tests learn which of several candidate ports won
// without trusting the client's own account.
std::uint16_t PeerPort(CmdClient& client) {
  std::uint16_t port = 0;
  lumacast::platform::peerAddress(client.GetSocket(), nullptr, &port);
  return port;
}

// The client is declared last and is therefore destroyed first. The log and the counter it points
// to must still exist while it shuts down, so keep this order of members.
class TransportTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here returns from this helper only; the calling test carries on.
  void Connect(ReceiverProcess& receiver) {
    ASSERT_TRUE(receiver.ready());
    client.SetLog(&log);
    ASSERT_EQ(client.ConnectByHost("127.0.0.1", {receiver.port("command")}, 5), 0) << client.GetErrorTextUtf8();
  }

  CapturingLog log;
  std::atomic<int> closes{0};
  RecordingCmdClient client{&closes};
};

TEST_F(TransportTest, NothingListeningGivesNoConnectionWithHostAndPortsAtOnce) {
  const std::uint16_t a = FreePort(), b = FreePort();
  client.SetLog(&log);
  const auto start = Clock::now();
  // A refused connect is never "built": the result is not the handshake
  // failure, and nobody waits for the time-out once every port refused.
  EXPECT_EQ(client.ConnectByHost("127.0.0.1", {a, b}, 5), -6528001);
  // The limit of 2 seconds is well below the time-out of 5, so waiting out the time-out would fail
  // the test.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  const std::string text = client.GetErrorTextUtf8();
  // Each port in the message is followed by a space, including the last one, and the ports stand
  // in the order they were passed.
  EXPECT_NE(text.find("No TCP connection could be built to IP:127.0.0.1 Port:" + std::to_string(a) + " " +
                      std::to_string(b) + " "),
            std::string::npos)
      << text;
  EXPECT_FALSE(client.IsConnected());
}

// One port refuses and the other accepts but never answers. Because one connection was built, the
// result is the handshake error and not -6528001, and it comes only when the full second is over.
TEST_F(TransportTest, SilentPortGivesHandshakeFailureAfterTheTimeOut) {
  ReceiverProcess receiver({"--silent-port", "0"});
  ASSERT_TRUE(receiver.ready());
  const auto start = Clock::now();
  EXPECT_EQ(client.ConnectByHost("127.0.0.1", {FreePort(), receiver.port("silent")}, 1), -6528006);
  const auto elapsed = Clock::now() - start;
  // The lower bound leaves 50 ms for timer differences, yet still shows that the refused port did
  // not end the wait early.
  EXPECT_GE(elapsed, std::chrono::milliseconds(950));
  EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
  EXPECT_NE(client.GetErrorTextUtf8().find("server handshake was failed"), std::string::npos);
  EXPECT_FALSE(receiver.waitForEvent("rock").isNull()) << "the candidate was sent its keep-alive";
}

// The silent port comes first in the list, so the answer to the handshake decides and not the
// order of the ports or the first finished connect.
TEST_F(TransportTest, ThePortThatAnswersTheHandshakeWins) {
  ReceiverProcess receiver({"--silent-port", "0", "--command-port", "0"});
  ASSERT_TRUE(receiver.ready());
  client.SetLog(&log);
  ASSERT_EQ(client.ConnectByHost("127.0.0.1", {receiver.port("silent"), receiver.port("command")}, 5), 0);
  EXPECT_EQ(PeerPort(client), receiver.port("command"));
  EXPECT_NE(log.count("OpenSocket use port# " + std::to_string(receiver.port("command"))), 0u);
  // The losing candidate is closed by the client.
  EXPECT_FALSE(receiver.waitFor([](const Json::Value& l) { return l["ev"] == "closed" && l["channel"] == "silent"; })
                   .isNull());
}

// The real command ports, both at once: in a namespace of the test's own,
// one port keeps silent and the other answers, both ways round.
TEST(TransportNetnsTest, BothCommandPortsAtOnceAndTheOneThatAnswersWins) {
  testsupport::NetnsLab lab(1);
  if (!lab.skipReason().empty()) GTEST_SKIP() << lab.skipReason();
  const std::string host = testsupport::NetnsLab::receiverAddress(1);
  const std::vector<std::uint16_t> ports(std::begin(CmdClient::kDefaultCommandPorts),
                                         std::end(CmdClient::kDefaultCommandPorts));
  // The second round swaps the roles, so a client that simply favoured one of the two default
  // ports would fail in one of them.
  for (int answering : {3268, 389}) {
    const int silent = answering == 3268 ? 389 : 3268;
    ReceiverProcess receiver({"--bind", host, "--command-port", std::to_string(answering), "--silent-port",
                              std::to_string(silent)},
                             lab.receiver(1));
    ASSERT_TRUE(receiver.ready());
    // On Linux a socket belongs to the network namespace of the thread that creates it. The client
    // must therefore be made and connected after this entry, and being declared later it is also
    // destroyed before the entry ends.
    testsupport::NetnsEntry inside(lab.client());
    ASSERT_TRUE(inside.entered());
    RecordingCmdClient client;
    ASSERT_EQ(client.ConnectByHost(host, ports, 5), 0) << client.GetErrorTextUtf8();
    EXPECT_EQ(PeerPort(client), answering);
    EXPECT_FALSE(receiver.waitFor([&](const Json::Value& l) { return l["ev"] == "rock" && l["port"] == answering; })
                     .isNull());
    // The silent port may or may not have been sent its keep-alive before
    // the other one answered (nothing promises it); a connection it got is
    // closed by the client.
    if (!receiver.waitFor([](const Json::Value& l) { return l["ev"] == "connect" && l["channel"] == "silent"; },
                          std::chrono::seconds(2))
             .isNull()) {
      EXPECT_FALSE(
          receiver.waitFor([](const Json::Value& l) { return l["ev"] == "closed" && l["channel"] == "silent"; })
              .isNull());
    }
    // A complete request after the choice shows that the winning connection is usable and not
    // merely open.
    EXPECT_GT(client.GetSenderCount(), 0);
  }
}

// The eight raw bytes are 01 02 03 and then "vyrc" with a zero, which breaks off the frame prefix
// "vyrcmd" at its fifth byte. The reader drops one byte at a time and tries again, hence eight log
// lines.
TEST_F(TransportTest, GarbageBeforeAFrameIsDroppedByteByByte) {
  ReceiverProcess receiver({"--command-port", "0"});
  Connect(receiver);
  // Bytes that are no prefix, one that starts like one, then a real event.
  ASSERT_TRUE(receiver.command("raw 0102037679726300"));
  ASSERT_TRUE(receiver.command("event 9AB6"));
  // The event is code 9A with the data byte B6, which is 182 in decimal. Its acknowledgement
  // carries the next code, 9B.
  EXPECT_TRUE(client.waitForCall("OnDeviceNotice 182"));
  const Json::Value ack = receiver.waitForEvent("ack");
  EXPECT_EQ(ack["code"].asInt64(), 0x9B);
  EXPECT_EQ(ack["result"].asInt64(), 1);
  EXPECT_TRUE(log.contains("unknown prefix data 0x01"));
  EXPECT_EQ(log.count("NetworkThread unknown prefix data"), 8u);
  // A request and its answer must work on the same stream, which would fail if a byte too many or
  // too few had been dropped.
  EXPECT_EQ(client.GetSenderCount(), 1) << "the stream is in step again";
}

TEST_F(TransportTest, AnswerAfterItsTimeOutIsAnExceptionalEventAndResynced) {
  // The answer to 0x82 comes after 1.5 s, half a second after the request gave up. It must neither
  // break the connection nor be taken for the answer to a later request.
  ReceiverProcess receiver({"--command-port", "0", "--status", "0506"});
  Connect(receiver);
  ASSERT_TRUE(receiver.command("delay 82 1500"));
  const auto start = Clock::now();
  EXPECT_EQ(client.RequestCommand(0x82, 0x83, L"GetDeviceStatus", std::string(), true, 1), -6528101);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(990));
  EXPECT_NE(client.GetErrorTextUtf8().find(
                "GetDeviceStatus command failed to receive response packet within 1 seconds."),
            std::string::npos)
      << client.GetErrorTextUtf8();
  // Wait for the late answer to be consumed before asking again; otherwise it could still be on
  // its way when the next request of the same kind starts.
  ASSERT_TRUE(log.waitForLine("got exceptional event 0x83"));
  ASSERT_TRUE(receiver.command("delay 82 0"));
  std::uint8_t status[2] = {};
  EXPECT_EQ(client.GetDeviceStatus(status), 0);
  EXPECT_EQ(status[0], 5);
  EXPECT_EQ(status[1], 6);
  // A request that times out is not a lost connection, so no close was reported.
  EXPECT_EQ(closes, 0);
}

// A result of 0 means here that the command was sent, not that it was answered. Returning in under
// 1000 ms while the answer is delayed by 1500 ms proves that nobody waited, and the answer later
// arrives without a request to claim it.
TEST_F(TransportTest, RequestWithTimeOutZeroSendsAndDoesNotWait) {
  ReceiverProcess receiver({"--command-port", "0"});
  Connect(receiver);
  ASSERT_TRUE(receiver.command("delay 82 1500"));
  const auto start = Clock::now();
  EXPECT_EQ(client.RequestCommand(0x82, 0x83, L"GetDeviceStatus", std::string(), true, 0), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(receiver.waitForRequest("GetDeviceStatus").isNull());
  EXPECT_TRUE(log.waitForLine("got exceptional event 0x83"));
}

TEST_F(TransportTest, PeerCloseIsReportedOnceWithGracefulClose) {
  ReceiverProcess receiver({"--command-port", "0"});
  Connect(receiver);
  ASSERT_TRUE(receiver.command("close"));
  ASSERT_TRUE(client.waitForCall("OnConnectClose"));
  EXPECT_FALSE(client.IsConnected());
  // The owner closes after the loss was already reported, and the counter must stay at 1.
  client.CloseConnect();
  EXPECT_EQ(closes, 1);
  // The reason for the loss is checked in the log, since no request was waiting that could have
  // returned it.
  EXPECT_TRUE(log.contains("ErrorCode=-6528002"));
}

TEST(TransportCloseTest, CloseByTheOwnerIsNotReported) {
  std::atomic<int> closes{0};
  ReceiverProcess receiver({"--command-port", "0"});
  ASSERT_TRUE(receiver.ready());
  {
    RecordingCmdClient client(&closes);
    ASSERT_EQ(client.ConnectByHost("127.0.0.1", {receiver.port("command")}, 5), 0);
    client.CloseConnect();
    // After the owner's close, ReConnect returns an error whose text names m_strHost.
    EXPECT_EQ(client.ReConnect(), -6527004);
    EXPECT_NE(client.GetErrorTextUtf8().find("m_strHost"), std::string::npos);
  }
  // The counter is read after the client has been destroyed, so a report made during destruction
  // would be caught as well.
  EXPECT_EQ(closes, 0);
}

// A request issued from inside the message pump of a waiting request of the
// same object fails at once instead of nesting.
RecordingCmdClient* gPumpedClient = nullptr;
// 1 marks that no nested request has finished yet. It is also what a successful GetSenderCount
// returns in this test, so a nested request that succeeded would leave the mark and fail the final
// check.
std::atomic<int> gNestedResult{1};

void NestingPump(WindowHandle, PumpKind) {
  // Once a nested result other than 1 is stored, later pump calls do nothing, so the outer request
  // can finish undisturbed.
  if (gPumpedClient && gNestedResult == 1) gNestedResult = gPumpedClient->GetSenderCount();
}

TEST_F(TransportTest, RequestFromInsideTheMessagePumpIsRefused) {
  ReceiverProcess receiver({"--command-port", "0"});
  Connect(receiver);
  // Delaying the answer to 0xBC, the command behind GetSenderCount, by 200 ms keeps the outer
  // request waiting long enough for the pump to run.
  ASSERT_TRUE(receiver.command("delay bc 200"));
  gPumpedClient = &client;
  SetMessagePump(NestingPump);
  const int outer = client.GetSenderCount();
  // The pump is global and would otherwise go on running for later tests, with a pointer to a
  // client that is gone.
  SetMessagePump(nullptr);
  gPumpedClient = nullptr;
  // Refusing the nested request must not disturb the outer one, which still gets its answer.
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(gNestedResult, -6527002);
}

// select() cannot handle descriptors from FD_SETSIZE, usually 1024, upwards. This test makes the
// client's socket such a descriptor.
TEST_F(TransportTest, DescriptorsAbove1024Work) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 1200) {
    // The soft limit may be raised without privileges, but only up to the hard limit, hence the
    // minimum of the two.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2048);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 1200) GTEST_SKIP() << "no room for 1200 descriptors";
  }
  std::vector<int> filler;
  // open() returns the lowest free number, so 1100 open files push the next socket past 1024.
  // O_CLOEXEC keeps them out of programs started afterwards.
  for (int i = 0; i < 1100; ++i) filler.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  ReceiverProcess receiver({"--command-port", "0"});
  Connect(receiver);
  EXPECT_GT(client.GetSocket(), 1024);
  // Connecting is not enough; a full request shows that waiting for data works on the high
  // descriptor too.
  EXPECT_EQ(client.GetSenderCount(), 1);
  client.CloseConnect();
  for (int fd : filler) close(fd);
}

}  // namespace

namespace {

// The bare transport as a port probe: a local listener counts as taken, a
// free port answers at once with "no connection".
TEST(TransportProbeTest, BareTransportProbesALocalPort) {
  std::uint16_t busy = 0;
  // Nothing ever accepts from this listener. The kernel completes the connection from the backlog,
  // and that is enough for the bare transport, which expects no answer from the other side.
  const int listener = lumacast::platform::listenTcp("127.0.0.1", 0, 4, &busy);
  ASSERT_GE(listener, 0);
  {
    ProtocolBase probe;
    EXPECT_EQ(probe.OpenConnect("127.0.0.1", {busy}, 1, 1), 0);
    EXPECT_TRUE(probe.IsConnected());
    probe.CloseConnect();
  }
  lumacast::platform::closeSocket(listener);
  ProtocolBase probe;
  const auto start = Clock::now();
  EXPECT_EQ(probe.OpenConnect("127.0.0.1", {FreePort()}, 1, 1), -6528001);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900)) << "a refused port does not wait for the second";
}

}  // namespace

namespace {

// A command client whose dispatcher is held in the forwarded-message
// handler until the test lets it go.
class HeldClient : public RecordingCmdClient {
 public:
  // The order matters: a dispatcher still held in OnForwardMessage could not finish, so it is
  // released first. The threads must then stop here, while the lock, the conditions and this
  // override still exist.
  ~HeldClient() override {
    Release();
    StopCommandThreads();
  }
  // Runs on the dispatcher, so blocking here stops the handling of further events while the
  // network side goes on reading. The id is recorded under the lock before the waiter is woken,
  // and the base class then does the normal work.
  int OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::string& data, std::string& reply) override {
    {
      std::unique_lock<std::mutex> guard(lock_);
      // The condition is tested before and after each wait, so an early Release or a spurious
      // wake-up does no harm.
      released_.wait(guard, [this] { return open_; });
      ids_.push_back(id);
    }
    changed_.notify_all();
    return CmdClient::OnForwardMessage(id, size, data, reply);
  }
  // The gate opens for good: nothing sets open_ back, so a second call, such as the one from the
  // destructor, changes nothing.
  void Release() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      open_ = true;
    }
    released_.notify_all();
  }
  // Returns false when fewer than n events were handled within the limit, so a lost event ends in
  // a failed check and not in a hang.
  bool WaitHandled(std::size_t n, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return ids_.size() >= n; });
  }
  std::vector<std::uint32_t> Ids() {
    std::lock_guard<std::mutex> guard(lock_);
    return ids_;
  }

 private:
  std::mutex lock_;
  std::condition_variable released_, changed_;
  bool open_ = false;
  std::vector<std::uint32_t> ids_;
};

// Most significant byte first: 1500 is 0x5DC and becomes 00 00 05 DC.
std::string Be32(std::uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

// A receiver's forwarded message that wants no reply.
std::string ForwardedEvent(std::uint32_t id, std::size_t size) {
  // The length 9 is needed because the literal contains zero bytes and would otherwise end after
  // "vyrcmd". After these 9 bytes come 4 + 4 + 1 + 23 = 32 fixed bytes and then the payload, so a
  // frame has 41 + size bytes.
  return std::string("vyrcmd\0\0\xC0", 9) + Be32(id) + Be32(static_cast<std::uint32_t>(size)) + '\x01' +
         std::string(23, '\0') + std::string(size, 'f');
}

// A receiver sends events while the dispatcher is held: the client keeps at
// most the bound (by count, or by bytes for large events), stops reading,
// and once the dispatcher moves again every event is handled in order.
TEST(TransportQueueTest, EventsBeyondTheBoundWaitInTheReceiver) {
  struct Case {
    std::size_t size, count;
  };
  // 100 events of 64 KiB add up to 6,553,600 payload bytes and are there for the byte bound; 1500
  // events without payload are there for the bound on their number.
  for (const Case c : {Case{64 * 1024, 100}, Case{0, 1500}}) {
    SCOPED_TRACE("event size " + std::to_string(c.size));
    std::uint16_t port = 0;
    const int listener = lumacast::platform::listenTcp("127.0.0.1", 0, 1, &port);
    // Builds a connected pair by hand: near goes to the client and far plays the receiver. The
    // listener is no longer needed once far is accepted, and the test itself closes only far.
    const int near = lumacast::platform::connectTcp("127.0.0.1", port, 2000);
    const int far = lumacast::platform::acceptSocket(listener, 2000);
    lumacast::platform::closeSocket(listener);
    ASSERT_GE(far, 0);
    CapturingLog log;
    HeldClient client;
    client.SetLog(&log);
    ASSERT_EQ(client.InitSocket(near, 0), 0);
    // Sending needs its own thread, because it blocks once the client stops reading and the socket
    // buffers are full. Until the join below, only EXPECT checks are used: leaving early would
    // destroy a joinable thread and end the process.
    std::thread receiver([&] {
      for (std::size_t i = 1; i <= c.count; ++i) {
        const std::string frame = ForwardedEvent(static_cast<std::uint32_t>(i), c.size);
        if (lumacast::platform::socketSend(far, frame.data(), frame.size(), 0) != static_cast<int>(frame.size()))
          return;
      }
    });
    EXPECT_TRUE(log.waitForLine("reading paused", std::chrono::seconds(60)));
    std::size_t most = 0, mostBytes = 0;
    // Samples the queue for about 400 ms after the pause was logged, to see that it stays within
    // the bound while the sender keeps pushing.
    for (int i = 0; i < 40; ++i) {
      most = std::max(most, client.QueuedEvents());
      mostBytes = std::max(mostBytes, client.QueuedEventBytes());
      lumacast::platform::sleepMs(10);
    }
    EXPECT_LE(most, ProtocolBase::kMaxQueuedEvents);
    // The byte bound may be passed by one event, the one that crosses it. For the large case that
    // allows 32 + 65536 = 65568 bytes more.
    EXPECT_LE(mostBytes, ProtocolBase::kMaxQueuedEventBytes + 32 + c.size);
    // Must come before the join: the sender thread is blocked until the dispatcher moves and
    // reading resumes.
    client.Release();
    EXPECT_TRUE(client.WaitHandled(c.count, std::chrono::seconds(30)));
    receiver.join();
    const std::vector<std::uint32_t> ids = client.Ids();
    ASSERT_EQ(ids.size(), c.count);
    // The ids were numbered from 1 in sending order, so one comparison finds lost, doubled and
    // swapped events. ASSERT stops at the first mismatch.
    for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], i + 1);
    EXPECT_TRUE(log.contains("reading resumed"));
    EXPECT_TRUE(client.IsConnected());
    // Stop the client before closing far, so that the end of the connection is not handled as a
    // loss while the test is shutting down.
    client.StopCommandThreads();
    lumacast::platform::closeSocket(far);
  }
}

}  // namespace
