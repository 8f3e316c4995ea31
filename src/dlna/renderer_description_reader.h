#pragma once
// Reading a renderer from a description document the control point parsed;
// shared by the control point and by the description fuzz target.
#include <string>

#include "dlna/upnp_values.h"

typedef struct _GUPnPXMLDoc GUPnPXMLDoc;
typedef struct _GUPnPDeviceInfo GUPnPDeviceInfo;

namespace dlna {

constexpr const char* kMediaRendererType = "urn:schemas-upnp-org:device:MediaRenderer:1";
constexpr const char* kAvTransportType = "urn:schemas-upnp-org:service:AVTransport:1";
constexpr const char* kRenderingControlType = "urn:schemas-upnp-org:service:RenderingControl:1";
constexpr const char* kConnectionManagerType = "urn:schemas-upnp-org:service:ConnectionManager:1";

// The device behind info, refused when its document carries a DTD (a
// renderer has no use for one; it is where entity tricks live) or it is not a
// media renderer.
bool ReadRendererInfo(GUPnPDeviceInfo* info, RendererDescription* out);
// Finds the first MediaRenderer device element in doc and reads it.
bool ReadRendererFromDocument(GUPnPXMLDoc* doc, const std::string& location, RendererDescription* out);

}  // namespace dlna
