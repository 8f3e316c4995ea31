#include "dlna/renderer_description_reader.h"

#include <libgupnp/gupnp.h>

#include <cstring>

namespace dlna {

namespace {

bool HasDtd(const xmlNode* element) {
  return element && element->doc && (element->doc->intSubset || element->doc->extSubset);
}

bool HasService(GUPnPDeviceInfo* info, const char* type) {
  GUPnPServiceInfo* service = gupnp_device_info_get_service(info, type);
  if (!service) return false;
  g_object_unref(service);
  return true;
}

xmlNode* FindRendererElement(xmlNode* node, int depth) {
  if (depth > 8) return nullptr;  // descriptions nest a device list or two
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (xmlStrcmp(node->name, BAD_CAST "device") == 0) {
      for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, BAD_CAST "deviceType") == 0) {
          xmlChar* type = xmlNodeGetContent(child);
          const bool renderer = type && std::strncmp(reinterpret_cast<const char*>(type),
                                                     "urn:schemas-upnp-org:device:MediaRenderer:", 42) == 0;
          xmlFree(type);
          if (renderer) return node;
        }
      }
    }
    if (xmlNode* found = FindRendererElement(node->children, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

bool ReadRendererInfo(GUPnPDeviceInfo* info, RendererDescription* out) {
  *out = RendererDescription();
  if (!info) return false;
  GUPnPDeviceInfoClass* klass = GUPNP_DEVICE_INFO_GET_CLASS(info);
  if (!klass->get_element || HasDtd(klass->get_element(info))) return false;
  const char* type = gupnp_device_info_get_device_type(info);
  if (!type || std::strncmp(type, "urn:schemas-upnp-org:device:MediaRenderer:", 42) != 0) return false;
  out->udn = BoundedText(gupnp_device_info_get_udn(info), 256);
  out->location = BoundedText(gupnp_device_info_get_location(info));
  out->host = UrlHost(out->location);
  char* name = gupnp_device_info_get_friendly_name(info);
  out->friendlyName = BoundedText(name, 127);
  g_free(name);
  out->avTransport = HasService(info, kAvTransportType);
  out->renderingControl = HasService(info, kRenderingControlType);
  out->connectionManager = HasService(info, kConnectionManagerType);
  return !out->udn.empty() && !out->host.empty();
}

bool ReadRendererFromDocument(GUPnPXMLDoc* doc, const std::string& location, RendererDescription* out) {
  *out = RendererDescription();
  const xmlDoc* xml = gupnp_xml_doc_get_doc(doc);
  if (!xml || xml->intSubset || xml->extSubset) return false;
  xmlNode* root = xmlDocGetRootElement(const_cast<xmlDoc*>(xml));
  if (!root) return false;
  xmlNode* element = FindRendererElement(root->children, 0);
  if (!element) return false;
  xmlChar* udn = nullptr;
  for (xmlNode* child = element->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, BAD_CAST "UDN") == 0) udn = xmlNodeGetContent(child);
  if (!udn) return false;
  GUri* base = g_uri_parse(location.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!base) {
    xmlFree(udn);
    return false;
  }
  GUPnPContext* context = nullptr;  // reading needs none
  GObject* proxy = static_cast<GObject*>(g_object_new(GUPNP_TYPE_DEVICE_PROXY, "context", context, "location",
                                                      location.c_str(), "udn", reinterpret_cast<char*>(udn),
                                                      "url-base", base, "document", doc, "element", element, nullptr));
  xmlFree(udn);
  g_uri_unref(base);
  const bool ok = ReadRendererInfo(GUPNP_DEVICE_INFO(proxy), out);
  g_object_unref(proxy);
  return ok;
}

}  // namespace dlna
