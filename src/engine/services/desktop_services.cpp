/*
 * Gives the base services their out-of-line destructor and version text.
 */
#include "engine/services/desktop_services.h"

#include "capture/services/win32_apis.h"

DesktopServices::~DesktopServices() = default;

QString DesktopServices::getAppVersion() { return Win32APIs::getAppVersion(); }
