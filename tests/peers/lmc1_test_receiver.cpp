// lmc1_test_receiver: a first-generation receiver for tests, written from
// the wire tables of the LMCv1 command, image-block and audio connections.
// It listens on the ports it is given (0 = kernel-chosen), answers the
// keep-alive handshake and messages, both login forms and the request table,
// takes image blocks and PCM chunks with their acknowledgements, and reports
// what it received as JSON lines on standard output (never keys, codes or
// passwords). It is strict: a frame that a sender following the tables
// never sends (a field out of its range, reserved bytes set, a command the
// announced version or capability flags do not offer, an acknowledgement of
// no event, a sequence that does not follow) ends that connection, and the
// "closed" line says why. Lines on standard input make it send events or
// change its behaviour while it runs. `--help` lists the options and the
// commands of standard input (kUsage below).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json_lines.h"

using peers::report;
using peers::sha256Hex;

namespace {

using Bytes = std::string;

// The lengths are given because two of the literals hold zero bytes: built from the literal alone,
// kCommandPrefix would stop after 6 bytes. ServeCommand reads 8 bytes and compares them with the
// command and keep-alive prefixes, so both must stay 8 long. The image prefix has 7, and the type
// byte after it fills the eighth.
const Bytes kCommandPrefix("vyrcmd\0\0", 8);
const Bytes kAlivePrefix("vyralive", 8);
const Bytes kImagePrefix("vyrib\0\0", 7);
const Bytes kAudioPrefix("AudioPro", 8);

// ---------------------------------------------------------------- options

const char kUsage[] =
    "usage: lmc1_test_receiver [OPTION]...\n"
    "A first-generation receiver for trying and testing Lumacast without a real one. It\n"
    "listens on the ports it is given, takes log-ins, images and sound, and prints a JSON\n"
    "line for everything it receives; the first line reports the bound ports:\n"
    "{\"ready\":true,\"command\":[...],...}. It ends when its standard input ends.\n"
    "\n"
    "Where it listens (give at least one command port; a receiver's own ports are\n"
    "--command-port 3268 --image-port 515 --audio-port 1688, 515 needs root):\n"
    "  --bind ADDR               listen on this address (default 127.0.0.1)\n"
    "  --command-port P          a command port (0: the kernel picks); repeatable\n"
    "  --silent-port P           a command port that reads but never answers; repeatable\n"
    "  --image-port P            an image port (0: the kernel picks); repeatable\n"
    "  --audio-port P            the audio port (default: none)\n"
    "\n"
    "What it says about itself:\n"
    "  --version N               protocol version (default 300)\n"
    "  --name TEXT               receiver name (default \"Test Receiver\")\n"
    "  --custom-name TEXT        model name (default \"TestModel\")\n"
    "  --login-code CODE         ask senders for this login code (default: none)\n"
    "  --encryption none|partial|full|full-only\n"
    "                            protections offered (full offers both; default none)\n"
    "  --login-key HEX32         login-field key (with encryption)\n"
    "  --salsa-key HEX64         full image-block key\n"
    "  --salsa-iv HEX16          full image-block initialisation vector\n"
    "  --sender-key HEX8         the key handed to the sender (default 11223344)\n"
    "  --image-port-field N      image port announced (default: the first image port)\n"
    "  --cap-size W H            screen size (default 1920 1080)\n"
    "  --cap-frame-buffer W H    frame buffer size (default 1920 1080)\n"
    "  --fbf B, --fbf2 B, --fbf3 B  capability flag bytes (default 0)\n"
    "  --codecs LIST             codecs offered, comma separated (default 7,4)\n"
    "  --status HEX4             device status answer (default 0000)\n"
    "  --sender-count N          senders reported (default 1)\n"
    "  --ncc N                   answer to the NCC check (default 1)\n"
    "\n"
    "How it answers (for a sender's failure paths):\n"
    "  --start-result N          answer to a mirroring start (default: the layout asked for)\n"
    "  --login-result N          answer to a log-in (default: 1 when the code is right)\n"
    "  --image-open split|wrong  image connection opening sent in two parts, or wrong\n"
    "  --image-ack-delay MS      acknowledge each image MS milliseconds late\n"
    "  --image-dump FILE         append the received image payloads to FILE\n"
    "  --audio-version N|none    audio version announced (default 4096; none: never sent)\n"
    "  --audio-ack-until N       acknowledge audio chunks up to number N only\n"
    "  --pcm-dump FILE           append the received sound to FILE\n"
    "  --start-after-login LAYOUT  once a login is accepted, ask that sender to start\n"
    "                            showing its picture in LAYOUT (128 the whole screen,\n"
    "                            1 to 4 a quarter) and await its acknowledgement\n"
    "  -h, --help                show this and end\n"
    "\n"
    "Standard input, one command a line:\n"
    "  event HEX        command prefix + the bytes (code and parameters)\n"
    "  start LAYOUT     the receiver's own start request (event 0x86) with the layout\n"
    "  stop             the receiver's own stop request (event 0x88)\n"
    "  raw HEX          the bytes as they are, on the command connection\n"
    "  silence          from now on nothing is sent on command connections\n"
    "  delay CODE MS    the answer to request CODE (hex) is sent MS later\n"
    "  answer CODE HEX  the answer to request CODE (hex) carries HEX as its parameters\n"
    "  image-ack hold|release, audio-ack hold|release\n"
    "  close [command|image|audio]  closes those connections (command when none is named)\n";

// Filled by Parse and completed by main, which puts the bound image ports in place of the
// requested ones. The connection threads start after that and read it without a lock, so what can
// change at run time is held in the atomics and locked maps further down instead.
struct Options {
  std::string bind = "127.0.0.1";
  std::vector<int> commandPorts, silentPorts, imagePorts;
  int audioPort = -1;
  int version = 300;
  std::string name = "Test Receiver";
  std::string customName = "TestModel";
  std::string loginCode;  // empty: no code asked
  std::string encryption = "none";
  Bytes loginKey, salsaKey, salsaIv, senderKey = Bytes("\x11\x22\x33\x44", 4);
  int imagePortField = -1;  // -1: the first image port
  int capW = 1920, capH = 1080, capIw = 1920, capIh = 1080;
  int fbf = 0, fbf2 = 0, fbf3 = 0;
  std::vector<int> codecs{7, 4};
  // The length keeps the two zero bytes; without it the string would be empty and Parse, which
  // wants exactly 2 bytes, would refuse the default.
  Bytes status = Bytes("\0\0", 2);
  unsigned senderCount = 1;
  int ncc = 1;
  int startResult = -1;  // -1: the layout asked for
  int loginResult = -1;  // -1: 1 when the code is right, else 0
  std::string imageOpen = "normal";
  int imageAckDelayMs = 0;
  std::string imageDump, pcmDump;
  int audioVersion = 4096;  // -1: never sent
  long audioAckUntil = -1;   // -1: every chunk
  int startAfterLogin = -1;  // -1: the receiver starts no sender by itself
};

Options gOptions;

// Takes two digits at a time, so "8602" gives 0x86 0x02. A last digit without a partner is dropped
// ("860" gives 0x86 alone), and a pair that is not hex becomes 0, as strtoul's failure is not
// looked at.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
  return out;
}

std::string ToHex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Empty items are skipped: "7,,4" and "7,4," both give 7 and 4. After a trailing comma start
// equals the size; the search then finds no comma and ends the loop. An empty result means no
// codec is announced, and ServeImage then refuses image packets for their codec.
std::vector<int> IntList(const std::string& text) {
  std::vector<int> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!item.empty()) out.push_back(std::atoi(item.c_str()));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Port options that may be repeated append; the others overwrite what an earlier one set. An
