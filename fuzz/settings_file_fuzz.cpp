// The settings file parser of the registry layer: whatever the file holds,
// reading never fails hard, and what it writes back reads back the same.

#include "platform/linux/kit/settings_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t values = 0, again = 0;
    const std::string once = lumacast::platform::registry::detail::NormalizeSettingsText(text, &values);
    const std::string twice = lumacast::platform::registry::detail::NormalizeSettingsText(once, &again);
    if (once != twice || values != again)
        std::abort();
    return 0;
}
