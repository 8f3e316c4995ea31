#pragma once
// The system's power schemes, in place of the power-management library: each
// scheme has a GUID and a friendly name; one is active.
//
// On Linux, power-profiles-daemon is used when it answers on the system bus
// (its "power-saver", "balanced" and "performance" profiles appear as the
// three built-in schemes); otherwise there are none, unless a test set up
// the simulated ones (see linux/desktop/simulated_power_schemes.h).

#include "platform/guid.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumacast::platform {

using PowerSchemeGuid = Guid;

// Built-in schemes.
extern const PowerSchemeGuid kSchemeBalanced;
extern const PowerSchemeGuid kSchemeHighPerformance;
extern const PowerSchemeGuid kSchemePowerSaver;

constexpr uint32_t kPowerSuccess = 0;
constexpr uint32_t kPowerNoMoreItems = 259;
constexpr uint32_t kPowerNotFound = 1168;
constexpr uint32_t kPowerFailure = 31;

class PowerSchemes {
public:
    virtual ~PowerSchemes() = default;
    virtual uint32_t GetActiveScheme(PowerSchemeGuid* scheme) = 0;
    // kPowerNoMoreItems past the last scheme.
    virtual uint32_t Enumerate(uint32_t index, PowerSchemeGuid* scheme) = 0;
    virtual uint32_t ReadFriendlyName(const PowerSchemeGuid& scheme, std::string* name) = 0;
    virtual uint32_t SetActiveScheme(const PowerSchemeGuid& scheme) = 0;
};

// A handle on the power schemes for one operation; null when none can be
// reached.
std::unique_ptr<PowerSchemes> OpenPowerSchemes();

} // namespace lumacast::platform
