#pragma once
// The local HTTP file server that publishes media files to renderers, reached
// through the five entry points its callers know. The built-in server runs on
// libsoup: GET and HEAD only, single byte ranges (206, 416), keep-alive, the
// DLNA transfer-mode and content-features headers, Content-Type from the media
// tables, and one unguessable path per registered file. Nothing else is served:
// unknown, withdrawn and dot-dot paths get 404.
#include <functional>
#include <string>

namespace dlna {

// Size of the text buffer that receives a registered file's URL path.
constexpr int kPwsUrlPathBuffer = 512;

struct PwsFunctions {
  // Runs the server on port (0: the kernel picks one) on the calling thread
  // until shutdown; returns at once when it cannot listen.
  int (*init)(int port);
  // Publishes a file; writes its URL path (zero-terminated) into a buffer of
  // kPwsUrlPathBuffer bytes.
  bool (*registerW)(const wchar_t* path, char* urlPath);
  bool (*deregisterW)(const wchar_t* path);
  bool (*deregisterByURL)(const char* urlPath);
  bool (*shutdown)();
};

// The library as loaded: null when missing, or with null entries when some
// entry point is missing. Tests install a loader to reach those cases.
using PwsLoader = const PwsFunctions* (*)();
void SetPwsLoader(PwsLoader loader);  // null: the built-in server
const PwsFunctions* LoadPws();

// The built-in server's entry points.
const PwsFunctions& BuiltInPws();
// Port the built-in server listens on, 0 while it does not run.
int PwsListeningPort();
// One line per answered request: "<METHOD> <path> <status> <peer address>".
void SetPwsRequestObserver(std::function<void(const std::string& line)> observer);

}  // namespace dlna
