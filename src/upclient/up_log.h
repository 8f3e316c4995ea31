#pragma once
// The sender client's log lines: each begins with its source line in four
// digits and the class and operation in brackets, and goes through the
// session's platform (which discards it unless a sink is installed).
#include "unifiedprotocol/engine/platform.h"

// Entry traces of handlers.
constexpr int32_t kUpLogEntry = 9;

#define UP_LOG(platform, level, cls, format, ...)                                                        \
    do {                                                                                                 \
        if ((platform) && (platform)->wantsLog(level))                                                   \
            (platform)->log((level), "(%04d) [" cls "::%s] " format, __LINE__, __func__, ##__VA_ARGS__); \
    } while (0)
