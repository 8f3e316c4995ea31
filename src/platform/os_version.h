#pragma once
// What the operating system says about itself, for choices that depend on
// its generation.

#include <string>

namespace lumacast::platform {

struct OsVersion {
    std::string productName;  // the readable product name
    std::string releaseId;    // the release number, empty when it has none
    bool atLeastWindows7 = true;
};

// On Linux: the os-release PRETTY_NAME, no release number, and the full
// feature level (nothing here is older than the oldest system supported).
OsVersion CurrentOsVersion();

} // namespace lumacast::platform
