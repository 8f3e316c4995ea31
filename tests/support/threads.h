#pragma once
#include <cstddef>

namespace testsupport {

// Threads of this process right now (from /proc/self/task): a test compares
// it before and after to see that a stop() ended every thread it started.
size_t threadCount();

}  // namespace testsupport
