/*
 * Builds the DIDL-Lite description of one media item with the GUPnP writer. The MIME type found
 * from the extension decides the class, the protocolInfo and which attributes are written. Titles
 * and names are fixed placeholders, while the resource carries the real URL and media data.
 * Attributes of the resource are set on its XML node, past the library's own setters.
 */
#include "dlna/didl_lite.h"

#include <libgupnp-av/gupnp-av.h>

#include <cinttypes>
#include <cstdio>

#include "dlna/media_tables.h"

namespace dlna {

namespace {

// Replaces an attribute of the same name; libxml2 copies and escapes the value.
void SetAttribute(xmlNode* node, const char* name, const std::string& value) {
  xmlSetProp(node, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(value.c_str()));
}

// The writer tags album art with a thumbnail profile the media does not have.
void DropAlbumArtProfile(GUPnPDIDLLiteObject* object) {
  xmlNode* item = gupnp_didl_lite_object_get_xml_node(object);
  for (xmlNode* child = item ? item->children : nullptr; child; child = child->next) {
    // libxml2 keeps the namespace prefix apart from the name, so upnp:albumArtURI matches.
    // Removing an attribute frees it, so the loop takes the new first one until none is left.
    if (child->type != XML_ELEMENT_NODE || xmlStrcmp(child->name, BAD_CAST "albumArtURI") != 0) continue;
    while (child->properties) xmlRemoveProp(child->properties);
  }
}

}  // namespace

// 3725 seconds give "01:02:05" and 360000 give "100:00:00"; negative values count as 0.
std::string FormatDidlDuration(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%02" PRId64 ":%02d:%02d", seconds / 3600,
                static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
  return text;
}

bool BuildDidlLite(MediaDescription* d, const std::string& url, std::string* out) {
  out->clear();
  // Tested before the writer exists, so this return has nothing to release.
  if (url.size() > kMaxMediaUrl) return false;
  // The lookup may change mediaClass, so the image test and the later class checks must come after
  // it.
  const std::string mime = MimeTypeFromExtension(d->extension, &d->mediaClass);
  const bool image = d->mediaClass == kMediaImage;

  GUPnPDIDLLiteWriter* writer = gupnp_didl_lite_writer_new(nullptr);
  GUPnPDIDLLiteItem* item = gupnp_didl_lite_writer_add_item(writer);
  GUPnPDIDLLiteObject* object = GUPNP_DIDL_LITE_OBJECT(item);
  gupnp_didl_lite_object_set_id(object, "/external/media/3343");
  gupnp_didl_lite_object_set_parent_id(object, "/external/media/");
  gupnp_didl_lite_object_set_restricted(object, TRUE);
  gupnp_didl_lite_object_set_upnp_class(object, UpnpClassFromMime(mime).c_str());
  gupnp_didl_lite_object_set_title(object, "Unknown Title");
  gupnp_didl_lite_object_set_creator(object, "Unknown Artist");
  GUPnPDIDLLiteContributor* artist = gupnp_didl_lite_object_add_artist(object);
  gupnp_didl_lite_contributor_set_name(artist, "Unknown Artist");
  g_object_unref(artist);
  if (d->mediaClass != kMediaAudio) {
    gupnp_didl_lite_object_set_album_art(object, "Unknown Album URI");
    DropAlbumArtProfile(object);
  }
  gupnp_didl_lite_object_set_album(object, "Unknown Album");

  GUPnPDIDLLiteResource* resource = gupnp_didl_lite_object_add_resource(object);
  gupnp_didl_lite_resource_set_uri(resource, url.c_str());
  xmlNode* res = gupnp_didl_lite_resource_get_xml_node(resource);
  // Attributes written directly: the renderers expect the two-digit duration
  // and the exact protocolInfo of the table, and sizes stay 64-bit.
  SetAttribute(res, "protocolInfo", "http-get:*:" + mime + ":" + DlnaProfileFromMime(mime));
  if (!image) {
    // A zero, negative or unknown duration is sent as "59:59:59", so audio and video carry the
    // attribute in each case. Images have none.
    if (d->duration > 0 && d->duration != kUnknownDuration)
      SetAttribute(res, "duration", FormatDidlDuration(d->duration));
    else
      SetAttribute(res, "duration", "59:59:59");
  }
  // A size of 0 means not known and is left out; the bit rate follows the same rule.
  if (d->fileSize > 0) SetAttribute(res, "size", std::to_string(d->fileSize));
  if (!image && d->bitRate > 0) SetAttribute(res, "bitrate", std::to_string(d->bitRate));
  if (!d->resolution.empty()) SetAttribute(res, "resolution", d->resolution);
  // Gives up our references; the XML nodes stay in the writer's document, which is read next.
  g_object_unref(resource);
  g_object_unref(item);

  char* text = gupnp_didl_lite_writer_get_string(writer);
  if (text) out->assign(text);
  g_free(text);
  g_object_unref(writer);
  // Escaping lengthens the text, "&" becoming "&amp;", so the size can be judged only on the
  // finished result.
  if (out->size() > kMaxMetaData) {
    out->clear();
    return false;
  }
  return !out->empty();
}

}  // namespace dlna
