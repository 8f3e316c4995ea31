#pragma once
// Display queries in place of the display library: the monitors of the X
// screen as XRandR reports them. Display 0 is the primary monitor; displays
// 1, 2, ... are the monitors in XRandR order.

#include <cstdint>
#include <string>

namespace lumacast::platform {

// True when display `index` exists; fills its size, bit depth and position
// on the desktop.
bool GetDesktopConfig(int index, int* width, int* height, int* bitsPerPixel, int* left,
                      int* top);

// Number of the display that extends the desktop: the first monitor that is
// not the primary one, or 0 when there is only one.
int GetExtendedDesktopScreenNo();

// X display the queries of this header use; empty (the default) means $DISPLAY.
void SetDisplayLibDisplayName(const std::string& name);

// Switching the desktop between one screen and an extended desktop. On
// Linux, real monitors that already extend the desktop make it extended as
// they are; else a display that is connected but unused is switched on with
// XRandR to the right of the primary one (linux/x11/randr_extension.h), and
// switched off again by the restore. An X server without such a display
// (Xvfb) is not extended. X cannot add a monitor at run time: the monitors
// a simulated display driver plugged (tests) join only the layout the queries
// above report.
class DisplayLibrary {
public:
    virtual ~DisplayLibrary() = default;
    // 1 when the desktop spans monitors at different places.
    virtual uint8_t TestExtendedDesktop(int mode);
    // Extends the desktop onto a connected display; non-zero on success.
    virtual uint8_t EnableExtendedDesktop(int mode);
    virtual void SwitchToExtendMode();
    virtual int GetExtendedDesktopScreenNo();
    // Takes back what the library extended.
    virtual void RestoreExtraExtendedDesktop();
};

// The system's library.
DisplayLibrary& SystemDisplayLibrary();

} // namespace lumacast::platform
