// Golden bytes of the first-generation wire: every frame the client writes is
// compared byte for byte with the frame written out by hand from the wire
// tables, and the answers and events it reads are given to it as raw bytes.
// The peer here is a bare socket, so nothing of the client's own encoding or
// of the test receiver's parsing stands between the two.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "lmc1/audio_proto.h"
#include "lmc1/ib_sender.h"
#include "lmc1/my_ib_sender.h"
#include "lmc1/support/fixtures.h"
#include "lmc1/support/recording_cmd_client.h"
#include "lmc1/support/test_v1_peers.h"
#include "lmc1/support/wire_bytes.h"
#include "support/readiness.h"

namespace {

using lmc1test::RecordingCmdClient;

using lmc1test::B;
using lmc1test::Hex;
using lmc1test::Zeros;

// Eight bytes, the same length as "vyralive", so ReadFrame and Quiet can tell a command frame from
// a keep-alive by the first eight bytes alone.
const std::string kCmd = B("'vyrcmd' 00 00");
const std::string kRock = B("'vyraliveROCK'");
const std::string kRoll = B("'vyraliveROLL'");

// One end of a TCP connection on loopback that the client connects to.
class RawPeer {
 public:
  // The zeroed sin_port makes the kernel pick a free port, which getsockname then reads back. If a
  // step fails, port_ stays 0. Because listen runs here, a client can connect before the test gets
  // to Accept.
  RawPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 4) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~RawPeer() {
    if (fd_ >= 0) ::close(fd_);
    if (listener_ >= 0) ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

  bool Accept(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    pollfd p{listener_, POLLIN, 0};
    // The poll bounds the wait, as accept4 alone would block for good if the client never
    // connected. A timeout gives 0 and an error gives -1, and both count as failure.
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
    fd_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // With Nagle's algorithm off, a second small Write need not wait until the first is
    // acknowledged, which matters where an answer is sent in two pieces.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd_ >= 0;
  }
  // Exactly n bytes, or what arrived before the limit.
  std::string Read(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return lmc1test::ReadBounded(fd_, n, limit);
  }
  // The next command-channel frame of n bytes; keep-alives in front of it
  // are answered and skipped (the alive thread sends them whenever due).
  std::string ReadFrame(std::size_t n) {
    for (;;) {
      // Reads no further than the bytes needed to recognise a keep-alive, and never past a frame
      // shorter than eight bytes.
      std::string head = Read(std::min<std::size_t>(n, 8));
      if (head == kRock.substr(0, 8)) {
        // The marker text cannot equal an expected frame, so a damaged keep-alive shows up as a
        // failed comparison in the caller.
        if (Read(4) != "ROCK") return "broken keep-alive";
        // Without this answer the client would take the peer for silent and drop the connection in
        // a long test.
        Write(kRoll);
        continue;
      }
      // A head cut short by the time limit still asks for the rest, so a silent client costs up to
      // two limits before the short string is returned and fails the comparison.
      return head + Read(n - head.size());
    }
  }
  bool Write(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into a false result; otherwise SIGPIPE
    // could end the whole test process. A partial send counts as failure too.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // True when nothing but keep-alives arrives within the time.
  bool Quiet(std::chrono::milliseconds limit) {
    // The limit starts anew after each keep-alive, so the call may last longer than limit. Even a
    // single stray byte makes the result false.
    std::string got = Read(8, limit);
    while (got == kRock.substr(0, 8)) {
      if (Read(4) != "ROCK") return false;
      Write(kRoll);
      got = Read(8, limit);
    }
    return got.empty();
  }

 private:
  int listener_ = -1;
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A device record (the 128-byte answer to 0x90) of the given version whose
// byte 79 carries the encryption bits and whose image-block port is given.
std::string DeviceRecordBytes(std::uint16_t version, std::uint8_t encryption, std::uint16_t imagePort = 0) {
  std::string r = Zeros(128);
  std::memcpy(&r[0], "QVYR", 4);
  r[4] = 10, r[5] = 1, r[6] = 2, r[7] = 3;
  r[8] = static_cast<char>(0x0C), r[9] = static_cast<char>(0xC4);  // 3268
  r[10] = static_cast<char>(imagePort >> 8), r[11] = static_cast<char>(imagePort);
  // Copies the 11 letters without a NUL; the zero fill behind them ends the text. The same holds
  // for the model name below.
  std::memcpy(&r[16], "Golden Room", 11);
  r[79] = static_cast<char>(encryption);
  // High byte first, like the port at byte 10: version 302 is 0x012e and becomes 01 2e.
  r[88] = static_cast<char>(version >> 8), r[89] = static_cast<char>(version);
  r[97] = 1;
  std::memcpy(&r[98], "GoldenModel", 11);
  return r;
}

// A capability answer (after its code): 1280 x 720, frame buffer 1920 x
// 1080, codecs 7 and 4, one 20-byte entry.
std::string CapabilityBytes() {
  // The picture size 0500 02d0 comes first and the frame buffer 0780 0438 after it; iw() is
  // expected to give the second width, 1920. Near the end, 02 stands before the two codecs 07 04,
  // and 01 before the single 20-byte entry.
  return B("0500 02d0 20 000000 0780 0438 20 00 20 01 00 1e 00") + Zeros(18) + B("64 32 0000") +
         B("02 07 04 09 01") + std::string(20, '\x05') + Zeros(256);
}

// Runs call on a thread of its own while the peer reads the frame the call
// writes and answers it; the call's result.
int Exchange(RawPeer& peer, const std::function<int()>& call, const std::string& expected,
             const std::string& answer, const char* what) {
  // The call blocks until its answer arrives, so it needs its own thread while this one plays the
  // receiver.
  auto result = std::async(std::launch::async, call);
  EXPECT_EQ(Hex(peer.ReadFrame(expected.size())), Hex(expected)) << what;
  // The answer goes out even when the frame did not match, so that the call can return and later
  // cases still run.
  if (!answer.empty()) peer.Write(answer);
  // On a timeout the failure is recorded first, but the future's destructor still waits for the
  // call to end. What the call captured by reference therefore outlives it.
  if (result.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
    ADD_FAILURE() << what << " never returned";
    return -1;
  }
  return result.get();
}

// Holds one client and one raw peer, joined by Connect, which goes through both the keep-alive
// handshake and the device record before a test sends its first command.
class CommandWireTest : public ::testing::Test {
 protected:
  void Connect(std::uint16_t version, std::uint8_t encryption = 0) {
    // ConnectByHost waits for the peer's reply, so it runs aside while this thread accepts and
    // answers.
    auto connected = std::async(std::launch::async,
                                [&] { return client.ConnectByHost("127.0.0.1", {peer.port()}, 5); });
    ASSERT_TRUE(peer.Accept());
    // The handshake: the keep-alive goes out first, the reply proves the peer.
    EXPECT_EQ(Hex(peer.Read(12)), Hex(kRock));
    // The keep-alive above is taken with Read, because ReadFrame would answer and skip it and then
    // wait for a frame that never comes.
    peer.Write(kRoll);
    ASSERT_EQ(connected.get(), 0) << client.GetErrorTextUtf8();
    Lmc1DeviceRecord record;
    ASSERT_EQ(Exchange(
                  peer, [&] { return client.ConnectToDeviceThruIP(record); }, kCmd + B("90"),
                  kCmd + B("91") + DeviceRecordBytes(version, encryption), "ConnectToDeviceThruIP"),
              0);
    // Confirms that bytes 88 and 89 were read as the version, on which later client behaviour can
    // depend, such as asking for the sender key.
    ASSERT_EQ(client.GetDeviceVersion(), version);
  }

  // Declared before the client, so it is destroyed after it and the socket stays open while the
  // client shuts down.
  RawPeer peer;
  RecordingCmdClient client;
};

// The cases share one connection and run in order. In each pair the answer's code is the request's
// code plus one, such as 80 and 81 or c0 and c1, so a new row must bring both.
TEST_F(CommandWireTest, RequestTableByteForByte) {
  Connect(302);
  Lmc1DeviceCapability capability;
  std::uint8_t status[2] = {};
  std::uint8_t key[4] = {};
  std::string value, reply;
  std::uint16_t w = 1280, h = 720;
  std::uint8_t abpp = 32, cs = 2, cd = 7;
  const std::uint8_t name[32] = {'v', 'o', 'l'}, newValue[32] = {'1', '1'}, colour[3] = {1, 2, 3};
  // The calls capture the locals above by reference and run only in the loop below, so what they
  // write is checked after it. The result is often the answer's own value: ff gives 255, not -1,
  // and 000004d2 gives 1234.
  struct Case {
    const char* what;
    std::function<int()> call;
    std::string frame;   // after the prefix
    std::string answer;  // after the prefix
    int result;
  } cases[] = {
      {"GetDeviceCap", [&] { return client.GetDeviceCap(capability); }, B("80"), B("81") + CapabilityBytes(), 0},
      {"GetDeviceStatus", [&] { return client.GetDeviceStatus(status); }, B("82"), B("83 1e00"), 0},
      {"Login", [&] { return client.Login("alice", "4321"); },
       B("84 'alice'") + Zeros(43) + B("7f000001 '4321' 00000000"), B("85 01"), 1},
      {"StartPlayImage", [&] { return client.StartPlayImage(2); }, B("86 02"), B("87 02"), 2},
      {"StopPlayImage", [&] { return client.StopPlayImage(128, true); }, B("88 80"), B("89 01"), 1},
      {"CheckNCC", [&] { return client.CheckNCC(); }, B("8a"), B("8b ff"), 255},
      {"StartPlayAckImage", [&] { return client.StartPlayAckImage(3); }, B("8c 03"), B("8d 03"), 3},
      {"PausePlayImage", [&] { return client.PausePlayImage(1); }, B("94 01"), B("95 01"), 1},
      {"SetPreBufTime", [&] { return client.SetPreBufTime(500, true, 1); }, B("8e 01f4 01 01") + Zeros(14),
       B("8f 01"), 1},
      {"LoginEx in the clear",
       [&] {
         // These eight bytes go out in array order as 04030201 0d0c0b0a, whereas the number
         // 20151201 goes high byte first as 01337ba1. The last argument, false, leaves address and
         // password readable.
         const std::uint8_t pid[8] = {4, 3, 2, 1, 13, 12, 11, 10};
         return client.LoginEx("bob", "12345678", 10, 10, 30, 0, 20151201, pid, false);
       },
       B("92 'bob'") + Zeros(45) + B("7f000001 '12345678' 0a 0a 1e 00 0100 01337ba1 04030201 0d0c0b0a 00 00") +
           Zeros(48),
       B("93 01"), 1},
      {"ChangeValue", [&] { return client.ChangeValue(name, newValue, 2); },
       B("96 'vol'") + Zeros(29) + B("'11'") + Zeros(30), B("97 01"), 1},
      {"GetValue", [&] { return client.GetValue(name, value, 2); }, B("98 'vol'") + Zeros(29),
       B("99 'on'") + Zeros(30), 0},
      {"ForwardMessage", [&] { return client.ForwardMessage(7, 2, "hi", reply, false); },
       B("c0 00000007 00000002 00") + Zeros(23) + B("'hi'"), B("c1 00000003") + Zeros(12) + B("'abc'"), 0},
      {"HideScreen", [&] { return client.HideScreen(3); }, B("9c 03"), B("9d 01"), 1},
      {"ClearScreen", [&] { return client.ClearScreen(4, 2); }, B("b6 04"), B("b7 01"), 1},
      {"TestPort", [&] { return client.TestPort(515); }, B("9e a0 0203"), B("9f a0 01"), 1},
      {"SetVideoVol", [&] { return client.SetVideoVol(50); }, B("a8 32"), B("a9 01"), 1},
      {"GetVideoPos", [&] { return client.GetVideoPos(); }, B("ac"), B("ad 000004d2"), 1234},
      {"SupervisorLogin", [&] { return client.SupervisorLogin("pw"); }, B("b0 'pw'") + Zeros(18), B("b1 01"), 1},
      {"GetKey", [&] { return client.GetKey(key); }, B("b2"), B("b3 a1b2c3d4"), 0},
      {"GetVideoDuration", [&] { return client.GetVideoDuration(); }, B("b8") + Zeros(16),
       B("b9 0000162e") + std::string(16, '\x77'), 5678},
      {"SetFrameBuffer", [&] { return client.SetFrameBuffer(w, h, abpp, cs, 1, cd, 1280, 720, 0); },
       B("ba 0500 02d0 20 02 01 07 0500 02d0 00") + Zeros(8), B("bb 0400 0300 18 01 00 04 0500 02d0 00") + Zeros(8),
       0},
      {"GetSenderCount", [&] { return client.GetSenderCount(); }, B("bc"), B("bd 00000003"), 3},
      {"SetPenAttribute", [&] { return client.SetPenAttribute(colour, 9); }, B("be 010203 09") + Zeros(28),
       B("bf 01"), 1},
  };
  // A mismatch does not stop the loop, so one run shows the failures of all rows.
  for (const Case& c : cases) {
    EXPECT_EQ(Exchange(peer, c.call, kCmd + c.frame, kCmd + c.answer, c.what), c.result) << c.what;
  }
  EXPECT_EQ(capability.iw(), 1920);
  EXPECT_EQ(capability.codecs, (std::vector<std::uint8_t>{7, 4}));
  EXPECT_EQ(capability.entries.size(), 1u);
  EXPECT_EQ(status[0], 0x1e);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 4), B("a1b2c3d4"));
  // GetValue hands back the whole 32-byte area with its zeros, whereas the forwarded reply below
  // is cut to the length 3 given in its header.
  EXPECT_EQ(value, B("'on'") + Zeros(30));
  EXPECT_EQ(reply, "abc");
  // SetFrameBuffer overwrites its arguments with what the receiver granted: 1280 x 720 at 32 bits
  // was asked for, and 0400 0300 18 came back, which is 1024 x 768 at 24 bits.
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_EQ(abpp, 24);
  EXPECT_EQ(cd, 4);

  // One-way remote input: no answer.
  EXPECT_EQ(client.SendTouchEvent(2, 640, 360, 3), 16);
  // The returned 16 counts the whole frame: 8 bytes of prefix and 8 of event. The position 640,
  // 360 is 0280 0168, high byte first.
  EXPECT_EQ(Hex(peer.ReadFrame(16)), Hex(kCmd + B("f3 02 0280 0168 03 00")));
  EXPECT_EQ(client.SendMouseEvent(true, false, true, -3, 4, -1), 13);
  // The three button flags share one byte: the first and third set give 1 + 4 = 05. Movements are
  // signed bytes, so -3 is fd and -1 is ff.
  EXPECT_EQ(Hex(peer.ReadFrame(13)), Hex(kCmd + B("f2 05 fd 04 ff")));
  EXPECT_EQ(client.SendInputEvent(1, 30, -2), 17);
  EXPECT_EQ(Hex(peer.ReadFrame(17)), Hex(kCmd + B("f6 0001 001e fffffffe")));
}

// Unlike the numbers in the request table, these go low byte first: the length 8 is 0800, and the
// position 1000 is e8030000 00000000, a 64-bit value.
TEST_F(CommandWireTest, VideoCommandsUseLittleEndianLengthsAndPositions) {
  Connect(300);
  // The path's length leaves its NUL out; the rest of the 256-byte area is
  // zero.
  EXPECT_EQ(Exchange(
                peer, [&] { return client.PlayVideo(0, 1, "clip.mp4"); },
                kCmd + B("a0 00 01 0800 'clip.mp4'") + Zeros(256 - 8), kCmd + B("a1 01"), "PlayVideo"),
            1);
  // Pre-buffering is over with the receiver's notice 0xB6, acknowledged.
  ASSERT_TRUE(client.IsPending());
  peer.Write(kCmd + B("9a b6"));
  EXPECT_EQ(Hex(peer.ReadFrame(10)), Hex(kCmd + B("9b 01")));
  // Seeing the acknowledgement on the wire does not prove that the client has already cleared its
  // pending state, so this polls for it.
  ASSERT_TRUE(testsupport::waitUntil([&] { return !client.IsPending(); }, std::chrono::seconds(5)));
  // Only PlayVideo fills a 256-byte path area. Pause, seek and stop send just the bytes the length
  // counts, so the frame ends, or goes on with the next field, right behind the name.
  EXPECT_EQ(Exchange(
                peer, [&] { return client.PauseVideo(0, "clip.mp4"); }, kCmd + B("a4 00 0800 'clip.mp4'"),
                kCmd + B("a5 01"), "PauseVideo"),
            1);
  // The second call must send the very same frame; the request carries no flag that tells pausing
  // from resuming.
  EXPECT_EQ(Exchange(
                peer, [&] { return client.PauseVideo(0, "clip.mp4"); }, kCmd + B("a4 00 0800 'clip.mp4'"),
                kCmd + B("a5 01"), "PauseVideo again"),
            1);
  EXPECT_EQ(Exchange(
                peer, [&] { return client.SeekVideo(2, 1000, "clip.mp4"); },
                kCmd + B("aa 02 e8030000 00000000 0800 'clip.mp4'"), kCmd + B("ab 01"), "SeekVideo"),
            1);
  // The same notice follows the seek, and the test stops the video only once nothing is pending.
  peer.Write(kCmd + B("9a b6"));
  EXPECT_EQ(Hex(peer.ReadFrame(10)), Hex(kCmd + B("9b 01")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !client.IsPending(); }, std::chrono::seconds(5)));
  const std::uint8_t extra[4] = {9, 8, 7, 6};
  // The four extra bytes follow the name directly, in array order.
  EXPECT_EQ(Exchange(
                peer, [&] { return client.StopVideo(1, "clip.mp4", extra); },
                kCmd + B("a2 01 0800 'clip.mp4' 09080706"), kCmd + B("a3 01"), "StopVideo"),
            1);
  EXPECT_EQ(client.GetPlayState(), CmdClient::kIdle);
}

