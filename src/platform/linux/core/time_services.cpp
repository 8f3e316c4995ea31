/*
 * Provides monotonic millisecond ticks, a full-length sleep and the broken-down local time. Ticks
 * come from CLOCK_MONOTONIC, so setting the wall clock does not move them; localTimeNow reads
 * CLOCK_REALTIME and does follow it.
 */
#include "platform/time_services.h"

#include <ctime>

namespace lumacast::platform {

std::uint64_t tickCount64Ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
std::uint32_t tickCountMs() { return static_cast<std::uint32_t>(tickCount64Ms()); }

void sleepMs(std::uint32_t milliseconds) {
  // 2500 ms becomes 2 s and 500,000,000 ns, since tv_nsec must stay below one second.
  timespec request{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
  timespec remaining{};
  // Sleep the whole time even when a signal interrupts it.
  while (nanosleep(&request, &remaining) != 0) request = remaining;
}

LocalTime localTimeNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm parts{};
  localtime_r(&ts.tv_sec, &parts);
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.dayOfWeek = parts.tm_wday;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.milliseconds = static_cast<int>(ts.tv_nsec / 1000000L);
  return t;
}

}  // namespace lumacast::platform
