#pragma once
// The active display paths and modes, in place of the display-configuration
// functions (buffer sizes, then the query). On Linux they come from XRandR:
// a path is an output lit by a CRTC, a mode one of the modes those CRTCs use.

#include <cstdint>
#include <string>
#include <vector>

namespace lumacast::platform {

constexpr uint32_t kDisplayConfigOk = 0;
constexpr uint32_t kDisplayConfigNotSupported = 50;   // no display to ask
constexpr uint32_t kDisplayConfigInsufficientBuffer = 122;

struct DisplayPath {
    std::string output;
    uint64_t crtc = 0;
    int left = 0, top = 0;
    uint32_t width = 0, height = 0;
    uint64_t mode = 0;
};

struct DisplayMode {
    uint64_t id = 0;
    uint32_t width = 0, height = 0;
    double refreshHz = 0;
};

class DisplayConfig {
public:
    virtual ~DisplayConfig() = default;
    virtual uint32_t GetBufferSizes(uint32_t* paths, uint32_t* modes);
    // The arrays must hold the counts GetBufferSizes gave; they are resized
    // to what was found.
    virtual uint32_t Query(std::vector<DisplayPath>* paths, std::vector<DisplayMode>* modes);
};

// The system's functions; null when they cannot be loaded (never on Linux).
DisplayConfig* SystemDisplayConfig();

} // namespace lumacast::platform
