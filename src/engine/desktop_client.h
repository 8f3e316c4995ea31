#pragma once
// DesktopClient: the sender engine for one receiver on this PC. It is the
// engine base (login, streams, SDK events) plus what needs the PC: the
// screen and sound capture with its encode, screen-send and audio-send
// threads, image and document sharing, the receiver's remote input, and the
// desktop services and receiver profile (services/) it owns.
//
// Two kinds are made from this one class. The full client (the container's
// "DEFAULT", made on the main thread) owns what belongs to the application:
// the USB-over-IP controller, the PC's mute state restored at the end,
// tablet pairing, the update fetcher, the Wi-Fi manager of a token launch
// and the start-up probe of the receiver named at start. A light client
// (one per further receiver, made on the container's client-creator thread)
// has none of these; every client has its own capture, queues, encoders and
// worker threads, so each receiver gets its own stream. Clients that mirror
// the screen with the same stream settings share one encoding of it
// (SharedVideoEncoder): each still gets the whole stream in its own queue.
//
// Threads. The engine operations come from the client's own thread, from
// pool threads (logins, image sharing) and, for the receiver's requests and
// remote input, from the SDK's threads; control of the pipeline (resources,
// mirroring, sharing, the receiver's requests) is serialised by one lock
// that the SDK's threads take only for a bounded time, so a request that
// comes while a long operation runs is dropped with a log line rather than
// holding the SDK. The capture delivers frames on its own thread into the
// raw frame queue; the encode thread fills the encoded frame queue; the
// screen-send thread empties it into the SDK; the audio-send thread sends
// sound chunks. A frame, sound chunk or request from a receiver that does
// not fit is dropped with a log line.
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/client_engine_base.h"
#include "engine/shared_video_encoder.h"

struct DLCapFrame;
struct ScreenFrame;
class CaptureEngine;
class ContentSharing;
class FrameQueue;
class JpegEncoder;
class VideoEncoder;
class EncodeThread;
class SendScreenThread;
class SendAudioThread;
class AudioManager;
class DesktopServices;
class ReceiverProfile;
class QImage;
namespace Lumacast2 {
class ControlInputBase;
}

// A recursive lock that can also be waited for with a limit (what
// std::recursive_timed_mutex gives), built on a plain mutex and condition so
// that thread checkers see every hand-over.
class RecursiveTimedLock {
 public:
  void lock();
  bool try_lock();
  bool try_lock_for(std::chrono::milliseconds limit);
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id owner_;
  int depth_ = 0;
};

class DesktopClient : public ClientEngineBase {
  Q_OBJECT

 public:
  // What a client is made with beyond its kind; tests and benchmarks point
  // a client at their receivers and at stand-ins. Every member may be left
  // empty: the client then makes its own.
  struct Options {
    // The SDK API object (owned by the client from here on).
    Lumacast2::Lumacast2ClientAPI* api = nullptr;
    // The program's arguments as the file-name and profile look-ups read
    // them; empty: the application's own.
    QStringList arguments;
    // Whether the program's folder lies on a removable drive; empty: asked
    // of the system.
    std::function<bool()> removableDrive;
    // The capture engine of the screen (shared between clients with the
    // same picture) and of a document window; empty: the X server's.
    std::function<std::unique_ptr<CaptureEngine>()> screenCapture;
    std::function<std::unique_ptr<CaptureEngine>()> windowCapture;
    // The remote-input injector and the document opener; empty: XTest and
    // the desktop's handlers.
    std::function<std::unique_ptr<Lumacast2::ControlInputBase>()> inputInjector;
    std::function<std::unique_ptr<ContentSharing>()> contentSharing;
    // The services and the profile handling; empty: makeDesktopServices
    // and makeReceiverProfile.
    std::function<std::unique_ptr<DesktopServices>(DesktopClient&, bool full)> services;
    std::function<std::unique_ptr<ReceiverProfile>(DesktopClient&, bool full)> profile;
  };

