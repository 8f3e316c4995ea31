/*
 * Finds UPnP media renderers on the local network, keeps a record of each and carries actions to
 * them. The GUPnP work runs as tasks on a ControlPointChain, a thread with its own GLib main
 * context, which callers reach by posting or by a blocking call. A discovered device passes
 * through a description fetch, introspection and a first round of state queries before the added
 * callback sees it; a one-second timer then polls the watched ones. Records are shared with other
 * threads under one lock, and callbacks receive copies made under it.
 */
#include "dlna/renderer_control_point.h"

#include <libgupnp/gupnp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>

#include "dlna/renderer_description_reader.h"

namespace dlna {

// Shared state of one renderer, kept alive by the control point's list, by requests in flight and
// by the handle in record copies given to callers. It can therefore outlive its removal from the
// list, and alive tells the two situations apart.
struct RendererEntry {
  // Atomic, so it can be read without the lock. It goes from true to false once and never back: a
  // renderer that returns gets a new entry.
  std::atomic<bool> alive{true};
  // Guarded by Impl::lock; the handle inside stays empty.
  RendererRecord record;
  // Number of outstanding Watch calls, guarded by the same lock as the record. Poll skips the
  // entry while it is 0.
  int watchers = 0;
  // Chain thread only.
  bool pollInFlight = false;
  // Set just before the added callback is due. Forget reads it, so a renderer that vanishes during
  // set-up is not reported as removed without having been reported as added.
  bool published = false;
  GUPnPDeviceProxy* device = nullptr;
  // Indexed by the numeric value of UpnpService. A slot stays null when the description does not
  // declare that service or GUPnP does not offer it.
  GUPnPServiceProxy* services[3] = {nullptr, nullptr, nullptr};
  // Cancelled when the renderer is dropped; each action in flight links its own cancellable to
  // this one.
  GCancellable* cancellable = nullptr;

  // Gives back the references taken in Adopt. An entry whose set-up never got that far has null
  // members, hence the checks.
  ~RendererEntry() {
    for (GUPnPServiceProxy*& s : services)
      if (s) g_object_unref(s);
    if (device) g_object_unref(device);
    if (cancellable) g_object_unref(cancellable);
  }
};

// Takes no lock, and a record without a handle counts as not live. The answer can be out of date
// as soon as it is returned.
bool RendererRecord::Live() const { return handle && handle->alive; }

namespace {

// Applies to each introspection and to each set-up query separately, not to the whole set-up: five
// queries that all time out take 50 seconds.
constexpr int kSetupTimeoutMs = 10000;
constexpr int kPollTimeoutMs = 5000;
constexpr guint kSessionTimeoutSeconds = 10;

// ---- the chain ----

GSource* AttachTimeout(GMainContext* context, guint ms, GSourceFunc fn, gpointer data, GDestroyNotify destroy) {
  // The caller owns the returned reference and must both destroy and unref the source; destroying
  // it also releases data through the destroy function, even if the timer never fired.
  GSource* source = g_timeout_source_new(ms);
  g_source_set_callback(source, fn, data, destroy);
  g_source_attach(source, context);
  return source;
}

// ---- hostile replies ----

gboolean AbortSession(gpointer data) {
  soup_session_abort(SOUP_SESSION(data));
  return G_SOURCE_REMOVE;
}

// A reply must say how long it is, and not be longer than a renderer ever
// needs; otherwise every request of the session is dropped before its body is
// read into memory.
void OnGotHeaders(SoupMessage* message, gpointer sessionPointer) {
  const guint status = soup_message_get_status(message);
  // Informational replies, 204 and 304 carry no body, so a missing length is normal for them and
  // must not drop the session.
  if (status < 200 || status == SOUP_STATUS_NO_CONTENT || status == SOUP_STATUS_NOT_MODIFIED) return;
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  // A chunked or close-delimited reply fails the first test whatever its real size, because its
  // length is unknown before it is read. A length of exactly kMaxReplyBytes still passes.
  const bool bounded = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
                       soup_message_headers_get_content_length(headers) <= static_cast<goffset>(kMaxReplyBytes);
  if (bounded) return;
  g_warning("DLNA: renderer reply without a length or over %zu bytes dropped", kMaxReplyBytes);
  // The abort waits for a later loop iteration, so the session is not torn down from inside a
  // signal of one of its own messages. The source holds a reference that keeps the session alive
  // until then.
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, AbortSession, g_object_ref(sessionPointer), g_object_unref);
  g_source_attach(source, g_main_context_get_thread_default());
  g_source_unref(source);
}

void OnRequestQueued(SoupSession* session, SoupMessage* message, gpointer) {
  // Connecting when a message is queued puts the header check on requests GUPnP sends through this
  // session as well as on the description fetches made here.
  g_signal_connect(message, "got-headers", G_CALLBACK(OnGotHeaders), session);
}

void HardenSession(SoupSession* session) {
  // Renderers sit on the local network: never through a proxy (and no
  // proxy look-up on a worker thread for every connection).
  soup_session_set_proxy_resolver(session, nullptr);
  soup_session_set_timeout(session, kSessionTimeoutSeconds);
  // Watched renderers are polled every second, so a connection kept open for a minute can be
  // reused between polls.
  soup_session_set_idle_timeout(session, 60);
  g_signal_connect(session, "request-queued", G_CALLBACK(OnRequestQueued), nullptr);
}

// Reads a GValue of unknown type as a 64-bit integer. A null or uninitialised value, or a type
// GLib cannot transform, yields the fallback.
long long GValueNumber(const GValue* value, long long fallback) {
  if (!value || !G_IS_VALUE(value)) return fallback;
  GValue number = G_VALUE_INIT;
  g_value_init(&number, G_TYPE_INT64);
  long long result = fallback;
  if (g_value_type_transformable(G_VALUE_TYPE(value), G_TYPE_INT64) && g_value_transform(value, &number))
    result = g_value_get_int64(&number);
  g_value_unset(&number);
  return result;
}

const char* ServiceType(UpnpService service) {
  switch (service) {
    case UpnpService::AVTransport:
      return kAvTransportType;
    case UpnpService::RenderingControl:
      return kRenderingControlType;
    default:
      return kConnectionManagerType;
  }
}

// Two steps to match the allocation: unset releases the string inside, g_free the GValue made by
// g_new0. It serves both as list and as hash table destroy function.
void FreeValue(gpointer value) {
  g_value_unset(static_cast<GValue*>(value));
  g_free(value);
}

}  // namespace

