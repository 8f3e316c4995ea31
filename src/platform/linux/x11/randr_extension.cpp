/*
 * Extends the desktop by lighting a connected but unused output to the right of the current
 * screens, and undoes that later. PlanExtension decides from a state snapshot alone, without
 * touching the server. ExtendOntoUnusedOutput reads the state, carries out the plan and fills a
 * record, and RestoreExtension reverses the change using that record. Both reach the server
 * through a RandrLayer, whose XRandR version at the end owns its connection and turns X errors
 * into false results.
 */
#include "platform/linux/x11/randr_extension.h"

#include "x_connection.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace lumacast::platform::x11 {
namespace {

// The result points into the state's own vector, so it is valid only while that state lives and
// its list is unchanged. FindMode works the same way.
const RandrCrtc* FindCrtc(const RandrState& state, RandrId id)
{
    for (const RandrCrtc& c : state.crtcs)
        if (c.id == id)
            return &c;
    return nullptr;
}

const RandrMode* FindMode(const RandrState& state, RandrId id)
{
    for (const RandrMode& m : state.modes)
        if (m.id == id)
            return &m;
    return nullptr;
}

// An output that shows part of the desktop, with the CRTC doing it.
const RandrCrtc* LitCrtc(const RandrState& state, const RandrOutput& output)
{
    if (!output.connected || output.crtc == 0)
        return nullptr;
    const RandrCrtc* crtc = FindCrtc(state, output.crtc);
    return crtc && crtc->mode != 0 && crtc->width > 0 && crtc->height > 0 ? crtc : nullptr;
}

// Millimetres for a grown screen at the screen's present density (96 dpi
// when the server gives none).
int ScaledMm(int mm, int pixels, int newPixels)
{
    // Keeps the density: 508 mm for 1920 pixels becomes 1016 mm for 3840. The product is formed in
    // long long so that it cannot overflow an int.
    if (mm > 0 && pixels > 0)
        return static_cast<int>(static_cast<long long>(mm) * newPixels / pixels);
    // An inch is 25.4 mm, so 96 dpi means 254 / 960 mm per pixel; 1920 pixels give 508 mm.
    return static_cast<int>(newPixels * 254LL / 960);
}

}  // namespace

ExtensionPlan PlanExtension(const RandrState& state)
{
    ExtensionPlan plan;
    const RandrCrtc* primary = nullptr;
    int right = 0;
    for (const RandrOutput& o : state.outputs) {
        const RandrCrtc* crtc = LitCrtc(state, o);
        if (!crtc)
            continue;
        // The first lit output stands in until the marked one turns up. Once that is found, later
        // outputs no longer match and cannot replace it.
        if (!primary || o.id == state.primary)
            primary = crtc;
        // The right edge of the whole lit area, not just of the primary, so that the new screen
        // overlaps none of the others.
        right = std::max(right, crtc->x + crtc->width);
    }
    if (!primary) {
        plan.why = "no output shows the desktop";
        return plan;
    }
    // Stays if no output qualifies as a candidate. Each rejected candidate overwrites it, so the
    // caller gets the reason for the last one.
    plan.why = "no connected output is unused";
    for (const RandrOutput& o : state.outputs) {
        if (!o.connected || o.crtc != 0)
            continue;
        if (o.modes.empty()) {
            plan.why = "output " + o.name + " has no mode";
            continue;
        }
        // RandR lists an output's preferred modes first, so the front entry is the preferred one
        // where the display names any.
        const RandrMode* mode = FindMode(state, o.modes.front());
        if (!mode || mode->width <= 0 || mode->height <= 0) {
            plan.why = "output " + o.name + " has no usable mode";
            continue;
        }
        const RandrCrtc* free = nullptr;
        for (RandrId id : o.crtcs) {
            const RandrCrtc* c = FindCrtc(state, id);
            // The CRTC must be one this output can use, and idle: taking one in use would change a
            // screen that is already lit.
            if (c && c->mode == 0 && c->outputs.empty()) {
                free = c;
                break;
            }
        }
        if (!free) {
            plan.why = "no free CRTC can drive output " + o.name;
            continue;
        }
        // The new screen is aligned with the primary's top edge. A 1280x1024 mode beside a single
        // 1920x1080 screen goes to (1920, 0), and the desktop becomes 3200 wide and stays 1080
        // high.
        const int x = right;
        const int y = primary->y;
        const int width = std::max(state.screenWidth, x + mode->width);
        const int height = std::max(state.screenHeight, y + mode->height);
        // A maximum of 0 is taken as unknown and not checked. An output that does not fit is
        // skipped, as a later one with a smaller mode may still do.
        if ((state.maxWidth > 0 && width > state.maxWidth) || (state.maxHeight > 0 && height > state.maxHeight)) {
            plan.why = "the screen cannot grow to " + std::to_string(width) + "x" + std::to_string(height) +
                       " for output " + o.name;
            continue;
        }
        plan.possible = true;
        plan.why.clear();
        plan.output = o.id;
        plan.outputName = o.name;
        plan.crtc = free->id;
        plan.mode = mode->id;
        plan.x = x;
        plan.y = y;
        plan.width = mode->width;
        plan.height = mode->height;
        plan.screenWidth = width;
        plan.screenHeight = height;
        // A side that does not grow keeps its size in millimetres exactly, without a rounding
        // step.
        plan.screenWidthMm = width == state.screenWidth ? state.screenWidthMm
                                                        : ScaledMm(state.screenWidthMm, state.screenWidth, width);
        plan.screenHeightMm = height == state.screenHeight
                                  ? state.screenHeightMm
                                  : ScaledMm(state.screenHeightMm, state.screenHeight, height);
        return plan;
    }
    return plan;
}

