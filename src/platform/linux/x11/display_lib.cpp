#include "platform/display_lib.h"

#include "x_connection.h"

#include <memory>
#include <mutex>

namespace lumacast::platform {
namespace {

std::mutex gNameMutex;
std::string gDisplayName;

std::unique_ptr<Display, x11::DisplayCloser> Connect()
{
    std::string name;
    {
        std::lock_guard<std::mutex> lock(gNameMutex);
        name = gDisplayName;
    }
    return std::unique_ptr<Display, x11::DisplayCloser>(x11::OpenDisplay(name));
}

} // namespace

void SetDisplayLibDisplayName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(gNameMutex);
    gDisplayName = name;
}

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

int GetExtendedDesktopScreenNo()
{
    auto display = Connect();
    if (!display)
        return 0;
    const std::vector<x11::Monitor> monitors = x11::Monitors(display.get());
    if (monitors.size() < 2)
        return 0;
    for (size_t i = 0; i < monitors.size(); ++i)
        if (!monitors[i].primary)
            return static_cast<int>(i) + 1;
    return 0;
}

} // namespace lumacast::platform
