#pragma once
// The millisecond timers of one unified-protocol session, ticked by its client
// loop. Ids run from 1 upwards and are never reused while the table lives; a
// cancelled entry stays until the next tick removes it, so a tick may run
// callbacks without holding the table lock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

struct TimerEntry;

using TimerCallback = void (*)(TimerEntry* entry, void* userData);

struct TimerEntry {
    uint32_t startTick = 0; // tick when added or when its last callback ended
    uint32_t intervalMs = 0;
    int32_t id = 0;
    TimerCallback callback = nullptr;
    void* userData = nullptr;
    bool oneShot = false;
    bool cancelled = false;
};

class TimerTable {
public:
    using TickSource = std::function<uint32_t()>;

    explicit TimerTable(TickSource ticks);
    ~TimerTable();
    TimerTable(const TimerTable&) = delete;
    TimerTable& operator=(const TimerTable&) = delete;

    int32_t add(uint32_t intervalMs, TimerCallback callback, void* userData, bool oneShot);
    // True when the entry existed and was not cancelled before.
    bool cancel(int32_t id);
    void clear();
    // One pass: every due entry's callback runs once, outside the table lock.
    void tick();

    size_t size() const;

private:
    TickSource ticks_;
    std::map<int32_t, std::unique_ptr<TimerEntry>> entries_;
    int32_t nextId_ = 1;
    mutable std::mutex tableMutex_;
    std::mutex tickMutex_;
};
