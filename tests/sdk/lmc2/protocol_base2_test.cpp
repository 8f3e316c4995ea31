// The command transport against a peer that writes scripted bytes.
#include "sdk/lmc2/protocol_base2.h"

#include <gtest/gtest.h>

#include <memory>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/wide_text.h"
#include "platform/time_services.h"
#include "support/raw_peer.h"

namespace plat = lumacast::platform;
using lmc2test::Listener;
using lmc2test::RawPeer;

namespace {

// Checks how the command transport finds frames in a byte stream and matches requests with
// answers, using a local peer that writes exact bytes. A frame is an 8-byte prefix, one code byte
// and parameters without a length field, so the reader registered for a code decides how many
// bytes follow. Events pass through a handler into a locked list that waitEvents watches; answers
// are stored by their reader and looked at after RequestCommand returns. Since that call blocks,
// the peer's side of an exchange runs in a second thread.
constexpr std::uint8_t kEvent = 0x10;
constexpr std::uint8_t kRequest = 0x20;
constexpr std::uint8_t kAnswer = 0x21;
const std::string kPrefix = "lmc2test";

// A transport with one event (4 parameter bytes) and one answer (2 bytes).
class ScriptedTransport : public Lumacast2::ProtocolBase2 {
 public:
  ScriptedTransport() {
    SetCmdPrefix(kPrefix.data(), 8);
    SetCustCmdPrefix("lmc2live");
    // The reader must take exactly the parameter bytes: one too few or too many and the search for
    // the next prefix starts in the wrong place.
    RegisterCommand(kEvent, [this](std::string& p) { return ReadExact(p, 4); },
                    [this](const std::string& p) {
                      // The handler does not run on the test's thread, so the list changes under
                      // the lock that waitEvents holds while it tests the size.
                      std::lock_guard<std::mutex> g(lock);
                      events.push_back(p);
                      cv.notify_all();
                      return 0;
                    });
    RegisterCommand(kAnswer, [this](std::string& p) {
      const int n = ReadExact(p, 2);
      if (n == 2) answers.push_back(p);
      return n;
    }, [](const std::string&) { return 0; });
  }
  // The threads call lambdas that use lock, cv and the lists. Those members are gone before the
  // base destructor runs, so the threads have to stop here.
  ~ScriptedTransport() override { StopThreads(); }

  bool waitEvents(std::size_t n, int ms = 3000) {
    std::unique_lock<std::mutex> g(lock);
    // The predicate is tested before waiting, so an event that came earlier counts. The result is
    // false on time-out, which one test uses to show that no event arrives.
    return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return events.size() >= n; });
  }

  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::string> events;
  std::vector<std::string> answers;
};

struct Connected {
  Connected() {
    // The listener is declared first and so already listens; the connection can complete before
    // accept() is called.
    EXPECT_EQ(0, transport.OpenConnect("127.0.0.1", {listener.port()}, false, 2));
    peer = RawPeer(listener.accept());
  }
  Listener listener;
  ScriptedTransport transport;
  RawPeer peer;
};

std::string frame(std::uint8_t code, const std::string& params) {
  return kPrefix + static_cast<char>(code) + params;
}

}  // namespace

TEST(ProtocolBase2, GarbageBeforeAPrefixIsSkipped) {
  auto cOwner = std::make_unique<Connected>();
  auto& c = *cOwner;
  // The garbage ends in "lmc2te", six bytes of a prefix. The next byte, 'l', breaks that match but
  // begins the real prefix, so the search must not throw it away.
  ASSERT_TRUE(c.peer.write("\x01xyzlmc2te" + frame(kEvent, "ABCD")));
  ASSERT_TRUE(c.transport.waitEvents(1));
  EXPECT_EQ("ABCD", c.transport.events[0]);
}

