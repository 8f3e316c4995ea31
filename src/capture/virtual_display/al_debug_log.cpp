/*
 * Formats diagnostic lines and passes them to the debugger output when their mask shares a bit
 * with one process-wide level. The level is atomic, so threads may log while another changes it.
 * It starts at zero, which mutes everything, so the level has to be set before the banner is
 * written or the banner prints nothing.
 */
#include "capture/virtual_display/al_debug_log.h"

#include "platform/debug_output.h"
#include "platform/thread_services.h"
#include "platform/time_services.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<uint32_t> gLevel{0};
constexpr size_t kLineLimit = 4096;

} // namespace

void ALDebugLevelSet(uint32_t level) { gLevel = level; }
uint32_t ALDebugLevelGet() { return gLevel; }

void ALDebugPrint(uint32_t mask, const char* format, ...)
{
    // One shared bit is enough: at level 4 a mask of 5 prints, since 5 & 4 is 4, while a mask of 8
    // is dropped before any formatting.
    if ((mask & gLevel) == 0)
        return;
    char line[kLineLimit];
    const int prefix = std::snprintf(line, sizeof line, "AL [%04d:%04d]:",
                                     static_cast<int>(lumacast::platform::currentProcessId()),
                                     static_cast<int>(lumacast::platform::currentThreadId()));
    va_list args;
    va_start(args, format);
    // The message gets the room left after the prefix, so an overlong one is cut to fit the buffer
    // and stays terminated.
    std::vsnprintf(line + prefix, sizeof line - static_cast<size_t>(prefix), format, args);
    va_end(args);
    lumacast::platform::OutputDebugText(line);
}

void ALDebugBanner()
{
    const auto now = lumacast::platform::localTimeNow();
    const char* art[] = {
        "      _           _     _            _              _\n",
        "   __| |_   _ ___(_) __| | ___  ____(_)_ __ ___  __| | __ _\n",
        "  / _` | | | |_  / |/ _` |/ _ \\|_  /| | '__/ _ \\/ _` |/ _` |\n",
        " | (_| | |_| |/ /| | (_| | (_) |/ / | | | |  __/ (_| | (_| |\n",
        "  \\__,_|\\__,_/___|_|\\__,_|\\___//___||_|_|  \\___|\\__,_|\\__,_|\n",
    };
    for (const char* line : art)
        ALDebugPrint(AL_LOG_ALL, "%s", line);
    const char* rule = "---------------------------------------------------------------\n";
    ALDebugPrint(AL_LOG_ALL, "%s", rule);
    ALDebugPrint(AL_LOG_ALL, "| duzidozireda d3EDO Service API\n");
    ALDebugPrint(AL_LOG_ALL, "| Build: %s %s\n", __DATE__, __TIME__);
    ALDebugPrint(AL_LOG_ALL, "| Call:  %.02d.%.02d. %d  %.02d:%.02d:%.02d\n", now.month, now.day,
                 now.year, now.hour, now.minute, now.second);
    ALDebugPrint(AL_LOG_ALL, "%s", rule);
}