// Here the peer speaks first and the client answers with the event's code plus one, then 01, an
// echoed byte or an empty reply header. All events share one connection, so a client that took too
// few or too many bytes of one would miss the prefix of the next.
TEST_F(CommandWireTest, EventsAndTheirAcknowledgementsByteForByte) {
  Connect(300);
  struct Case {
    const char* what;
    std::string event;  // after the prefix
    std::string ack;    // after the prefix; empty: none
  } cases[] = {
      {"refresh: result 1 and 14 payload bytes", B("70") + std::string(15, '\x33'), B("71 01") + Zeros(14)},
      {"login notice", B("84") + std::string(80, 'L'), B("85 01")},
      {"start play image: the byte back", B("86 02"), B("87 02")},
      {"pause play image: the byte back", B("94 05"), B("95 05")},
      {"stop play image", B("88 00"), B("89 01")},
      {"value change", B("96") + std::string(64, 'v'), B("97 01")},
      {"device notice", B("9a 01"), B("9b 01")},
      {"stop video: byte, LE length, 256-byte area, 4 bytes", B("a2 00 0300 'abc'") + Zeros(253) + B("01020304"),
       B("a3 01")},
      {"forwarded message: reply header with length 0",
       B("c0 00000005 00000002 00") + Zeros(23) + B("'hi'"), B("c1 00000000") + Zeros(12)},
      {"sidebar: none", B("c3 01"), ""},
      {"relay: none", B("f0") + Zeros(7), ""},
      {"keyboard: none", B("f1") + Zeros(19), ""},
      {"mouse: none", B("f2") + Zeros(7), ""},
      {"touch: none", B("f3 01 0010 0020 01 00"), ""},
      {"string input: none", B("f5 0001 0003") + Zeros(12) + B("'xyz'"), ""},
      {"forwarded message with don't-reply: none", B("c0 00000005 00000000 01") + Zeros(23), ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(peer.Write(kCmd + c.event)) << c.what;
    // The short silence is what proves that no acknowledgement was sent; a late one would turn up
    // in front of the next expected frame.
    if (c.ack.empty()) {
      EXPECT_TRUE(peer.Quiet(std::chrono::milliseconds(150))) << c.what;
    } else {
      EXPECT_EQ(Hex(peer.ReadFrame(8 + c.ack.size())), Hex(kCmd + c.ack)) << c.what;
    }
  }
  // Rules out that the silence after an unacknowledged event was merely a lost connection.
  EXPECT_EQ(client.closes(), 0);
}

TEST(LoginFieldWireTest, LoginExFieldsEncipheredUnderTheLoginKey) {
  // Bytes 48 to 63 in the clear, 7f000001 '4321' 00000000 0a 0a 1e 00,
  // enciphered by `openssl enc -aes-128-ecb -nopad` under the fixture key.
  const char kKey[] = "000102030405060708090a0b0c0d0e0f";
  const std::string enciphered = B("eb7ba6096652763ab3e76ce93ba1aaea");
  // Built before the client and destroyed after it, so the fixture key is in force for the
  // client's whole life.
  lmc1test::CipherKeysGuard keys(kKey);
  RawPeer peer;
  RawPeer image;
  lmc1test::CallLog calls;
  lmc1test::TestClient client(&calls);
  // The image port is not given here; the client has to learn it from bytes 10 and 11 of the
  // device record.
  client.SetPorts({{peer.port()}, {}, 1688});
  Lumacast2::SenderProperty sender;
  // The two ids appear in the login low byte first, as 04030201 and 0d0c0b0a.
  sender.ProductID = 0x01020304;
  sender.VendorID = 0x0A0B0C0D;
  sender.OSType = 10;
  client.SetSenderProperty(&sender);

  auto connected = std::async(std::launch::async, [&] { return client.Connect("127.0.0.1", 0, 5); });
  ASSERT_TRUE(peer.Accept());
  EXPECT_EQ(peer.Read(12), kRock);
  peer.Write(kRoll);
  EXPECT_EQ(Hex(peer.ReadFrame(9)), Hex(kCmd + B("90")));
  // Partial protection only (bit 5 of byte 79).
  peer.Write(kCmd + B("91") + DeviceRecordBytes(300, 0x20, image.port()));
  // This Connect goes one step further than the fixture's: it also asks for the capabilities, and
  // does not return before they are answered.
  EXPECT_EQ(Hex(peer.ReadFrame(9)), Hex(kCmd + B("80")));
  peer.Write(kCmd + B("81") + CapabilityBytes());
  ASSERT_EQ(connected.get(), 0) << client.GetErrorTextUtf8();

  // Unlike the bare command client's Login, this one sends 92 instead of 84, fetches the sender
  // key as well and returns 0 on success. Both answers must be written before login.get().
  auto login = std::async(std::launch::async, [&] { return client.Login("alice", "4321"); });
  // The 16 enciphered bytes replace address, password and the four bytes 0a 0a 1e 00, so the frame
  // keeps its length of 9 + 128. The byte after the two ids is 01 here and 00 in the clear form.
  EXPECT_EQ(Hex(peer.ReadFrame(9 + 128)), Hex(kCmd + B("92 'alice'") + Zeros(43) + enciphered +
                                                  B("0100 01337ba1 04030201 0d0c0b0a 01 00") + Zeros(48)));
  peer.Write(kCmd + B("93 01"));
  // The sender key is asked for after a login (version above 283).
  EXPECT_EQ(Hex(peer.ReadFrame(9)), Hex(kCmd + B("b2")));
  peer.Write(kCmd + B("b3 a1b2c3d4"));
  ASSERT_EQ(login.get(), 0) << client.GetErrorTextUtf8();
  // Follows from 0x20 in the device record, and decides how the frame's payload is enciphered
  // below.
  EXPECT_EQ(client.GetPayloadMode(), Lumacast2::Lumacast2ClientToV1::kPayloadPartial);

  // A whole-screen start, then one frame: the exchange a receiver sees.
  lmc1test::TestStream stream(&calls);
  ASSERT_EQ(client.OpenStream(&stream, 1, false, true), 0);
  Lumacast2::ScreenParamType param = Lumacast2::DefaultScreenParam();
  // No audio peer exists in this test, so the stream must not try to open an audio connection.
  param.bAudio = false;
  param.VideoParam.usWidth = 1280;
  param.VideoParam.usHeight = 720;
  param.VideoParam.VideoCodec = 7;
  // Start returns only after a fixed exchange: 8a, then 8c with 80 (128, the whole screen), then
  // the capabilities again, then the image-block connection. Each step waits for the answer before
  // it.
  auto started = std::async(std::launch::async, [&] { return stream.Start(&param, 128); });
  EXPECT_EQ(Hex(peer.ReadFrame(9)), Hex(kCmd + B("8a")));
  peer.Write(kCmd + B("8b 01"));
  EXPECT_EQ(Hex(peer.ReadFrame(10)), Hex(kCmd + B("8c 80")));
  peer.Write(kCmd + B("8d 80"));
  EXPECT_EQ(Hex(peer.ReadFrame(9)), Hex(kCmd + B("80")));
  peer.Write(kCmd + B("81") + CapabilityBytes());
  // The image-block connection: nothing is sent before the opening
  // acknowledgement; then the sender-id record.
  ASSERT_TRUE(image.Accept());
  EXPECT_TRUE(image.Read(1, std::chrono::milliseconds(100)).empty());
  image.Write(B("'vyrib' 0000 10 00000000"));
  // Carries the four key bytes that b3 delivered after the login, padded to 32 bytes.
  EXPECT_EQ(Hex(image.Read(32)), Hex(B("'SenderId' a1b2c3d4") + Zeros(20)));
  ASSERT_EQ(started.get(), 0) << stream.GetErrorTextUtf8();

  // The partial payload: the first 48 bytes as three blocks of the published
  // AES-128 example under this key, the rest in the clear.
  const std::string block = B("00112233445566778899aabbccddeeff");
  const std::string payload = block + block + block + "tail";
  Lumacast2::VideoFrame frame;
  frame.SetData(payload.data());
  frame.SetSize(static_cast<std::uint32_t>(payload.size()));
  frame.SetWidth(1280);
  frame.SetHeight(720);
  frame.SetCodec(7);
  // A packet is 88 bytes longer than its payload: 46 in front and 42 behind. The checksum 00000802
  // is 52 + 0 + 0 + 1279 + 719 = 2050, so it covers the payload's size and the coordinates but not
  // its content.
  ASSERT_EQ(stream.SendVideo(&frame, 4, 10000), 52 + 88);
  // Equal plain blocks give equal cipher blocks, because each is enciphered by itself; one
  // constant therefore serves for all three.
  const std::string cipherBlock = B("69c4e0d86a7b0430d8cdb78070b4c55a");
  EXPECT_EQ(Hex(image.Read(52 + 88)),
            Hex(B("'KOTABIB' 20 07 00 00002710 0000 0000 04ff 02cf 00000034 00000802 00000034 00000034 'VSMK' "
                  "0132419a") +
                cipherBlock + cipherBlock + cipherBlock + "tail" + B("00000001 80 0001 0001") + Zeros(27) +
                B("'IBTAIL'")));
  client.Disconnect();
}

TEST(ImageBlockWireTest, PacketOfTheFormatExampleAndItsAcknowledgement) {
  RawPeer peer;
  IBSender sender;
  // The address is passed in network byte order but the port in host order.
  auto opened = std::async(std::launch::async, [&] { return sender.OpenConnect(htonl(INADDR_LOOPBACK), {peer.port()}); });
  ASSERT_TRUE(peer.Accept());
  // The opening acknowledgement in two pieces.
  peer.Write(B("'vyrib' 0000 10"));
  // The client has to gather all 12 bytes of the acknowledgement even if the first read brings
  // only 8.
  peer.Write(B("00000000"));
  ASSERT_EQ(opened.get(), 0) << sender.GetErrorTextUtf8();

  // 1000 bytes, 640 x 360 at the origin, whole screen: 1088 bytes, end
  // coordinates 639 and 359, checksum 1998.
  std::string payload(1000, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  ASSERT_EQ(sender.SendImageData(reinterpret_cast<const std::uint8_t*>(payload.data()), 1000, 0, 0, 640, 360, 7,
                                 1920, 1080, 128, 10000),
            1088);
  // The size 000003e8 stands before the checksum and twice after it. The sequence number and the
  // layout byte come behind the payload, and the 10000 passed last to SendImageData is 00002710 in
  // the header.
  const std::string expected = B("'KOTABIB' 20 07 00 00002710 0000 0000 027f 0167 000003e8 000007ce 000003e8 "
                                 "000003e8 'VSMK' 0132419a") +
                               payload + B("00000001 80 0001 0001") + Zeros(27) + B("'IBTAIL'");
  EXPECT_EQ(Hex(peer.Read(1088)), Hex(expected));

  // Bottom-right quarter of 1920 x 1080: half the width and height added,
  // sequence 2, layout 4; x 10, y 20, 64 x 32 and 4 bytes of JPEG.
  ASSERT_EQ(sender.SendImageData(reinterpret_cast<const std::uint8_t*>("jpeg"), 4, 10, 20, 64, 32, 4, 1920, 1080, 4,
                                 0),
            92);
  // X 970 (03ca), Y 560 (0230), X2 1033 (0409), Y2 591 (024f); checksum
  // 4 + 970 + 560 + 1033 + 591 = 3158 (0c56).
  EXPECT_EQ(Hex(peer.Read(92)), Hex(B("'KOTABIB' 20 04 00 00000000 03ca 0230 0409 024f 00000004 00000c56 00000004 "
                                      "00000004 'VSMK' 0132419a 'jpeg' 00000002 04 0001 0001") +
                                    Zeros(27) + B("'IBTAIL'")));
  // Two packets are out and none is acknowledged; the opening acknowledgement carried sequence 0
  // and so counts for neither.
  EXPECT_EQ(sender.GetSendVideoQueueUsed(), 2);
  // The receiver's acknowledgement: prefix, 0x10, the last sequence taken.
  peer.Write(B("'vyrib' 0000 10 00000002"));
  // Acknowledgements are cumulative: the single one for sequence 2 also releases packet 1.
  EXPECT_TRUE(testsupport::waitUntil([&] { return sender.GetSendVideoQueueUsed() == 0; }, std::chrono::seconds(5)));
}

// Needs no connection, since AppendPayload writes into a string. Of four equal blocks the first
// three, 48 bytes, are enciphered and the fourth stays as it was.
TEST(ImageBlockWireTest, PartialModeEnciphersThePublishedExample) {
  lmc1test::CipherKeysGuard keys("000102030405060708090a0b0c0d0e0f");
  Lumacast2::MyIBSender sender(nullptr);
  sender.SetPayloadMode(1);
  const std::string block = B("00112233445566778899aabbccddeeff");
  const std::string data = block + block + block + block;
  std::string packet;
  ASSERT_TRUE(sender.AppendPayload(packet, reinterpret_cast<const std::uint8_t*>(data.data()), 64));
  const std::string cipherBlock = B("69c4e0d86a7b0430d8cdb78070b4c55a");
  EXPECT_EQ(Hex(packet), Hex(cipherBlock + cipherBlock + cipherBlock + block));
}

TEST(AudioWireTest, FormatHeaderVersionMessageChunksAndAcknowledgement) {
  RawPeer peer;
  AudioProto audio;
  // Init sends the format header and then waits for the receiver's version message, so the peer
  // must answer from this thread.
  auto initialised =
      std::async(std::launch::async, [&] { return audio.Init(-1, "127.0.0.1", peer.port(), 44100, 2, 16); });
  ASSERT_TRUE(peer.Accept());
  EXPECT_EQ(Hex(peer.Read(44)), Hex(B("0000ac44 00000002 00000010 01") + Zeros(31)));
  // Version 4097: prefix and marker stay, chunks up to 192 KiB.
  peer.Write(B("'AudioPro' 14 1001 0000bb80 1000") + Zeros(26));
  ASSERT_EQ(initialised.get(), 0) << audio.GetErrorTextUtf8();
  // Without a version message the chunk size would be 65536, and prefix and marker would be left
  // out.
  EXPECT_EQ(audio.GetChunkSize(), 196608u);

  std::string pcm(200000, '\0');
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<char>(i * 13);
  // The time 5000 becomes the zero point of the stream, and the last argument is repeated in both
  // chunk headers.
  ASSERT_EQ(audio.SendAudioChunk(static_cast<std::uint32_t>(pcm.size()), pcm.data(), 5000, 0x01020304), 0);
  // 200000 = 196608 + 3392; both pieces carry the first call's time (0).
  EXPECT_EQ(Hex(peer.Read(45 + 196608)),
            Hex(B("'AudioPro' 12 00030000 00000001 00000000 01020304") + Zeros(20) + pcm.substr(0, 196608)));
  EXPECT_EQ(Hex(peer.Read(45 + 3392)),
            Hex(B("'AudioPro' 12 00000d40 00000002 00000000 01020304") + Zeros(20) + pcm.substr(196608)));
  // The time is sent relative to the first call: 5040 - 5000 = 40, or 00000028. The sequence goes
  // on from the previous call's two chunks, and the left-out last argument appears as zero.
  ASSERT_EQ(audio.SendAudioChunk(4, "pcm!", 5040), 0);
  EXPECT_EQ(Hex(peer.Read(45 + 4)), Hex(B("'AudioPro' 12 00000004 00000003 00000028 00000000") + Zeros(20) +
                                        "pcm!"));
  peer.Write(B("'AudioPro' 10 00000003"));
  EXPECT_TRUE(testsupport::waitUntil([&] { return audio.GetAckedSequence() == 3; }, std::chrono::seconds(5)));
}

}  // namespace
