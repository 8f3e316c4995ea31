#pragma once
// Keeping the display and the system awake, in place of the execution-state
// request. On Linux: the X server's screen saver (and its power saving) is
// suspended through the MIT-SCREEN-SAVER extension, and when a session bus
// exists the desktop's org.freedesktop.ScreenSaver is asked to inhibit
// sleeping. Both last until AllowDisplaySleep or the end of the process.

#include <string>

namespace lumacast::platform {

struct KeepAwakeState {
    bool screenSaverSuspended = false;  // X server
    bool sessionInhibited = false;      // org.freedesktop.ScreenSaver
};

// Idempotent; `display` empty: $DISPLAY.
KeepAwakeState KeepDisplayAwake(const std::string& display = {});
// Gives both requests back.
void AllowDisplaySleep();

} // namespace lumacast::platform