// ---- ControlPointChain ----

ControlPointChain::ControlPointChain() {
  // The context exists before the thread does, so tasks can be posted or called before Start.
  GMainContext* context = g_main_context_new();
  context_ = context;
  loop_ = g_main_loop_new(context, FALSE);
}

ControlPointChain::~ControlPointChain() {
  Stop();
  g_main_loop_unref(static_cast<GMainLoop*>(loop_));
  g_main_context_unref(static_cast<GMainContext*>(context_));
}

void ControlPointChain::Start() {
  std::lock_guard<std::mutex> guard(lock_);
  // A second Start while a thread exists does nothing.
  if (thread_.joinable()) return;
  // Set before the thread is created, so a Call straight after Start queues its task instead of
  // trying to take over the context itself.
  running_ = true;
  thread_ = std::thread([this] {
    GMainContext* context = static_cast<GMainContext*>(context_);
    // GLib delivers asynchronous results to the context that was thread-default when the operation
    // began. Without this push, the replies to requests started in tasks would go to the global
    // default context.
    g_main_context_push_thread_default(context);
    g_main_loop_run(static_cast<GMainLoop*>(loop_));
    // Cancelled requests still report; let them, so nothing they hold leaks.
    for (int i = 0; i < 1000 && g_main_context_iteration(context, FALSE); ++i) {
    }
    g_main_context_pop_thread_default(context);
    std::lock_guard<std::mutex> inner(lock_);
    // Cleared only after the leftover iterations, so until then Call still queues its work rather
    // than competing for the context.
    running_ = false;
  });
  chainId_ = thread_.get_id();
}

bool ControlPointChain::Running() const {
  std::lock_guard<std::mutex> guard(lock_);
  return running_;
}

void ControlPointChain::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!thread_.joinable()) return;
    // The thread is moved out under the lock but joined without it: it takes lock_ itself to clear
    // running_ on its way out, so joining with the lock held would deadlock. A second Stop finds
    // nothing joinable and returns.
    thread = std::move(thread_);
  }
  // Quitting through a task matters when Stop follows Start closely: g_main_loop_quit has no
  // effect on a loop that has not begun to run, whereas a queued task waits for it. Tasks posted
  // earlier run first.
  Post([this] { g_main_loop_quit(static_cast<GMainLoop*>(loop_)); });
  // A thread cannot join itself, so a Stop issued from a task detaches it instead.
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
  } else {
    thread.join();
  }
}

bool ControlPointChain::OnChain() const { return std::this_thread::get_id() == chainId_; }

// Queues a task from any thread; tasks run in the order posted. One idle source serves the whole
// queue: three posts before the next drain attach a single source, which then runs all three.
void ControlPointChain::Post(std::function<void()> fn) {
  bool schedule;
  {
    std::lock_guard<std::mutex> guard(tasksLock_);
    tasks_.push_back(std::move(fn));
    schedule = !drainScheduled_;
    drainScheduled_ = true;
  }
  if (!schedule) return;
  GSource* source = g_idle_source_new();
  // An idle source starts with a lower priority than timeouts and I/O; raising it keeps tasks from
  // waiting for as long as those have work.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, reinterpret_cast<GSourceFunc>(&ControlPointChain::Drain), this, nullptr);
  g_source_attach(source, static_cast<GMainContext*>(context_));
  g_source_unref(source);
}

int ControlPointChain::Drain(void* self) {
  auto* chain = static_cast<ControlPointChain*>(self);
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> guard(chain->tasksLock_);
    // The queue is swapped out and the flag cleared in one locked step, then the tasks run
    // unlocked. A task may therefore post again: its new task gets a new source and runs in a
    // later iteration, so it cannot hold up this one.
    tasks.swap(chain->tasks_);
    chain->drainScheduled_ = false;
  }
  for (auto& task : tasks) task();
  return G_SOURCE_REMOVE;
}

