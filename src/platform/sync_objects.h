#pragma once
// Events and waitable timers behind integer handles, in place of the
// system's event, timer and wait functions: a handle can be handed to a
// driver (as a 64-bit value) which then signals it. On Linux an event is an
// eventfd and a timer a timerfd; a wait is one poll over them.

#include <cstdint>

namespace lumacast::platform {

using SyncHandle = int64_t;
constexpr SyncHandle kNoSyncHandle = -1;

constexpr uint32_t kWaitObject0 = 0;  // + index of the signalled handle
constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
constexpr uint32_t kWaitInfinite = 0xFFFFFFFF;

// A manual-reset event stays signalled until reset; an auto-reset event is
// reset by the wait that it ends.
SyncHandle CreateEventHandle(bool manualReset, bool initiallySignalled);
// An auto-reset timer.
SyncHandle CreateWaitableTimer();
bool SetEventHandle(SyncHandle event);
bool ResetEventHandle(SyncHandle event);
// Arms a timer once, `dueMs` from now.
bool SetWaitableTimer(SyncHandle timer, uint32_t dueMs);
bool CloseSyncHandle(SyncHandle handle);
// A second handle on the same event or timer (what a driver hands to a
// process while keeping its own); kNoSyncHandle on failure.
SyncHandle DuplicateSyncHandle(SyncHandle handle);

// Waits until one of the handles is signalled (the lowest index wins when
// several are) or the time-out passes: kWaitObject0 + index, kWaitTimeout or
// kWaitFailed (an unknown handle).
uint32_t WaitForAny(const SyncHandle* handles, uint32_t count, uint32_t timeoutMs);

// True when the handle is a live event or timer.
bool IsSyncHandle(SyncHandle handle);

} // namespace lumacast::platform
