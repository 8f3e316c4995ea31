/*
 * Turns a file extension into the type strings that a DLNA publication needs, with two constant
 * tables and a few prefix tests. The extension lookup comes first and yields a MIME type; the
 * other functions derive the protocolInfo field, the UPnP class and the transfer mode from that
 * string. Input that fits no row or prefix is not an error, since each function has a default to
 * return. Nothing here changes after start-up, so calls from several threads need no lock.
 */
#include "dlna/media_tables.h"

#include <cstring>

namespace dlna {

namespace {

// Serves both tables. In kProfiles the extension member holds a MIME type and the mime member
// holds the protocolInfo field.
struct ExtensionRow {
  const char* extension;
  const char* mime;
};

// Order matters: some extensions appear under two kinds and the class picks.
const ExtensionRow kExtensions[] = {
    {"ts", "video/mpeg"}, {"mpegts", "video/mpeg"}, {"m2ts", "video/mpeg"}, {"m2t", "video/mpeg"},
    {"mts", "video/mpeg"}, {"tp", "video/mpeg"}, {"trp", "video/mpeg"}, {"tts", "video/mpeg"},
    {"mpeg", "video/mpeg"}, {"mpg", "video/mpeg"}, {"dat", "video/mpeg"}, {"mpe", "video/mpeg"},
    {"vob", "video/mpeg"},
    {"mp4", "video/mp4"}, {"m4v", "video/mp4"},
    {"mov", "video/quicktime"}, {"qt", "video/quicktime"},
    {"wmv", "video/x-ms-wmv"}, {"wtv", "video/x-ms-wmv"},
    {"asf", "video/x-ms-asf"},
    {"mkv", "video/x-matroska"},
    {"flv", "video/x-flv"},
    {"avi", "video/avi"},
    {"divx", "video/x-msvideo"}, {"xvid", "video/x-msvideo"},
    {"avs", "video/avs-video"},
    {"ogm", "video/ogg"}, {"ogv", "video/ogg"},
    {"rmvb", "video/vnd.rn-realvideo"}, {"rm", "video/vnd.rn-realvideo"},
    {"3gp", "video/3gpp"}, {"3gpp", "video/3gpp"},
    {"3g2", "video/3gpp2"}, {"3gpp2", "video/3gpp2"},
    {"webm", "video/webm"},
    {"dvr-ms", "video/x-ms-dvr"},
    {"aif", "audio/x-aiff"}, {"aifc", "audio/x-aiff"}, {"aiff", "audio/x-aiff"},
    {"mpa", "audio/mpeg"}, {"mp2", "audio/mpeg"}, {"mp3", "audio/mpeg"}, {"aac", "audio/mpeg"},
    {"mp4", "audio/mp4"}, {"m4a", "audio/mp4"},
    {"ape", "audio/x-monkeys-audio"},
    {"ogg", "audio/ogg"}, {"oga", "audio/ogg"},
    {"3gp", "audio/3gpp"},
    {"3g2", "audio/3g2"},
    {"ra", "audio/vnd.rn-realaudio"}, {"rm", "audio/vnd.rn-realaudio"}, {"rmvb", "audio/vnd.rn-realaudio"},
    {"flac", "audio/flac"},
    {"ilbc", "audio/iLBC"},
    {"aiff", "audio/aiff"}, {"aif", "audio/aiff"},
    {"l16", "audio/L16"},
    {"pcm", "audio/x-pcm"},
    {"wma", "audio/x-ms-wma"},
    {"wav", "audio/wav"},
    {"asf", "audio/x-ms-asf"},
    {"mka", "audio/x-matroska"},
    {"gif", "image/gif"},
    {"thm", "image/jpeg"},
    {"png", "image/png"},
    {"tif", "image/tiff"}, {"tiff", "image/tiff"},
    {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},
    {"jp2", "image/jp2"},
    {"png", "image/png"},
    {"bmp", "image/bmp"},
    {"gif", "image/gif"},
    {"doc", "application/msword"},
    {"js", "application/javascript"},
    {"m3u8", "application/x-mpegURL"},
    {"pdf", "application/pdf"},
    {"ps", "application/postscript"}, {"eps", "application/postscript"},
    {"zip", "application/zip"},
    {"xml", "text/xml; charset=\"utf-8\""},
    {"htm", "text/html"}, {"html", "text/html"},
    {"c", "text/plain"}, {"h", "text/plain"}, {"txt", "text/plain"},
    {"css", "text/css"},
    {"manifest", "text/cache-manifest"},
};

// These macros hold field values, mostly ones that several rows share, so a change to one reaches
// every row that names it.
#define LPCM_FLAGS "DLNA.ORG_PN=LPCM;DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=01500000000000000000000000000000"
// OP is a pair of digits, time seek first and byte ranges second, so 01 offers byte ranges only.
#define PLAIN "DLNA.ORG_OP=01;DLNA.ORG_CI=0"
#define STREAMING_FLAGS "DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01500000000000000000000000000000"
#define WAV_FLAGS "DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=01500000000000000000000000000000"
#define GPP_FLAGS "DLNA.ORG_PN=AMR_3GPP;DLNA.ORG_OP=11;DLNA.ORG_FLAGS=01700000000000000000000000000000"

// Rows are matched on the whole string, so "audio/L16" and "audio/L16;rate=44100;channels=2" are
// separate entries and parameters must be spelled exactly as here. A type without a row, such as
// "audio/flac" or "video/webm", gets "*".
const ExtensionRow kProfiles[] = {
    {"image/gif", "DLNA.ORG_PN=GIF_LRG"},
    {"image/jpeg", "DLNA.ORG_PN=JPEG_LRG"},
    {"image/jp2", "DLNA.ORG_PN=JPEG_LRG"},
    {"image/png", "DLNA.ORG_PN=PNG_LRG;DLNA.ORG_OP=01;DLNA.ORG_FLAGS=00d00000000000000000000000000000"},
    {"image/tiff", "DLNA.ORG_PN=TIFF_LRG"},
    {"audio/L16;rate=44100;channels=2", LPCM_FLAGS},
    {"audio/L16;rate=44100;channels=1", LPCM_FLAGS},
    {"audio/L16;rate=32000;channels=1", LPCM_FLAGS},
    {"audio/mpeg", "DLNA.ORG_PN=MP3;DLNA.ORG_OP=01;DLNA.ORG_CI=0"},
    {"audio/mp4", "DLNA.ORG_PN=AAC_ISO;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01500000000000000000000000000000"},
    {"audio/x-ms-wma",
     "DLNA.ORG_PN=WMABASE;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01500000000000000000000000000000"},
    {"audio/wav", WAV_FLAGS},
    {"audio/x-wav", WAV_FLAGS},
    {"audio/x-monkeys-audio", PLAIN},
    {"audio/x-matroska", PLAIN},
    {"audio/aiff", PLAIN},
    {"audio/ilbc", PLAIN},
    {"audio/vnd.rn-realaudio", PLAIN},
    {"audio/ogg", PLAIN},
    {"audio/L16", PLAIN},
    {"audio/x-pcm", PLAIN},
    {"video/ogg", PLAIN},
    {"video/avi", "DLNA.ORG_PN=AVI;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01500000000000000000000000000000"},
    {"video/mp4", "DLNA.ORG_PN=MPEG4_P2_MP4_SP_AAC;DLNA.ORG_OP=01;DLNA.ORG_CI=0"},
    {"video/mpeg",
     "DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01500000000000000000000000000000"},
    {"video/quicktime", STREAMING_FLAGS},
    {"video/x-ms-wmv",
     "DLNA.ORG_PN=WMVHIGH_BASE;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01500000000000000000000000000000"},
    {"video/x-ms-asf", STREAMING_FLAGS},
    {"video/x-matroska", PLAIN},
    {"video/x-flv", PLAIN},
    {"video/3gpp", GPP_FLAGS},
    {"video/3gpp2", GPP_FLAGS},
    {"video/avs-video", PLAIN},
};

// Changes only A to Z and ignores the locale, so bytes of non-ASCII UTF-8 text pass through
// unaltered.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The length test comes first, which keeps the loop inside both strings and stops a prefix from
// matching: "mp" is not "mp4". Ignoring case also matters between the tables, where "audio/iLBC"
// has to find the "audio/ilbc" row.
bool EqualsAsciiNoCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// compare limits itself to the characters present, so a text shorter than the prefix is simply
// unequal. Case counts here: "Video/mp4" would not be taken for video.
bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

// For example, "mp4" with class 1 passes over the video/mp4 row and returns "audio/mp4", while
// class 3 stops at the video row and changes the class to 0. mediaClass is both input and output,
// so it must point to an initialised value.
std::string MimeTypeFromExtension(const std::string& extension, int* mediaClass) {
  const int requested = *mediaClass;
  for (const ExtensionRow& row : kExtensions) {
    // The extension is expected without its dot: "MP4" matches the row, ".mp4" does not.
    if (!EqualsAsciiNoCase(extension, row.extension)) continue;
    const std::string mime = row.mime;
    // A row of the wrong kind does not end the search. The loop goes on to later rows, which is
    // how "3gp" requested as audio arrives at "audio/3gpp".
    if (StartsWith(mime, "video") && (requested == kMediaVideo || requested == kMediaOther)) {
      *mediaClass = kMediaVideo;
      return mime;
    }
    if (StartsWith(mime, "audio") && (requested == kMediaAudio || requested == kMediaOther)) {
      *mediaClass = kMediaAudio;
      return mime;
    }
    if (StartsWith(mime, "image") && (requested == kMediaImage || requested == kMediaOther)) {
      *mediaClass = kMediaImage;
      return mime;
    }
  }
  *mediaClass = kMediaOther;
  // Reached for an unknown extension and also for a known one of another kind, such as "mp3"
  // requested as an image.
  return "application/octet-stream";
}

// The first equal row wins and the result is a copy of its text.
std::string DlnaProfileFromMime(const std::string& mime) {
  for (const ExtensionRow& row : kProfiles)
    if (EqualsAsciiNoCase(mime, row.extension)) return row.mime;
  return "*";
}

// Only the prefix counts, so a type missing from kProfiles still gets a proper class: "audio/flac"
// becomes a music track. "application/octet-stream" falls through to the plain item.
std::string UpnpClassFromMime(const std::string& mime) {
  if (StartsWith(mime, "audio")) return "object.item.audioItem.musicTrack";
  if (StartsWith(mime, "video")) return "object.item.videoItem";
  if (StartsWith(mime, "image")) return "object.item.imageItem.photo";
  return "object.item";
}

// Both results are string literals, so the pointer stays valid and the caller must not free it.
const char* TransferModeFromMime(const std::string& mime) {
  return StartsWith(mime, "image") ? "Interactive" : "Streaming";
}

}  // namespace dlna
