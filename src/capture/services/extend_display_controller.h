#pragma once
// Switches the PC to an extended desktop so that a second screen can be
// mirrored, and back: first through the display library alone, else through
// a virtual monitor of the indirect-display driver (newer systems) or of the
// hook driver (older ones), checked by the display library afterwards.

#include "capture/services/dns_device_control.h"

#include "platform/display_config.h"
#include "platform/display_lib.h"
#include "platform/os_version.h"

#include <cstdint>
#include <functional>
#include <vector>

class Iv3DDKApi;
class Iv3DDKApiDisplayMonitorInstance;

// What the controllers of a process share: the hook-driver control (opened
// once, kept open), the monitor it plugged, the virtual-display client and
// the current monitor owner, the display functions and the stored desktop
// state. Tests give a controller one of their own.
struct ExtendDisplayEnvironment {
    DNSDeviceControl hookControl;
    int32_t pluggedHookAdapter = -1;
    std::function<Iv3DDKApi*()> apiGet;  // d3EDOApiGet by default
    Iv3DDKApi* api = nullptr;            // cached on first use
    Iv3DDKApiDisplayMonitorInstance* owner = nullptr;
    lumacast::platform::DisplayLibrary* displayLibrary = nullptr;  // the system's by default
    lumacast::platform::DisplayConfig* displayConfig = nullptr;    // set by LoadDisplayConfigFunctions
    lumacast::platform::OsVersion os;
    std::function<bool(int* width, int* height)> primaryScreenSize;
    std::function<void(uint32_t milliseconds)> sleep;
    std::vector<lumacast::platform::DisplayPath> storedPaths;
    std::vector<lumacast::platform::DisplayMode> storedModes;

    // The system's services.
    ExtendDisplayEnvironment();
    static ExtendDisplayEnvironment& Process();
};

class ExtendDisplayController {
public:
    static constexpr const char* kIndirectDisplayDevice = "\\\\.\\d3EDOIndirectCtrlLumacast";
    static constexpr uint32_t kFallbackWidth = 1366;
    static constexpr uint32_t kFallbackHeight = 768;

    explicit ExtendDisplayController(ExtendDisplayEnvironment* environment = &ExtendDisplayEnvironment::Process());
    ~ExtendDisplayController();
    ExtendDisplayController(const ExtendDisplayController&) = delete;
    ExtendDisplayController& operator=(const ExtendDisplayController&) = delete;

    bool LoadDisplayConfigFunctions();
    void SaveDesktopState();
    bool ActivateExtendDisplay();
    bool RestoreDisplaySetting();
    bool HasExtendDriver();
    bool LoadExtendDriver();
    bool NeedUseVDD3();
    // Windows 10 with a release number of 1607 or later.
    static bool NeedUseVDD3(const lumacast::platform::OsVersion& os);
    bool EnableVDD2();
    bool EnableVDD3();

    bool active() const { return active_; }
    bool driverOpen() const { return driverOpen_; }

private:
    ExtendDisplayEnvironment& env_;
    bool active_ = false;
    bool driverOpen_ = false;
};
