#include "support/threads.h"

#include <filesystem>
#include <thread>

namespace testsupport {

size_t threadCount()
{
    // ThreadSanitizer starts a thread of its own along with the first thread
    // a program makes: have it running before the first count, so that a
    // count taken before any thread and one taken after compare.
    static const bool helperStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)helperStarted;
    size_t count = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored))
        ++count;
    return count;
}

}  // namespace testsupport