// Runs fn and returns when it is done. On the chain thread it runs inline, since waiting there for
// a queued task would deadlock.
void ControlPointChain::Call(const std::function<void()>& fn) {
  if (OnChain() || !Running()) {
    if (!OnChain()) {
      // The chain does not run: act on its context from here.
      GMainContext* context = static_cast<GMainContext*>(context_);
      // Owning the context makes this thread stand in for the chain, so GLib objects created by fn
      // still attach to the chain's context and not to the caller's.
      if (g_main_context_acquire(context)) {
        g_main_context_push_thread_default(context);
        fn();
        g_main_context_pop_thread_default(context);
        g_main_context_release(context);
        return;
      }
    }
    fn();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  // Capturing by reference works because this function does not return before done is set. The
  // notification is sent with m held, so the waiting caller cannot wake and destroy cv while
  // notify_all is still using it.
  Post([&] {
    fn();
    std::lock_guard<std::mutex> guard(m);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> guard(m);
  cv.wait(guard, [&] { return done; });
}

// ---- RendererControlPoint ----

struct RendererControlPoint::Impl : std::enable_shared_from_this<Impl> {
  // State of the control point, held by shared_ptr so that asynchronous callbacks can keep a
  // weak_ptr and notice that it has gone. The lock covers entries and the records in them; the
  // remaining members are used from chain tasks and need none.
  ControlPointChain* chain = nullptr;
  RendererCallback added, removed;
  mutable std::mutex lock;
  std::vector<std::shared_ptr<RendererEntry>> entries;
  GUPnPContextManager* manager = nullptr;
  std::vector<GUPnPContext*> contexts;
  std::vector<GUPnPControlPoint*> points;
  GSource* pollTimer = nullptr;
  // Set once by Teardown. Callbacks that arrive later check it and only release what they hold.
  bool closing = false;
  std::map<std::string, GCancellable*> fetches;  // descriptions being fetched, by UDN

  GMainContext* Context() const { return static_cast<GMainContext*>(chain->MainContext()); }

  // -- discovery --
  void AddContext(GUPnPContext* context) {
    contexts.push_back(GUPNP_CONTEXT(g_object_ref(context)));
    // Comes before the search, so the limits are in place before the first request to a renderer.
    HardenSession(gupnp_context_get_session(context));
    StartSearch(context);
  }
  void StartSearch(GUPnPContext* context) {
    GUPnPControlPoint* point = gupnp_control_point_new(context, kMediaRendererType);
    // The handlers receive a bare pointer to this object, which is why a point has to be
    // disconnected in DropPoint before the object goes. They are connected before the search is
    // activated so that no device is missed.
    g_signal_connect(point, "device-proxy-available", G_CALLBACK(OnDeviceAvailable), this);
    g_signal_connect(point, "device-proxy-unavailable", G_CALLBACK(OnDeviceUnavailable), this);
    gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(point), TRUE);
    points.push_back(point);
  }
  void DropPoint(GUPnPControlPoint* point) {
    // Disconnecting first keeps the deactivation from calling back into this object. The caller
    // must take the pointer out of points, as the reference is released here.
    g_signal_handlers_disconnect_by_data(point, this);
    gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(point), FALSE);
    g_object_unref(point);
  }
  void RemoveContext(GUPnPContext* context) {
    for (auto it = points.begin(); it != points.end();) {
      if (gupnp_control_point_get_context(*it) == context) {
        DropPoint(*it);
        it = points.erase(it);
      } else {
        ++it;
      }
    }
    auto it = std::find(contexts.begin(), contexts.end(), context);
    if (it != contexts.end()) {
      g_object_unref(*it);
      contexts.erase(it);
    }
  }

  static void OnContextAvailable(GUPnPContextManager*, GUPnPContext* context, gpointer self) {
    static_cast<Impl*>(self)->AddContext(context);
  }
  static void OnContextUnavailable(GUPnPContextManager*, GUPnPContext* context, gpointer self) {
    static_cast<Impl*>(self)->RemoveContext(context);
  }

  std::shared_ptr<RendererEntry> FindByUdn(const std::string& udn) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& e : entries)
      if (e->record.udn == udn) return e;
    return nullptr;
  }

  // Drops one renderer and reports it. Callers pass a shared_ptr of their own: a reference to an
  // element of entries would be invalidated by the erase below.
  void Forget(const std::shared_ptr<RendererEntry>& entry) {
    // Marked dead before anything is cancelled, so code reached through the cancellation already
    // finds the entry dead.
    entry->alive = false;
    g_cancellable_cancel(entry->cancellable);
    RendererRecord copy;
    {
      std::lock_guard<std::mutex> guard(lock);
      entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
      copy = entry->record;
    }
    copy.handle = entry;
    // Called without the lock, because the callback may well use Refresh or Watch, which take it.
    if (entry->published && removed) removed(copy);
  }

  // -- a renderer appears: its description is fetched again and read by our
  // own reader before anything of it is trusted --
  struct DescriptionFetch {
    std::weak_ptr<Impl> impl;
    SoupMessage* message;
    GUPnPDeviceProxy* proxy;
    std::string udn;
    std::string location;
    GCancellable* cancellable;
  };

  static void OnDeviceAvailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self) {
    Impl* impl = static_cast<Impl*>(self);
    GUPnPDeviceInfo* info = GUPNP_DEVICE_INFO(proxy);
    // OnDeviceUnavailable cuts the UDN to the same 256, which makes both sides agree on the key
    // used in fetches and entries.
    const std::string udn = BoundedText(gupnp_device_info_get_udn(info), 256);
    const std::string location = BoundedText(gupnp_device_info_get_location(info));
    GUPnPContext* context = gupnp_device_info_get_context(info);
    // soup_message_new returns null for a location that is not a valid URI, so the check below
    // covers that case along with an empty UDN and a missing context.
    SoupMessage* message =
        udn.empty() || !context ? nullptr : soup_message_new(SOUP_METHOD_GET, location.c_str());
    if (!message) {
      g_warning("DLNA: renderer without a usable location ignored");
      return;
    }
    // A device announced again replaces its earlier fetch, leaving at most one current fetch per
    // UDN.
    impl->CancelFetch(udn);
    auto* fetch = new DescriptionFetch{impl->weak_from_this(), message, GUPNP_DEVICE_PROXY(g_object_ref(proxy)), udn,
                                       location, g_cancellable_new()};
    // The map holds its own reference beside the one in fetch, because either can be released
    // first.
    impl->fetches[udn] = G_CANCELLABLE(g_object_ref(fetch->cancellable));
    soup_session_send_and_read_async(gupnp_context_get_session(context), message, G_PRIORITY_DEFAULT,
                                     fetch->cancellable, OnDescriptionFetched, fetch);
  }

  void CancelFetch(const std::string& udn) {
    auto it = fetches.find(udn);
    if (it == fetches.end()) return;
    g_cancellable_cancel(it->second);
    g_object_unref(it->second);
    fetches.erase(it);
  }

  void CancelFetches() {
    for (auto& f : fetches) {
      g_cancellable_cancel(f.second);
      g_object_unref(f.second);
    }
    fetches.clear();
  }

  static void OnDescriptionFetched(GObject* session, GAsyncResult* result, gpointer data) {
    std::unique_ptr<DescriptionFetch> fetch(static_cast<DescriptionFetch*>(data));
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(session), result, &error);
    // A cancelled fetch has been taken out of the map by whoever cancelled it, and a newer one may
    // sit there under the same UDN. It must then touch neither the map nor the device; only the
    // releases at the end apply.
    const bool cancelled = g_cancellable_is_cancelled(fetch->cancellable);
    const bool fine = body && !error && soup_message_get_status(fetch->message) == SOUP_STATUS_OK;
    auto impl = fetch->impl.lock();
    if (impl && !cancelled) {
      auto it = impl->fetches.find(fetch->udn);
      if (it != impl->fetches.end() && it->second == fetch->cancellable) {
        g_object_unref(it->second);
        impl->fetches.erase(it);
      }
      RendererDescription description;
      gsize size = 0;
      const char* bytes = fine ? static_cast<const char*>(g_bytes_get_data(body, &size)) : nullptr;
      // The description must also name the UDN that was announced, otherwise a device could
      // replace the entry of another one.
      if (!impl->closing && bytes && ReadRendererDescription(bytes, size, fetch->location, &description) &&
          description.udn == fetch->udn)
        impl->Adopt(fetch->proxy, description);
      else if (!impl->closing)
        g_warning("DLNA: renderer description refused");
    }
    g_clear_error(&error);
    if (body) g_bytes_unref(body);
    g_object_unref(fetch->message);
    g_object_unref(fetch->proxy);
    g_object_unref(fetch->cancellable);
  }

  void Adopt(GUPnPDeviceProxy* proxy, const RendererDescription& description) {
    // An existing entry goes first, so the removed callback for the old one precedes added for the
    // new one and two entries never share a UDN.
    if (auto old = FindByUdn(description.udn)) Forget(old);
    auto entry = std::make_shared<RendererEntry>();
    entry->device = GUPNP_DEVICE_PROXY(g_object_ref(proxy));
    entry->cancellable = g_cancellable_new();
    // This order has to match the numeric values of UpnpService, since InvokeOnChain uses the
    // enumerator as index into services.
    const UpnpService kinds[3] = {UpnpService::AVTransport, UpnpService::RenderingControl,
                                  UpnpService::ConnectionManager};
    const bool declared[3] = {description.avTransport, description.renderingControl, description.connectionManager};
    for (int i = 0; i < 3; ++i) {
      // The lookup returns a new reference, which the entry keeps and its destructor releases. A
      // service that our reader did not find is not looked up at all.
      GUPnPServiceInfo* info =
          declared[i] ? gupnp_device_info_get_service(GUPNP_DEVICE_INFO(proxy), ServiceType(kinds[i])) : nullptr;
      entry->services[i] = info ? GUPNP_SERVICE_PROXY(info) : nullptr;
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      entry->record.udn = description.udn;
      entry->record.location = description.location;
      entry->record.host = description.host;
      entry->record.friendlyName = description.friendlyName;
      entries.push_back(entry);
    }
    // Starts with RenderingControl, index 1. The renderer is in the list from here on but is not
    // reported until FinishSetup completes.
    Introspect(entry, 1);
  }

  static void OnDeviceUnavailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self) {
    Impl* impl = static_cast<Impl*>(self);
    const char* udn = gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(proxy));
    if (!udn) return;
    impl->CancelFetch(BoundedText(udn, 256));
    if (auto entry = impl->FindByUdn(BoundedText(udn, 256))) impl->Forget(entry);
  }

  // -- set-up: service descriptions, then the renderer's state --
  struct IntrospectStep {
    std::weak_ptr<Impl> impl;
    std::shared_ptr<RendererEntry> entry;
    int service;
    GCancellable* cancellable;
    GSource* timer;
  };

  static gboolean CancelOp(gpointer cancellable) {
    g_cancellable_cancel(G_CANCELLABLE(cancellable));
    return G_SOURCE_REMOVE;
  }

  void Introspect(const std::shared_ptr<RendererEntry>& entry, int service) {
    // RenderingControl (volume range, mute), then AVTransport (seek modes).
    while (service >= 0 && !entry->services[service]) service = service == 1 ? 0 : -1;
    if (service < 0 || !entry->alive) {
      FinishSetup(entry);
      return;
    }
    auto* step = new IntrospectStep{weak_from_this(), entry, service, g_cancellable_new(), nullptr};
    // The timer has its own reference to the cancellable, so the two can be released in either
    // order.
    step->timer = AttachTimeout(Context(), kSetupTimeoutMs, CancelOp, g_object_ref(step->cancellable), g_object_unref);
    gupnp_service_info_introspect_async(GUPNP_SERVICE_INFO(entry->services[service]), step->cancellable,
                                        OnIntrospected, step);
  }

  static void OnIntrospected(GObject* source, GAsyncResult* result, gpointer data) {
    auto* step = static_cast<IntrospectStep*>(data);
    // Needed whether or not the timer fired: the reference returned by AttachTimeout is still
    // held.
    g_source_destroy(step->timer);
    g_source_unref(step->timer);
    GError* error = nullptr;
    GUPnPServiceIntrospection* intro =
        gupnp_service_info_introspect_finish(GUPNP_SERVICE_INFO(source), result, &error);
    g_clear_error(&error);
    auto impl = step->impl.lock();
    if (impl && !impl->closing) {
      // A failed or timed-out introspection does not stop the set-up; the record merely keeps its
      // defaults for that service.
      if (intro) impl->ReadIntrospection(step->entry, step->service, intro);
      impl->Introspect(step->entry, step->service == 1 ? 0 : -1);
    }
    if (intro) g_object_unref(intro);
    g_object_unref(step->cancellable);
    delete step;
  }

  void ReadIntrospection(const std::shared_ptr<RendererEntry>& entry, int service, GUPnPServiceIntrospection* intro) {
    std::lock_guard<std::mutex> guard(lock);
    RendererRecord& r = entry->record;
    if (service == 1) {
      if (const GUPnPServiceStateVariableInfo* v = gupnp_service_introspection_get_state_variable(intro, "Volume")) {
        r.hasVolume = true;
        const long long lo = GValueNumber(&v->minimum, 0);
        const long long hi = GValueNumber(&v->maximum, 100);
        // An implausible range leaves the record's previous limits in place: 0 to 50 is taken
        // over, 10 to 10 or -5 to 100 is not. Limits the renderer does not state count as 0 and
        // 100.
        if (lo >= 0 && hi > lo && hi <= 65535) {
          r.volumeMin = static_cast<int>(lo);
          r.volumeMax = static_cast<int>(hi);
        }
      }
      r.hasMute = gupnp_service_introspection_get_state_variable(intro, "Mute") != nullptr;
    } else {
      if (const GUPnPServiceStateVariableInfo* v =
              gupnp_service_introspection_get_state_variable(intro, "A_ARG_TYPE_SeekMode")) {
        int count = 0;
        // Looks at no more than 64 entries, so an overlong list cannot keep the chain busy while
        // the lock is held.
        for (GList* l = v->allowed_values; l && count < 64; l = l->next, ++count) {
          const std::string mode = BoundedText(static_cast<const char*>(l->data), 64);
          if (mode == "REL_TIME") r.seekRelTime = true;
          if (mode == "ABS_COUNT") r.seekAbsCount = true;
        }
      }
    }
  }

  void FinishSetup(const std::shared_ptr<RendererEntry>& entry) {
    std::weak_ptr<Impl> weak = weak_from_this();
    // The result code is ignored: a renderer that answers some queries badly or not at all is
    // still published. One that was dropped meanwhile is not.
    ReAcquireEntry(entry, [weak, entry](int, const ReplyValues&) {
      auto impl = weak.lock();
      if (!impl || impl->closing || !entry->alive) return;
      entry->published = true;
      RendererRecord copy;
      {
        std::lock_guard<std::mutex> guard(impl->lock);
        copy = entry->record;
      }
      copy.handle = entry;
      if (impl->added) impl->added(copy);
    });
  }

  // -- actions --
  struct PendingAction {
    std::weak_ptr<Impl> impl;
    ActionCallback done;
    std::vector<std::string> out;
    GCancellable* cancellable;
    GSource* timer;
    GCancellable* renderer;
    gulong link;
  };

  // Sends one action and reports through done on the chain. Without a usable service, done runs
  // before this function returns, so callers must not hold the lock if their callback takes it.
  void InvokeOnChain(const std::shared_ptr<RendererEntry>& entry, UpnpService service, const std::string& name,
                     const ActionArguments& in, const std::vector<std::string>& out, ActionCallback done,
                     int timeoutMs) {
    GUPnPServiceProxy* proxy = entry && entry->alive ? entry->services[static_cast<int>(service)] : nullptr;
    if (!proxy || closing) {
      done(kCpNoService, ReplyValues());
      return;
    }
    GList* names = nullptr;
    GList* values = nullptr;
    for (const auto& arg : in) {
      names = g_list_append(names, g_strdup(arg.first.c_str()));
      GValue* v = g_new0(GValue, 1);
      g_value_init(v, G_TYPE_STRING);
      g_value_set_string(v, arg.second.c_str());
      values = g_list_append(values, v);
    }
    GUPnPServiceProxyAction* action = gupnp_service_proxy_action_new_from_list(name.c_str(), names, values);
    g_list_free_full(names, g_free);
    g_list_free_full(values, FreeValue);
    auto* pending = new PendingAction{weak_from_this(), std::move(done), out, g_cancellable_new(), nullptr,
                                      G_CANCELLABLE(g_object_ref(entry->cancellable)), 0};
    pending->timer = AttachTimeout(Context(), static_cast<guint>(timeoutMs), CancelOp,
                                   g_object_ref(pending->cancellable), g_object_unref);
    // A renderer that goes away cancels what is in flight to it.
    pending->link = g_cancellable_connect(entry->cancellable, G_CALLBACK(CancelLinked),
                                          g_object_ref(pending->cancellable), g_object_unref);
    // pending now belongs to OnActionDone, which deletes it.
    gupnp_service_proxy_call_action_async(proxy, action, pending->cancellable, OnActionDone, pending);
    gupnp_service_proxy_action_unref(action);
  }

  static void CancelLinked(GCancellable*, gpointer target) { g_cancellable_cancel(G_CANCELLABLE(target)); }

  static void OnActionDone(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingAction*>(data);
    // True after the timer fired, and equally when the renderer was dropped, since CancelLinked
    // cancels the same object.
    const bool timedOut = g_cancellable_is_cancelled(pending->cancellable);
    g_source_destroy(pending->timer);
    g_source_unref(pending->timer);
    GError* error = nullptr;
    GUPnPServiceProxyAction* action =
        gupnp_service_proxy_call_action_finish(GUPNP_SERVICE_PROXY(source), result, &error);
    int code = 0;
    ReplyValues values;
    if (error) {
      // An error number sent by the renderer is passed on unchanged, so a UPnP fault 718 arrives
      // as 718. Other failures, such as a lost connection, become one of the kCp codes; 0 means
      // success.
      if (error->domain == GUPNP_CONTROL_ERROR && error->code > 0 && error->code < 100000)
        code = error->code;
      else
        code = timedOut ? kCpTimedOut : kCpNoAnswer;
      g_clear_error(&error);
    } else if (action && !pending->out.empty()) {
      // The keys are borrowed from pending->out and have no destroy function, so the table must be
      // gone before pending is deleted.
      GHashTable* hash = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, FreeValue);
      for (const std::string& name : pending->out) {
        GValue* v = g_new0(GValue, 1);
        g_value_init(v, G_TYPE_STRING);
        g_hash_table_insert(hash, const_cast<char*>(name.c_str()), v);
      }
      if (gupnp_service_proxy_action_get_result_hash(action, hash, &error)) {
        for (const std::string& name : pending->out) {
          auto* v = static_cast<GValue*>(g_hash_table_lookup(hash, name.c_str()));
          if (v && G_VALUE_HOLDS_STRING(v)) values[name] = BoundedText(g_value_get_string(v));
        }
      } else {
        code = kCpNoAnswer;
      }
      g_clear_error(&error);
      g_hash_table_unref(hash);
    }
    // The action the finish hands back is the call's own (transfer none); the
    // reference taken when it was made was given up once it was sent.
    g_cancellable_disconnect(pending->renderer, pending->link);
    g_object_unref(pending->renderer);
    auto impl = pending->impl.lock();
    // Once teardown has begun the callback is dropped without being called.
    if (impl && !impl->closing) pending->done(code, values);
    g_object_unref(pending->cancellable);
    delete pending;
  }

  // -- state queries --
  struct Step {
    UpnpService service;
    const char* action;
    ActionArguments in;
    std::vector<std::string> out;
    std::function<void(RendererRecord&, const ReplyValues&)> apply;
  };

  // Runs the steps one after another, each started from the reply to the previous one. A failure
  // does not end the run; the first one is remembered: results 0, 501, 402 make done receive 501.
  // The time limit applies per step.
  void RunSteps(const std::shared_ptr<RendererEntry>& entry, std::shared_ptr<std::vector<Step>> steps, size_t index,
                int firstFailure, ActionCallback done, int timeoutMs) {
    if (index >= steps->size()) {
      done(firstFailure, ReplyValues());
      return;
    }
    const Step& step = (*steps)[index];
    std::weak_ptr<Impl> weak = weak_from_this();
    InvokeOnChain(
        entry, step.service, step.action, step.in, step.out,
        [weak, entry, steps, index, firstFailure, done, timeoutMs](int result, const ReplyValues& values) {
          auto impl = weak.lock();
          if (!impl) return;
          if (result == 0) {
            // apply runs with the lock held, so it may change the record but must not take the
            // lock itself.
            std::lock_guard<std::mutex> guard(impl->lock);
            (*steps)[index].apply(entry->record, values);
          }
          impl->RunSteps(entry, steps, index + 1, firstFailure != 0 ? firstFailure : result, done, timeoutMs);
        },
        timeoutMs);
  }

  static ActionArguments Instance(const RendererEntry& entry) {
    return {{"InstanceID", std::to_string(entry.record.instanceId)}};
  }

  static ActionArguments WithChannel(const RendererEntry& entry) {
    ActionArguments args = Instance(entry);
    args.push_back({"Channel", "Master"});
    return args;
  }

  static void ApplyTransportInfo(RendererRecord& r, const ReplyValues& v) {
    auto state = v.find("CurrentTransportState");
    if (state != v.end()) r.transportState = BoundedText(state->second.c_str(), 64);
    auto status = v.find("CurrentTransportStatus");
    if (status != v.end()) r.transportStatus = BoundedText(status->second.c_str(), 64);
  }
  static void ApplyMediaInfo(RendererRecord& r, const ReplyValues& v) {
    auto uri = v.find("CurrentURI");
    if (uri != v.end()) r.currentUri = uri->second;
  }

  std::vector<Step> TransportSteps(const RendererEntry& entry) {
    std::vector<Step> steps;
    steps.push_back({UpnpService::AVTransport, "GetTransportInfo", Instance(entry),
                     {"CurrentTransportState", "CurrentTransportStatus"}, ApplyTransportInfo});
    steps.push_back({UpnpService::AVTransport, "GetMediaInfo", Instance(entry), {"CurrentURI"}, ApplyMediaInfo});
    return steps;
  }

  void ReAcquireEntry(const std::shared_ptr<RendererEntry>& entry, ActionCallback done) {
    auto steps = std::make_shared<std::vector<Step>>();
    bool hasVolume, hasMute;
    {
      std::lock_guard<std::mutex> guard(lock);
      hasVolume = entry->record.hasVolume;
      hasMute = entry->record.hasMute;
      // Taken before the queries are sent, so the state read afterwards is no older than this
      // time.
      entry->record.stateAskedAt = std::chrono::steady_clock::now();
    }
    // Queries for services or variables the renderer lacks are left out, which keeps them from
    // counting as failures. A reply that is missing or does not parse leaves the previous value in
    // the record.
    if (entry->services[2])
      steps->push_back({UpnpService::ConnectionManager, "GetCurrentConnectionInfo", {{"ConnectionID", "0"}},
                        {"AVTransportID"}, [](RendererRecord& r, const ReplyValues& v) {
                          long long id = 0;
                          auto it = v.find("AVTransportID");
                          if (it != v.end() && ParseUpnpInteger(it->second, 0, 0x7fffffff, &id))
                            r.instanceId = static_cast<unsigned>(id);
                        }});
    for (Step& s : TransportSteps(*entry)) steps->push_back(std::move(s));
    if (hasVolume)
      steps->push_back({UpnpService::RenderingControl, "GetVolume", WithChannel(*entry),
                        {"CurrentVolume"}, [](RendererRecord& r, const ReplyValues& v) {
                          long long volume = 0;
                          auto it = v.find("CurrentVolume");
                          if (it != v.end() && ParseUpnpInteger(it->second, 0, 65535, &volume))
                            r.volume = static_cast<int>(volume);
                        }});
    if (hasMute)
      steps->push_back({UpnpService::RenderingControl, "GetMute", WithChannel(*entry),
                        {"CurrentMute"}, [](RendererRecord& r, const ReplyValues& v) {
                          auto it = v.find("CurrentMute");
                          const int mute = it == v.end() ? -1 : ParseUpnpBoolean(it->second);
                          if (mute >= 0) r.mute = mute;
                        }});
    RunSteps(entry, steps, 0, 0, std::move(done), kSetupTimeoutMs);
  }

  static gboolean OnPollTimer(gpointer self) {
    static_cast<Impl*>(self)->Poll();
    return G_SOURCE_CONTINUE;
  }

  void Poll() {
    std::vector<std::shared_ptr<RendererEntry>> watched;
    {
      std::lock_guard<std::mutex> guard(lock);
      for (auto& e : entries)
        if (e->watchers > 0 && !e->pollInFlight && e->alive) {
          e->pollInFlight = true;
          e->record.stateAskedAt = std::chrono::steady_clock::now();
          watched.push_back(e);
        }
    }
    // Outside the lock on purpose: without an AVTransport service RunSteps finishes at once, and
    // its final callback takes the lock.
    for (auto& entry : watched) {
      auto steps = std::make_shared<std::vector<Step>>(TransportSteps(*entry));
      std::weak_ptr<Impl> weak = weak_from_this();
      RunSteps(
          entry, steps, 0, 0,
          [weak, entry](int, const ReplyValues&) {
            if (auto impl = weak.lock()) {
              std::lock_guard<std::mutex> guard(impl->lock);
              entry->pollInFlight = false;
            }
          },
          kPollTimeoutMs);
    }
  }

  // Must run with the chain's context as thread default, because the context manager delivers its
  // signals there.
  void Start() {
    manager = gupnp_context_manager_create_full(GSSDP_UDA_VERSION_1_0, G_SOCKET_FAMILY_IPV4, 0);
    g_signal_connect(manager, "context-available", G_CALLBACK(OnContextAvailable), this);
    g_signal_connect(manager, "context-unavailable", G_CALLBACK(OnContextUnavailable), this);
    pollTimer = AttachTimeout(Context(), 1000, OnPollTimer, this, nullptr);
  }

  void Teardown() {
    // Comes first, so whatever the cancellations below set off finds the object closing and does
    // nothing further.
    closing = true;
    CancelFetches();
    if (pollTimer) {
      g_source_destroy(pollTimer);
      g_source_unref(pollTimer);
      pollTimer = nullptr;
    }
    if (manager) {
      g_signal_handlers_disconnect_by_data(manager, this);
      g_object_unref(manager);
      manager = nullptr;
    }
    for (GUPnPControlPoint* point : points) DropPoint(point);
    points.clear();
    for (GUPnPContext* context : contexts) g_object_unref(context);
    contexts.clear();
    std::vector<std::shared_ptr<RendererEntry>> gone;
    {
      std::lock_guard<std::mutex> guard(lock);
      gone.swap(entries);
    }
    // Unlike Forget, this does not call removed: the owner is going away and gets no further
    // reports.
    for (auto& e : gone) {
      e->alive = false;
      g_cancellable_cancel(e->cancellable);
    }
  }

  void ClearDevices() {
    std::vector<std::shared_ptr<RendererEntry>> gone;
    {
      std::lock_guard<std::mutex> guard(lock);
      // A copy and not a swap, since Forget erases each entry from the list itself.
      gone = entries;
    }
    for (auto& e : gone) Forget(e);
    CancelFetches();
    for (GUPnPControlPoint* point : points) DropPoint(point);
    points.clear();
    // The network contexts stay; new control points on them search afresh, so renderers still
    // present are announced and set up again.
    for (GUPnPContext* context : contexts) StartSearch(context);
  }
};

