/*
 * Serves registered local files over HTTP with libsoup, so that a renderer can fetch them by URL
 * path. Init runs the server on its calling thread and blocks there until Shutdown stops the main
 * loop. Registration maps a file to a fresh path, and the request handler looks that path up and
 * answers GET and HEAD, with byte ranges. The server thread and the callers share one state object
 * guarded by its lock. The end of a run clears the registrations, so files must be registered
 * again for the next one.
 */
#include "dlna/pseudo_web_server.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <algorithm>
#include <map>
#include <mutex>

#include "dlna/media_tables.h"
#include "foundation/wide_text.h"

namespace dlna {

namespace {

// Counts bytes of the UTF-8 form, not wide characters.
constexpr std::size_t kMaxPathBytes = 4096;

// The type strings are worked out once at registration; a request only copies them into headers.
struct Published {
  std::string path;  // UTF-8 file path
  std::string mime;
  std::string features;
};

// The lock guards every field. context and loop are set only during a run, and stopped is
// signalled after running has become false.
struct ServerState {
  std::mutex lock;
  std::condition_variable stopped;
  bool running = false;
  // The port really bound, or 0 when no server runs.
  int port = 0;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::map<std::string, Published> files;  // by URL path
  std::function<void(const std::string&)> observer;
};

ServerState& State() {
  static ServerState* state = new ServerState;  // outlives every server thread
  return *state;
}

// Makes 32 hex digits from 16 random bytes, high half first: the byte 0xa7 becomes "a7".
std::string NewToken() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    // getrandom may be interrupted or deliver less than asked, so the loop adds up what arrived.
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// A short ASCII extension lets renderers that look at the name guess the
// type; anything else is left out of the URL.
std::string UrlExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "/a.b/clip" has no extension, while
  // "/v/film.MP4" gives ".MP4" with its case kept.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  const std::string ext = path.substr(dot + 1);
  if (ext.empty() || ext.size() > 16) return std::string();
  for (char c : ext)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::string();
  return "." + ext;
}

// Directories, pipes and devices are refused, while a symbolic link is followed to its target. It
// is called at registration and again on each request, since the file may have changed in between.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The observer is copied under the lock but called outside it, so it may itself call functions
// here that take the lock. It runs on the server thread and delays the response while it works.
void Observe(SoupServerMessage* msg, const char* path, unsigned status) {
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    observer = State().observer;
  }
  if (!observer) return;
  std::string peer;
  if (GSocketAddress* remote = soup_server_message_get_remote_address(msg)) {
    if (G_IS_INET_SOCKET_ADDRESS(remote)) {
      gchar* text = g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote)));
      peer = text ? text : "";
      g_free(text);
    }
  }
  observer(std::string(soup_server_message_get_method(msg)) + " " + path + " " + std::to_string(status) + " " + peer);
}

void Answer(SoupServerMessage* msg, const char* path, unsigned status) {
  soup_server_message_set_status(msg, status, nullptr);
  Observe(msg, path, status);
}

void HandleRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer) {
  const char* method = soup_server_message_get_method(msg);
  // Comparing pointers is enough because libsoup interns method names.
  if (method != SOUP_METHOD_GET && method != SOUP_METHOD_HEAD) {
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "GET, HEAD");
    Answer(msg, path, SOUP_STATUS_METHOD_NOT_ALLOWED);
    return;
  }
  Published file;
  bool known = false;
  {
    // The entry is copied, so a file deregistered during the request does not disturb the rest of
    // this answer.
    std::lock_guard<std::mutex> guard(State().lock);
    auto it = State().files.find(path);
    if (it != State().files.end()) {
      file = it->second;
      known = true;
    }
  }
  if (!known) {
    Answer(msg, path, SOUP_STATUS_NOT_FOUND);
    return;
  }
  GError* error = nullptr;
  GMappedFile* mapped = IsRegularFile(file.path) ? g_mapped_file_new(file.path.c_str(), FALSE, &error) : nullptr;
  g_clear_error(&error);
  if (!mapped) {
    Answer(msg, path, SOUP_STATUS_NOT_FOUND);
    return;
  }
  // The GBytes keeps its own reference to the mapping, so the GMappedFile can be released at once.
  GBytes* whole = g_mapped_file_get_bytes(mapped);
  g_mapped_file_unref(mapped);
  const goffset total = static_cast<goffset>(g_bytes_get_size(whole));

  SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
  SoupMessageHeaders* response = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(response, "Content-Type", file.mime.c_str());
  soup_message_headers_replace(response, "Accept-Ranges", "bytes");
  soup_message_headers_replace(response, "transferMode.dlna.org", TransferModeFromMime(file.mime));
  soup_message_headers_replace(response, "contentFeatures.dlna.org", file.features.c_str());

  GBytes* body = nullptr;
  unsigned status = SOUP_STATUS_OK;
  // With 1000 bytes in the file, "bytes=200-299" gives start 200, end 299 and a body of 100 bytes
  // with status 206. An open "bytes=200-" runs to 999.
  if (soup_message_headers_get_one(request, "Range")) {
    SoupRange* ranges = nullptr;
    int count = 0;
    // The -1 values mean that no usable range was found. An empty file or an unparsable header
    // leaves them so and ends in the 416 answer.
    goffset start = -1, end = -1;
    if (total > 0 && soup_message_headers_get_ranges(request, total, &ranges, &count)) {
      // One range is what players ask for; the first of several is served.
      if (count > 0) {
        start = ranges[0].start;
        end = std::min<goffset>(ranges[0].end, total - 1);
      }
      soup_message_headers_free_ranges(request, ranges);
    }
    if (start >= 0 && start < total && end >= start) {
      soup_message_headers_set_content_range(response, start, end, total);
      // The slice holds a reference to the whole, so no file data is copied and the whole may be
      // released below.
      body = g_bytes_new_from_bytes(whole, static_cast<gsize>(start), static_cast<gsize>(end - start + 1));
      status = SOUP_STATUS_PARTIAL_CONTENT;
    } else {
      const std::string unsatisfied = "bytes */" + std::to_string(total);
      soup_message_headers_replace(response, "Content-Range", unsatisfied.c_str());
      g_bytes_unref(whole);
      Answer(msg, path, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE);
      return;
    }
  }
  // Taking an extra reference gives both paths a body of their own, so the two releases balance.
  if (!body) body = g_bytes_ref(whole);
  g_bytes_unref(whole);
  // The body is attached for HEAD too; libsoup then sends only the headers, with the matching
  // length.
  soup_message_body_append_bytes(soup_server_message_get_response_body(msg), body);
  g_bytes_unref(body);
  Answer(msg, path, status);
}

// Returns 0 after a completed run and -1 when the server could not start. Because it blocks for
// the whole run, it needs a thread of its own.
int Init(int port) {
  ServerState& s = State();
  GMainContext* context = g_main_context_new();
  // The context must be the thread default before the server listens, or its sources would attach
  // to another context that this loop does not run.
  g_main_context_push_thread_default(context);
  SoupServer* server = soup_server_new("server-header", "Lumacast-DLNA/1.0 ", nullptr);
  soup_server_add_handler(server, nullptr, HandleRequest, nullptr, nullptr);
  GSocketAddress* address = g_inet_socket_address_new_from_string("0.0.0.0", static_cast<guint>(port));
  GError* error = nullptr;
  int result = -1;
  bool listening = false;
  {
    // The lock is held from the running test until the state is filled in, so two concurrent calls
    // cannot both start.
    std::unique_lock<std::mutex> guard(s.lock);
    // A second server on a port already served finds it taken.
    if (!s.running && address && soup_server_listen(server, address, static_cast<SoupServerListenOptions>(0), &error)) {
      listening = true;
      GSList* uris = soup_server_get_uris(server);
      // With port 0 the system picks one, so the real number is read back from the server.
      s.port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : port;
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      s.running = true;
      s.context = context;
      s.loop = g_main_loop_new(context, FALSE);
    }
  }
  g_clear_error(&error);
  if (address) g_object_unref(address);
  if (listening) {
    g_main_loop_run(s.loop);
    result = 0;
    soup_server_disconnect(server);
  }
  g_object_unref(server);
  // Let pending sources of the closed connections run down.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
  // Only the call that was listening resets the state; a failed second Init must not wipe the
  // running server's files.
  if (listening) {
    std::lock_guard<std::mutex> guard(s.lock);
    g_main_loop_unref(s.loop);
    s.loop = nullptr;
    s.context = nullptr;
    s.running = false;
    s.port = 0;
    s.files.clear();
    s.stopped.notify_all();
  }
  g_main_context_unref(context);
  return result;
}

