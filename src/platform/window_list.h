#pragma once
// The desktop's top-level windows, in place of EnumWindows, GetWindowText,
// IsWindowVisible and GetWindowRect. On Linux: the X server's client list
// (_NET_CLIENT_LIST_STACKING or _NET_CLIENT_LIST when a window manager keeps
// one, the root window's children otherwise), titles from _NET_WM_NAME or
// WM_NAME. A window handle is the X window id.

#include <cstdint>
#include <string>
#include <vector>

namespace lumacast::platform {

struct TopLevelWindow {
    uintptr_t handle = 0;
    std::string title;     // UTF-8, at most 256 characters
    bool visible = false;  // mapped and viewable
};

// Top-level windows from the top of the stacking order down; empty when the
// display cannot be reached. `display` empty: $DISPLAY.
std::vector<TopLevelWindow> TopLevelWindows(const std::string& display = {});

// Outer size of a window: its own size plus the frame a window manager put
// around it. False when the window does not exist.
bool WindowOuterSize(uintptr_t handle, int* width, int* height, const std::string& display = {});

} // namespace lumacast::platform
