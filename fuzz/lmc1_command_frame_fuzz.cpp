// The first-generation command channel's frame reader on hostile bytes:
// prefixes, resynchronisation, keep-alive answers, every answer and event
// reader (the variable-length capability record, forwarded messages and
// their replies, string input, stop-video paths) and the handlers with
// their acknowledgements. The first byte picks the awaited answer; the rest
// arrives on a socket whose peer then goes away.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "lmc1/cmd_client.h"

namespace {

class FuzzedCmdClient : public CmdClient {
 public:
  ~FuzzedCmdClient() override { StopCommandThreads(); }
  void Run(int socket, std::uint8_t awaited) {
    m_Socket.Attach(socket);
    m_bRunning = true;
    if (awaited & 1) ExpectAnswer(awaited);
    for (int frames = 0; frames < 100000 && ReadFrame(); ++frames) {
    }
    DispatchQueuedEvents();
    m_bRunning = false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  const int buffer = 1 << 18;
  setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  std::size_t written = 0;
  while (written < size - 1) {
    const ssize_t n = write(pair[1], data + 1 + written, size - 1 - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // The peer goes away: reads end at the end of the input, and whatever the
  // client answers fails without a signal.
  close(pair[1]);
  FuzzedCmdClient client;
  client.Run(pair[0], data[0]);
  return 0;
}
