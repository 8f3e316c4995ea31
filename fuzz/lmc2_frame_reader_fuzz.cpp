// The second-generation command connection's network thread reading hostile
// bytes: prefix search, keep-alives, forwarded messages and unknown codes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/sockets.h"
#include "platform/time_services.h"
#include "sdk/lmc2/client_base_upc.h"

namespace {

class FuzzClient : public Lumacast2::ClientBaseUPC {
 public:
  ~FuzzClient() override { StopCarrierThreads(); }
  void Drain() { DrainQueue(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  {
    FuzzClient client;
    client.SetUserData("{\"SupportUPC\":true}");
    // No dispatcher thread: queued requests are run below on this thread.
    if (client.InitSocket(fds[0], true) == 0) {
      size_t done = 0;
      while (done < size) {
        const ssize_t n = send(fds[1], data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      shutdown(fds[1], SHUT_WR);
      for (int i = 0; i < 400 && client.IsRunning(); ++i) lumacast::platform::sleepMs(5);
      client.Drain();
    }
  }
  close(fds[1]);
  return 0;
}
