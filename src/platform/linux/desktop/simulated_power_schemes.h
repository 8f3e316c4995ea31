#pragma once
// The power schemes this process simulates when power-profiles-daemon does
// not answer: by default the three built-in schemes with "balanced" active.

#include "platform/power_schemes.h"

#include <string>
#include <vector>

namespace lumacast::platform::power_sim {

struct Scheme {
    PowerSchemeGuid guid;
    std::string name;
};

void SetSchemes(const std::vector<Scheme>& schemes, const PowerSchemeGuid& active);
// The built-in schemes, "balanced" active.
void ResetSchemes();
PowerSchemeGuid ActiveScheme();

} // namespace lumacast::platform::power_sim