// unknown option returns false and an unreadable number throws, and main turns both into exit code
// 2, while --help and a missing value end the process from in here. All of this comes before a
// port is opened.
bool Parse(int argc, char** argv) {
  Options& o = gOptions;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The help test searches this source for comparisons with a literal that begins with a dash
    // and expects each option it finds in kUsage. A new option therefore needs its line there, and
    // one compared in another form would escape that test.
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    // Moves i past the value, so the loop does not take the value for an option. Options with two
    // values call it in two separate statements, which fixes that the width is taken before the
    // height.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "lmc1_test_receiver: missing value for %s; --help lists the options\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--bind") o.bind = next();
    else if (a == "--command-port") o.commandPorts.push_back(std::stoi(next()));
    else if (a == "--silent-port") o.silentPorts.push_back(std::stoi(next()));
    else if (a == "--image-port") o.imagePorts.push_back(std::stoi(next()));
    else if (a == "--audio-port") o.audioPort = std::stoi(next());
    else if (a == "--version") o.version = std::stoi(next());
    else if (a == "--name") o.name = next();
    else if (a == "--custom-name") o.customName = next();
    else if (a == "--login-code") o.loginCode = next();
    else if (a == "--encryption") o.encryption = next();
    else if (a == "--login-key") o.loginKey = FromHex(next());
    else if (a == "--salsa-key") o.salsaKey = FromHex(next());
    else if (a == "--salsa-iv") o.salsaIv = FromHex(next());
    else if (a == "--sender-key") o.senderKey = FromHex(next());
    else if (a == "--image-port-field") o.imagePortField = std::stoi(next());
    else if (a == "--cap-size") { o.capW = std::stoi(next()); o.capH = std::stoi(next()); }
    else if (a == "--cap-frame-buffer") { o.capIw = std::stoi(next()); o.capIh = std::stoi(next()); }
    else if (a == "--fbf") o.fbf = std::stoi(next(), nullptr, 0);
    else if (a == "--fbf2") o.fbf2 = std::stoi(next(), nullptr, 0);
    else if (a == "--fbf3") o.fbf3 = std::stoi(next(), nullptr, 0);
    else if (a == "--codecs") o.codecs = IntList(next());
    else if (a == "--status") o.status = FromHex(next());
    else if (a == "--sender-count") o.senderCount = static_cast<unsigned>(std::stoul(next()));
    else if (a == "--ncc") o.ncc = std::stoi(next());
    else if (a == "--start-result") o.startResult = std::stoi(next());
    else if (a == "--login-result") o.loginResult = std::stoi(next());
    else if (a == "--image-open") o.imageOpen = next();
    else if (a == "--image-ack-delay") o.imageAckDelayMs = std::stoi(next());
    else if (a == "--image-dump") o.imageDump = next();
    else if (a == "--pcm-dump") o.pcmDump = next();
    else if (a == "--audio-version") {
      // "none" is stored as -1, for which ServeAudio sends neither its version message nor
      // acknowledgements and expects bare chunks.
      const std::string v = next();
      o.audioVersion = v == "none" ? -1 : std::stoi(v);
    } else if (a == "--audio-ack-until") o.audioAckUntil = std::stol(next());
    else if (a == "--start-after-login") o.startAfterLogin = std::stoi(next());
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return false;
    }
  }
  // Both go into answers as they are, where a sender expects a fixed size: 4 hex digits make 2
  // bytes, 8 make 4.
  if (o.status.size() != 2 || o.senderKey.size() != 4) {
    std::fprintf(stderr, "--status takes 4 hex digits, --sender-key 8\n");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- helpers

const auto gStart = std::chrono::steady_clock::now();

Json::Int64 NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gStart).count();
}

// The casts to unsigned char matter where char is signed: a byte of 0x80 or more would be extended
// with ones and spoil the upper bits. Bytes 0x02 0x03 give 2 * 256 + 3 = 515. The bytes must
// exist, so callers read the fixed-size block first.
std::uint16_t BE16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]));
}
std::uint32_t BE32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(b[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 8) | static_cast<unsigned char>(b[at + 3]);
}
// The same two bytes, 0x02 0x03, give 3 * 256 + 2 = 770 here. The path lengths and the seek
// position come in this order; the other multi-byte numbers are read with BE16 and BE32.
std::uint16_t LE16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
std::uint32_t LE32(const Bytes& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 8) |
         (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(b[at + 3])} << 24);
}
// Appends at the end, so fields must be put in wire order: 4096 adds 0x10 0x00.
void PutBE16(Bytes& b, std::uint16_t v) {
  b += static_cast<char>(v >> 8);
  b += static_cast<char>(v);
}
void PutBE32(Bytes& b, std::uint32_t v) {
  b += static_cast<char>(v >> 24);
  b += static_cast<char>(v >> 16);
  b += static_cast<char>(v >> 8);
  b += static_cast<char>(v);
}

// The text ends at the first zero byte, or at the field's width when there is none, so an 8-byte
// code may fill its field completely.
std::string CText(const Bytes& b, std::size_t at, std::size_t width) {
  const Bytes field = b.substr(at, width);
  return field.substr(0, field.find('\0'));
}

// The time counts from the program's start on the steady clock. Setting the system time does not
// disturb it, and lines from different connections can be compared because they share gStart.
Json::Value Event(const char* name) {
  Json::Value line;
  line["ev"] = name;
  line["t"] = NowMs();
  return line;
}

// A connection: whole writes under a lock; reads from one thread.
class Connection {
 public:
  // Takes over the descriptor. Threads that send a delayed answer or acknowledgement hold the
  // object through a shared_ptr, so it may outlive the serving loop; after Close they find fd_ at
  // -1.
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() { Close(); }
  // The lock covers the whole loop because the serving thread, delayed senders and the control
  // thread write to the same socket, and send may take just part of the data: without it two
  // frames could mix. On a closed connection the loop is skipped and non-empty data gives false.
  bool Send(const Bytes& data) {
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t sent = 0;
    while (sent < data.size() && fd_ >= 0) {
      const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return sent == data.size();
  }
  // Exactly n bytes, or false when the peer closed or failed.
  bool Read(Bytes& out, std::size_t n) {
    // Room is made before a byte arrives, so a length taken from the wire must be bounded before
    // it is passed in. With n = 0 the socket is not touched and the result is true. After false
    // the contents are incomplete and must not be used.
    out.resize(n);
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::recv(fd_, &out[got], n - got, 0);
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }
  // Meant for the thread that reads, once its loop is over. Setting fd_ to -1 makes a second call,
  // such as the destructor's, do nothing.
  void Close() {
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ >= 0) {
      ::shutdown(fd_, SHUT_RDWR);
      ::close(fd_);
      fd_ = -1;
    }
  }
  // Meant for other threads: it wakes a recv that is waiting, and the serving thread then leaves
  // its loop, reports and closes the descriptor itself. Closing it here could let the kernel give
  // the same number to a new connection while the old thread still reads from it.
  void Shutdown() {
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }

 private:
  std::mutex lock_;
  int fd_;
};

// Returns the listening socket, or -1 with no descriptor left open and bound untouched. For port 0
// the kernel picks a port, which getsockname reads back. The address must be a numeric IPv4 one:
// inet_pton does not resolve names, so "localhost" fails. SO_REUSEADDR allows a fixed port to be
// bound again soon after a run.
int Listen(const std::string& address, int port, int* bound) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t length = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  *bound = ntohs(a.sin_port);
  return fd;
}

// ---------------------------------------------------------------- shared state

std::atomic<bool> gSilent{false};
// One value for the whole process, as an image packet does not name the log-in it belongs to. Mind
// the numbering: it is one below the encMode reported for an extended log-in (1, 2, 3).
std::atomic<int> gPayloadMode{0};  // 0 plain, 1 partial, 2 full: from the last login
// Guards gDelays and gAnswers, which the control thread writes while the serving threads look
// codes up.
std::mutex gDelayLock;
std::map<int, int> gDelays;  // request code -> answer delay in ms
std::map<int, Bytes> gAnswers;  // request code -> answer parameters given on standard input
// Where several locks are held, this one is taken first, with gAwaitedLock or a connection's own
// lock inside it. The opposite order elsewhere could deadlock with the control thread.
std::mutex gConnectionsLock;
std::vector<std::shared_ptr<Connection>> gCommandConnections;
// Weak, so that the list does not keep finished connections alive; the "close" command locks each
// entry and skips those that are gone.
std::vector<std::weak_ptr<Connection>> gMediaConnections[2];  // image, audio

void KeepMedia(int kind, const std::shared_ptr<Connection>& c) {
  std::lock_guard<std::mutex> guard(gConnectionsLock);
  gMediaConnections[kind].push_back(c);
}

std::atomic<bool> gImageAckHold{false};
std::atomic<bool> gAudioAckHold{false};
std::mutex gDumpLock;

// The file is opened, appended to and closed on each call. As callers dump before they report, a
// test that has seen the line can read the bytes already. The lock keeps payloads of parallel
// connections from mixing; an empty path turns dumping off.
void Dump(const std::string& path, const Bytes& data) {
  if (path.empty()) return;
  std::lock_guard<std::mutex> guard(gDumpLock);
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
}

