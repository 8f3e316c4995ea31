#pragma once
// Thread identity in place of GetCurrentThreadId.
#include <cstdint>

namespace lumacast::platform {

// The kernel id of the calling thread (gettid), stable for its lifetime.
std::uint64_t currentThreadId();

}  // namespace lumacast::platform
