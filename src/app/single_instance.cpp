/*
 * Tries once, without waiting, to lock a file when constructed, and keeps the outcome in first_,
 * which takeOver() can later turn from false to true by trying the same lock again.
 */
#include "app/single_instance.h"

#include "app/app_log.h"
#include "app/app_paths.h"

#include <QLockFile>

using app_detail::AppLog;

SingleInstanceGuard::SingleInstanceGuard(const QString& folder)
{
    QString why;
    const QString where = folder.isEmpty() ? AppPaths::runtimeFolder(&why) : folder;
    if (where.isEmpty()) {
        AppLog(3) << "No runtime folder for the single-instance mark (" << why << "); running without it";
        return;
    }
    path_ = where + QStringLiteral("/Lumacast_Orlund.lock");
    lock_ = std::make_unique<QLockFile>(path_);
    // Only a lock whose process has ended is stale; a running first
    // instance keeps its mark however long it runs.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        first_ = true;
        return;
    }
    // Another process holds the lock. lock_ is kept so that takeOver() can retry it; in the
    // failure case below it is dropped and first_ keeps its initial true.
    if (lock_->error() == QLockFile::LockFailedError) {
        first_ = false;
        return;
    }
    AppLog(3) << "Cannot make the single-instance mark " << path_ << "; running without it";
    lock_.reset();
}

bool SingleInstanceGuard::takeOver()
{
    if (first_)
        return true;
    if (lock_ && lock_->tryLock(0))
        first_ = true;
    return first_;
}

SingleInstanceGuard::~SingleInstanceGuard() = default;