// AES-128-ECB over whole blocks (the login fields and the partial payload).
Bytes AesEcbDecrypt(const Bytes& key, const Bytes& data) {
  // The key must be 16 bytes and the data whole blocks: callers check the key's size and pass 16
  // or 48 bytes. The spare 16 bytes are room the decryption calls may ask for. Padding is switched
  // off because the blocks carry none; with it on, the last block would be held back and its end
  // checked as padding.
  Bytes out(data.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &n1,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[n1]), &n2);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(n1 + n2));
  return out;
}

// ---------------------------------------------------------------- device records

Bytes DeviceRecord(int imagePortField) {
  // A zero-filled record of 128 bytes with fields at fixed offsets, numbers high byte first:
  // version 300 becomes 1, 44 at bytes 88 and 89. Bytes 8 and 9 say 3268 whatever command port was
  // bound. The names are cut to 39 and 15 bytes, so that a zero byte still ends them when they are
  // too long.
  const Options& o = gOptions;
  Bytes r(128, '\0');
  std::memcpy(&r[0], "QVYR", 4);
  r[4] = 127, r[5] = 0, r[6] = 0, r[7] = 1;
  r[8] = static_cast<char>(3268 >> 8), r[9] = static_cast<char>(3268 & 255);
  r[10] = static_cast<char>(imagePortField >> 8), r[11] = static_cast<char>(imagePortField & 255);
  std::memcpy(&r[16], o.name.data(), std::min<std::size_t>(o.name.size(), 39));
  std::memcpy(&r[56], "LMC1-TEST", 9);
  // 0x20 stands for partial and 0x80 for full protection, so "full" sets both and "full-only" just
  // the second. OffersProtection judges log-ins by the same option and must agree with these bits.
  std::uint8_t encryption = 0;
  if (o.encryption == "partial") encryption = 0x20;
  if (o.encryption == "full") encryption = 0xA0;
  if (o.encryption == "full-only") encryption = 0x80;
  r[79] = static_cast<char>(encryption);
  r[88] = static_cast<char>(o.version >> 8), r[89] = static_cast<char>(o.version & 255);
  r[97] = o.loginCode.empty() ? 1 : 0;
  std::memcpy(&r[98], o.customName.data(), std::min<std::size_t>(o.customName.size(), 15));
  r[114] = 1, r[115] = 2, r[116] = 3, r[117] = 4;
  r[118] = 2, r[119] = 1;
  return r;
}

Bytes CapabilityRecord() {
  const Options& o = gOptions;
  // The fixed part is 41 bytes; the codec count and list follow, so the position of what comes
  // after depends on the number of codecs. With the default two the record has 41 + 1 + 2 + 2 + 20
  // + 256 = 322 bytes. A width of 1920 is stored as 7, 128.
  Bytes r(41, '\0');
  r[0] = static_cast<char>(o.capW >> 8), r[1] = static_cast<char>(o.capW);
  r[2] = static_cast<char>(o.capH >> 8), r[3] = static_cast<char>(o.capH);
  r[4] = 32;
  r[8] = static_cast<char>(o.capIw >> 8), r[9] = static_cast<char>(o.capIw);
  r[10] = static_cast<char>(o.capIh >> 8), r[11] = static_cast<char>(o.capIh);
  r[12] = 32;
  r[13] = static_cast<char>(o.fbf);
  r[14] = 32;
  r[15] = 1;
  r[16] = static_cast<char>(o.fbf2);
  r[17] = 30;
  r[18] = static_cast<char>(o.fbf3);
  r[37] = 100, r[38] = 50;
  r += static_cast<char>(o.codecs.size());
  for (int c : o.codecs) r += static_cast<char>(c);
  r += '\x01';
  r += '\x01';            // one 20-byte entry
  r += Bytes(20, '\x05');
  r += Bytes(256, '\0');
  return r;
}

// ---------------------------------------------------------------- command connection

// Fixed parameter sizes of the requests (after the code byte).
int RequestSize(int code) {
  // 0 means nothing follows the code. -1 covers unknown codes and those with a variable part
  // (0xA2, 0xA4, 0xAA, 0xC0), which HandleRequest reads piece by piece. A wrong size here puts the
  // reader out of step: the next prefix would be read from the middle of a frame.
  switch (code) {
    case 0x80: case 0x82: case 0x8A: case 0x90: case 0xAC: case 0xB2: case 0xBC: return 0;
    case 0x84: return 60;
    case 0x86: case 0x88: case 0x8C: case 0x94: case 0x9C: case 0xA8: case 0xB6: return 1;
    case 0x8E: return 18;
    case 0x92: return 128;
    case 0x96: return 64;
    case 0x98: return 32;
    case 0x9E: return 3;
    case 0xA0: return 260;
    case 0xB0: return 20;
    case 0xB8: return 16;
    case 0xBA: return 21;
    case 0xBE: return 32;
    default: return -1;
  }
}

// Names the code in reports and refusals. It also knows the codes for which RequestSize gives -1,
// so a new request needs an entry here, in RequestSize and in HandleRequest, and in FirstVersionOf
// if older versions lack it.
const char* RequestName(int code) {
  switch (code) {
    case 0x80: return "GetDeviceCap";
    case 0x82: return "GetDeviceStatus";
    case 0x84: return "Login";
    case 0x86: return "StartPlayImage";
    case 0x88: return "StopPlayImage";
    case 0x8A: return "CheckNCC";
    case 0x8C: return "StartPlayAckImage";
    case 0x8E: return "SetPreBufTime";
    case 0x90: return "ConnectToDeviceThruIP";
    case 0x92: return "LoginEx";
    case 0x94: return "PausePlayImage";
    case 0x96: return "ChangeValue";
    case 0x98: return "GetValue";
    case 0x9C: return "HideScreen";
    case 0x9E: return "TestPort";
    case 0xA0: return "PlayVideo";
    case 0xA2: return "StopVideo";
    case 0xA4: return "PauseVideo";
    case 0xA8: return "SetVideoVol";
    case 0xAA: return "SeekVideo";
    case 0xAC: return "GetVideoPos";
    case 0xB0: return "SupervisorLogin";
    case 0xB2: return "GetKey";
    case 0xB6: return "ClearScreen";
    case 0xB8: return "GetVideoDuration";
    case 0xBA: return "SetFrameBuffer";
    case 0xBC: return "GetSenderCount";
    case 0xBE: return "SetPenAttribute";
    case 0xC0: return "ForwardMessage";
    default: return "?";
  }
}

// Sends one of the receiver's own events on a command connection; the
// acknowledgement it asks for is awaited (defined below).
void SendReceiverEvent(const std::shared_ptr<Connection>& c, const Bytes& event);

// The answer's code is the request's plus one: 0x80 is answered by 0x81. A delayed answer waits on
// a thread of its own, so the serving thread reads on and a later request may be answered first.
// Silence is tested again after the wait because it may have been ordered meanwhile.
void SendAnswer(const std::shared_ptr<Connection>& c, int code, const Bytes& answer) {
  if (gSilent) return;
  const Bytes frame = kCommandPrefix + static_cast<char>(code + 1) + answer;
  int delay = 0;
  {
    std::lock_guard<std::mutex> guard(gDelayLock);
    auto it = gDelays.find(code);
    if (it != gDelays.end()) delay = it->second;
  }
  if (delay <= 0) {
    c->Send(frame);
    return;
  }
  std::thread([c, frame, delay] {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (!gSilent) c->Send(frame);
  }).detach();
}

// Checks a login record's address and code fields (bytes 48 to 59, in the
// clear).
void CheckLoginFields(const Bytes& fields, Json::Value& line, const std::string& peerAddress, int* result) {
  // The address is compared for the report alone: a mismatch clears addressOk but does not refuse
  // the log-in, and an unknown peer address counts as a match. The code field has 8 bytes, so a
  // configured "1234567890" is matched by "12345678". With no code configured, whatever is sent
  // passes.
  char address[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, fields.data(), address, sizeof address);
  line["addressOk"] = peerAddress.empty() || peerAddress == address;
  const std::string code = CText(fields, 4, 8);
  const bool codeOk = gOptions.loginCode.empty() || code == gOptions.loginCode.substr(0, 8);
  line["codeOk"] = codeOk;
  *result = codeOk ? 1 : 0;
}

// Checks from up to, but not including, to, and stops early at the end of a shorter string.
bool AllZero(const Bytes& b, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < b.size(); ++i)
    if (b[i] != '\0') return false;
  return true;
}

