#pragma once
// Clock, sleep and local time in place of GetTickCount, Sleep and
// GetLocalTime.
#include <cstdint>

namespace lumacast::platform {

// Milliseconds of a monotonic clock; wraps like a 32-bit tick, so compare
// with unsigned subtraction (now - start).
std::uint32_t tickCountMs();
// The same clock without the wrap.
std::uint64_t tickCount64Ms();

// Sleep the calling thread (0 yields).
void sleepMs(std::uint32_t milliseconds);

struct LocalTime {
  int year = 0;          // e.g. 2024
  int month = 0;         // 1..12
  int dayOfWeek = 0;     // 0 Sunday .. 6
  int day = 0;           // 1..31
  int hour = 0;          // 0..23
  int minute = 0;
  int second = 0;
  int milliseconds = 0;  // 0..999
};

// The wall-clock time now in the local time zone.
LocalTime localTimeNow();

}  // namespace lumacast::platform
