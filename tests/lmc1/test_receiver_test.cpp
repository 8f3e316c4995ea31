// The first-generation test receiver itself, driven over bare sockets: it
// must refuse what the wire tables do not allow a sender to do, so that a
// sender that strays fails against it as it would against a receiver
// written apart. Every rule has a case that breaks it; the frames that keep
// to the tables are taken.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "lmc1/support/receiver_process.h"
#include "lmc1/support/wire_bytes.h"

namespace {

using lmc1test::B;
using lmc1test::Be32;
using lmc1test::ReceiverProcess;
using lmc1test::Zeros;

// Eight bytes in front of every command frame, so the request byte is at offset 8 and a one-byte
// answer ends at byte 10. Several reads and substr calls below count on this.
const std::string kCmd = B("'vyrcmd' 0000");
const std::string kRock = B("'vyraliveROCK'");
const std::string kRoll = B("'vyraliveROLL'");

// A client end on loopback.
class Raw {
 public:
  explicit Raw(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Kept as a flag because gtest's fatal assertions cannot be used in a constructor; Handshake
    // checks it.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Raw() { ::close(fd_); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;
  bool connected() const { return connected_; }
  bool Write(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a connection the receiver has already closed into a failed
    // send; otherwise SIGPIPE would end the whole test program. A partly sent buffer counts as
    // failure too.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  std::string Read(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return lmc1test::ReadBounded(fd_, n, limit);
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The reason the receiver gave for closing the next connection of channel.
std::string ClosedWhy(ReceiverProcess& receiver, const std::string& channel) {
  // Each call uses up one "closed" line, so a test calls this once for each connection it expects
  // to be refused, in order. On a timeout the text returned contains none of the expected reasons,
  // so the comparison fails and names the case.
  const Json::Value closed =
      receiver.waitFor([&](const Json::Value& l) { return l["ev"] == "closed" && l["channel"] == channel; });
  return closed.isNull() ? "(not closed)" : closed["why"].asString();
}

// A command connection past the keep-alive handshake.
void Handshake(Raw& raw) {
  // A failed ASSERT leaves only this helper, not the test that called it. The reply has to be read
  // here as well, or the caller's first Read would begin with it.
  ASSERT_TRUE(raw.connected());
  ASSERT_TRUE(raw.Write(kRock));
  ASSERT_EQ(raw.Read(12), kRoll);
}

// The count form keeps a zero byte, which a string made from a C string would lose.
std::string Byte(int value) { return std::string(1, static_cast<char>(value)); }

// A LoginEx request; tail replaces the 48 zero bytes at its end.
std::string LoginEx(const std::string& magic, int partial, int full, const std::string& tail = Zeros(48)) {
  // Offsets in the expected reasons count from after the request byte 92. The name with its zeros
  // fills 0-47, the address 48-51, then come 8 zero bytes and 4 more bytes up to 63. magic is at
  // 64-65, the two flags are at 78 and 79, and tail fills 80-127, 128 bytes in all.
  return B("92 'user'") + Zeros(44) + B("7f000001") + Zeros(8) + B("0a0a1e00") + B(magic) + B("01337ba1") +
         Zeros(8) + Byte(partial) + Byte(full) + tail;
}

TEST(TestReceiverTest, CommandFramesOutsideTheTablesEndTheConnection) {
  // The frame buffer option is needed for the cases on reserved bytes and size: without it version
  // 300 answers "not offered" before they could show their own reason.
  ReceiverProcess receiver({"--command-port", "0", "--version", "300", "--fbf", "8"});
  ASSERT_TRUE(receiver.ready());
  // Path lengths are written low byte first, so 256 is 00 01 in the frames and 1 is 01 00. A
  // length of 256 is refused even though the path area of the video request is itself 256 bytes,
  // as 'p' 00 07 and 253 zeros show.
  const std::string longPath(256, 'p');
  struct Case {
    const char* what;
    std::string frame;
    const char* why;
  } cases[] = {
      {"keep-alive word other than ROCK", kRoll, "bad keep-alive"},
      {"unknown prefix", B("'vyrcmx' 0000 80"), "bad prefix"},
      {"reserved pre-buffer bytes", kCmd + B("8e 01f4 01 01") + Zeros(13) + B("01"), "malformed SetPreBufTime"},
      {"login version field", kCmd + LoginEx("0101", 0, 0), "malformed LoginEx: bytes 64-65"},
      {"both protection flags", kCmd + LoginEx("0100", 1, 1), "malformed LoginEx: protection flags"},
      {"protection flag of 2", kCmd + LoginEx("0100", 2, 0), "malformed LoginEx: protection flags"},
      {"login tail not zero", kCmd + LoginEx("0100", 0, 0, Zeros(47) + B("01")), "bytes 80-127"},
      {"port test without its marker", kCmd + B("9e 00 0203"), "malformed TestPort"},
      {"video path beyond its area", kCmd + B("a0 00 01 0001") + longPath, "path longer"},
      {"bytes after the video path", kCmd + B("a0 00 01 0100 'p' 00 07") + Zeros(253), "after the path"},
      {"stop-video path beyond its area", kCmd + B("a2 00 0001") + longPath + Zeros(4), "path longer"},
      {"pause-video path beyond its area", kCmd + B("a4 00 0001") + longPath, "path longer"},
      {"seek with reserved bytes", kCmd + B("aa 00 10000000 00000001 0100 'p'"), "malformed SeekVideo: reserved"},
      {"seek path beyond its area", kCmd + B("aa 00 10000000 00000000 0001") + longPath, "path longer"},
      {"duration query with parameters", kCmd + B("b8") + Zeros(15) + B("01"), "malformed GetVideoDuration"},
      {"frame buffer reserved bytes", kCmd + B("ba 0780 0438 20 02 00 07 0780 0438 00") + Zeros(7) + B("01"),
       "malformed SetFrameBuffer"},
      {"frame buffer beyond 1920 x 1080", kCmd + B("ba 0a00 0438 20 02 00 07 0a00 0438 00") + Zeros(8),
       "beyond 1920 x 1080 for version 300"},
      {"layout beyond the whole screen", kCmd + B("8c 81"), "malformed StartPlayAckImage: layout 129"},
      {"pen attribute reserved bytes", kCmd + B("be ff0000 04") + Zeros(27) + B("01"), "malformed SetPenAttribute"},
      {"forwarded message with a reserved byte", kCmd + B("c0 00000001 00000000 00 01") + Zeros(22),
       "malformed ForwardMessage: reserved"},
      {"forwarded message with don't-reply 2", kCmd + B("c0 00000001 00000000 02") + Zeros(23), "don't-reply"},
      {"forwarded message beyond 1 MiB", kCmd + B("c0 00000001 00100001 01") + Zeros(23), "beyond 1 MiB"},
      {"acknowledgement of no event", kCmd + B("85 01"), "of no event"},
      {"forward reply to no event", kCmd + B("c1 00000000") + Zeros(12), "of no event"},
      {"mouse button beyond the three", kCmd + B("f2 08 00 00 00"), "mouse buttons"},
      {"touch with its last byte set", kCmd + B("f3 01 0000 0000 01 07"), "touch"},
      {"unknown request", kCmd + B("7e"), "unknown request"},
  };
  for (const Case& c : cases) {
    // A refusal ends the connection, so each case opens its own, while one receiver serves them
    // all.
    Raw raw(receiver.port("command"));
    Handshake(raw);
    ASSERT_TRUE(raw.Write(c.frame)) << c.what;
    // Only a part of the reason is compared, which leaves the receiver free to add detail around
    // it.
    EXPECT_NE(ClosedWhy(receiver, "command").find(c.why), std::string::npos) << c.what;
  }
  // Frames that keep to the tables are answered and the connection stays.
  Raw raw(receiver.port("command"));
  Handshake(raw);
  ASSERT_TRUE(raw.Write(kCmd + B("aa 00 10000000 00000000 0100 'p'")));
  EXPECT_EQ(raw.Read(10), kCmd + B("ab 01"));
  // The byte after the two numbers is 00, so a reply is wanted; the message length 2 covers just
  // "hi", which follows the 23 zero bytes.
  ASSERT_TRUE(raw.Write(kCmd + B("c0 00000001 00000002 00") + Zeros(23) + "hi"));
  // 9 bytes of prefix and request byte, 16 of length and zeros, then the 7 bytes of "echo:hi",
  // which is also the length the reply states.
  EXPECT_EQ(raw.Read(9 + 16 + 7), kCmd + B("c1 00000007") + Zeros(12) + "echo:hi");
  // Two frames in one write, so the receiver has to find the border between them itself. Button
  // value 07 is the largest one allowed; 08 is refused above.
  ASSERT_TRUE(raw.Write(kCmd + B("f2 07 ff 01 00") + kCmd + B("f3 01 0010 0020 01 00")));
  // The touch is awaited first although it was sent second: the wait has to pass over the mouse
  // line without using it up, or the next wait would find nothing. Coordinates are high byte
  // first, so 0020 is 0x20.
  EXPECT_EQ(receiver.waitForEvent("touch")["y"].asInt(), 0x20);
  EXPECT_EQ(receiver.waitForEvent("mouse")["buttons"].asInt(), 7);
}

TEST(TestReceiverTest, OlderReceiversDoNotKnowLaterCommands) {
  struct Case {
    const char* version;  // the last version that does not know the frame
    std::string frame;
  } cases[] = {
      {"272", kCmd + B("8c 80")},
      {"283", kCmd + B("b2")},
      {"286", kCmd + B("c0 00000001 00000000 01") + Zeros(23)},
      {"290", kCmd + LoginEx("0100", 0, 0)},
      {"295", kCmd + B("bc")},
      {"297", kCmd + B("be ff0000 04") + Zeros(28)},
      {"297", kCmd + B("f2 01 00 00 00")},
      {"297", kCmd + B("f3 01 0000 0000 01 00")},
      {"297", kCmd + B("f6 0001 001e 00000001")},
  };
  for (const Case& c : cases) {
    // The version is fixed when the receiver starts, so every case needs a process of its own.
    ReceiverProcess receiver({"--command-port", "0", "--version", c.version});
    ASSERT_TRUE(receiver.ready());
    Raw raw(receiver.port("command"));
    Handshake(raw);
    ASSERT_TRUE(raw.Write(c.frame));
    // Asking for the version in the reason tells this refusal from one for a malformed frame,
    // which would also close the connection. On failure the request byte at offset 8 is printed to
    // name the case.
    EXPECT_NE(ClosedWhy(receiver, "command").find(std::string("for version ") + c.version), std::string::npos)
        << c.version << " " << lmc1test::Hex(c.frame.substr(8, 1));
  }
  // One version later the same frame is taken.
  ReceiverProcess receiver({"--command-port", "0", "--version", "298"});
  ASSERT_TRUE(receiver.ready());
  Raw raw(receiver.port("command"));
  Handshake(raw);
  // The first of these two frames is refused at 297 in the table above and the second at 295. The
  // first gets no answer, so the bytes read next belong to the second: 8 of prefix and 5 of
  // answer.
  ASSERT_TRUE(raw.Write(kCmd + B("f6 0001 001e 00000001") + kCmd + B("bc")));
  EXPECT_EQ(raw.Read(13), kCmd + B("bd 00000001"));
  EXPECT_EQ(receiver.waitForEvent("input")["code"].asInt(), 30);
}

// Pairs of cases sit on either side of a limit. Layout 5 is refused at 298 and taken at 299. A
// frame buffer needs both the option and a late enough version: 300 without --fbf and 278 with it
// are both "not offered". 2560 x 1440 (0a00 05a0) is taken at 302, while the test of malformed
// frames has 300 refuse anything beyond 1920 x 1080.
TEST(TestReceiverTest, RequestsFollowTheVersionAndCapabilityFlags) {
  struct Case {
    std::vector<std::string> args;
    std::string frame;
    const char* why;  // null: taken and answered
  } cases[] = {
      {{"--version", "298"}, kCmd + B("8c 05"), "layout 5"},
      {{"--version", "298"}, kCmd + B("86 00"), "layout 0"},
      {{"--version", "299"}, kCmd + B("8c 05"), nullptr},
      {{"--version", "300"}, kCmd + B("ba 0780 0438 20 02 00 07 0780 0438 00") + Zeros(8), "not offered"},
      {{"--version", "278", "--fbf", "8"}, kCmd + B("ba 0780 0438 20 02 00 07 0780 0438 00") + Zeros(8),
       "not offered"},
      {{"--version", "302", "--fbf", "8"}, kCmd + B("ba 0a00 05a0 20 02 00 07 0a00 05a0 00") + Zeros(8), nullptr},
  };
  for (const Case& c : cases) {
    // Port 0 comes first in the list and the case's own options are added behind it, so args[1] of
    // the case is its version in the messages below.
    std::vector<std::string> args{"--command-port", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ReceiverProcess receiver(args);
    ASSERT_TRUE(receiver.ready());
    Raw raw(receiver.port("command"));
    Handshake(raw);
    ASSERT_TRUE(raw.Write(c.frame));
    if (c.why) {
      EXPECT_NE(ClosedWhy(receiver, "command").find(c.why), std::string::npos) << c.args[1] << " " << c.why;
    } else {
      // An answer carries the request byte plus one: 8c is answered with 8d and ba with bb. Only
      // that byte is compared; the result after it is left open.
      EXPECT_EQ(raw.Read(9).substr(8), Byte(static_cast<unsigned char>(c.frame[8]) + 1)) << c.args[1];
    }
  }
}

TEST(TestReceiverTest, LoginAskingForProtectionNotOfferedIsRejected) {
  struct Case {
    const char* encryption;
    const char* version;
    int partial, full;
    int result;
  } cases[] = {
      {"none", "300", 1, 0, 0},       // nothing offered
      {"full", "300", 1, 0, 1},       // both offered: partial by a sender without the full keys
      {"full", "300", 0, 1, 1},       // both offered, full asked
      {"full-only", "300", 1, 0, 0},  // partial asked, only full offered
      {"partial", "300", 0, 1, 0},    // full asked, partial offered
      {"full", "296", 0, 1, 0},       // such versions never get an enciphered login
      {"none", "300", 0, 0, 1},       // in the clear
      {"full", "300", 0, 0, 1},       // in the clear although offered
  };
  for (const Case& c : cases) {
    // The same key is given in every case, also where nothing is offered, so the outcome depends
    // on the version, the offer and the two flags alone.
    ReceiverProcess receiver({"--command-port", "0", "--version", c.version, "--encryption", c.encryption,
                              "--login-key", "000102030405060708090a0b0c0d0e0f"});
    ASSERT_TRUE(receiver.ready());
    Raw raw(receiver.port("command"));
    Handshake(raw);
    ASSERT_TRUE(raw.Write(kCmd + LoginEx("0100", c.partial, c.full)));
    // Unlike a malformed login, which ends the connection, one that asks for the wrong protection
    // is answered, with result 0.
    EXPECT_EQ(raw.Read(10), kCmd + B("93") + Byte(c.result)) << c.encryption << " " << c.version;
    // The report has to agree with the answer on the wire, so a login that was turned down cannot
    // be logged as good.
    EXPECT_EQ(receiver.waitForRequest("LoginEx")["encOk"].asBool(), c.result == 1) << c.encryption;
  }
}

TEST(TestReceiverTest, AcknowledgementsAnswerTheEventsSent) {
  ReceiverProcess receiver({"--command-port", "0"});
  ASSERT_TRUE(receiver.ready());
  {
    Raw raw(receiver.port("command"));
    Handshake(raw);
    // The text after "event" is the frame in hexadecimal without its prefix: 8602 arrives as the
    // prefix, 86 and 02. The command returns once the receiver has reported it done, so the read
    // below does not race with it.
    ASSERT_TRUE(receiver.command("event 8602"));
    EXPECT_EQ(raw.Read(10), kCmd + B("86 02"));
    ASSERT_TRUE(raw.Write(kCmd + B("87 02")));
    EXPECT_EQ(receiver.waitForEvent("ack")["code"].asInt(), 0x87);
    // One event, one acknowledgement.
    ASSERT_TRUE(raw.Write(kCmd + B("87 02")));
    EXPECT_NE(ClosedWhy(receiver, "command").find("of no event"), std::string::npos);
  }
  {
    // A forwarded message asking for a reply gets one, of bounded size.
    Raw raw(receiver.port("command"));
    Handshake(raw);
    // The 46 digits are 23 zero bytes. With the request byte, two numbers and the reply flag that
    // makes 33 bytes, or 41 with the prefix.
    ASSERT_TRUE(receiver.command("event C0" "00000001" "00000000" "00" + std::string(46, '0')));
    EXPECT_EQ(raw.Read(41), kCmd + B("c0 00000001 00000000 00") + Zeros(23));
    // 00100001 is 1 MiB plus one. No reply data follows, so the receiver has to refuse on the
    // stated length and not wait for the rest.
    ASSERT_TRUE(raw.Write(kCmd + B("c1 00100001") + Zeros(12)));
    EXPECT_NE(ClosedWhy(receiver, "command").find("forwarded reply beyond 1 MiB"), std::string::npos);
  }
  {
    // One that asks for none gets none.
    Raw raw(receiver.port("command"));
    Handshake(raw);
    ASSERT_TRUE(receiver.command("event C0" "00000001" "00000000" "01" + std::string(46, '0')));
    EXPECT_EQ(raw.Read(41), kCmd + B("c0 00000001 00000000 01") + Zeros(23));
    // An empty reply is within the size limit, so the refusal can only come from the flag 01 in
    // the message, which said that none was wanted.
    ASSERT_TRUE(raw.Write(kCmd + B("c1 00000000") + Zeros(12)));
    EXPECT_NE(ClosedWhy(receiver, "command").find("of no event"), std::string::npos);
  }
}

// A packet as the wire table lays it out, at the origin, 16 x 8.
std::string Packet(std::uint32_t seq, const std::string& payload, int cd = 7) {
  // Offsets used by the patched cases: byte 9 after cd, the corner 15, 7 at 18-21, the payload
  // size at 22, the checksum at 26, the size again at 30 and 34, the magic at 38, the stamp at 42
  // and the payload from 46. The checksum is the size plus the corner, 2 + 15 + 7 = 24 for two
  // bytes. The tail is 42 bytes: number, 80, two fields, zeros and mark.
  const auto n = static_cast<std::uint32_t>(payload.size());
  return B("'KOTABIB' 20") + Byte(cd) + B("00 00000000 0000 0000 000f 0007") + Be32(n) + Be32(n + 15 + 7) + Be32(n) +
         Be32(n) + B("'VSMK' 0132419a") + payload + Be32(seq) + B("80 0001 0001") + Zeros(27) + B("'IBTAIL'");
}

// The packet with bytes written over from offset at.
std::string Patched(std::string packet, std::size_t at, const std::string& bytes) {
  // As many bytes are replaced as are put in, so the length stays and only the chosen field is
  // wrong. The packet comes in by value, which leaves the caller's good one unchanged for the next
  // case.
  return packet.replace(at, bytes.size(), bytes);
}

// Twelve bytes the receiver sends before it is sent anything. Acknowledgements have the same form
// with the packet's number in the last four bytes, here 0.
const std::string kOpening = B("'vyrib' 0000 10 00000000");

// The receiver's own start: after it accepted a login (and only then), or
// when told; its stop alike. Each awaits its acknowledgement.
TEST(TestReceiverTest, TheReceiverStartsAndStopsASenderItself) {
  ReceiverProcess receiver({"--command-port", "0", "--start-after-login", "128"});
  ASSERT_TRUE(receiver.ready());
  {
    Raw raw(receiver.port("command"));
    Handshake(raw);
    ASSERT_TRUE(raw.Write(kCmd + LoginEx("0100", 0, 0)));
    EXPECT_EQ(raw.Read(10), kCmd + B("93 01"));
    // Nothing was written since the login, so this frame is the receiver's own. 128 from the
    // option is 80 on the wire.
    EXPECT_EQ(raw.Read(10), kCmd + B("86 80")) << "the start follows the accepted login";
    EXPECT_EQ(receiver.waitForEvent("start")["layout"].asInt(), 128);
    ASSERT_TRUE(raw.Write(kCmd + B("87 80")));
    const Json::Value ack = receiver.waitForEvent("ack");
    EXPECT_EQ(ack["code"].asInt(), 0x87);
    EXPECT_EQ(ack["result"].asInt(), 128);
    ASSERT_TRUE(receiver.command("stop"));
    EXPECT_EQ(raw.Read(10), kCmd + B("88 80"));
    ASSERT_TRUE(raw.Write(kCmd + B("89 01")));
    // The first acknowledgement was used up by the earlier wait, so this one can only return the
    // second.
    EXPECT_EQ(receiver.waitForEvent("ack")["code"].asInt(), 0x89);
    ASSERT_TRUE(receiver.command("start 3"));
    EXPECT_EQ(raw.Read(10), kCmd + B("86 03"));
  }
  {
    // A refused login starts nothing.
    ReceiverProcess refusing({"--command-port", "0", "--start-after-login", "128", "--login-result", "0"});
    ASSERT_TRUE(refusing.ready());
    Raw raw(refusing.port("command"));
    Handshake(raw);
    ASSERT_TRUE(raw.Write(kCmd + LoginEx("0100", 0, 0)));
    EXPECT_EQ(raw.Read(10), kCmd + B("93 00"));
    // A short limit, because the line must not come and the default would hold the test for ten
    // seconds. The refusal has already been read, so a start that followed it would show up soon.
    EXPECT_TRUE(refusing.waitForEvent("start", std::chrono::milliseconds(500)).isNull());
  }
}

TEST(TestReceiverTest, ImageBlocksOutsideTheTableEndTheConnection) {
  // 7 is what Packet uses by default and 4 is used by the last packet of the test; 8 is left out
  // so that one case can send it.
  ReceiverProcess receiver({"--image-port", "0", "--codecs", "7,4"});
  ASSERT_TRUE(receiver.ready());
  // 32 bytes: the mark, a four-byte key at 8-11 and zeros at 12-31. A record with a byte set in
  // that last range is refused below.
  const std::string senderId = B("'SenderId' 11223344") + Zeros(20);
  // Used only as the base for the patched cases and as the packet in front of a late sender id.
  // Tail offsets add to 48: 5 reaches the first two-byte field, 20 the zeros and 36 the mark.
  const std::string good = Packet(1, "ab");  // n = 2: the tail starts at 48
  struct Case {
    const char* what;
    std::string bytes;
    int taken;  // packets taken (acknowledged) before the refusal
    const char* why;
  } cases[] = {
      {"not a packet", B("'KOTABIC' 20") + Zeros(80), 0, "bad packet start"},
      {"byte 9 set", Patched(good, 9, B("01")), 0, "byte9"},
      {"checksum", Patched(good, 26, Be32(2 + 15 + 7 + 1)), 0, "checksum"},
      {"second size field", Patched(good, 30, Be32(3)), 0, "sizes"},
      {"magic", Patched(good, 38, "VSMJ"), 0, "sizes"},
      {"version stamp", Patched(good, 42, Be32(20070811)), 0, "sizes"},
      {"tail field of 1", Patched(good, 48 + 5, B("0002")), 0, "tail"},
      {"reserved tail bytes", Patched(good, 48 + 20, B("01")), 0, "tail"},
      {"tail mark", Patched(good, 48 + 36, "IBTAIX"), 0, "tail"},
      {"codec not announced", Packet(1, "ab", 8), 0, "codec"},
      {"sequence that does not grow", Packet(2, "ab") + Packet(2, "cd"), 1, "sequence"},
      {"sequence zero", Packet(0, "ab"), 0, "sequence"},
      {"sender id after a packet", good + senderId, 1, "sender-id record after"},
      {"sender id twice", senderId + senderId, 0, "sender-id record after"},
      {"sender id with more than the key", B("'SenderId' 11223344 01") + Zeros(19), 0, "bytes 12-31"},
  };
  for (const Case& c : cases) {
    Raw raw(receiver.port("image"));
    // The receiver speaks first on this channel, so its opening has to be read before the
    // acknowledgements can be counted.
    ASSERT_EQ(raw.Read(12), kOpening) << c.what;
    ASSERT_TRUE(raw.Write(c.bytes)) << c.what;
    // Reads one acknowledgement for each packet that was good, before asking for the refusal. The
    // number in the last four bytes differs between the cases, so only the first eight are
    // compared. A sender id gets no acknowledgement, hence 0 for the one sent twice.
    for (int i = 0; i < c.taken; ++i) EXPECT_EQ(raw.Read(12).substr(0, 8), B("'vyrib' 0000 10")) << c.what;
    EXPECT_NE(ClosedWhy(receiver, "image").find(c.why), std::string::npos) << c.what;
  }
  // lines returns everything reported so far, so this has to run before the packets below are
  // sent: their payloads are four bytes long and would fail the check.
  for (const Json::Value& line : receiver.lines()) {
    if (line["ev"] == "image") {
      EXPECT_EQ(line["n"].asInt(), 2) << "a refused packet was taken";
    }
  }
  // Packets that keep to the table are taken and acknowledged; a number a
  // failed send used up may be skipped.
  Raw raw(receiver.port("image"));
  ASSERT_EQ(raw.Read(12), kOpening);
  // Numbers 1 and 3 are taken because a number only has to grow. All three parts go out in one
  // write, so the receiver has to split them by their own lengths.
  ASSERT_TRUE(raw.Write(senderId + Packet(1, "good") + Packet(3, "jpeg", 4)));
  // The two acknowledgements follow each other directly, which also shows that the sender id in
  // front was not acknowledged.
  EXPECT_EQ(raw.Read(24), B("'vyrib' 0000 10 00000001 'vyrib' 0000 10 00000003"));
  EXPECT_EQ(receiver.waitFor([](const Json::Value& l) { return l["ev"] == "image" && l["seq"].asUInt() == 3; })["cd"].asInt(), 4);
}

TEST(TestReceiverTest, SenderIdOnlyForReceiversThatHandOutAKey) {
  ReceiverProcess receiver({"--image-port", "0", "--version", "283"});
  ASSERT_TRUE(receiver.ready());
  Raw raw(receiver.port("image"));
  ASSERT_EQ(raw.Read(12), kOpening);
  // The same record is taken by the receiver in the test above, which was started without a
  // version, so the version alone decides here.
  ASSERT_TRUE(raw.Write(B("'SenderId' 11223344") + Zeros(20)));
  EXPECT_NE(ClosedWhy(receiver, "image").find("sender-id record for version 283"), std::string::npos);
}

std::string Header(int flag, std::uint32_t rate = 44100) {
  // 44 bytes: three numbers, the flag at byte 12 and 31 zeros. The audio cases break it with a
  // flag of 0, a rate of 0 and a last byte of 01.
  return Be32(rate) + B("00000002 00000010") + Byte(flag) + Zeros(31);
}

// A chunk header; the receiver refuses a bad one before it reads the samples.
std::string ChunkHead(std::uint32_t length, std::uint32_t seq, std::uint32_t timestamp = 0,
                      const std::string& tail = Zeros(20)) {
  // 36 bytes, numbers high byte first. The length covers the samples only, not this header.
  return Be32(length) + Be32(seq) + Be32(timestamp) + Zeros(4) + tail;
}

std::string Chunk(std::uint32_t length, std::uint32_t seq, std::uint32_t timestamp = 0,
                  const std::string& tail = Zeros(20)) {
  // As many sample bytes as the header states, so a chunk sent after this one starts where the
  // receiver looks for it.
  return ChunkHead(length, seq, timestamp, tail) + std::string(length, 'p');
}

// Stands before each chunk for versions from 4096 on. The versions below and "none" get bare
// chunks.
const std::string kChunk = B("'AudioPro' 12");

// Lengths are tried one above the limit: 65537 for 4096 and 196609 for 4097. Chunk numbers start
// at 1 and may not skip, unlike image packets, and the first timestamp has to be 0. Where bare
// chunks are due, a prefix is read as a length: 'Audi' gives 0x41756469 and the lone 12 gives
// 0x12000000, both far too large.
TEST(TestReceiverTest, AudioOutsideTheTableEndsTheConnection) {
  struct Case {
    const char* version;
    std::string bytes;  // after the format header, unless header is set
    const char* why;
    bool header;
  } cases[] = {
      {"4096", Header(0), "bad format header", true},
      {"4096", Header(1, 0), "bad format header", true},
      {"4096", Header(1).substr(0, 43) + B("01"), "bad format header", true},
      {"4096", Chunk(2, 1), "bad chunk prefix", false},
      {"4096", B("'AudioPro'") + Chunk(2, 1), "bad marker", false},
      {"4096", kChunk + ChunkHead(0, 1), "chunk length 0 ", false},
      {"4096", kChunk + ChunkHead(65537, 1), "chunk length 65537", false},
      {"4097", kChunk + ChunkHead(196609, 1), "chunk length 196609", false},
      {"4096", kChunk + Chunk(2, 2), "malformed chunk 2 after 0", false},
      {"4096", kChunk + Chunk(2, 1) + kChunk + Chunk(2, 3), "malformed chunk 3 after 1", false},
      {"4096", kChunk + Chunk(2, 1, 0, B("01") + Zeros(19)), "malformed chunk 1", false},
      {"4096", kChunk + Chunk(2, 1, 40), "malformed chunk 1", false},
      // Below 4096 the sender has dropped its prefix by the time it sends.
      {"4095", kChunk + Chunk(2, 1), "chunk length", false},
      {"none", B("12") + Chunk(2, 1), "chunk length", false},
  };
  for (const Case& c : cases) {
    ReceiverProcess receiver({"--audio-port", "0", "--audio-version", c.version});
    ASSERT_TRUE(receiver.ready());
    Raw raw(receiver.port("audio"));
    // A case on the format header is sent alone in its place; every other case follows a good
    // header, so that the chunk itself is what gets refused.
    ASSERT_TRUE(raw.Write(c.header ? c.bytes : Header(1) + c.bytes)) << c.version;
    EXPECT_NE(ClosedWhy(receiver, "audio").find(c.why), std::string::npos) << c.version << " " << c.why;
  }
}

TEST(TestReceiverTest, AudioFramingFollowsTheAnnouncedVersion) {
  struct Case {
    const char* version;
    std::string announcement;  // the version message, empty when none is sent
    std::string chunks;        // two chunks as the sender frames them
    std::uint32_t secondLength;
    std::string acks;
  } cases[] = {
      // Prefix and marker, chunks up to 64 KiB.
      {"4096", B("'AudioPro' 14 1000"), kChunk + Chunk(2, 1) + kChunk + Chunk(65536, 2, 7), 65536,
       B("'AudioPro' 10 00000001 'AudioPro' 10 00000002")},
      // Above 4096 chunks of up to 192 KiB.
      {"4097", B("'AudioPro' 14 1001"), kChunk + Chunk(2, 1) + kChunk + Chunk(196608, 2, 7), 196608,
       B("'AudioPro' 10 00000001 'AudioPro' 10 00000002")},
      // Bare chunks; the acknowledgements keep the receiver's framing.
      {"4000", B("'AudioPro' 14 0fa0"), Chunk(3, 1) + Chunk(65536, 2, 7), 65536,
       B("'AudioPro' 10 00000001 'AudioPro' 10 00000002")},
      // A receiver that never announces itself acknowledges nothing.
      {"none", "", Chunk(3, 1) + Chunk(4, 2, 7), 4, ""},
  };
  for (const Case& c : cases) {
    ReceiverProcess receiver({"--audio-port", "0", "--audio-version", c.version});
    ASSERT_TRUE(receiver.ready());
    Raw raw(receiver.port("audio"));
    ASSERT_TRUE(raw.Write(Header(1)));
    if (!c.announcement.empty()) {
      // The whole message of 43 bytes is read, though only the mark, the byte 14 and the version
      // are compared: whatever stayed behind would be taken for acknowledgements below. 1000 is
      // 4096 and 0fa0 is 4000.
      EXPECT_EQ(raw.Read(9 + 34).substr(0, 11), c.announcement) << c.version;
    }
    ASSERT_TRUE(raw.Write(c.chunks));
    // The second chunk is awaited because it can be read correctly only if the receiver found the
    // end of the first. Its timestamp 7 and its length, at the limit in three of the cases, have
    // to come through unchanged.
    const Json::Value second =
        receiver.waitFor([](const Json::Value& l) { return l["ev"] == "pcm" && l["seq"].asUInt() == 2; });
    EXPECT_EQ(second["length"].asUInt(), c.secondLength) << c.version;
    EXPECT_EQ(second["ts"].asUInt(), 7u) << c.version;
    // With no acknowledgement expected, one byte is still asked for: a read of 0 bytes would
    // return at once and prove nothing. It has to run into the short limit and come back empty.
    // Otherwise two acknowledgements of 13 bytes make 26.
    const std::size_t want = c.acks.empty() ? 1 : c.acks.size();
    const auto limit = c.acks.empty() ? std::chrono::milliseconds(200) : std::chrono::milliseconds(5000);
    EXPECT_EQ(raw.Read(want, limit), c.acks) << c.version;
  }
}

}  // namespace
