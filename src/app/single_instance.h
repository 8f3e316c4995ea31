#pragma once
// The first-instance mark: a lock file in the user's runtime folder. A lock
// left by a process that has ended (a crash, kill -9) is recognised as stale
// and taken over, so a crashed first instance never keeps later starts from
// running.

#include <QString>

#include <memory>

class QLockFile;

class SingleInstanceGuard {
public:
    // folder: where the lock lives; empty for the user's runtime folder.
    explicit SingleInstanceGuard(const QString& folder = QString());
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // True when this process holds the mark (it is the first instance). A
    // process that cannot make the mark at all (no usable runtime folder)
    // runs as a first instance, without a relay.
    bool isFirstInstance() const { return first_; }
    // A later start: takes the mark over once the first instance has ended
    // (true from then on).
    bool takeOver();
    QString lockPath() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    bool first_ = true;
};
