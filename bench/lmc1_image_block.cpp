// Image blocks of 100 KB over loopback to an acknowledging receiver thread:
// IBSender::SendImageData (packet build, send, flow control with at most 4
// unacknowledged) beside a hand-written sender that writes the same packet
// bytes on a plain socket and keeps the same window by reading the
// acknowledgements itself. The ratio is ours over the plain sender, from
// BM_Interleaved: both connections stay open and take turns in short
// stretches of packets, each stretch timed by the wall clock, so that a busy
// machine's load falls on both alike. The separate runs are printed beside.
#include "ratio_main.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lmc1/ib_sender.h"

namespace {

// The benchmark names looked up in main contain this number as 102400, so a new size has to be
// changed there too.
constexpr int kFrame = 100 * 1024;
const char kPrefix[7] = {'v', 'y', 'r', 'i', 'b', 0, 0};

// A stream socket may hand over fewer bytes than asked for, so this loops until n have arrived. A
// closed connection (0) or an error (-1) gives false, with the buffer perhaps partly filled.
bool ReadAll(int fd, char* buffer, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = recv(fd, buffer + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

// Each byte goes through unsigned char first, so that one of 0x80 or more is not sign-extended
// into the higher bytes. The bytes 00 01 90 00 give 0x19000, which is 102400.
std::uint32_t Be32(const char* p) {
  return (std::uint32_t{static_cast<unsigned char>(p[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(p[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(p[2])} << 8) | static_cast<unsigned char>(p[3]);
}

// Takes one connection: sends the opening acknowledgement, then reads image
// blocks and acknowledges each by its sequence number.
class AckingReceiver {
 public:
  // No port is set before bind, so the kernel picks a free one and getsockname reads it back.
  // Listening starts before the thread does, so a sender may connect as soon as the constructor
  // returns.
  AckingReceiver() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 4);
    socklen_t length = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Shutting the listener down wakes an accept that nobody has connected to. After an accept, the
  // join waits until Serve sees the connection end, so the sender must go first: the benchmarks
  // declare receivers before senders, and destruction runs the other way round.
  ~AckingReceiver() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  void Serve() {
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char opening[12] = {'v', 'y', 'r', 'i', 'b', 0, 0, 0x10, 0, 0, 0, 0};
    send(fd, opening, sizeof opening, MSG_NOSIGNAL);
    // A packet is 46 bytes of header, n of image and 42 of trailer. For n = 102400 the second read
    // takes 102442 bytes, which fits the 102528 here.
    std::vector<char> buffer(kFrame + 128);
    for (;;) {
      char header[46];
      if (!ReadAll(fd, header, sizeof header)) break;
      const std::uint32_t n = Be32(header + 22);
      if (n + 42 > buffer.size() || !ReadAll(fd, buffer.data(), n + 42)) break;
      char ack[12];
      std::memcpy(ack, kPrefix, 7);
      ack[7] = 0x10;
      std::memcpy(ack + 8, buffer.data() + n, 4);  // the sequence number, as sent
      if (send(fd, ack, sizeof ack, MSG_NOSIGNAL) != sizeof ack) break;
    }
    close(fd);
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

void BM_ImageBlockSender(benchmark::State& state) {
  AckingReceiver receiver;
  IBSender sender;
  if (sender.OpenConnect(htonl(INADDR_LOOPBACK), {receiver.port()}) != 0) {
    state.SkipWithError("no connection");
    return;
  }
  const std::string frame(static_cast<std::size_t>(state.range(0)), '\x5a');
  for (auto _ : state) {
    const int sent = sender.SendImageData(reinterpret_cast<const std::uint8_t*>(frame.data()),
                                          static_cast<std::uint32_t>(frame.size()), 0, 0, 1920, 1080, 7, 1920,
                                          1080, 128, 0);
    benchmark::DoNotOptimize(sent);
  }
  sender.CloseConnect();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The same packets and the same window of four, written by hand.
class PlainSender {
 public:
  PlainSender(std::uint16_t port, std::size_t n) : n_(n), packet_(46 + n + 42, '\0') {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char opening[12];
    // Takes the opening acknowledgement off the stream; left there, Send would read it as the
    // answer to a packet.
    connected_ = ReadAll(fd_, opening, sizeof opening);
    std::memcpy(&packet_[0], "KOTABIB\x20", 8);
    // Length in big-endian order at offset 22, where Serve reads it. It is written once, since
    // only the sequence number changes between packets.
    packet_[22] = static_cast<char>(n >> 24);
    packet_[23] = static_cast<char>(n >> 16);
    packet_[24] = static_cast<char>(n >> 8);
    packet_[25] = static_cast<char>(n);
  }
  ~PlainSender() { close(fd_); }
  bool connected() const { return connected_; }

  void Send() {
    // Numbering starts at 1, because 0 is what acked_ holds before the first acknowledgement.
    ++sent_;
    for (int i = 0; i < 4; ++i) packet_[46 + n_ + i] = static_cast<char>(sent_ >> (24 - 8 * i));
    std::size_t off = 0;
    while (off < packet_.size()) {
      // With MSG_NOSIGNAL a closed peer shows up as an error from send and not as a SIGPIPE that
      // would end the process.
      const ssize_t w = send(fd_, packet_.data() + off, packet_.size() - off, MSG_NOSIGNAL);
      if (w <= 0) break;
      off += static_cast<std::size_t>(w);
    }
    // After the fourth packet with nothing read yet, 4 - 0 is over 3, so one acknowledgement is
    // awaited; it brings acked_ to 1 and the loop ends. The unsigned difference stays right when
    // sent_ wraps round.
    while (sent_ - acked_ > 3) {
      char ack[12];
      if (!ReadAll(fd_, ack, sizeof ack)) break;
      acked_ = Be32(ack + 8);
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::size_t n_;
  std::string packet_;
  std::uint32_t sent_ = 0, acked_ = 0;
};

void BM_PlainSocketSender(benchmark::State& state) {
  AckingReceiver receiver;
  PlainSender sender(receiver.port(), static_cast<std::size_t>(state.range(0)));
  if (!sender.connected()) {
    state.SkipWithError("no connection");
    return;
  }
  for (auto _ : state) sender.Send();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

using Clock = std::chrono::steady_clock;
// Google Benchmark may call BM_Interleaved several times while it looks for an iteration count,
// and the sums run on across these calls. Both senders get the same number of stretches in each,
// so the quotient still compares equal work.
double gOursSeconds = 0;
double gPlainSeconds = 0;

// Both senders on their own connections, taking turns (the order
// alternating) in stretches of packets, each stretch timed on its own.
void BM_Interleaved(benchmark::State& state) {
  constexpr int kStretch = 16;
  AckingReceiver oursReceiver;
  AckingReceiver plainReceiver;
  IBSender ours;
  PlainSender plain(plainReceiver.port(), static_cast<std::size_t>(state.range(0)));
  if (ours.OpenConnect(htonl(INADDR_LOOPBACK), {oursReceiver.port()}) != 0 || !plain.connected()) {
    state.SkipWithError("no connection");
    return;
  }
  const std::string frame(static_cast<std::size_t>(state.range(0)), '\x5a');
  auto sendOurs = [&] {
    const auto start = Clock::now();
    for (int i = 0; i < kStretch; ++i)
      benchmark::DoNotOptimize(ours.SendImageData(reinterpret_cast<const std::uint8_t*>(frame.data()),
                                                  static_cast<std::uint32_t>(frame.size()), 0, 0, 1920, 1080, 7,
                                                  1920, 1080, 128, 0));
    gOursSeconds += std::chrono::duration<double>(Clock::now() - start).count();
  };
  auto sendPlain = [&] {
    const auto start = Clock::now();
    for (int i = 0; i < kStretch; ++i) plain.Send();
    gPlainSeconds += std::chrono::duration<double>(Clock::now() - start).count();
  };
  // Swapping the order each round keeps one sender from always running in the wake of the other.
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) {
      sendOurs();
      sendPlain();
    } else {
      sendPlain();
      sendOurs();
    }
    oursFirst = !oursFirst;
  }
  ours.CloseConnect();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kStretch * 2 * state.range(0));
}

}  // namespace

// A sender spends part of its time blocked on acknowledgements, which CPU time would miss.
// UseRealTime also adds the /real_time ending that main needs in the names.
BENCHMARK(BM_ImageBlockSender)->Arg(kFrame)->UseRealTime();
BENCHMARK(BM_PlainSocketSender)->Arg(kFrame)->UseRealTime();
BENCHMARK(BM_Interleaved)->Arg(kFrame)->UseRealTime()->MinTime(3.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  lumacast::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double ours = reporter.time("BM_ImageBlockSender/102400/real_time");
  const double plain = reporter.time("BM_PlainSocketSender/102400/real_time");
  if (ours > 0 && plain > 0) std::printf("run apart: %.3f\n", ours / plain);
  // Both sums are still 0 if a filter left the benchmark out or a connection failed; the program
  // then ends with 1 and prints no ratio.
  if (gOursSeconds <= 0 || gPlainSeconds <= 0) {
    std::fprintf(stderr, "ratio: BM_Interleaved did not run\n");
    return 1;
  }
  std::printf("ratio: %.3f\n", gOursSeconds / gPlainSeconds);
  return 0;
}
