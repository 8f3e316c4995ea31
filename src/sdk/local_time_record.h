#pragma once
// The sender's local time as it answers a receiver's status request: the C
// library's broken-down time fields in their order, then the time zone.
#include <cstdint>

namespace Lumacast2 {

struct LocalTimeRecord {
  std::int32_t nSec = 0;
  std::int32_t nMin = 0;
  std::int32_t nHour = 0;
  std::int32_t nMDay = 0;
  std::int32_t nMon = 0;   // 0..11
  std::int32_t nYear = 0;  // years since 1900
  std::int32_t nWDay = 0;
  std::int32_t nYDay = 0;
  std::int32_t nIsDST = 0;
  std::int32_t nTimeZone = 0;  // offset in seconds
};

}  // namespace Lumacast2