TEST(ProtocolBase2, PrefixSplitOverTwoWrites) {
  auto cOwner = std::make_unique<Connected>();
  auto& c = *cOwner;
  const std::string f = frame(kEvent, "WXYZ");
  ASSERT_TRUE(c.peer.write(f.substr(0, 5)));
  // The pause lets "lmc2t" arrive alone, so the match has to carry over to the next read.
  plat::sleepMs(40);
  ASSERT_TRUE(c.peer.write(f.substr(5)));
  ASSERT_TRUE(c.transport.waitEvents(1));
  EXPECT_EQ("WXYZ", c.transport.events[0]);
}

TEST(ProtocolBase2, EventWithoutHandlerKeepsTheConnection) {
  auto cOwner = std::make_unique<Connected>();
  auto& c = *cOwner;
  // No reader knows the length of "junk", so those bytes are passed over as garbage up to the next
  // prefix.
  ASSERT_TRUE(c.peer.write(frame(0x55, "junk") + frame(kEvent, "1234")));
  ASSERT_TRUE(c.transport.waitEvents(1));
  EXPECT_EQ("1234", c.transport.events[0]);
  EXPECT_TRUE(c.transport.IsRunning());
}

TEST(ProtocolBase2, KeepAliveFramesCarryNoCode) {
  auto cOwner = std::make_unique<Connected>();
  auto& c = *cOwner;
  // If a code byte were read after "lmc2live", it would swallow the 'l' of the next prefix and
  // lose the event.
  ASSERT_TRUE(c.peer.write("lmc2live" + frame(kEvent, "abcd")));
  ASSERT_TRUE(c.transport.waitEvents(1));
  EXPECT_EQ("abcd", c.transport.events[0]);
}

TEST(ProtocolBase2, RequestGetsItsAnswer) {
  auto cOwner = std::make_unique<Connected>();
  auto& c = *cOwner;
  std::thread answerer([&] {
    const std::string req = c.peer.read(8 + 1 + 3);
    EXPECT_EQ(frame(kRequest, "abc"), req);
    // The event comes first, so the waiting request has to let it through and go on to its answer.
    c.peer.write(frame(kEvent, "evt!") + frame(kAnswer, "ok"));
  });
  EXPECT_EQ(0, c.transport.RequestCommand(kRequest, kAnswer, L"Probe", "abc", false, 3));
  answerer.join();
  ASSERT_EQ(1u, c.transport.answers.size());
  EXPECT_EQ("ok", c.transport.answers[0]);
  ASSERT_TRUE(c.transport.waitEvents(1));
}

TEST(ProtocolBase2, TimeoutZeroSendsAndReturnsAtOnce) {
  auto cOwner = std::make_unique<Connected>();
  auto& c = *cOwner;
  const std::uint32_t start = plat::tickCountMs();
  // No answer is sent here, so 0 means the request went out, not that it was answered.
  EXPECT_EQ(0, c.transport.RequestCommand(kRequest, kAnswer, L"Probe", "", false, 0));
  EXPECT_LT(plat::tickCountMs() - start, 30u);
  EXPECT_EQ(frame(kRequest, ""), c.peer.read(9));
}

TEST(ProtocolBase2, TimeoutNamesTheRequestAndTheSeconds) {
  auto cOwner = std::make_unique<Connected>();
  auto& c = *cOwner;
  const std::uint32_t start = plat::tickCountMs();
  EXPECT_EQ(-6528101, c.transport.RequestCommand(kRequest, kAnswer, L"Probe", "", false, 1));
  const std::uint32_t took = plat::tickCountMs() - start;
  EXPECT_GE(took, 1000u);
  EXPECT_LT(took, 1200u);
  EXPECT_EQ("Probe command failed to receive response packet within 1 seconds.",
            WideToUtf8(c.transport.GetErrorText()).substr(0, 65));
  EXPECT_TRUE(c.transport.IsRunning()) << "a failed request leaves the connection up";
}

