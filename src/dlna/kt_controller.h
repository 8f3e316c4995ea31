#pragma once
// KTDController: drives one UPnP AV media renderer for a media push. It finds
// the renderer whose location host is the receiver's address, publishes the
// file over the local HTTP server with a DIDL-Lite description, and sends the
// transport and rendering actions, each answered through a response latch.
// Three watchers (progress, cover, stop detection) follow the playback once a
// renderer is selected and end a session through OnStop.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "dlna/didl_lite.h"
#include "dlna/dlna_event.h"
#include "dlna/renderer_control_point.h"

namespace dlna {

class SessionMediaServer;

// Result codes of the controller.
constexpr int kActionFailed = static_cast<int>(0xFF9C607B);
constexpr int kActionTimedOut = static_cast<int>(0xFF9C607A);
constexpr int kNoRenderer = static_cast<int>(0xFF9C6079);
constexpr int kNotSupported = static_cast<int>(0xFF9C6078);
constexpr int kDeviceBusy = static_cast<int>(0xFF9C6077);
constexpr int kVideoUnsupported = static_cast<int>(0xFF9C6076);
constexpr int kAudioUnsupported = static_cast<int>(0xFF9C6075);
constexpr int kResolutionTooLarge = static_cast<int>(0xFF9C6073);

// Play states.
enum PlayState : int { kPlaying = 0, kStopped = 1, kPaused = 2, kRecording = 3, kTransitioning = 4, kNoMedia = 5,
                       kUnknown = 6 };
const char* TransportStateName(int state);

// Stop reasons.
enum StopReason : int { kReasonEnd = -1, kReasonRendererGone = -2, kReasonStopped = -3, kReasonCovered = -4 };

constexpr int kDefaultMediaPort = 1041;

class KTDController {
 public:
  KTDController();
  virtual ~KTDController();
  KTDController(const KTDController&) = delete;
  KTDController& operator=(const KTDController&) = delete;

  // ---- hooks ----
  virtual void OnHook1(int) {}
  virtual void OnDisconnected(int /*reason*/) {}
  virtual void OnStopped(int /*reason*/) {}
  virtual void OnConnected() {}
  virtual void OnHook2(int, int) {}

  // ---- the operations the engine uses ----
  void DeviceDiscover(const std::string& receiverAddress);
  int ConnectOpen(const std::string& receiverAddress);
  bool IsConnected() const { return connected_; }
  // Gives up every wait for the renderer (its owner is going): a connect or
  // an action waiting for an answer ends at once as failed, and so does
  // every later one. Any thread; cannot be undone.
  void Abort();
  // path: the file (Unicode); address: the PC's IPv4 as the renderer sees it.
  int MediaSourceByLocalFile(const std::wstring& path, const std::string& address, int port, int mediaClass);
  int Play();
  int PauseResume();
  int Stop();
  int SeekMediaFile(unsigned seconds);
  int SetVolLevel(int level);
  int GetVolLevel();
  int GetMaxVolLevel();
  int GetMinVolLevel();
  int SetMuteState();
  int GetMuteState();
  int GetMediaDuration();
  int GetMediaProgress();
  int GetPlayState() const;
  int ID() const { return id_; }
  // The last stop reason given to OnStop or OnDisconnect (0 before any).
  int LastStopReason() const { return lastStopReason_; }

  // ---- media facts (Part of the media check and the engine's own values) ----
  void StoreMediaInfo(std::int64_t durationSeconds, std::uint64_t fileSize, std::uint64_t bitRate);
  void StoreVideoResolution(int width, int height);
  void StoreRepeatFlag(bool repeat);
  // CheckMediaFile: reads the file through MediaInfo, refuses what renderers
  // do not play and keeps class, duration, size, bit rate and resolution.
  int CheckMediaFile(const std::wstring& path, int mediaClass);
  // The URL the file is published under; 0 or a publisher code.
  int GenerateMediaURI(const std::wstring& path, std::string* url, const std::string& address, int port);
  bool BuildMetaData(const std::string& url, std::string* metadata);
  const MediaDescription& Media() const { return media_; }
  std::string CurrentUri() const;

 protected:
  // The watchers (playback watchers).
  void RefreshMediaProgress();
  void CoverDetection();
  void OnStopDetection();
  void OnStop(int reason);
  void OnDisconnect(int reason);
  void CloseDMCStructure();
  // Stops every thread that may call a hook. A class that overrides a hook
  // calls this first in its destructor; the base destructor calls it too.
  void EndThreads();

 private:
  struct Liveness;

  // process-wide control point plumbing
  static void AddRenderer(const RendererRecord& record);
  static void RemoveRenderer(const RendererRecord& record);
  void StartIpMonitor();
  void IpAddressMonitor();
  void OnIPAddressChanged();
  void PauseAllThread();

  // selection
  void QueryDeviceToIP(const std::string& address);
  void StopQueryDevice();
  void LoginLoop();
  int SetMainRenderer(const std::string& address);
  void InitDMRState();
  int BindingAllThredFun();
  void CloseDevice();
  void CloseAllThread();
  void CloseLoginLoop();
  bool Selected() const;
  RendererRecord Renderer() const;
  std::string FriendlyName() const;
  bool FreshRenderer(RendererRecord* out) const;

