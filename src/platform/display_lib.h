#pragma once
// Display queries in place of the display library: the monitors of the X
// screen as XRandR reports them. Display 0 is the primary monitor; displays
// 1, 2, ... are the monitors in XRandR order.

#include <string>

namespace lumacast::platform {

// True when display `index` exists; fills its size, bit depth and position
// on the desktop.
bool GetDesktopConfig(int index, int* width, int* height, int* bitsPerPixel, int* left,
                      int* top);

// Number of the display that extends the desktop: the first monitor that is
// not the primary one, or 0 when there is only one.
int GetExtendedDesktopScreenNo();

// X display the two queries above use; empty (the default) means $DISPLAY.
void SetDisplayLibDisplayName(const std::string& name);

} // namespace lumacast::platform
