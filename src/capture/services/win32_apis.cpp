/*
 * Keeps the display awake, switches the power scheme and turns scan codes into characters.
 */
#include "capture/services/win32_apis.h"

#include "capture/app_log.h"
#include "capture/services/power_scheme_controller.h"

#include "platform/keyboard_layout.h"
#include "platform/screen_saver.h"

using capture_detail::AppLog;

namespace Win32APIs {

bool disableScreenSaving()
{
    AppLog() << "Keeping the screen awake while Lumacast runs";
    lumacast::platform::KeepDisplayAwake();
    // The result covers only the scheme switch, not the keep-awake call before it.
    return PowerSchemeController::instance().SetScheme("Lumacast");
}

QString getKeyFromScanCode(uint32_t scanCode)
{
    const uint32_t virtualKey = lumacast::platform::MapScanCodeToVirtualKey(scanCode);
    // Virtual key 0x41 gives "A". A key of 0 gives one NUL character, not an empty string.
    return QString(QChar(static_cast<ushort>(virtualKey & 0xFF)));
}

QString getAppVersion() { return QStringLiteral("2.5.4.70"); }

} // namespace Win32APIs
