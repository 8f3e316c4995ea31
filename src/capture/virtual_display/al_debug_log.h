#pragma once
// The virtual-display client's diagnostic log: lines prefixed with the
// process and thread id go to the debugger output when their mask meets the
// "DebugLevelAL" setting, read once when the client is built.

#include <cstdint>

constexpr uint32_t AL_LOG_ERROR = 1;
constexpr uint32_t AL_LOG_RING = 2;
constexpr uint32_t AL_LOG_THREAD = 4;
constexpr uint32_t AL_LOG_WAIT = 5;
constexpr uint32_t AL_LOG_SWAPCHAIN = 8;
constexpr uint32_t AL_LOG_COUNTERS = 16;
constexpr uint32_t AL_LOG_CALL = 32;
constexpr uint32_t AL_LOG_PNP = 64;
constexpr uint32_t AL_LOG_PNP_QUERY_REMOVE_FAILED = 65;
constexpr uint32_t AL_LOG_ALL = 0xFFFFFFFF;

void ALDebugLevelSet(uint32_t level);
uint32_t ALDebugLevelGet();

void ALDebugPrint(uint32_t mask, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The banner written once when the client is built with a non-zero level.
void ALDebugBanner();
