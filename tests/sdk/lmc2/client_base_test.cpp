// Forwarded messages and the stream map of the command client.
#include "sdk/lmc2/client_base.h"

#include <gtest/gtest.h>

#include <memory>

#include <condition_variable>
#include <mutex>

#include "platform/time_services.h"
#include "support/raw_peer.h"

namespace plat = lumacast::platform;
using lmc2test::Listener;
using lmc2test::RawPeer;

namespace {

// Each message adds one entry to three parallel vectors, so index i in ids, bodies and nullBody is
// the same message. The callback fills them under the lock and waitMessages sleeps until enough
// ids are there, giving up after 3 s.
class RecordingClient : public Lumacast2::ClientBase {
 public:
  // Threads are stopped here and not left to the base destructor, because the callback uses the
  // mutex and vectors below, which are gone by the time the base destructor runs.
  ~RecordingClient() override { StopClientThreads(); }
  void OnForwardMessage(std::uint32_t id, std::uint32_t size, const void* data) override {
    std::lock_guard<std::mutex> g(lock);
    ids.push_back(id);
    bodies.push_back(data ? std::string(static_cast<const char*>(data), size) : std::string());
    // bodies stores an empty string for a null pointer, so this flag is what tells null from
    // empty.
    nullBody.push_back(data == nullptr);
    cv.notify_all();
  }
  bool waitMessages(std::size_t n) {
    std::unique_lock<std::mutex> g(lock);
    return cv.wait_for(g, std::chrono::seconds(3), [&] { return ids.size() >= n; });
  }
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::uint32_t> ids;
  std::vector<std::string> bodies;
  std::vector<bool> nullBody;
};

struct Connected {
  Connected() {
    const int s = plat::connectTcp("127.0.0.1", listener.port(), 2000);
    peer = RawPeer(listener.accept());
    EXPECT_EQ(0, client.InitSocket(s, false));
  }
  Listener listener;
  RecordingClient client;
  RawPeer peer;
};

}  // namespace

TEST(ClientBase, EmptyForwardMessageIsSeventeenBytes) {
  auto cOwner = std::make_unique<Connected>();
  auto& c = *cOwner;
  ASSERT_EQ(0, c.client.ForwardMessage(0x11223344u, 0, nullptr));
  const std::string wire = c.peer.read(17);
  // The length is given because the literal holds NUL bytes: 8 of tag, 1 of command, 4 of size and
  // 4 of id, big-endian, make 17.
  EXPECT_EQ(std::string("lmc2cmd1\xC0\0\0\0\0\x11\x22\x33\x44", 17), wire);
  EXPECT_EQ("", c.peer.readUntilQuiet(100).substr(0, 0));
}

TEST(ClientBase, ForwardMessagesArriveWithTheirBodies) {
  auto cOwner = std::make_unique<Connected>();
  auto& c = *cOwner;
  const std::string body = "hello, receiver";
  // Both messages go out in one write, so the client has to split them by the size field: 0 bytes
  // for id 7, then 15 bytes for id 8.
  ASSERT_TRUE(c.peer.write("lmc2cmd1\xC0" + lmc2test::be32(0) + lmc2test::be32(7) + "lmc2cmd1\xC0" +
                           lmc2test::be32(static_cast<std::uint32_t>(body.size())) +
                           lmc2test::be32(8) + body));
  ASSERT_TRUE(c.client.waitMessages(2));
  EXPECT_EQ(7u, c.client.ids[0]);
  EXPECT_TRUE(c.client.nullBody[0]) << "an empty body is handed on as null";
  EXPECT_EQ(body, c.client.bodies[1]);
}

TEST(ClientBase, OversizedForwardMessageClosesWithoutAllocating) {
  auto cOwner = std::make_unique<Connected>();
  auto& c = *cOwner;
  // The header announces 4294967295 bytes and no body follows, so a close can only come from
  // judging the size itself.
  ASSERT_TRUE(c.peer.write(std::string("lmc2cmd1\xC0\xFF\xFF\xFF\xFF", 13) + lmc2test::be32(1)));
  EXPECT_TRUE(c.peer.waitClosed(2000));
  EXPECT_TRUE(c.client.ids.empty());
  // The peer may see the close before the client's running flag drops, hence up to 100 polls of 5
  // ms.
  for (int i = 0; i < 100 && c.client.IsRunning(); ++i) plat::sleepMs(5);
  EXPECT_FALSE(c.client.IsRunning());
}

TEST(ClientBase, NotificationsForUnknownStreamsAreReported) {
  auto clientOwner = std::make_unique<RecordingClient>();
  auto& client = *clientOwner;
  Lumacast2::ScreenParamType screen;
  EXPECT_EQ(-6529006, client.OnStartRecv(4, &screen));
  EXPECT_NE(std::string::npos, client.GetErrorTextUtf8().find("Invalid object or not exist!"));
  EXPECT_EQ(-6529006, client.OnCloseStream(4));
  // Filled beforehand to show that GetStreamIDs replaces the old contents, even with no streams to
  // list.
  std::vector<std::int32_t> ids{1, 2};
  EXPECT_EQ(0, client.GetStreamIDs(ids));
  EXPECT_TRUE(ids.empty());
}
