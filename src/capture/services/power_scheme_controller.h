#pragma once
// Switches the PC to the built-in high-performance power scheme while the
// program mirrors. Nothing switches back: the scheme stays after exit.

#include "platform/power_schemes.h"

#include <QString>

#include <cstdint>
#include <mutex>

class PowerSchemeController {
public:
    // The second group of the high-performance scheme's GUID (0xE8BF), as
    // the search compares it.
    static constexpr const char* kHighPerformanceGroup = "59583";

    // The process-wide controller.
    static PowerSchemeController& instance();

    PowerSchemeController() = default;
    PowerSchemeController(const PowerSchemeController&) = delete;
    PowerSchemeController& operator=(const PowerSchemeController&) = delete;

    bool SetScheme(const QString& name);
    bool FindScheme();
    // A null scheme counts as done.
    bool SetActiveScheme(const lumacast::platform::PowerSchemeGuid* scheme);

    int status() const { return status_; }
    QString schemeName() const { return schemeName_; }
    lumacast::platform::PowerSchemeGuid foundScheme() const { return found_; }
    lumacast::platform::PowerSchemeGuid previousScheme() const { return previous_; }

private:
    std::recursive_mutex lock_;
    lumacast::platform::PowerSchemeGuid previous_;  // kept, never restored
    lumacast::platform::PowerSchemeGuid found_;
    int32_t status_ = 0;
    QString schemeName_;
};
