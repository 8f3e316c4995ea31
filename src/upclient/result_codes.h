#pragma once
// Result codes of the sender client's looper, locks and thread base.
namespace Lumacast3 {

constexpr int kSuccess = 0;
constexpr int kNoHandler = -988; // no handler is registered for the event id
constexpr int kTimedOut = -993; // the wait timed out
constexpr int kBusy = -995; // held in a conflicting way, or the looper thread exists

} // namespace Lumacast3
