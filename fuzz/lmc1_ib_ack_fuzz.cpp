// The image-block connection's acknowledgement reader on hostile bytes: the
// whole acknowledgements taken where they lie in a read, and everything else
// (junk, other codes, frames cut short) read frame by frame, on a socket
// whose peer then goes away.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "lmc1/ib_sender.h"

namespace {

class FuzzedIbSender : public IBSender {
 public:
  ~FuzzedIbSender() override { m_bRunning = false; }
  void Run(int socket) {
    m_Socket.Attach(socket);
    m_bRunning = true;
    for (int reads = 0; reads < 100000 && ReadFrameIfReady(0, 192) >= 0; ++reads) {
    }
    m_bRunning = false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  // The parser alone, on the bytes as they are.
  std::uint32_t numbers[16];
  std::size_t count = 0;
  static const std::string prefix("vyrib\0\0", 7);
  IBSender::ParseAcknowledgements(reinterpret_cast<const char*>(data), size, prefix, numbers, 16, &count);

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  const int buffer = 1 << 18;
  setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(pair[1], data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(pair[1]);
  FuzzedIbSender sender;
  sender.Run(pair[0]);
  return 0;
}
