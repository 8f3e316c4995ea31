#include "platform/thread_services.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace lumacast::platform {

std::uint64_t currentThreadId() {
  // The kernel id, cached per thread; it is what tools like top show.
  thread_local const std::uint64_t id = static_cast<std::uint64_t>(syscall(SYS_gettid));
  return id;
}

}  // namespace lumacast::platform
