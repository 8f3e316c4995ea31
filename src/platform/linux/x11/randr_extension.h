#pragma once
// Extending the desktop onto a real display with XRandR: an output that is
// connected but lights nothing gets a free CRTC, its preferred mode and a
// place to the right of the primary output, the screen growing to hold it.
// Taking it back turns that output off again and shrinks the screen to what
// it was. An X server without such an output (Xvfb) stays as it is and the
// desktop is honestly not extended.
//
// The decision is made on a snapshot of the server's RandR state, so that it
// can be tested against scripted layouts; RandrLayer is what it needs of the
// server.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumacast::platform::x11 {

using RandrId = std::uint64_t;  // XIDs of outputs, CRTCs and modes; 0 is none

struct RandrMode {
    RandrId id = 0;
    int width = 0;
    int height = 0;
};

struct RandrOutput {
    RandrId id = 0;
    std::string name;
    bool connected = false;
    RandrId crtc = 0;             // the CRTC lighting it, 0 when off
    std::vector<RandrId> crtcs;   // CRTCs that can drive it
    std::vector<RandrId> modes;   // the preferred ones first
    int preferred = 0;            // how many of modes are preferred
    int widthMm = 0;
    int heightMm = 0;
};

struct RandrCrtc {
    RandrId id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    RandrId mode = 0;              // 0 when off
    std::vector<RandrId> outputs;  // the outputs it lights
};

struct RandrState {
    std::vector<RandrOutput> outputs;
    std::vector<RandrCrtc> crtcs;
    std::vector<RandrMode> modes;
    RandrId primary = 0;  // the primary output, 0 when none is marked
    int screenWidth = 0, screenHeight = 0;
    int screenWidthMm = 0, screenHeightMm = 0;
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};

// What extending needs of an X server.
class RandrLayer {
public:
    virtual ~RandrLayer() = default;
    // A snapshot of the screen's RandR state; false when RandR (1.2 or
    // later) is not there.
    virtual bool Read(RandrState* state) = 0;
    virtual bool SetScreenSize(int width, int height, int widthMm, int heightMm) = 0;
    // Lights outputs with mode at (x, y), not rotated; mode 0 and no
    // outputs turn the CRTC off.
    virtual bool SetCrtc(RandrId crtc, int x, int y, RandrId mode, const std::vector<RandrId>& outputs) = 0;
};

// The layer over the X server `displayName` (empty: $DISPLAY); null when it
// cannot be reached.
std::unique_ptr<RandrLayer> OpenRandrLayer(const std::string& displayName);

// How an unused output would extend the desktop.
struct ExtensionPlan {
    bool possible = false;
    std::string why;  // the reason when not possible
    RandrId output = 0, crtc = 0, mode = 0;
    std::string outputName;
    int x = 0, y = 0, width = 0, height = 0;
    // The screen as it must become (grown when the output lies beyond it).
    int screenWidth = 0, screenHeight = 0, screenWidthMm = 0, screenHeightMm = 0;
};

// The decision, on a snapshot: the first connected output without a CRTC
// that a free CRTC can drive, in its preferred mode (else its first), placed
// right of the lit outputs at the primary output's top, within the screen's
// maximum size.
ExtensionPlan PlanExtension(const RandrState& state);

// What an extension switched on, so that it can be switched off again.
struct ExtensionRecord {
    bool active = false;
    RandrId output = 0, crtc = 0, mode = 0;
    int x = 0, y = 0;
    int screenWidth = 0, screenHeight = 0;      // the screen before
    int screenWidthMm = 0, screenHeightMm = 0;
    int grownWidth = 0, grownHeight = 0;         // the screen after
};

// Carries a plan out; false (nothing left changed) when it is not possible
// or the server refuses. *record says what to undo.
bool ExtendOntoUnusedOutput(RandrLayer& layer, ExtensionRecord* record, std::string* why = nullptr);
// Turns off what the record switched on (only while the output still has
// that CRTC, mode and place) and gives the screen back its size when nothing else
// changed it since.
void RestoreExtension(RandrLayer& layer, ExtensionRecord* record);

}  // namespace lumacast::platform::x11
