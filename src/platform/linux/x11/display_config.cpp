/*
 * Reads the active display layout through XRandR and reports it as a list of paths and a list of
 * modes. Take fills a private snapshot over a connection that it opens and closes itself, and both
 * query methods start from a fresh one, so no layout is cached between calls. A caller asks for
 * the sizes, resizes its vectors to them and then queries. If the layout has outgrown the vectors
 * by then, the query fails and the sizes must be asked for again.
 */
#include "platform/display_config.h"

#include "x_connection.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>

namespace lumacast::platform {
namespace {

using DisplayPtr = std::unique_ptr<Display, x11::DisplayCloser>;

struct Snapshot {
    std::vector<DisplayPath> paths;
    std::vector<DisplayMode> modes;
};

bool Take(Snapshot* snapshot)
{
    DisplayPtr display(x11::OpenDisplay({}));
    if (!display)
        return false;
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display.get(), DefaultRootWindow(display.get()));
    if (!resources)
        return false;
    for (int c = 0; c < resources->ncrtc; ++c) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display.get(), resources, resources->crtcs[c]);
        if (!crtc)
            continue;
        if (crtc->mode != None) {
            // A CRTC cloned onto two outputs gives two paths with the same geometry and mode id.
            // If the output info cannot be read, the path is still added, without a name from the
            // server.
            for (int o = 0; o < crtc->noutput; ++o) {
                DisplayPath path;
                if (XRROutputInfo* output = XRRGetOutputInfo(display.get(), resources, crtc->outputs[o])) {
                    path.output.assign(output->name, static_cast<size_t>(output->nameLen));
                    XRRFreeOutputInfo(output);
                }
                path.crtc = resources->crtcs[c];
                path.left = crtc->x;
                path.top = crtc->y;
                path.width = crtc->width;
                path.height = crtc->height;
                path.mode = crtc->mode;
                snapshot->paths.push_back(path);
            }
            // CRTCs running the same mode share one entry, so there can be fewer modes than paths.
            const bool known = std::any_of(snapshot->modes.begin(), snapshot->modes.end(),
                                           [&](const DisplayMode& m) { return m.id == crtc->mode; });
            for (int m = 0; m < resources->nmode && !known; ++m) {
                const XRRModeInfo& info = resources->modes[m];
                if (info.id != crtc->mode)
                    continue;
                DisplayMode mode{info.id, info.width, info.height, 0};
                // The pixel clock divided by the pixels of a whole frame, blanking included:
                // 148500000 / (2200 * 1125) = 60 Hz. A zero total would divide by zero, so the
                // rate then stays 0.
                if (info.hTotal && info.vTotal)
                    mode.refreshHz = static_cast<double>(info.dotClock) / (info.hTotal * info.vTotal);
                snapshot->modes.push_back(mode);
            }
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return true;
}

} // namespace

uint32_t DisplayConfig::GetBufferSizes(uint32_t* paths, uint32_t* modes)
{
    Snapshot snapshot;
    if (!Take(&snapshot))
        return kDisplayConfigNotSupported;
    *paths = static_cast<uint32_t>(snapshot.paths.size());
    *modes = static_cast<uint32_t>(snapshot.modes.size());
    return kDisplayConfigOk;
}

// The sizes of the incoming vectors act as capacities. Success replaces both vectors, which may
// leave them shorter; failure leaves them untouched.
uint32_t DisplayConfig::Query(std::vector<DisplayPath>* paths, std::vector<DisplayMode>* modes)
{
    Snapshot snapshot;
    if (!Take(&snapshot))
        return kDisplayConfigNotSupported;
    // The layout may have grown since the sizes were asked.
    if (snapshot.paths.size() > paths->size() || snapshot.modes.size() > modes->size())
        return kDisplayConfigInsufficientBuffer;
    *paths = std::move(snapshot.paths);
    *modes = std::move(snapshot.modes);
    return kDisplayConfigOk;
}

DisplayConfig* SystemDisplayConfig()
{
    static DisplayConfig config;
    return &config;
}

} // namespace lumacast::platform
