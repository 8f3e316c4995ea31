/*
 * Counts holders and waiters under one mutex that is held only inside each call; the counters, not
 * the mutex, are the lock the caller holds.
 */
#include "upclient/read_write_lock.h"

#include "upclient/result_codes.h"

namespace Lumacast3 {

int ReadWriteLock::readLock()
{
    std::unique_lock<std::mutex> lock(mutex_);
    ++counts_.waitingReaders;
    // Waiting writers are not looked at, so a thread that already reads can take a second read
    // hold without deadlock.
    readers_.wait(lock, [this] { return counts_.activeWriters == 0; });
    --counts_.waitingReaders;
    ++counts_.activeReaders;
    return kSuccess;
}

int ReadWriteLock::writeLock()
{
    std::unique_lock<std::mutex> lock(mutex_);
    ++counts_.waitingWriters;
    writers_.wait(lock, [this] { return counts_.activeReaders == 0 && counts_.activeWriters == 0; });
    --counts_.waitingWriters;
    counts_.activeWriters = 1;
    return kSuccess;
}

int ReadWriteLock::tryReadLock()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (counts_.activeWriters != 0)
        return kBusy;
    ++counts_.activeReaders;
    return kSuccess;
}

int ReadWriteLock::tryWriteLock()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (counts_.activeReaders != 0 || counts_.activeWriters != 0)
        return kBusy;
    counts_.activeWriters = 1;
    return kSuccess;
}

int ReadWriteLock::unlock()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Readers and a writer are never active together, so at most one branch finds a hold to
    // release.
    if (counts_.activeReaders > 0)
        --counts_.activeReaders;
    else if (counts_.activeWriters > 0)
        counts_.activeWriters = 0;
    if (counts_.activeReaders == 0 && counts_.activeWriters == 0) {
        // If a reader slips in before the woken writer, the writer waits again and that reader's
        // unlock wakes it.
        if (counts_.waitingWriters > 0)
            writers_.notify_one();
        else if (counts_.waitingReaders > 0)
            readers_.notify_all();
    }
    return kSuccess;
}

ReadWriteLock::Counts ReadWriteLock::counts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

} // namespace Lumacast3
