#pragma once
// Where the dialogs' controls sit: their rectangles in dialog units as the
// tool has always laid them out, and the pixels per unit used on screen. The
// tests drive the dialogs with the pointer and find the buttons from here.
#include <QRect>

namespace logtool::layout {

inline constexpr int kPixelsPerUnit = 2;

inline constexpr QRect toPixels(const QRect& units)
{
    return {units.x() * kPixelsPerUnit, units.y() * kPixelsPerUnit, units.width() * kPixelsPerUnit,
            units.height() * kPixelsPerUnit};
}

// Main dialog, 265 x 84.
inline constexpr QRect kMainDialog{0, 0, 265, 84};
inline constexpr QRect kPathLabel{0, 0, 18, 8};
inline constexpr QRect kPathEdit{17, 0, 163, 14};
inline constexpr QRect kBrowserButton{143, 0, 42, 14};
inline constexpr QRect kStopLoggingButton{135, 62, 114, 14};
inline constexpr QRect kStartAndLogButton{11, 62, 114, 14};
inline constexpr QRect kStartAndMailButton{130, 11, 57, 14};
inline constexpr QRect kMessageText{11, 6, 238, 48};

// Mail dialog, 298 x 54.
inline constexpr QRect kMailDialog{0, 0, 298, 54};
inline constexpr QRect kMailOkButton{241, 16, 50, 14};
inline constexpr QRect kMailCancelButton{241, 33, 50, 14};
inline constexpr QRect kMailAddressLabel{21, 28, 55, 12};
inline constexpr QRect kMailAddressEdit{65, 27, 144, 14};
inline constexpr QRect kMailPrompt{21, 7, 215, 18};

// About dialog, 235 x 55.
inline constexpr QRect kAboutDialog{0, 0, 235, 55};
inline constexpr QRect kAboutIcon{11, 17, 20, 20};
inline constexpr QRect kAboutText{40, 20, 119, 8};
inline constexpr QRect kAboutOkButton{178, 7, 50, 16};

}  // namespace logtool::layout
