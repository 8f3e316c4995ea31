/*
 * Finds a power scheme by the second group of its GUID and makes it the active one. SetScheme
 * notes the current scheme, searches, activates and searches again, with the match passed along in
 * found_. The lock is recursive because SetScheme holds it while calling the two other locking
 * methods.
 */
#include "capture/services/power_scheme_controller.h"

#include "capture/app_log.h"

using capture_detail::AppLog;
namespace platform = lumacast::platform;

PowerSchemeController& PowerSchemeController::instance()
{
    static PowerSchemeController controller;
    return controller;
}

bool PowerSchemeController::SetScheme(const QString& name)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    AppLog() << "PowerSchemeController::SetScheme";
    {
        auto schemes = platform::OpenPowerSchemes();
        if (!schemes)
            AppLog() << "PowerSchemeController: power schemes are not supported here";
        // 0 only when the active scheme could be read into previous_. Otherwise -1, and SetScheme
        // stops before changing anything.
        status_ = schemes && schemes->GetActiveScheme(&previous_) == platform::kPowerSuccess ? 0
                                                                                            : -1;
    }
    if (status_ == -1)
        return false;
    if (!FindScheme())
        return false;
    // The name is only a label; which scheme becomes active depends on FindScheme alone.
    schemeName_ = name;
    if (!SetActiveScheme(&found_))
        return false;
    return FindScheme();
}

bool PowerSchemeController::FindScheme()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    auto schemes = platform::OpenPowerSchemes();
    if (!schemes)
        return false;
    platform::PowerSchemeGuid scheme;
    for (uint32_t index = 0; schemes->Enumerate(index, &scheme) == platform::kPowerSuccess;
         ++index) {
        // The group is compared as decimal text: 0xE8BF becomes "59583".
        if (QString::number(scheme.data2) == kHighPerformanceGroup) {
            found_ = scheme;
            return true;
        }
    }
    return false;
}

bool PowerSchemeController::SetActiveScheme(const platform::PowerSchemeGuid* scheme)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    AppLog() << "PowerSchemeController::SetActiveScheme";
    auto schemes = platform::OpenPowerSchemes();
    if (!schemes)
        return false;
    // Tested after the open, so a null scheme still fails where power schemes are not supported.
    if (!scheme)
        return true;
    const uint32_t result = schemes->SetActiveScheme(*scheme);
    AppLog() << "pPowerSetActiveScheme: " << result;
    return result == platform::kPowerSuccess;
}