  // Thumbnails are clamped to this box (a receiver names their size).
  static constexpr int kMaxThumbnailWidth = 1920;
  static constexpr int kMaxThumbnailHeight = 1080;
  // Sound goes in chunks of this many bytes of 16-bit PCM.
  static constexpr int kAudioChunkBytes = 11008;

  // parent is not used (the client has no Qt parent); full only for the
  // container's "DEFAULT" client.
  DesktopClient(QObject* parent, bool full);
  DesktopClient(QObject* parent, bool full, Options options);
  ~DesktopClient() override;

  bool isFullClient() const { return mFull; }
  // The program runs from a removable drive or was given a profile.
  bool tokenLaunch() const { return mTokenLaunch.load(); }
  // The program's own file name carries a receiver address.
  bool addressInFileName() const { return mAddressInFileName.load(); }
  QString profilePath() const;
  DesktopServices* services() const { return mServices.get(); }
  ReceiverProfile* receiverProfile() const { return mProfile.get(); }

  // ---- ClientEngine (in the interface's order) ----
  void logout(Device* device) override;
  void sendImagePath(Device* device, QString path, QRect rect, int rotation) override;
  void stopSendImage(Device* device, int streamId) override;
  void stopSendImage(Device* device) override;
  void startMirroring(Device* device) override;
  void stopMirroring(Device* device) override;
  void startRoomvia() override;
  void stopRoomvia() override;
  void unregisterHotkey() override;
  void registerHotkey(unsigned int id, QString keys) override;
  void registerHotkey() override;
  QString getCurrentKeyFromCode(unsigned int code) override;
  bool isAZERTYKeyboard() override;
  void setAudioProjecton(bool on) override;
  void mutePC(bool mute) override;
  bool isSwitchAudioDevice() override;
  bool setUoIP(bool on, QString ip) override;
  bool isToken() override;
  void getUpdateInfo() override;
  void setServerForUpdate(QString address) override;
  QString getAppVersion() override;
  void updateApp() override;
  void stopDownloadApp() override;
  void checkForUpdate(bool explicitCheck) override;
  bool activateExtendDisplay(bool on) override;
  bool setExtendDisplay(bool on) override;
  void reInitializMirroringResources() override;
  void screenShot(Device* device, QString path) override;
  void setTabwing(bool on, QString code) override;
  Q_INVOKABLE QString getUserName() override;
  void showDeviceInfo(QString ip) override;
  void downloadDriver(int type) override;
  void setDeviceProfileLoginOnly() override;
  qint64 getMediaDuration(QString path) override;

  // ---- the pipeline's steps (run by the worker threads) ----
  // The function given to the capture engine.
  static std::int32_t captureCallback(DLCapFrame* frame, void* client);
  // One captured frame, on the capture thread: copied into the raw queue,
  // or dropped when the queue is full or the frame does not fit its buffer.
  void onCapturedFrame(const std::uint8_t* pixels, std::int32_t size, std::int32_t width, std::int32_t height,
                       std::int64_t timeStamp);
  // One encode step (encode thread) and one send step (screen-send thread).
  void onCheckCapturedFrame();
  void onCheckEncodedFrame();
  // The encode thread sleeps here while neither mirroring nor thumbnails run.
  void waitForEncodeWork(const std::atomic<bool>& stop);

  // ---- mirroring resources (each successful login prepares them) ----
  void initMirroringResources();
  void releaseMirroringResources();
  void startSharingContent(QString path);
  void stopSharingContent();