// Whether the device record this receiver announces offers a login
// protection (2 partial, 3 full). Receivers of versions 294 to 297 never get
// an enciphered login.
bool OffersProtection(int mode) {
  // mode is numbered like the reported encMode, not like gPayloadMode. The version is tested
  // first: at 295 even "full" offers nothing. "full" accepts either form, while "full-only" turns
  // the partial one down.
  const Options& o = gOptions;
  if (o.version >= 294 && o.version <= 297) return false;
  if (mode == 2) return o.encryption == "partial" || o.encryption == "full";
  if (mode == 3) return o.encryption == "full" || o.encryption == "full-only";
  return false;
}

// The lowest protocol version that knows a command, as the sender's version
// checks give it; older receivers take it for an unknown code.
int FirstVersionOf(int code) {
  // For example, 0xBC is refused when the receiver plays version 295 and answered from 296 on.
  // Codes that give 0 pass this check in any version. The codes from 0xF2 on are one-way commands,
  // looked up by HandleFromSender.
  switch (code) {
    case 0x8C: return 273;
    case 0xB2: return 284;
    case 0xC0: return 287;
    case 0x92: return 291;
    case 0xBC: return 296;
    case 0xBE: case 0xF2: case 0xF3: case 0xF6: return 298;
    default: return 0;
  }
}

// Reads and answers one request. False ends the connection; why then says
// what the request broke (empty: the connection failed).
bool HandleRequest(const std::shared_ptr<Connection>& c, int code, const std::string& peerAddress, std::string& why) {
  Bytes p;
  // Tested before the parameters are read; they are not needed, as the connection ends here.
  if (gOptions.version < FirstVersionOf(code)) {
    why = "unknown request " + std::to_string(code) + " for version " + std::to_string(gOptions.version);
    return false;
  }
  Json::Value line = Event("request");
  line["code"] = code;
  line["name"] = RequestName(code);
  Bytes answer;
  const int size = RequestSize(code);
  // Sizes 0 and -1 both skip the read. When it fails, why stays empty and ServeCommand reports
  // plain "closed".
  if (size > 0 && !c->Read(p, static_cast<std::size_t>(size))) return false;
  // Fields the wire tables fix: anything else is refused.
  auto refuse = [&](const std::string& what) {
    why = std::string("malformed ") + RequestName(code) + ": " + what;
    return false;
  };
  // This switch checks and the next one fills the report and the answer, so a malformed request of
  // fixed size leaves no "request" line. Requests with a variable part are checked in the second
  // switch, as their pieces arrive.
  switch (code) {
    case 0x8E: if (!AllZero(p, 4, 18)) return refuse("reserved bytes not zero"); break;
    case 0x92:
      if (BE16(p, 64) != 0x0100) return refuse("bytes 64-65 not 0x0100");
      // Byte 78 asks for partial and byte 79 for full protection. Both may be 0 or one of them 1;
      // both set, or a larger value, is refused.
      if (static_cast<unsigned char>(p[78]) > 1 || static_cast<unsigned char>(p[79]) > 1 || (p[78] && p[79]))
        return refuse("protection flags");
      if (!AllZero(p, 80, 128)) return refuse("bytes 80-127 not zero");
      break;
    case 0x9E: if (static_cast<unsigned char>(p[0]) != 0xA0) return refuse("first byte not 0xA0"); break;
    case 0xA0:
      // The length is bounded first because the zero check starts from it: for a path of 10 bytes,
      // bytes 14 to 259 must be zero. The longest path, 255, still leaves byte 259 as a closing
      // zero.
      if (LE16(p, 2) > 255) return refuse("path longer than its area");
      if (!AllZero(p, 4 + LE16(p, 2), 260)) return refuse("bytes after the path not zero");
      break;
    case 0xB8: if (!AllZero(p, 0, 16)) return refuse("parameters not zero"); break;
    case 0x86: case 0x8C: {
      // Layouts above the whole screen are sent as 128; before version 299
      // only the quarters and the whole screen are known.
      const int layout = static_cast<unsigned char>(p[0]);
      // Layouts 0 and 5 are refused at version 298 and taken at 300; 129 is refused at both.
      if (layout > 128 || (gOptions.version <= 298 && layout != 128 && (layout < 1 || layout > 4)))
        return refuse("layout " + std::to_string(layout));
      break;
    }
    case 0xBA:
      // Asked for only by receivers whose capability flags offer it, and
      // never beyond 1920 x 1080 below version 302.
      if (gOptions.version < 279 || !(gOptions.fbf & 0x08)) return refuse("not offered by the capability flags");
      // A request for 2560 x 1440 is refused at version 300 and taken at 302.
      if (gOptions.version < 302 && (BE16(p, 0) > 1920 || BE16(p, 2) > 1080))
        return refuse("beyond 1920 x 1080 for version " + std::to_string(gOptions.version));
      if (!AllZero(p, 13, 21)) return refuse("reserved bytes not zero");
      break;
    case 0xBE: if (!AllZero(p, 4, 32)) return refuse("reserved bytes not zero"); break;
    default: break;
  }
  switch (code) {
    case 0x80: answer = CapabilityRecord(); break;
    case 0x82: answer = gOptions.status; break;
    case 0x84: {
      line["user"] = CText(p, 0, 48);
      int result = 1;
      CheckLoginFields(p.substr(48, 12), line, peerAddress, &result);
      // This log-in form has no protection flags, so images that follow are taken as plain.
      gPayloadMode = 0;
      // --login-result replaces just the answer; codeOk in the line still tells whether the code
      // was right.
      answer = Bytes(1, static_cast<char>(gOptions.loginResult >= 0 ? gOptions.loginResult : result));
      break;
    }
    case 0x92: {
      line["user"] = CText(p, 0, 48);
      const bool partial = p[78] == 1, full = p[79] == 1;
      line["encMode"] = full ? 3 : partial ? 2 : 1;
      // A sender asks for a protection offered (the strongest it has the
      // keys for), or none.
      const bool encOk = !(partial || full) || OffersProtection(full ? 3 : 2);
      // Reported and, further down, made to refuse the log-in: a protection that was not announced
      // gives result 0 even with the right code.
      line["encOk"] = encOk;
      int result = 1;
      // Bytes 60 to 63 are enciphered with 48 to 59; only the clear form is reported.
      Bytes fields = p.substr(48, 16);
      if (partial || full) {
        line["field48Sha256"] = sha256Hex(reinterpret_cast<const std::uint8_t*>(fields.data()), 16);
        if (gOptions.loginKey.size() == 16) fields = AesEcbDecrypt(gOptions.loginKey, fields);
      }
      CheckLoginFields(fields, line, peerAddress, &result);
      // Without a 16-byte key the fields are still enciphered, so what CheckLoginFields found
      // means nothing, not even the pass it gives when no code is asked for. The log-in is
      // therefore turned down.
      if ((partial || full) && gOptions.loginKey.size() != 16) result = 0, line["codeOk"] = false;
      if (!encOk) result = 0;
      line["os"] = static_cast<unsigned char>(fields[12]);
      line["app"] = static_cast<unsigned char>(fields[13]);
      line["poin"] = static_cast<unsigned char>(fields[14]);
      line["sb"] = static_cast<unsigned char>(fields[15]);
      line["magic"] = BE16(p, 64);
      line["ver"] = BE32(p, 66);
      line["pid"] = ToHex(p.substr(70, 8));
      line["tailZero"] = p.substr(80, 48) == Bytes(48, '\0');
      // Set from the flags whatever the answer is; ServeImage looks it up for each packet.
      gPayloadMode = full ? 2 : partial ? 1 : 0;
      answer = Bytes(1, static_cast<char>(gOptions.loginResult >= 0 ? gOptions.loginResult : result));
      break;
    }
    case 0x86: case 0x8C: {
      const int layout = static_cast<unsigned char>(p[0]);
      line["layout"] = layout;
      answer = Bytes(1, static_cast<char>(gOptions.startResult >= 0 ? gOptions.startResult : layout));
      break;
    }
    case 0x88: case 0x94: case 0x9C: case 0xA8: case 0xB6:
      line["value"] = static_cast<unsigned char>(p[0]);
      answer = Bytes(1, '\x01');
      break;
    case 0x8A: answer = Bytes(1, static_cast<char>(gOptions.ncc)); break;
    case 0x8E:
      line["time"] = BE16(p, 0);
      line["flag"] = static_cast<unsigned char>(p[2]);
      line["force"] = static_cast<unsigned char>(p[3]);
      answer = Bytes(1, '\x01');
      break;
    case 0x90: {
      // An explicit --image-port-field wins, then the first image port, else 0. main has stored
      // the bound ports by now, so --image-port 0 announces the port the kernel picked.
      const int field = gOptions.imagePortField >= 0 ? gOptions.imagePortField
                        : gOptions.imagePorts.empty() ? 0 : gOptions.imagePorts.front();
      answer = DeviceRecord(field);
      break;
    }
    case 0x96: answer = Bytes(1, '\x01'); break;
    case 0x98: answer = Bytes("value", 5) + Bytes(27, '\0'); break;
    case 0x9E: line["port"] = BE16(p, 1); answer = Bytes("\xA0\x01", 2); break;
    case 0xA0: {
      const std::uint16_t length = LE16(p, 2);
      line["a"] = static_cast<unsigned char>(p[0]);
      line["b"] = static_cast<unsigned char>(p[1]);
      line["path"] = p.substr(4, std::min<std::size_t>(length, 256));
      line["nulAfterPath"] = length < 256 && p[4 + length] == '\0';
      answer = Bytes(1, '\x01');
      break;
    }
    case 0xA2: case 0xA4: {
      // The value byte and the path's length come first, then the path, and for 0xA2 four more
      // bytes. These must be read too, or they would be taken for the start of the next prefix.
      if (!c->Read(p, 3)) return false;
      const std::uint16_t length = LE16(p, 1);
      if (length > 255) return refuse("path longer than its area");
      Bytes path;
      if (!c->Read(path, length)) return false;
      line["value"] = static_cast<unsigned char>(p[0]);
      line["path"] = path;
      if (code == 0xA2) {
        Bytes extra;
        if (!c->Read(extra, 4)) return false;
        line["extra"] = ToHex(extra);
      }
      answer = Bytes(1, '\x01');
      break;
    }
    case 0xAA: {
      // The path's length stands in the last two of these 11 bytes, so the fixed fields are
      // checked before the path is read.
      if (!c->Read(p, 11)) return false;
      if (!AllZero(p, 5, 9)) return refuse("reserved bytes not zero");
      if (LE16(p, 9) > 255) return refuse("path longer than its area");
      line["position"] = static_cast<Json::Int>(LE32(p, 1));
      Bytes path;
      if (!c->Read(path, LE16(p, 9))) return false;
      line["path"] = path;
      answer = Bytes(1, '\x01');
      break;
    }
    case 0xAC: PutBE32(answer, 1234); break;
    case 0xB0: answer = Bytes(1, '\x01'); break;  // the password is never reported
    case 0xB2: answer = gOptions.senderKey; break;
    case 0xB8: PutBE32(answer, 5678); answer += Bytes(16, '\0'); break;
    case 0xBA: {
      line["w"] = BE16(p, 0);
      line["h"] = BE16(p, 2);
      line["abpp"] = static_cast<unsigned char>(p[4]);
      line["cs"] = static_cast<unsigned char>(p[5]);
      line["scl"] = static_cast<unsigned char>(p[6]);
      line["cd"] = static_cast<unsigned char>(p[7]);
      line["adjustedW"] = BE16(p, 8);
      line["adjustedH"] = BE16(p, 10);
      line["rotation"] = static_cast<unsigned char>(p[12]);
      // The answer repeats the 21 parameter bytes, with byte 6, reported above as "scl", set to 0.
      answer = p;
      answer[6] = 0;
      break;
    }
    case 0xBC: PutBE32(answer, gOptions.senderCount); break;
    case 0xBE: line["width"] = static_cast<unsigned char>(p[3]); answer = Bytes(1, '\x01'); break;
    case 0xC0: {
      if (!c->Read(p, 32)) return false;
      const std::uint32_t id = BE32(p, 0), length = BE32(p, 4);
      const bool dontReply = p[8] != 0;
      if (static_cast<unsigned char>(p[8]) > 1) return refuse("don't-reply not 0 or 1");
      if (!AllZero(p, 9, 32)) return refuse("reserved bytes not zero");
      // Bounded before the read, which makes room for the full length at once.
      if (length > (1u << 20)) return refuse("size beyond 1 MiB");
      Bytes data;
      if (!c->Read(data, length)) return false;
      line["id"] = id;
      line["size"] = length;
      line["dontReply"] = dontReply;
      line["data"] = ToHex(data);
      // Returns before the answer is looked up, so neither the "answer" nor the "delay" command
      // has an effect on such a message.
      if (dontReply) {
        report(line);
        return true;
      }
      // The answer is the reply's size, 12 zero bytes and the reply: 3 bytes of data make a reply
      // of 8 and parameters of 4 + 12 + 8 = 24 bytes.
      const Bytes reply = "echo:" + data;
      PutBE32(answer, static_cast<std::uint32_t>(reply.size()));
      answer += Bytes(12, '\0');
      answer += reply;
      break;
    }
    default:
      why = "unknown request " + std::to_string(code);
      return false;
  }
  {
    // Replaces the parameters but not the report: after "answer 86 00" a start for layout 128 is
    // answered with 0 while its line still says 128. The size is not checked, so a test can also
    // send an answer that is too short or too long.
    std::lock_guard<std::mutex> guard(gDelayLock);
    auto it = gAnswers.find(code);
    if (it != gAnswers.end()) answer = it->second;
  }
  report(line);
  SendAnswer(c, code, answer);
  // A receiver that puts a sender on its screen by itself does so once the
  // sender is logged in.
  if ((code == 0x84 || code == 0x92) && gOptions.startAfterLogin >= 0 && answer == Bytes(1, '\x01')) {
    // The condition looks at the final answer, after --login-result and an "answer" command had
    // their say, so a refused log-in is not followed by a start.
    Json::Value start = Event("start");
    start["layout"] = gOptions.startAfterLogin;
    report(start);
    SendReceiverEvent(c, Bytes(1, '\x86') + static_cast<char>(gOptions.startAfterLogin));
  }
  return true;
}

