#pragma once
// Monitors that a simulated display driver adds to the X desktop. X cannot
// grow a screen by a monitor at run time, so these exist only in the layout
// this process reports: to the right of the real monitors, in the order
// they were added, while they are attached to the desktop.

#include "platform/linux/x11/x_connection.h"

#include <vector>

namespace lumacast::platform::x11 {

// A connected monitor, attached to the desktop at once; returns its id.
int AddVirtualMonitor(int width, int height);
void RemoveVirtualMonitor(int id);
// Attaches every connected virtual monitor; false when there is none.
bool AttachVirtualMonitors();
// Takes them off the desktop; they stay connected.
void DetachVirtualMonitors();
// The attached ones, placed after the real monitors' right edge.
std::vector<Monitor> AttachedVirtualMonitors(const std::vector<Monitor>& real);

} // namespace lumacast::platform::x11
