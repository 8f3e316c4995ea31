/*
 * Implements event and timer handles on Linux eventfds and timerfds, so that one poll can wait on
 * both kinds together. Calls turn a handle into a shared reference through one process-wide table,
 * then work on that reference after the table's lock is released. A signal is simply a readable
 * descriptor: an auto-reset object loses it to the waiter that reads it, while a manual-reset one
 * stays signalled until ResetEventHandle.
 */
#include "platform/sync_objects.h"

#include <poll.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace lumacast::platform {
namespace {

struct SyncObject {
    int fd = -1;
    bool manualReset = false;
    ~SyncObject()
    {
        if (fd >= 0)
            close(fd);
    }
};

// Handles are the descriptors' numbers; an object lives while a handle or a
// running wait refers to it.
struct Table {
    std::mutex mutex;
    std::unordered_map<SyncHandle, std::shared_ptr<SyncObject>> objects;
};

Table& Objects()
{
    // Deliberately not destroyed, so handles still work in code that runs while other statics are
    // being torn down.
    static Table* table = new Table;
    return *table;
}

SyncHandle Register(int fd, bool manualReset)
{
    if (fd < 0)
        return kNoSyncHandle;
    auto object = std::make_shared<SyncObject>();
    object->fd = fd;
    object->manualReset = manualReset;
    std::lock_guard<std::mutex> lock(Objects().mutex);
    // An entry keeps its descriptor open, so the kernel cannot give out the same number again and
    // this never replaces a live object.
    Objects().objects[fd] = std::move(object);
    return fd;
}

std::shared_ptr<SyncObject> Find(SyncHandle handle)
{
    std::lock_guard<std::mutex> lock(Objects().mutex);
    auto it = Objects().objects.find(handle);
    return it == Objects().objects.end() ? nullptr : it->second;
}

// Takes the signal an auto-reset object carries; false when another waiter
// took it first.
bool Consume(int fd)
{
    // Reading an eventfd returns its counter and zeroes it, so three sets before one wait give a
    // single wake-up. The descriptors are non-blocking: with no signal the read fails at once.
    uint64_t value = 0;
    return read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

} // namespace

SyncHandle CreateEventHandle(bool manualReset, bool initiallySignalled)
{
    return Register(eventfd(initiallySignalled ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC), manualReset);
}

SyncHandle CreateWaitableTimer()
{
    return Register(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC), false);
}

bool SetEventHandle(SyncHandle event)
{
    auto object = Find(event);
    const uint64_t one = 1;
    return object && write(object->fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
}

bool ResetEventHandle(SyncHandle event)
{
    auto object = Find(event);
    if (!object)
        return false;
    // The result is ignored because resetting an event that is not signalled also counts as
    // success.
    Consume(object->fd);
    return true;
}

bool SetWaitableTimer(SyncHandle timer, uint32_t dueMs)
{
    auto object = Find(timer);
    if (!object)
        return false;
    // it_interval stays zero, so the timer fires once. 1500 ms becomes 1 s plus 500000000 ns,
    // counted from now.
    itimerspec spec{};
    spec.it_value.tv_sec = dueMs / 1000;
    spec.it_value.tv_nsec = static_cast<long>(dueMs % 1000) * 1000000L;
    if (dueMs == 0)
        spec.it_value.tv_nsec = 1;  // zero would disarm it
    return timerfd_settime(object->fd, 0, &spec, nullptr) == 0;
}

bool CloseSyncHandle(SyncHandle handle)
{
    // Declared outside the locked block so that, when this is the last reference, the descriptor
    // is closed after the mutex is released.
    std::shared_ptr<SyncObject> object;
    {
        std::lock_guard<std::mutex> lock(Objects().mutex);
        auto it = Objects().objects.find(handle);
        if (it == Objects().objects.end())
            return false;
        object = std::move(it->second);
        Objects().objects.erase(it);
    }
    return true;
}

SyncHandle DuplicateSyncHandle(SyncHandle handle)
{
    auto object = Find(handle);
    if (!object)
        return kNoSyncHandle;
    // Both descriptors share one kernel object: a set, reset or consumed signal through either
    // handle shows on the other, and each must be closed.
    return Register(fcntl(object->fd, F_DUPFD_CLOEXEC, 0), object->manualReset);
}

bool IsSyncHandle(SyncHandle handle) { return Find(handle) != nullptr; }

uint32_t WaitForAny(const SyncHandle* handles, uint32_t count, uint32_t timeoutMs)
{
    std::vector<std::shared_ptr<SyncObject>> objects;
    std::vector<pollfd> fds;
    for (uint32_t i = 0; i < count; ++i) {
        auto object = Find(handles[i]);
        if (!object)
            return kWaitFailed;
        fds.push_back({object->fd, POLLIN, 0});
        // Holding the reference keeps the descriptor open, and its number from being reused, if
        // another thread closes the handle during the wait.
        objects.push_back(std::move(object));
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs != kWaitInfinite) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - Clock::now());
            // The cast rounds down, so with 0.4 ms left poll returns at once; the deadline check
            // below then loops until the time has really passed.
            wait = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        for (pollfd& p : fds)
            p.revents = 0;
        const int ready = poll(fds.data(), fds.size(), wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return kWaitFailed;
        }
        if (ready == 0) {
            if (timeoutMs != kWaitInfinite && Clock::now() >= deadline)
                return kWaitTimeout;
            continue;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            // The lowest signalled index wins. An auto-reset object whose signal is already gone
            // is passed over and the next one is tried.
            if (objects[i]->manualReset || Consume(objects[i]->fd))
                return kWaitObject0 + i;
        }
        // Every signal was taken by another waiter: wait again.
    }
}

} // namespace lumacast::platform