// Acknowledgements each command connection's sender owes for the events
// sent on it, by code: an acknowledgement of no event is refused.
std::mutex gAwaitedLock;
// A multiset, because two start events owe two acknowledgements 0x87. The key is an address that a
// later connection may get again, so ServeCommand removes the entry when it ends; otherwise the
// new one would inherit the old debts.
std::map<const Connection*, std::multiset<int>> gAwaitedAcks;

// The code that answers an event (command prefix stripped), or -1 when the
// sender answers it with nothing.
int AckCodeOf(const Bytes& event) {
  // An acknowledgement is the event's code plus one: 0x86 is owed 0x87. In a forwarded message
  // byte 9 is the don't-reply flag, after the code, a 4-byte id and a 4-byte size; 0 there asks
  // for a reply, and an event too short to hold it awaits none.
  if (event.empty()) return -1;
  const int code = static_cast<unsigned char>(event[0]);
  switch (code) {
    case 0x70: case 0x84: case 0x86: case 0x88: case 0x94: case 0x96: case 0x9A: case 0xA2: return code + 1;
    case 0xC0: return event.size() > 9 && event[9] == 0 ? 0xC1 : -1;
    default: return -1;
  }
}

void SendReceiverEvent(const std::shared_ptr<Connection>& c, const Bytes& event) {
  // Recorded before the event is sent: the serving thread may read the acknowledgement right after
  // the send, and would refuse it if it were not in the set yet.
  const int ack = AckCodeOf(event);
  if (ack >= 0) {
    std::lock_guard<std::mutex> awaited(gAwaitedLock);
    gAwaitedAcks[c.get()].insert(ack);
  }
  c->Send(kCommandPrefix + event);
}

bool TakeAwaitedAck(const Connection* c, int code) {
  std::lock_guard<std::mutex> guard(gAwaitedLock);
  std::multiset<int>& awaited = gAwaitedAcks[c];
  // Erasing through the iterator settles one debt; erasing by value would drop all equal ones, and
  // the second of two acknowledgements would then be refused.
  auto it = awaited.find(code);
  if (it == awaited.end()) return false;
  awaited.erase(it);
  return true;
}

