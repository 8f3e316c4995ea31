/*
 * Switches the desktop to extended mode and back. ActivateExtendDisplay tries the display library
 * alone first. If that fails, it plugs a virtual monitor through the indirect-display API or the
 * hook driver, depending on the OS version, and then polls the library until the extended desktop
 * shows. What is needed to undo a plug (adapter number, monitor owner, API client) sits in the
 * shared environment, while active_ and driverOpen_ belong to one controller.
 * RestoreDisplaySetting does nothing unless active_ is set, so that flag must be raised before any
 * undo.
 */
#include "capture/services/extend_display_controller.h"

#include "capture/app_log.h"
#include "capture/virtual_display/iv3ddk_api.h"
#include "capture/virtual_display/sample_display_instance.h"

#include "platform/time_services.h"

#include <QVersionNumber>

#include <cstdio>

using capture_detail::AppLog;
namespace platform = lumacast::platform;
namespace kit = lumacast::platform::kit;

namespace {

// With a one-second pause after each failed check, an activation that never extends gives up after
// about 3 s.
constexpr int kExtendedChecks = 3;
constexpr uint32_t kExtendedCheckPauseMs = 1000;
// Adapter numbers 0 to 255 are tried; this bound ends the scan even if the driver keeps answering.
constexpr uint32_t kMaxAdapters = 256;

} // namespace

// displayConfig stays null here, so SaveDesktopState does nothing until LoadDisplayConfigFunctions
// has succeeded.
ExtendDisplayEnvironment::ExtendDisplayEnvironment()
    : apiGet(&d3EDOApiGet),
      displayLibrary(&platform::SystemDisplayLibrary()),
      os(platform::CurrentOsVersion()),
      primaryScreenSize([](int* width, int* height) {
          return platform::GetDesktopConfig(0, width, height, nullptr, nullptr, nullptr);
      }),
      sleep(&platform::sleepMs)
{
}

ExtendDisplayEnvironment& ExtendDisplayEnvironment::Process()
{
    // Built on the first call and shared by every controller made with the default argument, so a
    // monitor plugged through one is visible to the others.
    static ExtendDisplayEnvironment environment;
    return environment;
}

// The pointer is dereferenced at once and kept as a reference: it must not be null and must
// outlive the controller, whose destructor may still use it.
ExtendDisplayController::ExtendDisplayController(ExtendDisplayEnvironment* environment)
    : env_(*environment)
{
}

ExtendDisplayController::~ExtendDisplayController()
{
    if (active_)
        RestoreDisplaySetting();
}

bool ExtendDisplayController::LoadDisplayConfigFunctions()
{
    // Looked up once and then reused; a null answer is not remembered, so a later call tries
    // again.
    if (!env_.displayConfig)
        env_.displayConfig = platform::SystemDisplayConfig();
    return env_.displayConfig != nullptr;
}

void ExtendDisplayController::SaveDesktopState()
{
    AppLog() << "ExtendDisplayController::SaveDesktopState";
    if (!env_.displayConfig)
        return;
    uint32_t pathCount = 0, modeCount = 0;
    // The counts come first because they size the two vectors handed to Query.
    if (env_.displayConfig->GetBufferSizes(&pathCount, &modeCount) != platform::kDisplayConfigOk)
        return;
    std::vector<platform::DisplayPath> paths(pathCount);
    std::vector<platform::DisplayMode> modes(modeCount);
    if (env_.displayConfig->Query(&paths, &modes) != platform::kDisplayConfigOk)
        return;
    AppLog() << "Extended display: the display layout is kept for restoring";
    // Stored only after both calls succeeded, so a failed save leaves an earlier layout untouched.
    env_.storedPaths = std::move(paths);
    env_.storedModes = std::move(modes);
}

