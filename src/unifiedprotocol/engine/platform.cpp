/*
 * Formats log lines for the host, using a stack buffer for short texts and the heap for longer
 * ones.
 */
#include "unifiedprotocol/engine/platform.h"

#include <cstdio>
#include <vector>

namespace unifiedprotocol {

void Platform::log(int32_t level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    logv(level, format, arguments);
    va_end(arguments);
}

void Platform::logv(int32_t level, const char* format, va_list arguments)
{
    if (!wantsLog(level))
        return;
    char small[512];
    va_list copy;
    // Formatting consumes the argument list, and a long line needs a second pass.
    va_copy(copy, arguments);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return;
    // 511 characters fit beside the terminator; 512 would be truncated and take the heap path.
    if (static_cast<size_t>(needed) < sizeof small) {
        logMessage(level, std::string(small, static_cast<size_t>(needed)));
        return;
    }
    std::vector<char> large(static_cast<size_t>(needed) + 1);
    std::vsnprintf(large.data(), large.size(), format, arguments);
    logMessage(level, std::string(large.data(), static_cast<size_t>(needed)));
}

} // namespace unifiedprotocol
