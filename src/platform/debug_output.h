#pragma once
// The debugger output channel, in place of OutputDebugString: diagnostic
// lines that no log file keeps. On Linux they go to standard error, and to a
// listener when one is attached (as a debugger would be).

#include <functional>
#include <string>

namespace lumacast::platform {

void OutputDebugText(const std::string& text);

// At most one listener; null detaches it.
void SetDebugOutputListener(std::function<void(const std::string&)> listener);

} // namespace lumacast::platform
