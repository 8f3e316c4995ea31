#pragma once
// The power schemes a test can have this process simulate when
// power-profiles-daemon does not answer: by default the three built-in
// schemes with "balanced" active. Until a test sets them up (SetSchemes or
// ResetSchemes) there is no simulation: without the daemon the power
// schemes cannot be reached.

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
// Takes the simulation away again.
void Remove();
// Whether a test has set the simulation up.
bool Installed();

} // namespace lumacast::platform::power_sim
