#pragma once
// A read-write lock whose readers are not held back by a waiting writer: a
// reader waits only while a writer holds the lock. When the last holder
// leaves, one waiting writer is woken before any waiting reader.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Lumacast3 {

class ReadWriteLock {
public:
    struct Counts {
        int32_t waitingReaders = 0;
        int32_t waitingWriters = 0;
        int32_t activeReaders = 0;
        int32_t activeWriters = 0;
    };

    ReadWriteLock() = default;
    virtual ~ReadWriteLock() = default;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    virtual int readLock();
    virtual int writeLock();
    // 0, or -995 at once when the lock is held in a conflicting way.
    virtual int tryReadLock();
    virtual int tryWriteLock();
    // Releases one hold (a reader's, else the writer's).
    virtual int unlock();

    // A snapshot of the four counters (for tests).
    Counts counts() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable readers_;
    std::condition_variable writers_;
    Counts counts_;
};

// Scoped holds.
class ReadLocker {
public:
    explicit ReadLocker(ReadWriteLock& lock) : lock_(lock) { lock_.readLock(); }
    ~ReadLocker() { lock_.unlock(); }
    ReadLocker(const ReadLocker&) = delete;
    ReadLocker& operator=(const ReadLocker&) = delete;

private:
    ReadWriteLock& lock_;
};

class WriteLocker {
public:
    explicit WriteLocker(ReadWriteLock& lock) : lock_(lock) { lock_.writeLock(); }
    ~WriteLocker() { lock_.unlock(); }
    WriteLocker(const WriteLocker&) = delete;
    WriteLocker& operator=(const WriteLocker&) = delete;

private:
    ReadWriteLock& lock_;
};

} // namespace Lumacast3