  // actions
  using Handler = std::function<void(int result, const ReplyValues&)>;
  void Send(UpnpService service, const char* action, ActionArguments in, std::vector<std::string> out,
            Event& latch, std::uint64_t ticket, Handler handler);
  // The waits of an action whose latch round is ticket.
  int WaitLong(std::uint64_t ticket);
  int WaitShort(Event& latch, std::uint64_t ticket, int stepMs, int count);
  int PlayEx();
  int PauseResumeEx();
  int StopEx(bool quick = false);
  // StopEx in two halves: the request sent (0, or busy with the busy line
  // logged), and the wait for its answer.
  int SendStop(std::uint64_t* ticket);
  class PendingStop;
  int AwaitStop(std::uint64_t ticket);
  // settleMs: how long the Stop sent before is given to take (the renderer
  // neither playing nor transitioning); 0 when nothing is left to settle.
  int SetUri(const std::string& uri, const std::string& metadata, int settleMs = 500);
  int SeekEx(unsigned seconds);
  int SetMuteEx(int mute);
  int SetVolLevelEx(int level);
  int GetMediaProgressEx();
  int ReAcquireDMRState();
  bool HandlerMayRun(const char* what);
  void AdoptRendererState(const RendererRecord& fresh);
  void ExpectRendererState(int state);
  int AskTransportState(int timeoutMs);
  // The same question in two halves: asked now, its answer taken later
  // (-1 when none came within timeoutMs of the wait).
  struct StateQuery;
  std::shared_ptr<StateQuery> AskTransportStateLater(int timeoutMs);
  static int StateAnswer(const std::shared_ptr<StateQuery>& query, int timeoutMs);
  int SettleBound(const std::shared_ptr<StateQuery>& before);
  bool SettleRenderer(const std::function<bool(int)>& settled, int boundMs);
  void AwaitExpectedState(int result, int boundMs);

  // threads
  void JoinWatchers();
  void StartCloseThread();
  void JoinCloseThread();

  std::shared_ptr<Liveness> liveness_;
  int id_ = 0;
  std::unique_ptr<ControlPointChain> chain_;
  bool ownsControlPoint_ = false;

  mutable std::mutex rendererLock_;
  RendererRecord renderer_;          // the selected renderer (handle empty when none)
  std::string target_;               // receiver address wanted
  std::string friendlyName_;

  std::atomic<bool> connected_{false}, rendererSelected_{false}, closeRequest_{false}, destructing_{false};
  std::atomic<bool> aborted_{false};
  std::atomic<bool> actionInFlight_{false}, playbackStarted_{false}, stoppedByEvent_{false}, seeking_{false};
  // Our own Stop of media that played: the stop watcher's next pass that
  // reads STOPPED ends the media even when it never saw it play (a play,
  // pause and stop may all fit between two of its passes).
  std::atomic<bool> stoppedByAction_{false};
  std::atomic<bool> endReached_{false}, stopSeen_{false}, insideMediaSource_{false}, repeat_{false};
  std::atomic<bool> progressStopped_{true}, coverStopped_{true}, loginStopped_{true}, stopDetectStopped_{true};
  std::atomic<int> playState_{kStopped}, transportState_{-2}, transportError_{-2};
  std::atomic<int> mute_{-2}, volume_{-2}, desiredVolume_{0}, volumeMin_{0}, volumeMax_{100};
  std::atomic<int> lastResult_{0}, lastStopReason_{0};
  std::atomic<std::int64_t> progress_{0}, relativeTime_{0}, seekTarget_{0}, seekRestore_{0};
  std::atomic<int> timeoutCounter_{0};
  std::atomic<std::int64_t> actionDoneAt_{0};  // steady ms of the last answered action
  // The state the last answered Play, Pause or Stop leads to, until the
  // renderer reports it or the grace time ends (-1: none).
  static constexpr std::int64_t kStateGraceMs = 10000;
  std::atomic<int> expectedState_{-1};
  std::atomic<std::int64_t> expectedUntil_{0};

  mutable std::mutex mediaLock_;
  MediaDescription media_;
  std::string fileName_;
  std::string currentUri_, playingUrl_, metadata_;

  Event actionLatch_, positionLatch_, reacquireLatch_, loginPause_, coverPause_, stopPause_, generalPause_;
  Event monitorPause_;
  std::uint64_t actionTicket_ = 0;

  std::mutex threadLock_;
  std::thread loginThread_, progressThread_, coverThread_, stopThread_, closeThread_;
  std::thread ipMonitor_;
  std::atomic<bool> ipMonitorRun_{false};

  std::mutex stopLock_;
  bool closePending_ = false;  // one close per session: the first reason wins

  // The session's media server (started as the session opens, kept
  // between its pushes, let go of at its end).
  std::unique_ptr<SessionMediaServer> mediaServer_;

  // The last file the media check passed, with what it found: kept while
  // the file is the same one with the same size and times.
  struct CheckedFile {
    std::wstring path;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const CheckedFile& other) const;
  };
  static bool StampOf(const std::wstring& path, CheckedFile* stamp);
  std::mutex checkedLock_;
  bool checkedValid_ = false;
  CheckedFile checked_;
  MediaDescription checkedMedia_;
  std::string checkedName_;
};

// iDLNA: the media-push interface the engine holds.
class iDLNA : public KTDController {
 public:
  iDLNA();
  virtual void SetMediaInfo(std::int64_t durationSeconds, std::uint64_t fileSize, std::uint64_t bitRate);
  virtual void SetVideoResolution(int width, int height);
  virtual void SetRepeatFlag(bool repeat);
};

}  // namespace dlna
