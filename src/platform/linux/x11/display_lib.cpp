/*
 * Answers questions about the desktop's monitors and extends the desktop when only one area is
 * shown. Queries open a short-lived connection to the display named by SetDisplayLibDisplayName.
 * Extending first tries to light an unused real output through RandR and falls back to virtual
 * monitors. What was lit is kept in a process-wide record, which RestoreExtraExtendedDesktop later
 * uses to undo it.
 */
#include "platform/display_lib.h"

#include "x_connection.h"

#include "platform/linux/x11/randr_extension.h"
#include "platform/linux/x11/virtual_monitors.h"

#include <memory>
#include <mutex>

namespace lumacast::platform {
namespace {

std::mutex gNameMutex;
std::string gDisplayName;

std::string DisplayName()
{
    // Returns a copy, so the lock is already released while the connection is being opened.
    std::lock_guard<std::mutex> lock(gNameMutex);
    return gDisplayName;
}

std::unique_ptr<Display, x11::DisplayCloser> Connect()
{
    return std::unique_ptr<Display, x11::DisplayCloser>(x11::OpenDisplay(DisplayName()));
}

// The output this process switched on to extend the desktop, if any.
std::mutex gExtensionMutex;
x11::ExtensionRecord gExtension;

} // namespace

void SetDisplayLibDisplayName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(gNameMutex);
    gDisplayName = name;
}

// Any of the result pointers may be null. On failure none of them is written.
bool GetDesktopConfig(int index, int* width, int* height, int* bitsPerPixel, int* left,
                      int* top)
{
    auto display = Connect();
    if (!display)
        return false;
    x11::Rect rect;
    if (!x11::MonitorByIndex(display.get(), index, &rect))
        return false;
    if (width)
        *width = rect.width;
    if (height)
        *height = rect.height;
    if (left)
        *left = rect.left;
    if (top)
        *top = rect.top;
    if (bitsPerPixel)
        *bitsPerPixel = DefaultDepth(display.get(), DefaultScreen(display.get()));
    return true;
}

namespace {

// Extended: two monitors at different places (clones share one).
bool Extended()
{
    auto display = Connect();
    if (!display)
        return false;
    const std::vector<x11::Monitor> monitors = x11::Monitors(display.get());
    for (size_t i = 1; i < monitors.size(); ++i)
        if (monitors[i].rect.left != monitors[0].rect.left || monitors[i].rect.top != monitors[0].rect.top)
            return true;
    return false;
}

} // namespace

uint8_t DisplayLibrary::TestExtendedDesktop(int) { return Extended() ? 1 : 0; }

uint8_t DisplayLibrary::EnableExtendedDesktop(int)
{
    if (Extended())
        return 1;
    // A real display that is connected but unused extends the desktop.
    if (auto layer = x11::OpenRandrLayer(DisplayName())) {
        std::lock_guard<std::mutex> lock(gExtensionMutex);
        // An active record holds the only data for undoing an earlier extension, so it must not be
        // overwritten by a second one.
        if (!gExtension.active && x11::ExtendOntoUnusedOutput(*layer, &gExtension)) {
            // The server accepting the change is not enough: the layout is read again, and if it
            // still shows no second position the change is handed back to RestoreExtension before
            // the fallback is tried.
            if (Extended())
                return 1;
            x11::RestoreExtension(*layer, &gExtension);
        }
    }
    return x11::AttachVirtualMonitors() && Extended() ? 1 : 0;
}

void DisplayLibrary::SwitchToExtendMode() { x11::AttachVirtualMonitors(); }

int DisplayLibrary::GetExtendedDesktopScreenNo() { return platform::GetExtendedDesktopScreenNo(); }

void DisplayLibrary::RestoreExtraExtendedDesktop()
{
    x11::DetachVirtualMonitors();
    std::lock_guard<std::mutex> lock(gExtensionMutex);
    if (!gExtension.active)
        return;
    // If the display cannot be opened here, the record stays active and a later call can try
    // again.
    if (auto layer = x11::OpenRandrLayer(DisplayName()))
        x11::RestoreExtension(*layer, &gExtension);
}

DisplayLibrary& SystemDisplayLibrary()
{
    static DisplayLibrary library;
    return library;
}

int GetExtendedDesktopScreenNo()
{
    auto display = Connect();
    if (!display)
        return 0;
    const std::vector<x11::Monitor> monitors = x11::Monitors(display.get());
    if (monitors.size() < 2)
        return 0;
    // The primary monitor is the one marked so, else the first (as display
    // 0 is); the extended screen is any other.
    size_t primary = 0;
    for (size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].primary) {
            primary = i;
            break;
        }
    // Screens count from 1 here, as 0 means there is no second one. With the primary at index 0
    // the answer is 2 (index 1); with the primary at index 1 or later it is 1 (index 0).
    return primary == 0 ? 2 : 1;
}

} // namespace lumacast::platform