// The caller's buffer must hold 57 bytes: 7 for "/media/", 32 for the token, up to 17 for the dot
// and extension, and the final null. With valid pointers, a failed call leaves an empty string in
// it.
bool RegisterW(const wchar_t* path, char* urlPath) {
  if (!path || !urlPath) return false;
  urlPath[0] = '\0';
  const std::string file = WideToUtf8(path);
  if (file.empty() || file.size() > kMaxPathBytes || !IsRegularFile(file)) return false;
  const std::size_t dot = file.rfind('.');
  const std::size_t slash = file.rfind('/');
  // Here the extension is not filtered as it is for the URL: "dvr-ms" finds its MIME type although
  // its hyphen keeps it out of the path.
  const std::string extension =
      (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? file.substr(dot + 1) : std::string();
  int mediaClass = kMediaOther;
  Published entry;
  entry.path = file;
  entry.mime = MimeTypeFromExtension(extension, &mediaClass);
  entry.features = DlnaProfileFromMime(entry.mime);
  // Each registration gets a new token, so registering a file twice yields two working URLs.
  const std::string url = "/media/" + NewToken() + UrlExtension(file);
  std::lock_guard<std::mutex> guard(State().lock);
  State().files[url] = entry;
  std::memcpy(urlPath, url.c_str(), url.size() + 1);
  return true;
}

// Removes every URL of the file. The path must convert to the same text as at registration, but
// the file need not exist any more.
bool DeregisterW(const wchar_t* path) {
  if (!path) return false;
  const std::string file = WideToUtf8(path);
  std::lock_guard<std::mutex> guard(State().lock);
  bool found = false;
  for (auto it = State().files.begin(); it != State().files.end();) {
    if (it->second.path == file) {
      it = State().files.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  return found;
}

bool DeregisterByURL(const char* urlPath) {
  if (!urlPath) return false;
  std::lock_guard<std::mutex> guard(State().lock);
  return State().files.erase(urlPath) > 0;
}

// Waits up to 5 s for Init to finish its clean-up and returns false if that takes longer. The wait
// releases the lock, which Init needs for this. Called on the server thread, for example from the
// observer, it would block the very loop it waits for.
bool Shutdown() {
  ServerState& s = State();
  std::unique_lock<std::mutex> guard(s.lock);
  if (!s.running) return true;
  g_main_loop_quit(s.loop);
  return s.stopped.wait_for(guard, std::chrono::seconds(5), [&] { return !s.running; });
}

// The order of the entries must follow the member order of PwsFunctions.
const PwsFunctions kBuiltIn = {Init, RegisterW, DeregisterW, DeregisterByURL, Shutdown};
std::atomic<PwsLoader> gLoader{nullptr};

}  // namespace

const PwsFunctions& BuiltInPws() { return kBuiltIn; }

void SetPwsLoader(PwsLoader loader) { gLoader = loader; }

// A loader's result is passed on unchanged, so it is null if the loader returns null.
const PwsFunctions* LoadPws() {
  PwsLoader loader = gLoader;
  return loader ? loader() : &kBuiltIn;
}

// Init does not return while the server runs, so this is how another thread learns the port.
int PwsListeningPort() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().port;
}

// An empty function turns observation off. A request that has already copied the old observer may
// still call it after this returns.
void SetPwsRequestObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().observer = std::move(observer);
}

}  // namespace dlna
