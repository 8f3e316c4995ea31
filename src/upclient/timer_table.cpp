#include "upclient/timer_table.h"

TimerTable::TimerTable(TickSource ticks) : ticks_(std::move(ticks)) {}

TimerTable::~TimerTable()
{
    clear();
}

int32_t TimerTable::add(uint32_t intervalMs, TimerCallback callback, void* userData, bool oneShot)
{
    auto entry = std::make_unique<TimerEntry>();
    entry->startTick = ticks_();
    entry->intervalMs = intervalMs;
    entry->callback = callback;
    entry->userData = userData;
    entry->oneShot = oneShot;
    std::lock_guard<std::mutex> lock(tableMutex_);
    entry->id = nextId_++;
    const int32_t id = entry->id;
    entries_.emplace(id, std::move(entry));
    return id;
}

bool TimerTable::cancel(int32_t id)
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    auto found = entries_.find(id);
    if (found == entries_.end() || found->second->cancelled)
        return false;
    found->second->cancelled = true;
    return true;
}

void TimerTable::clear()
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    entries_.clear();
    nextId_ = 1;
}

size_t TimerTable::size() const
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    return entries_.size();
}

void TimerTable::tick()
{
    // The tick lock is the outer one: it is held across the callbacks, during
    // which the table lock is released and taken again.
    std::lock_guard<std::mutex> tickLock(tickMutex_);
    const uint32_t now = ticks_();
    std::unique_lock<std::mutex> table(tableMutex_);
    // Only a tick removes entries, so the iterator survives the callbacks'
    // registrations while the table lock is released.
    for (auto it = entries_.begin(); it != entries_.end();) {
        TimerEntry* entry = it->second.get();
        if (entry->cancelled) {
            it = entries_.erase(it);
            continue;
        }
        // Unsigned difference keeps a wrap of the tick harmless; an entry
        // started after this pass read its tick is not due yet.
        const uint32_t elapsed = now - entry->startTick;
        if (static_cast<int32_t>(elapsed) < 0 || elapsed < entry->intervalMs) {
            ++it;
            continue;
        }
        table.unlock();
        entry->callback(entry, entry->userData);
        table.lock();
        if (entries_.empty())
            return;
        if (entry->oneShot) {
            it = entries_.erase(it);
        } else {
            // The next expiry counts from the end of this callback.
            entry->startTick = ticks_();
            ++it;
        }
    }
}
