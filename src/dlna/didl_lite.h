#pragma once
// The DIDL-Lite description that goes with a media URL in SetAVTransportURI.
#include <cstdint>
#include <string>

namespace dlna {

// What the description tells about the media; filled by the media check.
struct MediaDescription {
  int mediaClass = 3;          // MediaClass; may change by the extension lookup
  std::int64_t duration = 0;   // seconds; 99999 = unknown
  std::uint64_t fileSize = 0;  // bytes
  std::uint64_t bitRate = 0;
  std::string extension;       // without the dot
  std::string resolution;      // "WxH" or empty
};

constexpr std::int64_t kUnknownDuration = 99999;
// Longest URL and description the controller sends; longer ones are refused
// rather than cut, since a cut URL or XML is broken.
constexpr std::size_t kMaxMediaUrl = 2048;
constexpr std::size_t kMaxMetaData = 16384;

// "%02d:%02d:%02d" of a duration in seconds, hours not capped.
std::string FormatDidlDuration(std::int64_t seconds);

// Builds the DIDL-Lite text (no XML declaration) for url; every text is
// escaped by the writer. mediaClass in description may be changed by the
// extension lookup. False when the URL or the result is over-long.
bool BuildDidlLite(MediaDescription* description, const std::string& url, std::string* out);

}  // namespace dlna
