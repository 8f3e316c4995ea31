#include "platform/thread_services.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lumacast::platform {

std::uint64_t currentThreadId() {
  // The kernel id, cached per thread; it is what tools like top show.
  thread_local const std::uint64_t id = static_cast<std::uint64_t>(syscall(SYS_gettid));
  return id;
}

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(getpid()); }

bool raiseCurrentThreadToTimeCritical() {
  // A lower nice value for this thread alone; a real-time class is not
  // taken, so that a busy thread can never starve the machine.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(currentThreadId()), -10) == 0;
}

bool joinMultimediaTask(const char*) { return false; }

bool nameCurrentThread(const char* name) {
  char shortName[16] = {};
  for (int i = 0; name && name[i] && i < 15; ++i) shortName[i] = name[i];
  return pthread_setname_np(pthread_self(), shortName) == 0;
}

void leaveMultimediaTask() {}

}  // namespace lumacast::platform
