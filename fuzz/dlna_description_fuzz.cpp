// What renderers send back: device descriptions, and the values of action
// replies (times, numbers, booleans, states, URLs). Any bytes give a bounded
// result or a refusal, never more than was given.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dlna/renderer_description_reader.h"
#include "dlna/upnp_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  // The first byte picks the reader: 'D' a description, anything else the
  // reply values, one per line.
  if (data[0] == 'D') {
    dlna::RendererDescription out;
    if (dlna::ReadRendererDescription(text, length, "http://10.0.0.7:49494/description.xml", &out)) {
      if (out.udn.empty() || out.udn.size() > 256 || out.friendlyName.size() > 127 || out.host != "10.0.0.7")
        std::abort();
    } else if (!out.udn.empty() || !out.host.empty()) {
      std::abort();  // a refused description leaves nothing behind
    }
    return 0;
  }
  const std::string all(text, length);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    const std::string value = all.substr(start, end - start);
    const long long seconds = dlna::ParseUpnpTime(value);
    if (seconds < -1 || seconds > 999999999LL * 3600 + 3599) std::abort();
    long long number = 0;
    if (dlna::ParseUpnpInteger(value, 0, 65535, &number) && (number < 0 || number > 65535)) std::abort();
    const int flag = dlna::ParseUpnpBoolean(value);
    if (flag < -1 || flag > 1) std::abort();
    const int state = dlna::TransportStateNumber(value);
    if (state < -1 || state > 5) std::abort();
    if (dlna::UrlHost(value).size() > value.size()) std::abort();
    if (dlna::BoundedText(value.c_str(), 16).size() > 16) std::abort();
    start = end + 1;
  }
  return 0;
}