bool ExtendDisplayController::ActivateExtendDisplay()
{
    AppLog() << "ExtendDisplayController::ActivateExtendDisplay";
    // A repeated call succeeds without plugging a second monitor.
    if (active_)
        return true;
    platform::DisplayLibrary& library = *env_.displayLibrary;
    // Nothing is plugged on this path, so undoing it needs only the library's own restore call.
    if (library.EnableExtendedDesktop(1)) {
        AppLog() << "Success to enable extend display with native functions";
        active_ = true;
        return true;
    }
    AppLog() << "Fail to enable extend display with native functions";
    if (!(NeedUseVDD3() ? EnableVDD3() : EnableVDD2()))
        return false;

    // A new monitor may not show in the desktop at once, hence the polling. Only an answer of
    // exactly 1 counts as extended, and the loop ends on the first one without a further pause.
    bool extended = false;
    for (int check = 0; check < kExtendedChecks && !extended; ++check) {
        extended = library.TestExtendedDesktop(1) == 1;
        if (!extended)
            env_.sleep(kExtendedCheckPauseMs);
    }
    // Set before the outcome is looked at: RestoreDisplaySetting returns early while active_ is
    // false, and the monitor just plugged would then stay plugged after a failed check.
    active_ = true;
    if (!extended) {
        AppLog() << "Fail to change extend mode";
        RestoreDisplaySetting();
        return false;
    }
    // The monitor may be found while the library still gives no screen number of 1 or more; the
    // switch to extended mode is then requested explicitly.
    if (library.GetExtendedDesktopScreenNo() < 1) {
        AppLog() << "Switch to extend mode";
        library.EnableExtendedDesktop(1);
        library.SwitchToExtendMode();
    }
    AppLog() << "Success to change extend mode";
    return true;
}

bool ExtendDisplayController::RestoreDisplaySetting()
{
    AppLog() << "ExtendDisplayController::RestoreDisplaySetting";
    if (!active_)
        return false;
    // Runs whichever way the desktop was extended; the two blocks below apply only if a driver
    // monitor was recorded.
    env_.displayLibrary->RestoreExtraExtendedDesktop();
    // -1 means that no hook monitor is plugged. Resetting it keeps a later restore from unplugging
    // the same adapter twice.
    if (env_.pluggedHookAdapter != -1) {
        env_.hookControl.IoctlMonitorUnplug(static_cast<uint32_t>(env_.pluggedHookAdapter), 0);
        env_.pluggedHookAdapter = -1;
    }
    if (env_.api && env_.owner) {
        // The owner only names its monitor's thread, which deletes it.
        env_.api->DisplayMonitorUnplug(env_.owner, true);
        // Comes after the unplug because it closes the device that the unplug works through.
        env_.api->Uninitialize(true);
        env_.owner = nullptr;
    }
    // The indirect-display client must be initialized again before the next plug. The hook control
    // stays open in the environment, and LoadExtendDriver picks it up from there.
    active_ = false;
    driverOpen_ = false;
    return true;
}

// Not a passive query: it opens the driver to find out and leaves it open on success.
bool ExtendDisplayController::HasExtendDriver() { return LoadExtendDriver(); }

bool ExtendDisplayController::NeedUseVDD3(const platform::OsVersion& os)
{
    // rfind with position 0 is a prefix test, so "Windows 10 Pro" passes and "Windows 8.1" does
    // not.
    if (os.productName.rfind("Windows 10", 0) != 0)
        return false;
    if (os.releaseId.empty())
        return false;
    // Compared as numbers, not text: "1607" and "1809" pass, "1511" does not.
    return QVersionNumber::compare(QVersionNumber::fromString(QString::fromStdString(os.releaseId)),
                                   QVersionNumber::fromString("1607")) >= 0;
}

bool ExtendDisplayController::NeedUseVDD3()
{
    const bool vdd3 = NeedUseVDD3(env_.os);
    if (vdd3)
        AppLog() << "ExtendDisplayController::NeedUseVDD3" << ": true";
    else
        AppLog() << "ExtendDisplayController::NeedUseVDD3: false";
    return vdd3;
}

// Opens whichever driver NeedUseVDD3 selects and can be called repeatedly: an open driver is
// reported as success without being opened again.
bool ExtendDisplayController::LoadExtendDriver()
{
    AppLog() << "ExtendDisplayController::LoadExtendDriver";
    if (NeedUseVDD3()) {
        if (driverOpen_)
            return true;
        // The client is cached in the environment once it is found. An empty apiGet gives null,
        // which counts as a failure.
        if (!env_.api)
            env_.api = env_.apiGet ? env_.apiGet() : nullptr;
        if (!env_.api) {
            AppLog() << "d3EDO API: d3EDOApiGet failed";
            return false;
        }
        // The last argument is a persistence of 0, which lets the client's later unplug requests
        // take effect; a nonzero value would keep the monitors plugged.
        driverOpen_ = env_.api->Initialize(kIndirectDisplayDevice, 1, 0);
        if (!driverOpen_)
            AppLog() << "d3EDO API: pApiHighLevel->Initialize failed";
        return driverOpen_;
    }
    // The hook driver is not tried before Windows 7; the flag is returned as it stands.
    if (!env_.os.atLeastWindows7)
        return driverOpen_;
    // The control is shared, so another controller may have opened it already; only this
    // controller's flag needs to catch up.
    if (env_.hookControl.IsOpen()) {
        driverOpen_ = true;
        AppLog() << "WDDM driver is opened";
        return true;
    }
    driverOpen_ = env_.hookControl.Create(DNSDeviceControl::kDevicePath);
    if (!driverOpen_)
        AppLog() << "WDDM driver create failed";
    return driverOpen_;
}

