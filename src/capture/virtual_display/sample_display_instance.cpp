/*
 * Describes the wanted monitor from the primary screen's size, read anew on each call, and
 * supplies no EDID.
 */
#include "capture/virtual_display/sample_display_instance.h"

#include "platform/display_lib.h"
#include "platform/virtual_display_kit.h"

#include <cstring>

bool SampleDisplayInstance::GetMonitorDescription(std::vector<uint8_t>* description,
                                                  std::vector<uint8_t>* edid)
{
    int width = 0, height = 0;
    lumacast::platform::GetDesktopConfig(0, &width, &height, nullptr, nullptr, nullptr);
    const lumacast::platform::kit::MonitorDescription d{
        0, 0, 0, 0, 1, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0, 60};
    // The buffer takes the struct's exact size, so earlier contents are replaced and the copy
    // fits.
    description->resize(sizeof d);
    std::memcpy(description->data(), &d, sizeof d);
    edid->clear();
    return true;
}