RendererControlPoint::RendererControlPoint(ControlPointChain& chain, RendererCallback added,
                                           RendererCallback removed)
    : chain_(chain), impl_(std::make_shared<Impl>()) {
  impl_->chain = &chain;
  impl_->added = std::move(added);
  impl_->removed = std::move(removed);
  auto impl = impl_;
  // Blocks until Start has run. The callbacks are stored before that, as devices can be reported
  // from then on.
  chain_.Call([impl] { impl->Start(); });
}

RendererControlPoint::~RendererControlPoint() {
  auto impl = impl_;
  // Waits for the teardown to finish, so no signal handler with a bare pointer to the Impl is left
  // and neither added nor removed is called after the destructor. The chain must outlive this
  // object.
  chain_.Call([impl] { impl->Teardown(); });
  impl_.reset();
  // Pending callbacks hold only weak references; they find nothing to call.
  chain_.Call([impl] {});
}

void RendererControlPoint::ClearDeviceList() {
  auto impl = impl_;
  chain_.Post([impl] {
    if (!impl->closing) impl->ClearDevices();
  });
}

void RendererControlPoint::Invoke(const RendererRecord& renderer, UpnpService service, const std::string& action,
                                  const ActionArguments& in, const std::vector<std::string>& out,
                                  ActionCallback done, int timeoutMs) {
  auto impl = impl_;
  auto entry = renderer.handle;
  // The arguments are copied into the task, so the caller need not keep them. done is called on
  // the chain and should not block, or it holds up the other renderers too.
  chain_.Post([impl, entry, service, action, in, out, done, timeoutMs] {
    impl->InvokeOnChain(entry, service, action, in, out, done, timeoutMs);
  });
}

