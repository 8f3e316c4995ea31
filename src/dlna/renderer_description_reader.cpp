/*
 * Parses a device description held in memory with libxml2, walks the tree for the first device
 * whose type is a media renderer, and copies its texts and service flags into the caller's struct.
 * Child and Text do the lookups and pass null along, so a missing element ends up as an empty
 * string. The tree lives only within one call, so results are copied out before it is freed.
 */
#include "dlna/renderer_description_reader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

namespace dlna {

namespace {

constexpr int kMaxDepth = 8;  // descriptions nest a device list or two
constexpr int kMaxChildren = 4096;

bool Named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

const xmlNode* Child(const xmlNode* parent, const char* name) {
  int seen = 0;
  // Text nodes and comments count toward the limit too, not just elements.
  for (const xmlNode* child = parent->children; child && seen < kMaxChildren; child = child->next, ++seen)
    if (Named(child, name)) return child;
  return nullptr;
}

// The element's text, bounded; empty when it has none.
std::string Text(const xmlNode* element, std::size_t max) {
  if (!element) return std::string();
  xmlChar* content = xmlNodeGetContent(element);
  // libxml2 hands over an allocated copy, freed once the text is taken. The cut comes before the
  // trim, so leading blanks use up part of max.
  std::string text = BoundedText(reinterpret_cast<const char*>(content), max);
  xmlFree(content);
  // Descriptions are often pretty-printed.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool TypeIs(const std::string& type, const char* wanted) {
  // Any version of the type: "...:MediaRenderer:1" matches "...:MediaRenderer:2".
  const std::size_t stem = std::strlen(wanted) - 1;
  return type.size() > stem && type.compare(0, stem, wanted, stem) == 0;
}

const xmlNode* FindRenderer(const xmlNode* node, int depth) {
  if (depth > kMaxDepth) return nullptr;
  int seen = 0;
  for (; node && seen < kMaxChildren; node = node->next, ++seen) {
    if (Named(node, "device") && TypeIs(Text(Child(node, "deviceType"), 256), kMediaRendererType)) return node;
    if (node->type != XML_ELEMENT_NODE) continue;
    // Depth first, so a match nested in an earlier sibling wins over a later sibling.
    if (const xmlNode* found = FindRenderer(node->children, depth + 1)) return found;
  }
  return nullptr;
}

void ReadServices(const xmlNode* device, RendererDescription* out) {
  const xmlNode* list = Child(device, "serviceList");
  if (!list) return;
  int seen = 0;
  for (const xmlNode* service = list->children; service && seen < kMaxChildren; service = service->next, ++seen) {
    if (!Named(service, "service")) continue;
    const std::string type = Text(Child(service, "serviceType"), 256);
    // Each flag is kept once set, so a later service of another type does not clear it.
    out->avTransport = out->avTransport || TypeIs(type, kAvTransportType);
    out->renderingControl = out->renderingControl || TypeIs(type, kRenderingControlType);
    out->connectionManager = out->connectionManager || TypeIs(type, kConnectionManagerType);
  }
}

}  // namespace

bool ReadRendererDescription(const char* data, std::size_t size, const std::string& location,
                             RendererDescription* out) {
  *out = RendererDescription();
  // The size limit also keeps the cast to int below in range.
  if (!data || size == 0 || size > kMaxReplyBytes) return false;
  // No network, no entity substitution, no DTD loading; recover from the
  // small faults renderers are known for, silently.
  xmlDoc* doc = xmlReadMemory(data, static_cast<int>(size), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  bool ok = false;
  // A document with a DOCTYPE has an internal subset and is refused before its elements are read.
  if (!doc->intSubset && !doc->extSubset) {
    const xmlNode* root = xmlDocGetRootElement(doc);
    const xmlNode* device = root && Named(root, "root") ? FindRenderer(root->children, 0) : nullptr;
    if (device) {
      out->udn = Text(Child(device, "UDN"), 256);
      out->friendlyName = Text(Child(device, "friendlyName"), 127);
      out->location = BoundedText(location.c_str());
      out->host = UrlHost(out->location);
      ReadServices(device, out);
      // Only the UDN and a host are required; a missing name or service still succeeds.
      ok = !out->udn.empty() && !out->host.empty();
    }
  }
  xmlFreeDoc(doc);
  if (!ok) *out = RendererDescription();
  return ok;
}

}  // namespace dlna
