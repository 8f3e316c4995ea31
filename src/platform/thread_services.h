#pragma once
// Thread and process identity and scheduling, in place of
// GetCurrentThreadId, GetCurrentProcessId, SetThreadPriority and the
// multimedia class scheduler.
#include <cstdint>

namespace lumacast::platform {

// The kernel id of the calling thread (gettid), stable for its lifetime.
std::uint64_t currentThreadId();
std::uint32_t currentProcessId();

// Raises the calling thread to the highest priority the process may give
// it; false when the system refused (the thread goes on as it was).
bool raiseCurrentThreadToTimeCritical();

// Joins the calling thread to a multimedia scheduler task ("Distribution",
// ...); false when the system has no such scheduler, which Linux has not.
bool joinMultimediaTask(const char* task);

// Names the calling thread for the system's tools (at most 15 characters
// are kept); false when the system refused.
bool nameCurrentThread(const char* name);
void leaveMultimediaTask();

}  // namespace lumacast::platform