bool ExtendDisplayController::EnableVDD3()
{
    AppLog() << "ExtendDisplayController::EnableVDD3";
    if (!LoadExtendDriver()) {
        AppLog() << "ExtendDisplayController::EnableVDD3" << ": load driver failed";
        return false;
    }
    // Allocated here, but a successful plug hands it to the frame thread, which deletes it. After
    // that, env_.owner serves only to name the monitor when unplugging.
    auto* owner = new SampleDisplayInstance();
    env_.owner = owner;
    AppLog() << "d3EDO API: plugging new display monitor";
    if (env_.api->DisplayMonitorPlug(owner)) {
        AppLog() << "ExtendDisplayController::EnableVDD3" << ": success";
        return true;
    }
    AppLog() << "d3EDO API: pApiHighLevel->DisplayMonitorPlug failed";
    env_.api->Uninitialize(true);
    // The client was just closed, so the next attempt has to go through Initialize again.
    driverOpen_ = false;
    // No frame thread took the owner: it is still ours to free.
    env_.owner = nullptr;
    delete owner;
    return false;
}

bool ExtendDisplayController::EnableVDD2()
{
    AppLog() << "ExtendDisplayController::EnableVDD2";
    if (!LoadExtendDriver()) {
        AppLog() << "ExtendDisplayController::EnableVDD2" << ": load driver failed";
        return false;
    }
    uint32_t adapter = 0;
    // Takes the first active adapter. If 0 and 1 are inactive and 2 is active, the loop ends with
    // adapter at 2. A failed query ends the scan without a result, just as reaching 256 does.
    for (;; ++adapter) {
        bool activeAdapter = false;
        if (adapter >= kMaxAdapters ||
            !env_.hookControl.IoctlDesktopDuplicationAdapterIsActive(adapter, &activeAdapter)) {
            AppLog() << "EDSDesktop - Ext Desktop Driver: Driver present, but did not find any active adapter";
            return false;
        }
        if (activeAdapter)
            break;
    }
    AppLog() << "Extended display: display adapter " << static_cast<int>(adapter) << " can take the extended display";
    // The monitor is asked to match the primary screen. Both values start at 0, so they are
    // defined even when no size function is set.
    int width = 0, height = 0;
    if (env_.primaryScreenSize)
        env_.primaryScreenSize(&width, &height);
    kit::MonitorDescription description{adapter, 0, 0, 0, 1, static_cast<uint32_t>(width),
                                        static_cast<uint32_t>(height), 21, 60};
    bool alreadyPlugged = false;
    if (!env_.hookControl.IoctlMonitorPlug(&description, sizeof description, &alreadyPlugged)) {
        AppLog() << "EDSDesktop - Ext Desktop Driver: Couldn't plug in monitor... Requested resolution: "
                 << width << " x " << height;
        // The second attempt keeps the same adapter and changes only the size to 1366 x 768. The
        // locals change too, so that the log lines below report the size really requested.
        width = kFallbackWidth;
        height = kFallbackHeight;
        description = {adapter, 0, 0, 0, 1, kFallbackWidth, kFallbackHeight, 21, 60};
        if (!env_.hookControl.IoctlMonitorPlug(&description, sizeof description, &alreadyPlugged)) {
            AppLog() << "EDSDesktop - Ext Desktop Driver: Couldn't plug in monitor with fallback resolution of "
                     << width << " x " << height;
            return false;
        }
    }
    AppLog() << "EDSDesktop - Ext Desktop Driver: Plugged in monitor with index " << adapter
             << " and resolution " << width << " x " << height;
    // Recorded only after a successful plug, since RestoreDisplaySetting unplugs whatever adapter
    // number it finds here.
    env_.pluggedHookAdapter = static_cast<int32_t>(adapter);
    AppLog() << "ExtendDisplayController::EnableVDD2" << ": success";
    return true;
}
