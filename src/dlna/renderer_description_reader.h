#pragma once
// Reading a renderer's device description. The control point fetches the
// description itself (bounded, with a time-out) and reads it here before it
// trusts the renderer: no network access, no DTD (a renderer has no use for
// one; it is where entity tricks live), bounded texts. Shared with the
// description fuzz target.
#include <cstddef>
#include <string>

#include "dlna/upnp_values.h"

namespace dlna {

constexpr const char* kMediaRendererType = "urn:schemas-upnp-org:device:MediaRenderer:1";
constexpr const char* kAvTransportType = "urn:schemas-upnp-org:service:AVTransport:1";
constexpr const char* kRenderingControlType = "urn:schemas-upnp-org:service:RenderingControl:1";
constexpr const char* kConnectionManagerType = "urn:schemas-upnp-org:service:ConnectionManager:1";

}  // namespace dlna