// The caller's record is written only on success, so after a failure it still holds what it held
// before.
bool ExtendOntoUnusedOutput(RandrLayer& layer, ExtensionRecord* record, std::string* why)
{
    RandrState state;
    if (!layer.Read(&state)) {
        if (why)
            *why = "the X server has no RandR 1.2";
        return false;
    }
    const ExtensionPlan plan = PlanExtension(state);
    if (!plan.possible) {
        if (why)
            *why = plan.why;
        return false;
    }
    const bool grow = plan.screenWidth != state.screenWidth || plan.screenHeight != state.screenHeight;
    // The screen has to grow before the CRTC is set, because the server refuses a CRTC that
    // reaches beyond the screen.
    if (grow && !layer.SetScreenSize(plan.screenWidth, plan.screenHeight, plan.screenWidthMm, plan.screenHeightMm)) {
        if (why)
            *why = "the X server refused the screen size";
        return false;
    }
    if (!layer.SetCrtc(plan.crtc, plan.x, plan.y, plan.mode, {plan.output})) {
        // The screen was already enlarged for an output that will not light, so the old size is
        // requested again.
        if (grow)
            layer.SetScreenSize(state.screenWidth, state.screenHeight, state.screenWidthMm, state.screenHeightMm);
        if (why)
            *why = "the X server refused to light output " + plan.outputName;
        return false;
    }
    record->active = true;
    record->output = plan.output;
    record->crtc = plan.crtc;
    record->mode = plan.mode;
    record->x = plan.x;
    record->y = plan.y;
    // Both sizes are kept: the old one to return to, and the grown one to recognise later whether
    // the screen is still as it was left.
    record->screenWidth = state.screenWidth;
    record->screenHeight = state.screenHeight;
    record->screenWidthMm = state.screenWidthMm;
    record->screenHeightMm = state.screenHeightMm;
    record->grownWidth = plan.screenWidth;
    record->grownHeight = plan.screenHeight;
    return true;
}

void RestoreExtension(RandrLayer& layer, ExtensionRecord* record)
{
    if (!record->active)
        return;
    // Cleared before anything can fail, so a record is used for one attempt at most, whatever its
    // outcome.
    record->active = false;
    RandrState state;
    if (!layer.Read(&state))
        return;
    // Only what is still as we left it: the user may have rearranged since.
    const RandrCrtc* crtc = FindCrtc(state, record->crtc);
    // Mode, position and the exact output list must all match. If one differs, the CRTC now serves
    // another layout and is left alone, and so is the screen size.
    if (!crtc || crtc->mode != record->mode || crtc->x != record->x || crtc->y != record->y ||
        crtc->outputs != std::vector<RandrId>{record->output})
        return;
    // Mode 0 with no outputs switches the CRTC off. This must come before shrinking, since the
    // server rejects a screen size that would cut off an active CRTC.
    if (!layer.SetCrtc(record->crtc, 0, 0, 0, {}))
        return;
    // A size other than the grown one was set by someone else and is kept. If the grown size
    // equals the old one, the screen never had to grow and there is nothing to shrink.
    if (state.screenWidth != record->grownWidth || state.screenHeight != record->grownHeight ||
        (state.screenWidth == record->screenWidth && state.screenHeight == record->screenHeight))
        return;
    // Every output still lit must fit the old size.
    for (const RandrCrtc& c : state.crtcs)
        if (c.id != record->crtc && c.mode != 0 &&
            (c.x + c.width > record->screenWidth || c.y + c.height > record->screenHeight))
            return;
    layer.SetScreenSize(record->screenWidth, record->screenHeight, record->screenWidthMm, record->screenHeightMm);
}

namespace {

class XRandrLayer : public RandrLayer {
public:
    explicit XRandrLayer(Display* display) : display_(display) {}

