#pragma once
// The media tables of the publication: file extension to MIME type, MIME type
// to the fourth field of DLNA protocolInfo, and MIME type to upnp:class.
#include <string>

namespace dlna {

// Media classes as the controller keeps them.
enum MediaClass : int { kMediaVideo = 0, kMediaAudio = 1, kMediaImage = 2, kMediaOther = 3 };

// Walks the extension table in order (ASCII case-insensitive) and returns the
// MIME type of the first row whose kind suits the requested class; class 3
// takes the first matching row. The class becomes the kind of the row, or 3
// with "application/octet-stream" when no row qualifies.
std::string MimeTypeFromExtension(const std::string& extension, int* mediaClass);
// The fourth protocolInfo field of a MIME type, "*" when the table has none.
std::string DlnaProfileFromMime(const std::string& mime);
// "object.item.audioItem.musicTrack", "object.item.videoItem",
// "object.item.imageItem.photo" or "object.item".
std::string UpnpClassFromMime(const std::string& mime);
// "Interactive" for images, "Streaming" for everything else: the DLNA
// transfer mode a renderer is told on each response.
const char* TransferModeFromMime(const std::string& mime);

}  // namespace dlna
