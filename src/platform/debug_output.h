#pragma once
// The debugger output channel, in place of OutputDebugString: diagnostic
// lines of the layers below the application log. They reach a listener when
// one is attached (the program attaches its log file, tests their own
// capture); without one they go nowhere, as with no debugger watching, so a
// program never prints them on its terminal.

#include <functional>
#include <string>

namespace lumacast::platform {

void OutputDebugText(const std::string& text);

// At most one listener; null detaches it.
void SetDebugOutputListener(std::function<void(const std::string&)> listener);

} // namespace lumacast::platform
