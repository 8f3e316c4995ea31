#include "support/cleanup.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

// Present only in sanitizer builds; a null address elsewhere.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));
// Present only under ThreadSanitizer.
extern "C" void __tsan_ignore_thread_begin(void) __attribute__((weak));

namespace testsupport::cleanup {

namespace {

struct Registry {
    std::mutex lock;
    std::set<pid_t> groups;
    std::set<std::string> folders;
};

Registry& registry()
{
    static Registry* r = new Registry;  // never destroyed: the callback may run during exit
    return *r;
}

// Runs on the dying thread while other threads may still run; a lock held
// elsewhere is not waited for long.
void onDeath()
{
    // ThreadSanitizer calls this from inside its report of a race, holding
    // its own locks and no longer seeing the registry's lock: what this reads
    // would look like a second race, whose report then waits for the first
    // one's lock for ever, and the test hangs instead of failing.
    if (__tsan_ignore_thread_begin)
        __tsan_ignore_thread_begin();
    Registry& r = registry();
    std::unique_lock<std::mutex> hold(r.lock, std::defer_lock);
    for (int i = 0; i < 100 && !hold.try_lock(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!hold.owns_lock())
        return;
    for (pid_t group : r.groups)
        kill(-group, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (pid_t group : r.groups) {
        siginfo_t info{};
        while (std::chrono::steady_clock::now() < deadline &&
               !(waitid(P_PID, static_cast<id_t>(group), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                 info.si_pid == group))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(-group, SIGKILL);
    }
    for (const std::string& folder : r.folders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

void installOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (__sanitizer_set_death_callback)
            __sanitizer_set_death_callback(onDeath);
    });
}

}  // namespace

void addGroup(pid_t group)
{
    installOnce();
    std::lock_guard<std::mutex> hold(registry().lock);
    registry().groups.insert(group);
}

void removeGroup(pid_t group)
{
    std::lock_guard<std::mutex> hold(registry().lock);
    registry().groups.erase(group);
}

void addFolder(const std::string& path)
{
    installOnce();
    std::lock_guard<std::mutex> hold(registry().lock);
    registry().folders.insert(path);
}

void removeFolder(const std::string& path)
{
    std::lock_guard<std::mutex> hold(registry().lock);
    registry().folders.erase(path);
}

}  // namespace testsupport::cleanup