  // What the pipeline did so far (tests and benchmarks read it).
  struct PipelineStats {
    std::uint64_t captured = 0;       // frames the capture delivered
    std::uint64_t capturedQueued = 0; // of those, queued for encoding
    std::uint64_t droppedNoFit = 0;   // delivered frames that did not fit
    std::uint64_t encoded = 0;
    std::uint64_t keyFrames = 0;
    std::uint64_t sent = 0;           // frames SendVideo took
    std::uint64_t sendFailed = 0;
    std::uint64_t thumbnails = 0;
    std::uint64_t audioChunks = 0;
    std::uint64_t audioDropped = 0;
  };
  PipelineStats pipelineStats() const;
  bool mirroring() const { return mMirroring.load(); }
  // The size the send stream was started with (the encoded frames' size).
  QSize streamSize() const { return QSize(mStreamWidth.load(), mStreamHeight.load()); }
  bool everyFrameKey() const { return mEveryFrameKey.load(); }
  // Whether the stream comes from an encoding shared with other clients.
  bool encoderShared() const { return mEncoderShared.load(); }
  QSize thumbnailSize() const;
  qint64 thumbnailIntervalMs() const;
  bool thumbnailsRequested() const { return mThumbnailsRequested.load(); }
  // Whether an audio-send thread runs now, and whether sound goes with the
  // screen when mirroring starts.
  bool audioSending() const;
  bool soundProjected() const { return audioProjection.load(); }
  // Called with each encoded frame as it is handed to SDK (screen-send
  // thread): time stamp of its capture, whether it was a key frame, its
  // size, and when the capture handed it over (steady clock, microseconds).
  using SentFrameObserver = std::function<void(std::int64_t captureMs, bool key, int size, std::int64_t captureUs)>;
  void setSentFrameObserver(SentFrameObserver observer);

 public slots:
  // ---- the SDK's events (the engine base connects them directly) ----
  bool onSenderStart(int nStreamID, Lumacast2::ScreenParamType* pScreenParam,
                     Lumacast2::LayoutActionTypeEnum nLayoutAction) override;
  bool onSenderRequestChangeScreenParam(int nStreamID, Lumacast2::ScreenParamType ScreenParam) override;
  bool onSenderRequestFullFrame(int nStreamID) override;
  void onSenderTouchNotification(int nStreamID, Lumacast2::TouchNotificationParams params) override;
  void onSenderKeyboardNotification(int nStreamID, Lumacast2::KeybordNotificationParams params) override;
  void onSenderKeyboardStringNotification(int nStreamID, std::string stringCode) override;
  void onSenderMouseNotification(int nStreamID, Lumacast2::MouseNotificationParams params) override;
  void onSenderABSMouseNotification(int nStreamID, int x, int y) override;
  int onSenderRequestThumbnail(int nStreamID, Lumacast2::VideoParamType ThumbnailParam) override;
  void onSenderStopThumbnail(int nStreamID) override;

  // ---- slots of the desktop services (forwarded to services/) ----
  virtual void onHotkeyEvent(int id);
  virtual void onCurlFinish();
  void onContentClosed();
  void onTabwingConnect(QHostAddress address);
  void onImageReceived(Device* device, QImage* image);
  void onGetIPAddress();
  void onShowUoIPMessage();
  void onFinishedToReceiveFile();
  void onWiFiConnectionComplete();
  void onWiFiConnectionFailed();
  void onLoginResult(Device* device, LoginResultCode result);
  void onSoftwareUpdateResult(QString version, int code);
  void onSoftwareUpdateProgressChange(qint64 received, qint64 total);

 protected:
  void startRecvThread(Device* device) override;
  void stopRecvThread() override;

 private:
  using ControlLock = std::unique_lock<RecursiveTimedLock>;

  void construct();
  // The control lock for a request that comes on an SDK thread: taken for a
  // bounded time; false (with a log line) when it could not be.
  bool lockForRequest(ControlLock& lock, const char* request);
  // Restarts the capture at the size the stream wants (caller holds the
  // control lock and has stopped the capture).
  bool openScreenCapture(int width, int height);
  // A start whose stream the receiver took but whose screen cannot be
  // captured: the stream is closed again and the failure reported.
  void abandonMirroringStart(Device* device);
  // Makes the capture engine the screen's (after a document window's).
  void ensureScreenEngine();
  void startCapture();
  void stopCapture();
  void wakeEncoder();
  void stopAudioThread();
  void startAudioThread();
  void joinSendScreenThread();
  void drainQueues();
  void sendThumbnailIfDue(const ScreenFrame& raw);
  // The stream's encoder (caller holds the control lock): JPEG for the
  // quarters, else a share of an encoding of the same settings when there
  // is one to have, else an H.264 encoder of the client's own.
  void chooseScreenEncoder(int width, int height, int layout);
  bool joinSharedEncoder(int width, int height, int layout);
  void leaveSharedEncoder();
  bool remoteInputAllowed(bool keyboard, const char* kind);
  int generation();

