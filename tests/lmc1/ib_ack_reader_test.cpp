// The image-block connection's acknowledgements, read the way a sender held
// by flow control reads them: every whole acknowledgement that arrived is
// taken from the one read where it lies; anything else in the bytes (junk, a
// frame of another code, an acknowledgement cut in two) goes the way of every
// other frame, and hostile bytes never stop the acknowledgements after them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lmc1/ib_sender.h"
#include "lmc1/wire_bytes.h"

namespace {

const std::string kPrefix("vyrib\0\0", 7);

std::string Ack(std::uint32_t number) {
  std::string frame = kPrefix + '\x10';
  lmc1wire::AppendBE32(frame, number);
  return frame;
}

TEST(IbAcknowledgementParseTest, WholeAcknowledgementsAtTheFrontOnly) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t most;
    std::vector<std::uint32_t> numbers;
    std::size_t taken;
  };
  const std::string junk = "xyz";
  const Case cases[] = {
      {"nothing", "", 16, {}, 0},
      {"one", Ack(7), 16, {7}, 12},
      {"three in a row", Ack(1) + Ack(2) + Ack(3), 16, {1, 2, 3}, 36},
      {"the last cut short", Ack(1) + Ack(2) + Ack(3).substr(0, 5), 16, {1, 2}, 24},
      {"junk between", Ack(1) + junk + Ack(2), 16, {1}, 12},
      {"junk first", junk + Ack(1), 16, {}, 0},
      {"another code", Ack(1) + kPrefix + '\x11' + std::string(4, '\0'), 16, {1}, 12},
      {"another prefix", std::string("vyriX\0\0\x10\0\0\0\1", 12), 16, {}, 0},
      {"no more than asked", Ack(1) + Ack(2) + Ack(3), 2, {1, 2}, 24},
      {"the largest number", Ack(0xFFFFFFFFu), 16, {0xFFFFFFFFu}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t numbers[16] = {};
    std::size_t count = 99;
    const std::size_t taken =
        IBSender::ParseAcknowledgements(c.bytes.data(), c.bytes.size(), kPrefix, numbers, c.most, &count);
    EXPECT_EQ(taken, c.taken);
    ASSERT_EQ(count, c.numbers.size());
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(numbers[i], c.numbers[i]) << i;
  }
  std::size_t count = 99;
  std::uint32_t numbers[1];
  EXPECT_EQ(IBSender::ParseAcknowledgements(nullptr, 12, kPrefix, numbers, 1, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(IBSender::ParseAcknowledgements(Ack(1).data(), 12, std::string(), numbers, 1, &count), 0u);
}

// A sender on one end of a socket pair, reading what the test writes into
// the other end as its flow control reads it.
class AckReader : public IBSender {
 public:
  AckReader() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    m_Socket.Attach(pair[0]);
    peer_ = pair[1];
    m_bRunning = true;
  }
  ~AckReader() override {
    m_bRunning = false;
    if (peer_ >= 0) close(peer_);
  }
  bool Write(const std::string& bytes) {
    return write(peer_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  void ClosePeer() {
    close(peer_);
    peer_ = -1;
  }
  int Read() { return ReadFrameIfReady(200, 192); }
  int OnRecvIbAck(const std::string& params) override {
    numbers.push_back(lmc1wire::BE32(params.data()));
    return IBSender::OnRecvIbAck(params);
  }
  std::vector<std::uint32_t> numbers;

 private:
  int peer_ = -1;
};

TEST(IbAcknowledgementReadTest, AcknowledgementsAmongHostileBytesAreAllTaken) {
  AckReader reader;
  // Junk, an unknown code and an acknowledgement cut short between the
  // acknowledgements, all in one write.
  ASSERT_TRUE(reader.Write(Ack(1) + Ack(2) + "\x01\x02junk" + Ack(3) + kPrefix + '\x42' + Ack(4) + Ack(5)));
  for (int i = 0; i < 20 && reader.numbers.size() < 5; ++i) ASSERT_EQ(reader.Read(), 1) << i;
  EXPECT_EQ(reader.numbers, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(reader.GetAckedCount(), 5u);

  // An acknowledgement that comes in two pieces is taken once it is whole.
  const std::string six = Ack(6);
  ASSERT_TRUE(reader.Write(Ack(5) + six.substr(0, 4)));
  std::thread rest([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reader.Write(six.substr(4));
  });
  for (int i = 0; i < 20 && reader.numbers.size() < 7; ++i) reader.Read();
  rest.join();
  EXPECT_EQ(reader.numbers, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 5, 6}));
  EXPECT_EQ(reader.GetAckedCount(), 6u);

  // Nothing more: the wait ends empty; the peer gone: the read fails.
  EXPECT_EQ(reader.Read(), 0);
  reader.ClosePeer();
  EXPECT_EQ(reader.Read(), -1);
}

}  // namespace
