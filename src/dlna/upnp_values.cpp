/*
 * Turns text from a renderer into bounded strings, numbers and hosts. The functions share no state
 * and report bad input through their result: an empty string, -1 or false.
 */
#include "dlna/upnp_values.h"

#include <glib.h>

#include <cstring>


namespace dlna {

std::string BoundedText(const char* text, std::size_t max) {
  if (!text) return std::string();
  // Looking one byte past max shows whether the text is too long without scanning all of it.
  std::size_t n = strnlen(text, max + 1);
  if (n > max) {
    // text[n] is the first byte dropped. With max 4, "abcé" (five bytes) would be cut inside the
    // é, so n goes back to 3 and "abc" remains.
    n = max;
    // Back off continuation bytes so the cut never splits a character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  return std::string(text, n);
}

long long ParseUpnpTime(const std::string& text) {
  if (text.empty() || text.size() > 32) return -1;
  long long parts[3] = {0, 0, 0};
  int part = 0;
  std::size_t digits = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // Nine digits per field keep the sum of seconds far from overflow.
      if (++digits > 9) return -1;
      parts[part] = parts[part] * 10 + (c - '0');
    } else if (c == ':') {
      if (digits == 0 || part == 2) return -1;
      ++part;
      digits = 0;
    } else if (c == '.') {
      break;
    } else if (c == '+' && i == 0) {
      continue;
    } else {
      return -1;
    }
  }
  if (part != 2 || digits == 0 || parts[1] > 59 || parts[2] > 59) return -1;
  // Steps over the dot; without a fraction i is already past the end. The fraction is checked but
  // not counted: "1:02:03.5" gives 3600 + 120 + 3 = 3723.
  for (++i; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') {
      // fractions may be written as F0/F1 too
      if (text[i] != '/') return -1;
    }
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

bool ParseUpnpInteger(const std::string& text, long long min, long long max, long long* value) {
  if (text.empty() || text.size() > 20) return false;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // Checked before multiplying, so v stays near 10^18 at most and cannot overflow.
    if (v > 100000000000000000LL) return false;
    v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  // On failure *value is left untouched.
  if (v < min || v > max) return false;
  *value = v;
  return true;
}

int ParseUpnpBoolean(const std::string& text) {
  if (text == "1" || text == "true" || text == "yes") return 1;
  if (text == "0" || text == "false" || text == "no") return 0;
  return -1;
}

int TransportStateNumber(const std::string& text) {
  static const struct {
    const char* text;
    int number;
  } kStates[] = {{"PLAYING", 0},       {"STOPPED", 1},          {"PAUSED_PLAYBACK", 2}, {"PAUSED", 2},
                 {"RECORDING", 3},     {"PAUSED_RECORDING", 3}, {"TRANSITIONING", 4},   {"NO_MEDIA_PRESENT", 5},
                 {"NO_MEDIA", 5}};
  // The match is exact and case-sensitive.
  for (const auto& s : kStates)
    if (text == s.text) return s.number;
  return -1;
}

std::string UrlHost(const std::string& url) {
  if (url.empty() || url.size() > kMaxRendererText) return std::string();
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::string();
  // The host belongs to uri, so it is copied before the unref; a null host becomes empty.
  std::string host = BoundedText(g_uri_get_host(uri), 255);
  g_uri_unref(uri);
  return host;
}

}  // namespace dlna
