#include "support/threads.h"

#include <filesystem>

namespace testsupport {

size_t threadCount()
{
    size_t count = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored))
        ++count;
    return count;
}

}  // namespace testsupport
