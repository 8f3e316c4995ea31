#pragma once
// Small desktop helpers used by the client engine and the application.

#include <QString>

#include <cstdint>

namespace Win32APIs {

// Keeps the display and the system awake for the rest of the program, then
// switches to the high-performance power scheme; the scheme switch's result.
bool disableScreenSaving();

// The key character of a set-1 scan code in the US layout: the low byte of
// its virtual-key code as one character (upper case for letters).
QString getKeyFromScanCode(uint32_t scanCode);

QString getAppVersion();

} // namespace Win32APIs