    bool Read(RandrState* state) override
    {
        *state = RandrState{};
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        // Outputs and CRTCs came with RandR 1.2, so 1.1 and older are refused before any of the
        // calls below is made.
        if (!XRRQueryExtension(display_.get(), &eventBase, &errorBase) ||
            !XRRQueryVersion(display_.get(), &major, &minor) || (major == 1 && minor < 2) || major < 1)
            return false;
        Display* d = display_.get();
        const Window root = DefaultRootWindow(d);
        const int screen = DefaultScreen(d);
        ErrorTrap trap(d);
        // Probes the outputs, so that a display plugged in since is seen.
        XRRScreenResources* resources = XRRGetScreenResources(d, root);
        if (!resources)
            return false;
        for (int i = 0; i < resources->nmode; ++i)
            state->modes.push_back({resources->modes[i].id, static_cast<int>(resources->modes[i].width),
                                    static_cast<int>(resources->modes[i].height)});
        for (int i = 0; i < resources->ncrtc; ++i) {
            XRRCrtcInfo* info = XRRGetCrtcInfo(d, resources, resources->crtcs[i]);
            if (!info)
                continue;
            RandrCrtc crtc;
            crtc.id = resources->crtcs[i];
            crtc.x = info->x;
            crtc.y = info->y;
            crtc.width = static_cast<int>(info->width);
            crtc.height = static_cast<int>(info->height);
            crtc.mode = info->mode;
            // The lists are copied because the info block that holds them is freed a few lines
            // further down.
            crtc.outputs.assign(info->outputs, info->outputs + info->noutput);
            state->crtcs.push_back(std::move(crtc));
            XRRFreeCrtcInfo(info);
        }
        for (int i = 0; i < resources->noutput; ++i) {
            XRROutputInfo* info = XRRGetOutputInfo(d, resources, resources->outputs[i]);
            if (!info)
                continue;
            RandrOutput output;
            output.id = resources->outputs[i];
            // A negative length would turn into a huge size_t, so it is raised to 0 first.
            output.name.assign(info->name, static_cast<size_t>(std::max(0, info->nameLen)));
            output.connected = info->connection == RR_Connected;
            output.crtc = info->crtc;
            output.crtcs.assign(info->crtcs, info->crtcs + info->ncrtc);
            output.modes.assign(info->modes, info->modes + info->nmode);
            output.preferred = info->npreferred;
            output.widthMm = static_cast<int>(info->mm_width);
            output.heightMm = static_cast<int>(info->mm_height);
            state->outputs.push_back(std::move(output));
            XRRFreeOutputInfo(info);
        }
        XRRFreeScreenResources(resources);
        // The primary output was added in RandR 1.3. On 1.2 the field keeps its default and
        // PlanExtension goes by the first lit output, unless an id happens to match.
        if (major > 1 || minor >= 3)
            state->primary = XRRGetOutputPrimary(d, root);
        state->screenWidth = DisplayWidth(d, screen);
        state->screenHeight = DisplayHeight(d, screen);
        state->screenWidthMm = DisplayWidthMM(d, screen);
        state->screenHeightMm = DisplayHeightMM(d, screen);
        XRRGetScreenSizeRange(d, root, &state->minWidth, &state->minHeight, &state->maxWidth, &state->maxHeight);
        // An X error in any of the requests makes the whole read fail, even though the state is
        // already filled in.
        return trap.ok();
    }

    bool SetScreenSize(int width, int height, int widthMm, int heightMm) override
    {
        Display* d = display_.get();
        ErrorTrap trap(d);
        // This call returns no status, so the trap is the only way to learn that the server
        // refused.
        XRRSetScreenSize(d, DefaultRootWindow(d), width, height, widthMm, heightMm);
        return trap.ok();
    }

    bool SetCrtc(RandrId crtc, int x, int y, RandrId mode, const std::vector<RandrId>& outputs) override
    {
        Display* d = display_.get();
        ErrorTrap trap(d);
        // Fetched anew because XRRSetCrtcConfig passes on the configuration timestamp held in it,
        // and the server rejects an outdated one. The Current variant does not probe the outputs
        // again.
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
        if (!resources)
            return false;
        std::vector<RROutput> list(outputs.begin(), outputs.end());
        // An empty list is passed as a null pointer with count 0, which is the form
        // RestoreExtension needs to switch a CRTC off.
        const Status status = XRRSetCrtcConfig(d, resources, crtc, CurrentTime, x, y, mode, RR_Rotate_0,
                                               list.empty() ? nullptr : list.data(), static_cast<int>(list.size()));
        XRRFreeScreenResources(resources);
        // Both checks are needed: a request can fail with an X error, or be answered normally with
        // a status that says it was not applied.
        return trap.ok() && status == RRSetConfigSuccess;
    }

private:
    std::unique_ptr<Display, DisplayCloser> display_;
};

}  // namespace

// Returns null if the display cannot be opened. Otherwise the layer owns the connection and closes
// it when it is destroyed.
std::unique_ptr<RandrLayer> OpenRandrLayer(const std::string& displayName)
{
    Display* display = OpenDisplay(displayName);
    if (!display)
        return nullptr;
    return std::make_unique<XRandrLayer>(display);
}

}  // namespace lumacast::platform::x11