void RendererControlPoint::ReAcquire(const RendererRecord& renderer, ActionCallback done) {
  auto impl = impl_;
  auto entry = renderer.handle;
  chain_.Post([impl, entry, done] {
    // Checked again here because the renderer may have been dropped between the call and the task.
    if (!entry || !entry->alive || impl->closing) {
      done(kCpNoService, ReplyValues());
      return;
    }
    impl->ReAcquireEntry(entry, done);
  });
}

// Copies the latest state into out. A renderer that has gone still fills out with its last known
// state but returns false; without a handle, out is left untouched.
bool RendererControlPoint::Refresh(const RendererRecord& renderer, RendererRecord* out) const {
  if (!renderer.handle) return false;
  std::lock_guard<std::mutex> guard(impl_->lock);
  *out = renderer.handle->record;
  // The stored record has an empty handle, so that an entry does not own itself; the copy needs it
  // put back.
  out->handle = renderer.handle;
  return renderer.handle->alive;
}

void RendererControlPoint::Watch(const RendererRecord& renderer, bool on) {
  if (!renderer.handle) return;
  std::lock_guard<std::mutex> guard(impl_->lock);
  // Calls are counted, so two watchers do not disturb each other: on, on, off leaves 1 and polling
  // goes on. A surplus off is held at 0, so the next on takes effect.
  renderer.handle->watchers += on ? 1 : -1;
  if (renderer.handle->watchers < 0) renderer.handle->watchers = 0;
}

}  // namespace dlna