// The sender's acknowledgements of our events, and its one-way commands.
bool HandleFromSender(const std::shared_ptr<Connection>& c, int code, std::string& why) {
  Bytes p;
  if (gOptions.version < FirstVersionOf(code)) {
    why = "unknown frame " + std::to_string(code) + " for version " + std::to_string(gOptions.version);
    return false;
  }
  // Odd codes below 0xF0 are acknowledgements and must match an event sent earlier on this
  // connection. 0xF3 is odd too but is a one-way command, hence the upper bound.
  const bool isAck = (code & 1) && code < 0xF0;
  if (isAck && !TakeAwaitedAck(c.get(), code)) {
    why = "acknowledgement " + std::to_string(code) + " of no event";
    return false;
  }
  switch (code) {
    case 0x71: case 0x85: case 0x87: case 0x89: case 0x95: case 0x97: case 0x9B: case 0xA3: {
      if (!c->Read(p, 1)) return false;
      Json::Value line = Event("ack");
      line["code"] = code;
      line["result"] = static_cast<unsigned char>(p[0]);
      if (code == 0x71) {
        // This acknowledgement carries 14 more bytes. They are read to keep the stream in step,
        // and just their number is reported.
        Bytes payload;
        if (!c->Read(payload, 14)) return false;
        line["payloadLen"] = 14;
      }
      report(line);
      return true;
    }
    case 0xC1: {
      if (!c->Read(p, 16)) return false;
      // The reply's size comes first, then 12 bytes whose being zero is reported but not enforced.
      // The size is bounded before the read makes room for it.
      const std::uint32_t length = BE32(p, 0);
      if (length > (1u << 20)) {
        why = "forwarded reply beyond 1 MiB";
        return false;
      }
      Bytes reply;
      if (!c->Read(reply, length)) return false;
      Json::Value line = Event("forwardReply");
      line["length"] = length;
      line["headerZero"] = p.substr(4) == Bytes(12, '\0');
      line["data"] = ToHex(reply);
      report(line);
      return true;
    }
    case 0xF2: {
      if (!c->Read(p, 4)) return false;
      // Only the lowest three bits may be set: 7 passes, 8 ends the connection. The movements
      // below are signed bytes, so 0xFF is reported as -1.
      if (static_cast<unsigned char>(p[0]) & ~7u) {
        why = "mouse buttons beyond the three";
        return false;
      }
      Json::Value line = Event("mouse");
      line["buttons"] = static_cast<unsigned char>(p[0]);
      line["dx"] = static_cast<signed char>(p[1]);
      line["dy"] = static_cast<signed char>(p[2]);
      line["wheel"] = static_cast<signed char>(p[3]);
      report(line);
      return true;
    }
    case 0xF3: {
      if (!c->Read(p, 7)) return false;
      if (p[6] != 0) {
        why = "touch: last byte not zero";
        return false;
      }
      Json::Value line = Event("touch");
      line["id"] = static_cast<unsigned char>(p[0]);
      line["x"] = BE16(p, 1);
      line["y"] = BE16(p, 3);
      line["state"] = static_cast<unsigned char>(p[5]);
      report(line);
      return true;
    }
    case 0xF6: {
      if (!c->Read(p, 8)) return false;
      Json::Value line = Event("input");
      line["type"] = BE16(p, 0);
      line["code"] = BE16(p, 2);
      // Read as unsigned and reported as signed: 0xFFFFFFFF becomes -1.
      line["value"] = static_cast<Json::Int>(BE32(p, 4));
      report(line);
      return true;
    }
    default:
      why = "unknown frame " + std::to_string(code);
      return false;
  }
}