  const bool mFull;
  Options mOptions;

  // Control of the pipeline: resources, mirroring, sharing and the
  // receiver's requests.
  RecursiveTimedLock mControlLock;

  // Capture and encoding.
  std::unique_ptr<CaptureEngine> mCapEngine;
  bool mCapEngineIsWindow = false;
  std::unique_ptr<FrameQueue> mRawQueue;
  std::unique_ptr<FrameQueue> mEncodedQueue;
  std::unique_ptr<VideoEncoder> mVideoEncoder;  // under mEncoderLock, with the next three
  int mVideoCodec = 0;
  int mJpegSourceWidth = 0;
  int mJpegSourceHeight = 0;
  // A share of an encoding (under the control lock): while it is held the
  // client has no video encoder of its own. Declared after the queues it
  // fills, so that it goes before them.
  struct SharedVideoSink;
  std::shared_ptr<SharedVideoSink> mSharedVideoSink;  // shared: its type is complete only where it is made
  std::unique_ptr<SharedVideoEncoder::Membership> mSharedVideo;
  std::atomic<bool> mEncoderShared{false};
  EncodeThread* mEncodeThread = nullptr;
  SendScreenThread* mSendScreenThread = nullptr;
  SendAudioThread* mSendAudioThread = nullptr;
  std::atomic<int> mCaptureWidth{-1};
  std::atomic<int> mCaptureHeight{-1};
  std::int64_t mPreviousFrameTime = 0;  // capture thread
  bool mHavePreviousFrame = false;      // capture thread
  std::atomic<bool> mMirroring{false};
  std::atomic<bool> mKeyFrameRequested{false};
  std::atomic<bool> mEveryFrameKey{false};
  std::mutex mEncoderLock;
  // Consumers of the raw queue: the encode step, and stopMirroring draining.
  std::mutex mRawConsumerLock;
  std::mutex mEncodeWakeLock;
  std::condition_variable mEncodeWake;
  std::atomic<bool> mExtendDisplayMode{false};

  // Thumbnails: the request (under mThumbnailLock) and the encode thread's
  // own encoder and buffer.
  mutable std::mutex mThumbnailLock;
  int mThumbnailWidth = 320;
  int mThumbnailHeight = 180;
  qint64 mThumbnailIntervalMs = 10000;
  qint64 mLastThumbnailTime = 0;
  std::atomic<bool> mThumbnailsRequested{false};
  std::unique_ptr<JpegEncoder> mThumbnailEncoder;
  std::vector<std::uint8_t> mThumbnailBuffer;

  // Sharing and remote input.
  std::atomic<bool> mDocumentSharing{false};
  std::unique_ptr<ContentSharing> mContentSharer;
  std::unique_ptr<Lumacast2::ControlInputBase> mControlInput;
  std::mutex mInputLock;

  // Start-up facts.
  std::atomic<bool> mTokenLaunch{false};
  std::atomic<bool> mAddressInFileName{false};
  mutable std::mutex mPathLock;
  QString mProfilePath;

  // Services it owns.
  std::unique_ptr<AudioManager> mAudioManager;
  std::unique_ptr<DesktopServices> mServices;
  std::unique_ptr<ReceiverProfile> mProfile;

  // Counters (PipelineStats, kept as atomics).
  struct Counters;
  std::unique_ptr<Counters> mCounters;
  std::mutex mObserverLock;
  SentFrameObserver mSentFrameObserver;
};