TEST(ProtocolBase2, PeerCloseWhileWaitingEndsTheRequest) {
  auto cOwner = std::make_unique<Connected>();
  auto& c = *cOwner;
  std::thread closer([&] {
    c.peer.read(9);
    c.peer.close();
  });
  const std::uint32_t start = plat::tickCountMs();
  const int r = c.transport.RequestCommand(kRequest, kAnswer, L"Probe", "", false, 5);
  closer.join();
  EXPECT_EQ(-6528002, r);
  // The close must end the wait at once, well before the 5 seconds allowed for an answer.
  EXPECT_LT(plat::tickCountMs() - start, 500u);
  EXPECT_FALSE(c.transport.IsRunning());
}

TEST(ProtocolBase2, SendAfterPeerClosedFailsAndTheProcessSurvives) {
  auto cOwner = std::make_unique<Connected>();
  auto& c = *cOwner;
  c.peer.close();
  // Gives the transport up to 100 x 10 ms to notice the close, so the sends below meet a
  // connection known to be down.
  for (int i = 0; i < 100 && c.transport.IsRunning(); ++i) plat::sleepMs(10);
  EXPECT_FALSE(c.transport.IsRunning());
  std::string big(1 << 20, 'x');
  EXPECT_LT(c.transport.AckCommand(kEvent, L"Big", big, false), 0);
  EXPECT_LT(c.transport.RequestCommand(kRequest, kAnswer, L"Probe", big, false, 1), 0);
}

TEST(ProtocolBase2, ConcurrentRequestsAreSerialised) {
  auto cOwner = std::make_unique<Connected>();
  auto& c = *cOwner;
  std::thread answerer([&] {
    for (int i = 0; i < 2; ++i) {
      const std::string req = c.peer.read(9 + 1);
      ASSERT_EQ(10u, req.size());
      // The delay gives the other thread time to issue its request while this one is unanswered.
      // Either may come first, so the test counts answers and ignores their order.
      plat::sleepMs(20);
      c.peer.write(frame(kAnswer, std::string("a") + req[9]));
    }
  });
  int r1 = 1, r2 = 1;
  std::thread first([&] { r1 = c.transport.RequestCommand(kRequest, kAnswer, L"One", "1", false, 3); });
  std::thread second([&] { r2 = c.transport.RequestCommand(kRequest, kAnswer, L"Two", "2", false, 3); });
  first.join();
  second.join();
  answerer.join();
  EXPECT_EQ(0, r1);
  EXPECT_EQ(0, r2);
  EXPECT_EQ(2u, c.transport.answers.size());
}

TEST(ProtocolBase2, NoDispatchConsumesEventsWithoutHandlers) {
  Listener listener;
  auto transportOwner = std::make_unique<ScriptedTransport>();
  auto& transport = *transportOwner;
  ASSERT_EQ(0, transport.OpenConnect("127.0.0.1", {listener.port()}, true, 2));
  RawPeer peer(listener.accept());
  // Written before the request, so the event lies ahead of the answer and must be read and dropped
  // to reach it.
  ASSERT_TRUE(peer.write(frame(kEvent, "1111")));
  std::thread answerer([&] { peer.read(9); peer.write(frame(kAnswer, "zz")); });
  EXPECT_EQ(0, transport.RequestCommand(kRequest, kAnswer, L"Probe", "", false, 3));
  answerer.join();
  EXPECT_FALSE(transport.waitEvents(1, 100));
}

TEST(ProtocolBase2, WithoutChannelRequestsFail) {
  auto transportOwner = std::make_unique<ScriptedTransport>();
  auto& transport = *transportOwner;
  EXPECT_EQ(-6529006, transport.RequestCommand(kRequest, kAnswer, L"Probe", "", false, 1));
  EXPECT_EQ(-6529006, transport.AckCommand(kEvent, L"Probe", "", false));
  EXPECT_EQ(-6527004, transport.SendCommandData("x", 1, 0, true));
  EXPECT_FALSE(transport.IsChannelConnected());
}