std::string PeerAddress(int fd) {
  // Gives an empty string when the peer cannot be asked, which CheckLoginFields takes as a match.
  sockaddr_in a{};
  socklen_t length = sizeof a;
  char text[INET_ADDRSTRLEN] = {};
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

void ServeCommand(int fd, int port, bool silentPort) {
  // From here the connection owns fd. The loop reads an 8-byte prefix and then either the
  // keep-alive word or a code, and the handlers consume the rest of the frame, so the next round
  // starts on a prefix again.
  auto c = std::make_shared<Connection>(fd);
  const std::string peer = PeerAddress(fd);
  Json::Value opened = Event("connect");
  opened["channel"] = silentPort ? "silent" : "command";
  opened["port"] = port;
  report(opened);
  // Connections on a silent port stay out of the list, so events and "close" from standard input
  // do not reach them.
  if (!silentPort) {
    std::lock_guard<std::mutex> guard(gConnectionsLock);
    gCommandConnections.push_back(c);
  }
  Bytes prefix;
  // Stays as it is when a read fails, usually because the peer left; a broken rule replaces it
  // with the reason.
  std::string why = "closed";
  for (;;) {
    if (!c->Read(prefix, 8)) break;
    if (prefix == kAlivePrefix) {
      Bytes word;
      if (!c->Read(word, 4)) break;
      if (word != "ROCK") {
        why = "bad keep-alive";
        break;
      }
      Json::Value line = Event("rock");
      line["port"] = port;
      // The line says whether it was answered, so a test can time the
      // sender's silence window from the last answer on this clock.
      const bool answer = !silentPort && !gSilent;
      if (answer) c->Send(kAlivePrefix + "ROLL");
      line["answered"] = answer;
      report(line);
      continue;
    }
    if (prefix != kCommandPrefix) {
      why = "bad prefix " + ToHex(prefix);
      break;
    }
    Bytes code;
    if (!c->Read(code, 1)) break;
    const int value = static_cast<unsigned char>(code[0]);
    std::string refused;
    // Even codes below 0xF0 are requests: 0x86 goes to HandleRequest, while 0x87 and 0xF2 go to
    // HandleFromSender.
    const bool ok = (value & 1) || value >= 0xF0 ? HandleFromSender(c, value, refused)
                                                 : HandleRequest(c, value, peer, refused);
    if (!ok) {
      if (!refused.empty()) why = refused;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> guard(gConnectionsLock);
    // The entry may be gone already, since the "close" command empties the list; the search then
    // finds nothing.
    for (auto it = gCommandConnections.begin(); it != gCommandConnections.end(); ++it) {
      if (*it == c) {
        gCommandConnections.erase(it);
        break;
      }
    }
  }
  {
    std::lock_guard<std::mutex> guard(gAwaitedLock);
    gAwaitedAcks.erase(c.get());
  }
  Json::Value closed = Event("closed");
  closed["channel"] = silentPort ? "silent" : "command";
  closed["why"] = why;
  report(closed);
  c->Close();
}

// ---------------------------------------------------------------- image blocks

void SendImageAck(const std::shared_ptr<Connection>& c, std::uint32_t seq) {
  // 12 bytes: the 7-byte prefix, the type 0x10 and the sequence number, which acknowledges the
  // packets up to it.
  Bytes ack = kImagePrefix + '\x10';
  PutBE32(ack, seq);
  c->Send(ack);
}

void ServeImage(int fd, int port) {
  auto c = std::make_shared<Connection>(fd);
  KeepMedia(0, c);
  Json::Value opened = Event("connect");
  opened["channel"] = "image";
  opened["port"] = port;
  report(opened);
  // The normal opening is the same 12 bytes as an acknowledgement of number 0. "wrong" differs in
  // the type byte alone.
  Bytes opening = kImagePrefix + (gOptions.imageOpen == "wrong" ? '\x11' : '\x10') + Bytes(4, '\0');
  if (gOptions.imageOpen == "split") {
    // Cut between the prefix and the type byte. AcceptLoop turned off the delaying of small
    // writes, so with the pause the parts normally travel separately and the sender has to put
    // them together.
    c->Send(opening.substr(0, 7));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c->Send(opening.substr(7));
  } else {
    c->Send(opening);
  }
  // Shared with delayed acknowledgements that outlive this loop.
  auto acked = std::make_shared<std::atomic<std::uint32_t>>(0);
  auto ackOrder = std::make_shared<std::mutex>();
  std::uint32_t lastSeq = 0;
  bool tookPacket = false, tookSenderId = false;
  std::string why = "closed";
  Bytes head;
  for (;;) {
    if (!c->Read(head, 8)) break;
    if (head == "SenderId") {
      Bytes rest;
      if (!c->Read(rest, 24)) break;
      // Once, right after the connection was made, and only to receivers
      // that know the sender key.
      if (gOptions.version < 284) {
        why = "sender-id record for version " + std::to_string(gOptions.version);
        break;
      }
      if (tookPacket || tookSenderId) {
        why = "sender-id record after the connection's start";
        break;
      }
      tookSenderId = true;
      Json::Value line = Event("senderId");
      // A wrong key is reported but does not end the connection; bytes that should be zero and are
      // not do.
      line["keyOk"] = rest.substr(0, 4) == gOptions.senderKey;
      line["zeros"] = rest.substr(4) == Bytes(20, '\0');
      report(line);
      if (!line["zeros"].asBool()) {
        why = "sender-id record: bytes 12-31 not zero";
        break;
      }
      continue;
    }
    if (head.compare(0, 7, "KOTABIB") != 0 || head[7] != '\x20') {
      why = "bad packet start " + ToHex(head);
      break;
    }
    Bytes h;
    if (!c->Read(h, 38)) break;
    h = head + h;  // the 46-byte header
    const std::uint32_t n = BE32(h, 22);
    // Bounded before the payload is read, because Read makes room for the full length at once.
    if (n > (64u << 20)) {
      why = "payload too large";
      break;
    }
    Bytes payload, tail;
    if (!c->Read(payload, n) || !c->Read(tail, 42)) break;
    const std::uint16_t x = BE16(h, 14), y = BE16(h, 16), x2 = BE16(h, 18), y2 = BE16(h, 20);
    const std::uint32_t seq = BE32(tail, 0);
    Json::Value line = Event("image");
    line["port"] = port;
    line["seq"] = seq;
    line["cd"] = static_cast<unsigned char>(h[8]);
    line["zero9"] = h[9] == 0;
    line["value"] = BE32(h, 10);
    line["x"] = x;
    line["y"] = y;
    line["x2"] = x2;
    line["y2"] = y2;
    line["n"] = n;
    // 46 bytes of header and 42 of tail surround the payload: n = 1000 makes a packet of 1088
    // bytes.
    line["length"] = static_cast<Json::UInt>(n + 88);
    // The sum wraps at 32 bits. A payload of 1000 bytes for the area 0, 0, 1920, 1080 must carry
    // 1000 + 0 + 0 + 1920 + 1080 = 4000.
    line["checksumOk"] = BE32(h, 26) == static_cast<std::uint32_t>(n + x + y + x2 + y2);
    line["checksum"] = BE32(h, 26);
    line["sizesOk"] = BE32(h, 30) == n && BE32(h, 34) == n && h.compare(38, 4, "VSMK") == 0 &&
                      BE32(h, 42) == 20070810u;
    line["layout"] = static_cast<unsigned char>(tail[4]);
    line["tailOk"] = BE16(tail, 5) == 1 && BE16(tail, 7) == 1 && tail.substr(9, 27) == Bytes(27, '\0') &&
                     tail.compare(36, 6, "IBTAIL") == 0;
    line["seqInOrder"] = seq == lastSeq + 1;
    // Counts this packet too, as it is not acknowledged yet: 1 means that nothing else is open. If
    // 3 was the last one acknowledged, packet 5 shows 2.
    line["outstanding"] = static_cast<Json::Int>(seq - acked->load());
    // Fixed fields that do not hold, or a sequence number that does not
    // grow (a send that failed before the packet left may skip one): the
    // packet is not taken and the connection ends.
    std::string broken;
    if (!line["zero9"].asBool()) broken += " byte9";
    if (!line["checksumOk"].asBool()) broken += " checksum";
    if (!line["sizesOk"].asBool()) broken += " sizes";
    if (!line["tailOk"].asBool()) broken += " tail";
    // The stream sends only frames of the codec it started with, and starts
    // only with a codec from the capability record's list.
    bool announced = false;
    for (int codec : gOptions.codecs) announced = announced || codec == static_cast<unsigned char>(h[8]);
    if (!announced) broken += " codec";
    // A gap is allowed: 5 after 3 is taken, with seqInOrder false. A repeat or a step back is
    // refused, and so is a first packet numbered 0, because lastSeq starts there.
    if (seq <= lastSeq) broken += " sequence";
    if (!broken.empty()) {
      why = "malformed packet " + std::to_string(seq) + ":" + broken;
      break;
    }
    lastSeq = seq;
    tookPacket = true;
    // The payload as the sender had it before protection.
    const int mode = gPayloadMode;
    // Only the first 48 bytes are enciphered in this mode: of 1000 bytes, 48 are decrypted and 952
    // kept. A payload under 48 bytes is taken as it came. If the key for a mode is missing or has
    // the wrong size, the payload stays as received and the checksum below is of those bytes.
    if (mode == 1 && n >= 48 && gOptions.loginKey.size() == 16)
      payload = AesEcbDecrypt(gOptions.loginKey, payload.substr(0, 48)) + payload.substr(48);
    if (mode == 2 && gOptions.salsaKey.size() == 32 && gOptions.salsaIv.size() == 8)
      crypto_stream_salsa20_xor(reinterpret_cast<unsigned char*>(&payload[0]),
                                reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                                reinterpret_cast<const unsigned char*>(gOptions.salsaIv.data()),
                                reinterpret_cast<const unsigned char*>(gOptions.salsaKey.data()));
    line["payloadMode"] = mode;
    line["sha256"] = sha256Hex(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
    Dump(gOptions.imageDump, payload);
    report(line);
    // Packets taken while acknowledgements are held get none later, and a release sends nothing by
    // itself. The next packet's acknowledgement covers them: with 4 and 5 held, the one for 6
    // settles all three.
    if (gImageAckHold) continue;
    if (gOptions.imageAckDelayMs > 0) {
      // Each packet waits on its own thread while the loop reads on, so delays do not add up:
      // three packets arriving together with a delay of 200 ms are acknowledged about 200 ms
      // later, not 600.
      const int delay = gOptions.imageAckDelayMs;
      std::thread([c, seq, delay, acked, ackOrder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // The delayed acknowledgements run on threads of their own and may
        // wake out of order on a busy machine; a receiver acknowledges in
        // order, so one that a later acknowledgement already covers stays
        // unsent (the acknowledgement carries the count).
        std::lock_guard<std::mutex> guard(*ackOrder);
        if (seq <= acked->load()) return;
        // Counted before it leaves: the sender may answer it at once.
        *acked = seq;
        SendImageAck(c, seq);
      }).detach();
    } else {
      *acked = seq;
      SendImageAck(c, seq);
    }
  }
  Json::Value closed = Event("closed");
  closed["channel"] = "image";
  closed["why"] = why;
  report(closed);
  c->Close();
}

// ---------------------------------------------------------------- audio

void ServeAudio(int fd, int port) {
  auto c = std::make_shared<Connection>(fd);
  KeepMedia(1, c);
  Json::Value opened = Event("connect");
  opened["channel"] = "audio";
  opened["port"] = port;
  report(opened);
  std::string why = "closed";
  Bytes header;
  // The format header is 44 bytes: rate, channels and bits as 4-byte numbers, a byte that must be
  // 1, and 31 zero bytes. It is reported before it is judged, so the line is there for a refused
  // one as well.
  if (c->Read(header, 44)) {
    Json::Value line = Event("audioHeader");
    line["rate"] = BE32(header, 0);
    line["channels"] = BE32(header, 4);
    line["bits"] = BE32(header, 8);
    line["hex"] = ToHex(header);
    report(line);
    if (BE32(header, 0) == 0 || BE32(header, 4) == 0 || BE32(header, 8) == 0 || header[12] != 1 ||
        header.substr(13) != Bytes(31, '\0')) {
      Json::Value closed = Event("closed");
      closed["channel"] = "audio";
      closed["why"] = "bad format header";
      report(closed);
      c->Close();
      return;
    }
    const int version = gOptions.audioVersion;
    if (version >= 0) {
      // The announcement has 8 + 1 + 2 + 4 + 2 + 26 = 43 bytes and goes out before the first chunk
      // is read, because the version in it settles how the sender frames its chunks.
      Bytes message = kAudioPrefix + '\x14';
      PutBE16(message, static_cast<std::uint16_t>(version));
      PutBE32(message, 48000);
      PutBE16(message, 4096);
      message += Bytes(26, '\0');
      c->Send(message);
    }
    // The sender keeps the prefix and adds the marker only for a receiver
    // that announced version 4096 or later in time; any other gets bare
    // chunks. Chunks above 64 KiB need a version above 4096.
    const bool prefixed = version >= 4096;
    const bool marker = version >= 4096;
    const std::uint32_t largest = version > 4096 ? 196608 : 65536;
    std::uint32_t lastSeq = 0;
    for (;;) {
      Bytes start;
      if (prefixed) {
        if (!c->Read(start, 8)) break;
        if (start != kAudioPrefix) {
          why = "bad chunk prefix " + ToHex(start);
          break;
        }
      }
      if (marker) {
        if (!c->Read(start, 1)) break;
        if (start[0] != '\x12') {
          why = "bad marker";
          break;
        }
      }
      Bytes h;
      if (!c->Read(h, 36)) break;
      const std::uint32_t length = BE32(h, 0);
      // Checked before the samples are read, so neither an empty chunk nor room for an oversized
      // one is accepted.
      if (length == 0 || length > largest) {
        why = "chunk length " + std::to_string(length) + " outside 1.." + std::to_string(largest);
        break;
      }
      Bytes pcm;
      if (!c->Read(pcm, length)) break;
      const std::uint32_t seq = BE32(h, 4);
      // Sequence numbers and timestamps count from the format header: the
      // first chunk is number 1 at relative time 0.
      if (seq != lastSeq + 1 || h.substr(16) != Bytes(20, '\0') || (seq == 1 && BE32(h, 8) != 0)) {
        why = "malformed chunk " + std::to_string(seq) + " after " + std::to_string(lastSeq);
        break;
      }
      lastSeq = seq;
      Json::Value line = Event("pcm");
      line["seq"] = seq;
      line["length"] = length;
      line["ts"] = BE32(h, 8);
      line["value"] = BE32(h, 12);
      line["reservedZero"] = h.substr(16) == Bytes(20, '\0');
      line["sha256"] = sha256Hex(reinterpret_cast<const std::uint8_t*>(pcm.data()), pcm.size());
      Dump(gOptions.pcmDump, pcm);
      report(line);
      // With a limit of 3, chunks 1 to 3 are acknowledged and later ones are still taken and
      // reported. 0 acknowledges none, a negative limit all.
      const bool withinLimit = gOptions.audioAckUntil < 0 || seq <= gOptions.audioAckUntil;
      // Acknowledgements in the receiver's own framing, whatever the sender
      // did with its prefix.
      if (version >= 0 && withinLimit && !gAudioAckHold) {
        Bytes ack = kAudioPrefix + '\x10';
        PutBE32(ack, seq);
        c->Send(ack);
      }
    }
  }
  Json::Value closed = Event("closed");
  closed["channel"] = "audio";
  closed["why"] = why;
  report(closed);
  c->Close();
}

// ---------------------------------------------------------------- listeners

void AcceptLoop(int listener, int port, void (*serve)(int, int)) {
  for (;;) {
    // An interrupted call is repeated; another failure ends this listener's loop. Each connection
    // gets a thread of its own, which takes over fd.
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Sends small frames at once instead of gathering them; acknowledgements of a few bytes would
    // otherwise be held back and spoil timings.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread(serve, fd, port).detach();
  }
}

void ServeCommandPort(int fd, int port) { ServeCommand(fd, port, false); }
void ServeSilentPort(int fd, int port) {
  // Accepts and reads, never answers: the keep-alive handshake fails.
  ServeCommand(fd, port, true);
}

// Runs on the main thread until standard input ends, and its return ends the program. The
// "control" line is printed once a command has been carried out, so a test can wait for it before
// going on.
void RunControl() {
  std::string lineText;
  while (std::getline(std::cin, lineText)) {
    std::istringstream in(lineText);
    std::string command;
    in >> command;
    if (command == "event" || command == "raw") {
      std::string hex;
      in >> hex;
      const Bytes event = FromHex(hex);
      const Bytes bytes = (command == "event" ? kCommandPrefix : Bytes()) + event;
      std::lock_guard<std::mutex> guard(gConnectionsLock);
      for (auto& c : gCommandConnections) {
        // For "event" the debt is noted for each connection before the bytes leave. "raw" notes
        // none, so a sender that acknowledges an event sent that way is refused.
        const int ack = command == "event" ? AckCodeOf(event) : -1;
        if (ack >= 0) {
          std::lock_guard<std::mutex> awaited(gAwaitedLock);
          gAwaitedAcks[c.get()].insert(ack);
        }
        c->Send(bytes);
      }
    } else if (command == "start" || command == "stop") {
      // "stop" reads no layout and sends the default as its parameter: the bytes are 0x88 0x80.
      // "start 2" sends 0x86 0x02.
      int layout = 128;
      if (command == "start") in >> layout;
      const Bytes event = Bytes(1, command == "start" ? '\x86' : '\x88') + static_cast<char>(layout & 0xFF);
      std::lock_guard<std::mutex> guard(gConnectionsLock);
      for (auto& c : gCommandConnections) SendReceiverEvent(c, event);
    } else if (command == "silence") {
      gSilent = true;
    } else if (command == "delay") {
      std::string code;
      int ms = 0;
      in >> code >> ms;
      std::lock_guard<std::mutex> guard(gDelayLock);
      // The code is read as hex, as in the usage text: "delay 86 500" holds back the answer to
      // request 0x86 by 500 ms.
      gDelays[static_cast<int>(std::strtol(code.c_str(), nullptr, 16))] = ms;
    } else if (command == "answer") {
      std::string code, hex;
      in >> code >> hex;
      std::lock_guard<std::mutex> guard(gDelayLock);
      gAnswers[static_cast<int>(std::strtol(code.c_str(), nullptr, 16))] = FromHex(hex);
    } else if (command == "image-ack") {
      std::string mode;
      in >> mode;
      gImageAckHold = mode == "hold";
    } else if (command == "audio-ack") {
      std::string mode;
      in >> mode;
      gAudioAckHold = mode == "hold";
    } else if (command == "close") {
      std::string which;
      in >> which;
      std::lock_guard<std::mutex> guard(gConnectionsLock);
      if (which.empty() || which == "command") {
        // The serving threads hold their own references, so emptying the list is harmless: each
        // one wakes, reports "closed" and closes its socket. Later events no longer go to these
        // connections.
        for (auto& c : gCommandConnections) c->Shutdown();
        gCommandConnections.clear();
      } else {
        for (auto& weak : gMediaConnections[which == "image" ? 0 : 1])
          if (auto c = weak.lock()) c->Shutdown();
      }
    }
    Json::Value done = Event("control");
    done["command"] = command;
    report(done);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A write to standard output after its reader has gone then fails instead of killing the
  // process; the sockets use MSG_NOSIGNAL for the same purpose.
  signal(SIGPIPE, SIG_IGN);
  bool parsed = false;
  try {
    // std::stoi and its relatives throw for text that is not a number or is out of range. parsed
    // is still false then, so both failures meet at the exit with code 2.
    parsed = Parse(argc, argv);
  } catch (const std::exception&) {
    std::fprintf(stderr, "lmc1_test_receiver: a number is not a number or out of range\n");
  }
  if (!parsed) {
    std::fprintf(stderr, "lmc1_test_receiver --help lists the options\n");
    return 2;
  }
  if (sodium_init() < 0) {
    std::fprintf(stderr, "lmc1_test_receiver: the crypto library cannot start\n");
    return 2;
  }
  Options& o = gOptions;
  Json::Value ready;
  ready["ready"] = true;
  // Pairs a listening socket with its real port and the function that serves its connections, so
  // one AcceptLoop does for the four kinds of port.
  struct Listener {
    int fd;
    int port;
    void (*serve)(int, int);
  };
  std::vector<Listener> listeners;
  // Opens the ports of one kind, stores their real numbers under key in the ready line and returns
  // them. A kind without ports gives an empty list. A port that cannot be opened ends the program
  // with code 3, which keeps it apart from wrong options (2).
  auto open = [&](const std::vector<int>& ports, const char* key, void (*serve)(int, int)) {
    Json::Value list(Json::arrayValue);
    for (int requested : ports) {
      int bound = 0;
      const int fd = Listen(o.bind, requested, &bound);
      if (fd < 0) {
        std::fprintf(stderr, "cannot listen on %s:%d: %s\n", o.bind.c_str(), requested, std::strerror(errno));
        std::exit(3);
      }
      listeners.push_back({fd, bound, serve});
      list.append(bound);
    }
    ready[key] = list;
    return list;
  };
  open(o.commandPorts, "command", ServeCommandPort);
  open(o.silentPorts, "silent", ServeSilentPort);
  const Json::Value imagePorts = open(o.imagePorts, "image", ServeImage);
  // Replaces the requested ports by the bound ones, which the device record announces. It must
  // come before the accept threads start, since they lead to reads of this list without a lock.
  o.imagePorts.clear();
  for (const Json::Value& p : imagePorts) o.imagePorts.push_back(p.asInt());
  if (o.audioPort >= 0) open({o.audioPort}, "audio", ServeAudio);
  for (const Listener& l : listeners) std::thread(AcceptLoop, l.fd, l.port, l.serve).detach();
  report(ready);
  RunControl();
  // Standard input closed: the test is done with this receiver.
  std::fflush(stdout);
  // Ends the process without running static destructors, because detached threads may still be
  // using the global maps, locks and options. It does not flush standard output either, hence the
  // call before it.
  _exit(0);
}
