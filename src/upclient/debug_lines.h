#pragma once
// Diagnostic lines of the unified-protocol client that belong to no
// session's log: they go to the platform's debugger channel (which the
// program keeps in its log file), never to the terminal.

#include "platform/debug_output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace upclient_detail {

inline void DebugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void DebugLine(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    lumacast::platform::OutputDebugText(std::string("Unified protocol: ") + line + "\n");
}

} // namespace upclient_detail
