#pragma once
// Readers for what renderers send back: every value is hostile text that is
// bounded and checked here before the controller uses it.
#include <cstddef>
#include <map>
#include <string>

namespace dlna {

// Longest text kept from a renderer (names, states, URIs).
constexpr std::size_t kMaxRendererText = 4096;
// Largest description, service description or SOAP reply accepted.
constexpr std::size_t kMaxReplyBytes = 256 * 1024;

// The text cut to at most max bytes at a UTF-8 character boundary.
std::string BoundedText(const char* text, std::size_t max = kMaxRendererText);
// "H+:MM:SS" with an optional fraction, in seconds; -1 when malformed or
// "NOT_IMPLEMENTED".
long long ParseUpnpTime(const std::string& text);
// A decimal integer within [min, max]; false otherwise.
bool ParseUpnpInteger(const std::string& text, long long min, long long max, long long* value);
// "1"/"true"/"yes" and "0"/"false"/"no" (UPnP booleans); -1 otherwise.
int ParseUpnpBoolean(const std::string& text);
// The play-state number of a transport state text: PLAYING 0, STOPPED 1,
// PAUSED_PLAYBACK or PAUSED 2, RECORDING 3, TRANSITIONING 4,
// NO_MEDIA_PRESENT or NO_MEDIA 5; -1 for anything else.
int TransportStateNumber(const std::string& text);
// The host of an http URL (IPv4 literal or name), empty when it has none.
std::string UrlHost(const std::string& url);

// What the controller needs from a renderer's device description.
struct RendererDescription {
  std::string udn;
  std::string friendlyName;
  std::string location;
  std::string host;
  bool avTransport = false;
  bool renderingControl = false;
  bool connectionManager = false;
};

// Reads a description document the way the control point does (no network,
// no DTD, no entity expansion, bounded size) and fills out for the first
// MediaRenderer device in it, embedded ones included; location is where the
// document came from. False when it is refused.
bool ReadRendererDescription(const char* data, std::size_t size, const std::string& location,
                             RendererDescription* out);

// Values of one action reply, as the control point hands them over.
using ReplyValues = std::map<std::string, std::string>;

}  // namespace dlna
