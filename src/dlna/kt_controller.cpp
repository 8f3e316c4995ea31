/*
 * Runs the session side of a controller. Discovery fills a process-wide renderer list; ConnectOpen
 * starts a login thread that looks the wanted address up there, and on a match reads the
 * renderer's state and starts three watcher threads. Controllers share one control point, which
 * lives on the chain of the controller that created it. Closing is cooperative: closeRequest_ and
 * the pause latches ask threads to leave, and the stopped flags report that they did. Thread
 * handles are guarded by threadLock_, the shared list by Process().lock and the selection by
 * rendererLock_.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <thread>

#include "dlna/kt_controller_internal.h"
#include "dlna/session_media_server.h"

namespace dlna {

DlnaProcessState& Process() {
  static DlnaProcessState* state = new DlnaProcessState;  // threads may outlive statics
  return *state;
}

// Copies the pointer under the lock, so the object outlives the caller's use even if its owner
// drops it meanwhile. Null while there is no control point.
std::shared_ptr<RendererControlPoint> SharedControlPoint() {
  std::lock_guard<std::mutex> guard(Process().lock);
  return Process().controlPoint;
}

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char* TransportStateName(int state) {
  static const char* const kNames[] = {"PLAYING", "STOPPED", "PAUSED", "RECORDING", "TRANSITIONING", "NO_MEDIA",
                                       "UNKNOW"};
  // Values outside the table, such as the -2 held before a first reading, give an empty string
  // rather than a null pointer.
  return state >= 0 && state <= 6 ? kNames[state] : "";
}

namespace {

// The PC's IPv4 addresses, loopback left out.
std::vector<std::string> LocalAddresses() {
  std::vector<std::string> result;
  ifaddrs* list = nullptr;
  // A failed query looks like a PC without addresses, which the monitor does not count as a
  // change.
  if (getifaddrs(&list) != 0) return result;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    result.push_back(text);
  }
  freeifaddrs(list);
  return result;
}

void JoinIfRunning(std::thread& thread) {
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

}  // namespace

// ---- construction and destruction ----

KTDController::KTDController() : liveness_(std::make_shared<Liveness>()) {
  liveness_->self = this;
  AcquireDlnaLog();
  {
    std::lock_guard<std::mutex> guard(Process().lock);
    id_ = ++Process().nextId;
    ++Process().instances;
  }
  DLNA_LOG("======== Constructor KTController by ID: %d ========", id_);
  chain_ = std::make_unique<ControlPointChain>();
  mediaServer_ = std::make_unique<SessionMediaServer>();
}

KTDController::~KTDController() {
  DLNA_LOG("======== Destructor KTController by ID: %d ========", id_);
  // PauseAllThread may have cleared this process-wide flag; it must not stay cleared for other
  // controllers once this one is gone.
  Process().threadsEnabled = true;
  {
    std::lock_guard<std::mutex> guard(Process().lock);
    --Process().instances;
  }
  closeRequest_ = true;
  destructing_ = true;
  // Gives an action in flight about 40 s at most (50 x 800 ms) to be answered before the threads
  // are ended.
  for (int i = 0; i < 50 && actionLatch_.IsPending(); ++i) generalPause_.Sleep(800);
  EndThreads();
  {
    std::lock_guard<std::mutex> guard(liveness_->lock);
    liveness_->self = nullptr;  // responses still in flight find nobody
  }
  if (auto cp = SharedControlPoint()) {
    std::lock_guard<std::mutex> guard(rendererLock_);
    // Watch takes the record with its handle, so this comes before the record is emptied.
    if (renderer_.handle) cp->Watch(renderer_, false);
  }
  {
    std::lock_guard<std::mutex> guard(rendererLock_);
    renderer_ = RendererRecord();
  }
  mediaServer_->End();
  if (ipMonitor_.joinable()) {
    // Cleared before the wake, since the loop tests it after its sleep. A wake that comes just
    // before the sleep is lost, and the join then waits out that one second.
    ipMonitorRun_ = false;
    monitorPause_.Wake();
    ipMonitor_.join();
    DLNA_LOG("======== Stop the IP monitoring by ID: %d ========", id_);
  }
  std::shared_ptr<RendererControlPoint> controlPoint;
  {
    std::lock_guard<std::mutex> guard(Process().lock);
    if (Process().owner == this) {
      // Moved out here and released after the lock: AddRenderer and RemoveRenderer take the same
      // non-recursive lock, so a callback during the teardown would otherwise block for good.
      controlPoint = std::move(Process().controlPoint);
      Process().owner = nullptr;
      Process().controlPointCreated = false;
      Process().renderers.clear();
    }
  }
  controlPoint.reset();  // torn down on this controller's chain
  chain_->Stop();
  DLNA_LOG("======== Reset all event by ID: %d ========", id_);
  ReleaseDlnaLog();
}

// Once destructing, no close thread starts and no hook runs; the threads
// that could call into a derived part are joined here, which the most
// derived class does first thing in its destructor.
void KTDController::EndThreads() {
  {
    // Set under stopLock_, so that code deciding on a close under that lock either finishes first
    // or sees the flag.
    std::lock_guard<std::mutex> guard(stopLock_);
    destructing_ = true;
  }
  closeRequest_ = true;
  // The watchers end before the close thread is joined, as a watcher that ends the session can
  // start one. A second call, from the base destructor, finds the thread handles already moved
  // out.
  CloseAllThread();
  JoinCloseThread();
  CloseLoginLoop();
}

// ---- discovery ----

void KTDController::DeviceDiscover(const std::string&) {
  // The address is left unused: discovery is not narrowed to one receiver, and the match happens
  // in SetMainRenderer. The lock is held throughout, so two controllers cannot both create the
  // control point; a later one uses the existing one.
  DLNA_LOG("======== Start to device discover by ID %d ========", id_);
  std::lock_guard<std::mutex> guard(Process().lock);
  if (Process().controlPointCreated) return;
  DLNA_LOG("======== Create RendererCP by ID: %d ========", id_);
  chain_->Start();
  Process().controlPoint = std::make_shared<RendererControlPoint>(*chain_, AddRenderer, RemoveRenderer);
  Process().owner = this;
  // Only the controller that creates the control point gets a monitor. Its first pass needs
  // Process().lock and so waits until this method returns.
  StartIpMonitor();
  closeRequest_ = true;  // no worker of this controller runs before ConnectOpen
  Process().controlPointCreated = true;
  DLNA_LOG("======== Enable the enhance discover by ID: %d ========", id_);
}

void KTDController::AddRenderer(const RendererRecord& record) {
  // Selection goes by host, so a record without one could not be matched.
  if (record.host.empty()) return;
  std::lock_guard<std::mutex> guard(Process().lock);
  if (Process().instances <= 0) return;
  auto& list = Process().renderers;
  // One entry per host: a renderer announced again, perhaps with a new handle, replaces its old
  // entry instead of standing behind it, where the lookup would stop at the old one.
  auto same = std::find_if(list.begin(), list.end(), [&](const RendererRecord& r) { return r.host == record.host; });
  if (same != list.end()) {
    DLNA_LOG("======== Erase the DMR Renderer from :%s %s ========", same->host.c_str(), same->friendlyName.c_str());
    list.erase(same);
  }
  list.push_back(record);
  DLNA_LOG("======== Added DMR Renderer from :%s %s ========", record.host.c_str(), record.friendlyName.c_str());
}

void KTDController::RemoveRenderer(const RendererRecord& record) {
  if (record.host.empty()) return;
  std::lock_guard<std::mutex> guard(Process().lock);
  auto& list = Process().renderers;
  // The entry of this very renderer: a newer one at the same host stays.
  auto it = std::find_if(list.begin(), list.end(), [&](const RendererRecord& r) { return r.handle == record.handle; });
  if (it == list.end()) return;
  DLNA_LOG("======== Removed DMR Renderer from :%s %s ========", it->host.c_str(), it->friendlyName.c_str());
  list.erase(it);
}

void KTDController::StartIpMonitor() {
  if (ipMonitor_.joinable()) return;
  ipMonitorRun_ = true;
  ipMonitor_ = std::thread([this] { IpAddressMonitor(); });
}

void KTDController::IpAddressMonitor() {
  DLNA_LOG("======== Start the IP address monitor loop by ID: %d ========", id_);
  bool changed = true;
  while (ipMonitorRun_) {
    {
      std::lock_guard<std::mutex> guard(Process().lock);
      // The baseline is taken on the first pass and again on the pass after a reported change.
      if (!Process().addressesFilled) {
        Process().localAddresses = LocalAddresses();
        Process().addressesFilled = true;
      }
    }
    const std::vector<std::string> current = LocalAddresses();
    // With no address at all the baseline stays, so a network that drops and returns with the same
    // address is not a change.
    if (!current.empty()) {
      std::lock_guard<std::mutex> guard(Process().lock);
      const auto& stored = Process().localAddresses;
      // One surviving address is enough to count as unchanged: with A and B stored, B and C is no
      // change, while C alone is one.
      changed = std::none_of(current.begin(), current.end(), [&](const std::string& a) {
        return std::find(stored.begin(), stored.end(), a) != stored.end();
      });
    }
    if (changed && !current.empty()) {
      DLNA_LOG("======== Current IP is change to %s by ID: %d ========", current.front().c_str(), id_);
      OnIPAddressChanged();
      // Locked only after OnIPAddressChanged has returned, because that method takes the same
      // lock.
      std::lock_guard<std::mutex> guard(Process().lock);
      Process().addressesFilled = false;
    }
    monitorPause_.Sleep(1000);
  }
  DLNA_LOG("======== Stop the IP address monitor loop by ID: %d ========", id_);
}

void KTDController::OnIPAddressChanged() {
  if (!chain_->Running()) return;
  PauseAllThread();
  if (auto cp = SharedControlPoint()) {
    DLNA_LOG("======== Clear All Device List by ID: %d ========", id_);
    {
      std::lock_guard<std::mutex> guard(Process().lock);
      Process().renderers.clear();
    }
    // Called with the lock released, since a removal callback would need it.
    cp->ClearDeviceList();
  }
  progressStopped_ = false;
  coverStopped_ = false;
  stopDetectStopped_ = false;
  // Lets a parked login loop search again, in the list that discovery refills.
  rendererSelected_ = false;
  Process().threadsEnabled = true;
  DLNA_LOG("======== Resume All Thread by ID: %d ========", id_);
}

void KTDController::PauseAllThread() {
  Process().threadsEnabled = false;
  // Parks a running login loop: while this is set, the loop looks nothing up and just marks itself
  // stopped.
  rendererSelected_ = true;
  // Waits about 3 s at most (10 x 300 ms), then returns whether or not the threads have parked.
  for (int i = 0; i < 10; ++i) {
    DLNA_LOG("======== isStop4UProgress %d isStop4CDetect %d isStop4LoginL %d isStop4OnStop %d by ID: %d ========",
             progressStopped_ ? 1 : 0, coverStopped_ ? 1 : 0, loginStopped_ ? 1 : 0, stopDetectStopped_ ? 1 : 0, id_);
    if (progressStopped_ && coverStopped_ && loginStopped_ && stopDetectStopped_) {
      DLNA_LOG("======== All thread are paused by ID: %d ========", id_);
      return;
    }
    generalPause_.Sleep(300);
  }
}

// ---- selecting the renderer ----

int KTDController::ConnectOpen(const std::string& address) {
  DLNA_LOG("======== ConnectOpen IP: %s by ID %d ========", address.c_str(), id_);
  if (aborted_) return -1;
  QueryDeviceToIP(address);
  // A session is opened to push media: its server starts now, beside the
  // search for the renderer, on the port the engine publishes on, so that
  // the first push finds it running (a push on another port starts one
  // there). A session that does not come about takes it down again.
  mediaServer_->StartAhead(kDefaultMediaPort);
  // Connected, and the login loop done: the renderer's state, volume and
  // mute are known and its watchers run when the session is handed over
  // (the loop marks the session connected before it asks for them).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // When no renderer matches, the login loop gives up after about 5 s, but connected_ stays false,
  // so the failure is returned at the 10 s deadline. Abort ends the wait early.
  while (!(connected_ && loginStopped_) && !aborted_ && std::chrono::steady_clock::now() < deadline)
    generalPause_.Sleep(5);
  if (!(connected_ && loginStopped_)) {
    StopQueryDevice();
    mediaServer_->End();
    DLNA_LOG("======== ConnectOpen IP: %s failed by ID %d ========", address.c_str(), id_);
    return -1;
  }
  return 0;
}

void KTDController::Abort() {
  DLNA_LOG("======== Abort by ID: %d ========", id_);
  // Set before the wake-ups, so that a woken ConnectOpen finds it and leaves its loop.
  aborted_ = true;
  for (Event* latch : {&actionLatch_, &positionLatch_, &reacquireLatch_}) latch->Abort();
  generalPause_.Wake();
}

void KTDController::QueryDeviceToIP(const std::string& address) {
  // The old session is wound up completely before any flag is reset; clearing closeRequest_
  // earlier would let its threads carry on beside the new login loop.
  JoinCloseThread();
  if (Selected()) CloseDevice();
  CloseLoginLoop();
  {
    std::lock_guard<std::mutex> guard(rendererLock_);
    target_ = address;
  }
  rendererSelected_ = false;
  closeRequest_ = false;
  {
    std::lock_guard<std::mutex> guard(stopLock_);
    closePending_ = false;
  }
  // Cleared before the thread exists, otherwise ConnectOpen could take the true left by the
  // previous loop for the end of this one.
  loginStopped_ = false;
  std::lock_guard<std::mutex> guard(threadLock_);
  loginThread_ = std::thread([this] { LoginLoop(); });
}

void KTDController::StopQueryDevice() {
  CloseLoginLoop();
  std::lock_guard<std::mutex> guard(rendererLock_);
  target_.clear();
  DLNA_LOG("======== StopQueryDevice by ID: %d ========", id_);
}

void KTDController::CloseLoginLoop() {
  DLNA_LOG("======== Close Login Loop by ID: %d ========", id_);
  // Remembers whether a close had been asked for already, so that the end of this method withdraws
  // just its own request.
  const bool request = closeRequest_.exchange(true);
  loginPause_.Wake();
  std::thread login;
  {
    std::lock_guard<std::mutex> guard(threadLock_);
    // Moved out under the lock but joined without it: the login thread takes threadLock_ itself
    // when it starts the watchers, and joining with the lock held would deadlock.
    login = std::move(loginThread_);
  }
  JoinIfRunning(login);
  if (!request && connected_) closeRequest_ = false;  // a session that runs keeps running
  DLNA_LOG("======== Close Login Loop Over by ID: %d ========", id_);
}

void KTDController::LoginLoop() {
  DLNA_LOG("======== Login Loop is Start by ID: %d ========", id_);
  std::string target;
  {
    std::lock_guard<std::mutex> guard(rendererLock_);
    target = target_;
  }
  // Attempts 0 to 10 make eleven passes, 500 ms apart, which gives discovery about 5 s to deliver
  // the renderer. Passes spent parked count as well.
  for (int attempt = 0;; ++attempt) {
    if (rendererSelected_) {
      loginStopped_ = true;
    } else if (SetMainRenderer(target) == 0) {
      DLNA_LOG("======== Finding the DMR by ID: %d ========", id_);
      rendererSelected_ = true;
      closeRequest_ = false;
      connected_ = true;
      OnConnected();
      InitDMRState();
      progress_ = 0;
      playState_ = kNoMedia;
      BindingAllThredFun();
      DLNA_LOG("======== Login Loop is Close by ID: %d ========", id_);
      loginStopped_ = true;
      return;
    } else if (attempt >= 10) {
      DLNA_LOG("======== Login Loop is Return by ID: %d ========", id_);
      loginStopped_ = true;
      return;
    } else {
      DLNA_LOG("======== try to connect for %d time by ID: %d ========", attempt, id_);
    }
    loginPause_.Sleep(500);
    // Tested after the sleep, so the first lookup takes place even if a close is already
    // requested, and a wake from CloseLoginLoop takes effect at once.
    if (closeRequest_) {
      DLNA_LOG("======== Login Loop is Stop by ID: %d ========", id_);
      loginStopped_ = true;
      return;
    }
  }
}

int KTDController::SetMainRenderer(const std::string& address) {
  std::vector<RendererRecord> list;
  {
    std::lock_guard<std::mutex> guard(Process().lock);
    // Searches a copy, so that Process().lock is not held while rendererLock_ is taken.
    list = Process().renderers;
  }
  for (const RendererRecord& r : list) {
    if (r.host == address) {
      DLNA_LOG("======== Set Main DMR Renderer from :%s %s ========", r.host.c_str(), r.friendlyName.c_str());
      std::lock_guard<std::mutex> guard(rendererLock_);
      renderer_ = r;
      friendlyName_ = r.friendlyName;
      return 0;
    }
    DLNA_LOG("======== Comparison failed between :%s %s by ID: %d ========", r.host.c_str(), address.c_str(), id_);
  }
  return -1;
}

bool KTDController::Selected() const {
  std::lock_guard<std::mutex> guard(rendererLock_);
  // The handle alone marks a selection; CloseDevice clears it by assigning an empty record.
  return renderer_.handle != nullptr;
}

// Without a renderer the stored play state means nothing, so unknown is reported whatever it
// holds.
int KTDController::GetPlayState() const { return Selected() ? playState_.load() : kUnknown; }

std::string KTDController::FriendlyName() const {
  std::lock_guard<std::mutex> guard(rendererLock_);
  return friendlyName_;
}

RendererRecord KTDController::Renderer() const {
  std::lock_guard<std::mutex> guard(rendererLock_);
  return renderer_;
}

bool KTDController::FreshRenderer(RendererRecord* out) const {
  const RendererRecord selected = Renderer();
  if (!selected.handle) return false;
  auto cp = SharedControlPoint();
  // Falls back to the record stored at selection when no newer one can be had; false therefore
  // means that nothing is selected, not that the data is old.
  if (!cp || !cp->Refresh(selected, out)) *out = selected;
  return true;
}

void KTDController::InitDMRState() {
  RendererRecord r;
  if (!FreshRenderer(&r)) return;
  const int state = TransportStateNumber(r.transportState);
  // A state name without a number becomes -2, the same value as before any reading.
  transportState_ = state >= 0 ? state : -2;
  transportError_ = r.transportStatus == "ERROR_OCCURRED" ? 1 : 0;
  DLNA_LOG("======== Init DMR State:%s Status:%s by ID: %d ========", r.transportState.c_str(),
           transportError_ == 1 ? "ERROR_OCCURRED" : "OK", id_);
  {
    std::lock_guard<std::mutex> guard(rendererLock_);
    friendlyName_ = r.friendlyName;
  }
  if (r.hasVolume) {
    volume_ = r.volume;
    volumeMin_ = r.volumeMin;
    volumeMax_ = r.volumeMax;
    DLNA_LOG("======== Current Volume: %d  The Max: %d  The Min: %d by ID: %d ========", volume_.load(),
             volumeMax_.load(), volumeMin_.load(), id_);
  } else {
    // The code stands in place of the level, so a reader must tell it from a real volume before
    // calculating with it. Mute is handled alike.
    volume_ = kNotSupported;
    DLNA_LOG("======== Not Supports Volume Ability by ID: %d ========", id_);
  }
  if (r.hasMute) {
    mute_ = r.mute;
    DLNA_LOG("======== The mute state is %s by ID: %d ========", r.mute == 1 ? "mute" : "unmute", id_);
  } else {
    mute_ = kNotSupported;
    DLNA_LOG("======== Not Supports Mute Ability by ID: %d ========", id_);
  }
  // Comes last, so that the reading stored above cannot overwrite something newer that watching
  // brings in.
  if (auto cp = SharedControlPoint()) cp->Watch(r, true);
}

int KTDController::BindingAllThredFun() {
  if (!Selected()) return kNoRenderer;
  DLNA_LOG("======== BindingAllThredFun Start by ID: %d ========", id_);
  // Assigning to a std::thread that is still joinable terminates the process, so the previous
  // watchers have to be joined first.
  JoinWatchers();
  // Lowered before the threads start; done afterwards, it could wipe out the mark of a watcher
  // that ended quickly.
  progressStopped_ = false;
  coverStopped_ = false;
  stopDetectStopped_ = false;
  {
    std::lock_guard<std::mutex> guard(threadLock_);
    progressThread_ = std::thread([this] { RefreshMediaProgress(); });
    coverThread_ = std::thread([this] { CoverDetection(); });
    stopThread_ = std::thread([this] { OnStopDetection(); });
  }
  DLNA_LOG("======== BindingAllThredFun End by ID: %d ========", id_);
  return 0;
}

void KTDController::JoinWatchers() {
  std::thread progress, cover, stop;
  {
    std::lock_guard<std::mutex> guard(threadLock_);
    progress = std::move(progressThread_);
    cover = std::move(coverThread_);
    stop = std::move(stopThread_);
  }
  JoinIfRunning(progress);
  JoinIfRunning(cover);
  JoinIfRunning(stop);
}

// ---- closing ----

void KTDController::CloseAllThread() {
  if (connected_) {
    // Raised before the wake-ups, so that a woken thread finds the request instead of going back
    // to sleep.
    closeRequest_ = true;
    positionLatch_.Wake();
    coverPause_.Wake();
    stopPause_.Wake();
    loginPause_.Wake();
    // Allows about 2 s (10 x 200 ms) for the flags. The joins below follow in any case and have no
    // time limit.
    for (int i = 0; i < 10; ++i) {
      if (progressStopped_ && coverStopped_ && loginStopped_ && stopDetectStopped_) break;
      generalPause_.Sleep(200);
    }
    DLNA_LOG("======== Close All Thread by ID: %d ========", id_);
  } else {
    DLNA_LOG("======== All thread function loop would close by itself due to disconnect by ID: %d ========", id_);
    closeRequest_ = true;
    positionLatch_.Wake();
    coverPause_.Wake();
    stopPause_.Wake();
  }
  std::thread login;
  {
    std::lock_guard<std::mutex> guard(threadLock_);
    login = std::move(loginThread_);
  }
  // The login thread goes first because it starts the watchers; in the other order, new ones could
  // appear after JoinWatchers had run.
  JoinIfRunning(login);
  JoinWatchers();
  DLNA_LOG("======== All thread are close now by ID: %d ========", id_);
}

void KTDController::CloseDevice() {
  // Makes a repeated close harmless: the first one empties the record, so the next returns here.
  if (!Selected()) return;
  DLNA_LOG("======== CloseDevice from %s by ID: %d ========", FriendlyName().c_str(), id_);
  {
    std::lock_guard<std::mutex> guard(rendererLock_);
    target_.clear();
  }
  // The threads end while the renderer is still selected and connected_ still set, as
  // CloseAllThread picks its timed wait by that flag.
  CloseAllThread();
  DLNA_LOG("======== Reset Current Renderer by ID: %d ========", id_);
  RendererRecord old;
  {
    std::lock_guard<std::mutex> guard(rendererLock_);
    // The copy keeps the handle for the Watch call below, which runs after the selection is
    // emptied and without rendererLock_.
    old = renderer_;
    renderer_ = RendererRecord();
  }
  if (auto cp = SharedControlPoint()) cp->Watch(old, false);
  connected_ = false;
  transportState_ = kStopped;
  // The file is withdrawn with the session, and the session's server let
  // go of: nothing stays published.
  mediaServer_->End();
}

void KTDController::StartCloseThread() {
  std::lock_guard<std::mutex> guard(threadLock_);
  // A finished close thread of an earlier session; never a running one, as a
  // session starts only after the previous close thread was joined.
  if (closeThread_.joinable() && closeThread_.get_id() != std::this_thread::get_id()) closeThread_.join();
  closeThread_ = std::thread([this] { CloseDMCStructure(); });
}

void KTDController::JoinCloseThread() {
  std::thread close;
  {
    std::lock_guard<std::mutex> guard(threadLock_);
    // Leaves the member empty, so a later call has nothing to join.
    close = std::move(closeThread_);
  }
  JoinIfRunning(close);
}

std::string KTDController::CurrentUri() const {
  std::lock_guard<std::mutex> guard(mediaLock_);
  return currentUri_;
}

// ---- media facts ----

void KTDController::StoreMediaInfo(std::int64_t duration, std::uint64_t fileSize, std::uint64_t bitRate) {
  std::lock_guard<std::mutex> guard(mediaLock_);
  media_.duration = duration;
  media_.fileSize = fileSize;
  media_.bitRate = bitRate;
}

void KTDController::StoreVideoResolution(int width, int height) {
  std::lock_guard<std::mutex> guard(mediaLock_);
  // Width 1920 and height 1080 are kept as "1920x1080"; the numbers are not checked.
  media_.resolution = std::to_string(width) + "x" + std::to_string(height);
}

void KTDController::StoreRepeatFlag(bool repeat) { repeat_ = repeat; }

// The base part is complete by now, so ID() already gives the final number.
iDLNA::iDLNA() { DLNA_LOG("======== iDLNA Constructor by ID %d ========", ID()); }

void iDLNA::SetMediaInfo(std::int64_t duration, std::uint64_t fileSize, std::uint64_t bitRate) {
  DLNA_LOG("======== Set MediaInfo Parameter by ID %d ========", ID());
  // The setters of this class log and forward to the Store methods, which lock where the value is
  // more than a single atomic.
  StoreMediaInfo(duration, fileSize, bitRate);
}

void iDLNA::SetVideoResolution(int width, int height) {
  DLNA_LOG("======== Set Video resolution by ID %d ========", ID());
  StoreVideoResolution(width, height);
}

void iDLNA::SetRepeatFlag(bool repeat) {
  DLNA_LOG("======== Set Repeat Flag to %d by ID %d ========", repeat ? 1 : 0, ID());
  StoreRepeatFlag(repeat);
  DLNA_LOG("======== Set the repeat flag %d by ID: %d ========", repeat ? 1 : 0, ID());
}

}  // namespace dlna
