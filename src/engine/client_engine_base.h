#pragma once
// ClientEngineBase: the engine for one receiver connection over the SDK's
// API object, which hides the three receiver generations. It logs in (by
// device, address, host name, or by address with mirroring to follow),
// drives discovery and the send and receive streams, and relays the SDK's
// events as the engine's signals. What needs the PC itself (capture,
// encoders, input injection, desktop services) is left to virtual operations
// the desktop client overrides.
//
// Threads: logins block for seconds and run on a pool thread; the SDK's
// events reach the slots below directly on the SDK's own threads (their
// return values go back to the SDK), and the signals the slots emit reach
// listeners on the listeners' threads. Discovery results arrive on the
// discovery service's callback thread. Devices the engine makes are handed
// to the engine's own thread. State shared between those threads is atomic
// or locked; the receiver's records are read through copies.
//
// A derived class whose overrides the SDK may call (the event slots) calls
// shutdownSdk() first in its destructor, so that no SDK thread reaches it
// while it is being destroyed.
#include <QMutex>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "discovery/i_discovery.h"
#include "engine/client_engine.h"
#include "facade/api/lumacast2_client_api.h"

class QQmlContext;
class ProgressUpdateThread;
class QTimer;
class UsageReportClient;
class DiscoveryListenerWrapper;
namespace dlna {
class DLNAClient;
}

class ClientEngineBase : public ClientEngine, public tuapi::IDiscovery::EventListener {
  Q_OBJECT

 public:
  // The context is not used. Nothing connects and no thread starts here.
  explicit ClientEngineBase(QQmlContext* context);
  ~ClientEngineBase() override;

  // ---- ClientEngine ----
  void startDiscovery() override;
  void stopDiscovery() override;
  void loginByIP(QString ip, QString loginCode) override;
  void loginByName(QString hostName) override;
  void login(Device* device, QString loginCode) override;
  void logout(Device* device) override;
  bool isConnected(QString ip) override;
  void disconnectByIP(QString ip) override;
  QString getIpByName(QString hostName) override;
  void mirroringByIP(QString ip, QString loginCode, bool mirroring, bool tabwing) override;
  void startSendImage(Device* device) override;
  void sendImage(Device* device, QImage image, QRect rect, int rotation) override;
  void sendImage(Device* device, unsigned char* data, int width, int height, int format) override;
  void sendImagePath(Device* device, QString path, QRect rect, int rotation, int page) override;
  void sendImagePath(Device* device, QString path, QRect rect, int rotation) override;
  void sendImageById(Device* device, QString identifier, QRect rect, int rotation) override;
  void stopSendImage(Device* device, int streamId) override;
  void stopSendImage(Device* device) override;
  void startMirroring(Device* device) override;
  void pauseMirroring(Device* device) override;
  void resumeMirroring(Device* device) override;
  void stopMirroring(Device* device) override;
  void startReceive(Device* device) override;
  void stopReceive(Device* device) override;
  void sendPoint(Device* device, int x, int y) override;
  QStringList getVideoFolderList() override;
  int getVideoAmount(QString folder) override;
  QStringList getVideos(QString folder) override;
  QString getVideoFileByIdentifier(QString folder, QString identifier) override;
  void startCameraSharing(Device* device, QSize size) override;
  void sendCameraFrame(Device* device, QVideoFrame frame) override;
  void stopCameraSharing(Device* device) override;
  QString saveImageToAlbum(QString path) override;
  int setDlnaVideo(QString rendererAddress, QString fileUrl) override;
  int setDlnaPlayingState(ClientInfo::StreamState state) override;
  int seekDlnaVideo(int seconds) override;
  int getDlnaVolume() override;
  int setDlnaVolume(int level) override;
  void showProgressDialog() override;
  void hideProgressDialog() override;
  bool changeLayoutType(int layout) override;
  void switchAutoLayout() override;
  void startRoomvia() override;
  void stopRoomvia() override;
  void closestRoomvia(Device* device) override;
  void unregisterHotkey() override;
  void registerHotkey(unsigned int id, QString keys) override;
  void registerHotkey() override;
  QString getCurrentKeyFromCode(unsigned int code) override;
  bool isAZERTYKeyboard() override;
  void setAudioProjecton(bool on) override;
  void mutePC(bool mute) override;
  bool isMutePC() override;
  bool isSwitchAudioDevice() override;
  void switchAudioProjection() override;
  void setRemoteControl(bool enableRemote, bool enableMouseAndTouch, bool allowKeyboard) override;
  bool isRemoteControl() override;
  void setUoIPFlag(bool on) override;
  bool setUoIP(bool on, QString ip) override;
  bool isToken() override;
  void getUpdateInfo() override;
  void setServerForUpdate(QString address) override;
  QString getAppVersion() override;
  void updateApp() override;
  void stopDownloadApp() override;
  void checkForUpdate(bool explicitCheck) override;
  int startModeration(Device* device, QString password) override;
  int stopModeration(Device* device) override;
  int startStream(Device* device, int streamId, int layout) override;
  int stopStream(Device* device, int streamId) override;
  int closeStream(Device* device, int streamId) override;
  bool activateExtendDisplay(bool on) override;
  bool setExtendDisplay(bool on) override;
  void reInitializMirroringResources() override;
  void screenShot(Device* device, QString path) override;
  void setTabwing(bool on, QString code) override;
  void setWebSlide(bool on) override;
  void setUserName(QString name) override;
  QString getUserName() override;
  void shareIntent() override;
  void setKeepAspectRatio(bool keep) override;
  void showDeviceInfo(QString ip) override;
  void setLog() override;
  void downloadDriver(int type) override;
  bool isConnectWithLMCv1(Device* device) override;
  bool isConnectWithLMCv2(Device* device) override;
  bool isSupportCurrentOS(Device* device) override;
  bool isTabwing(Device* device) override;
  bool isDlnaSupported(Device* device) override;
  bool isModerationSupported(Device* device) override;
  void setDeviceProfileLoginOnly() override;

  // ---- the engine base's own operations ----
  virtual QImage getVideoThumbnailByIdentifier(QString identifier);
  virtual qint64 getMediaDuratoinByIdentifier(QString identifier);
  virtual int pauseResumeDlnaVideo();
  // On a first-generation connection, looks for the receiver's renderer.
  virtual int startDlnaDiscovery(QString ip);
  virtual int setDlnaMuteState();
  virtual int getDlnaMuteState();
  virtual qint64 getMediaDuration(QString path);
  virtual void setDlnaRepeat(bool repeat);
  virtual int getDlnaMaxVolume();
  virtual int getDlnaMinVolume();
  // Whether address lies in local's subnet under mask (dotted IPv4 texts; a
  // text that is not four numbers counts as 0.0.0.0).
  static bool isInSameSubnet(const QString& address, const QString& local, const QString& mask);
  // Where setLog opens the SDK's log: "LumacastSDK_<renderer>.log" in the
  // program's private log folder (made when missing); empty without one.
  QString sdkLogPath() const;
  // The receiver's records as the last connect or login read them. The
  // pointers stay valid for the engine's life; read them while no login
  // runs (or take the copies below).
  virtual Lumacast2::BaseStationProperty* getBaseStationProperty();
  virtual Lumacast2::BaseStationCapability* getBaseStationCapability();
  Lumacast2::BaseStationProperty baseStationProperty() const;
  Lumacast2::BaseStationCapability baseStationCapability() const;

  // Starts the send stream (id 0) with the codec the layout asks for: H.264
  // for the automatic and full-screen layouts, JPEG for the quarters. The
  // frame size the stream wants, or (-1, -1) when it did not start (the
  // SDK's code then went out as mirrorResult or sendImageResult).
  QSize startSendVideo(Device* device, int width, int height, int layout);
  void stopSendVideo(Device* device);

  // The API object the desktop client sends its frames through (owned here).
  Lumacast2::Lumacast2ClientAPI* sdkClient() const { return mLMCClient; }
  // The device of the last successful login (never cleared, not owned).
  Device* currentDevice() const { return mCurrentDevice.load(); }
  // The layout the next stream start asks for.
  int layoutType() const { return mLayoutType.load(); }

  // ---- tuapi::IDiscovery::EventListener (the discovery service's thread) ----
  void onNewDevice(const tuapi::BaseUnitProperties& device) override;
  void onErrorOccurred(const std::string& text) override;

 public slots:
  // The SDK's events, connected directly (they run on the SDK's threads).
  virtual void onLMCConnectClose();
  virtual void onLMCForwardMessage(int nRecipientID, size_t nSize, const char* sSendMessage,
                                   std::string& strReplyMessage);
  virtual bool onSenderStart(int nStreamID, Lumacast2::ScreenParamType* pScreenParam,
                             Lumacast2::LayoutActionTypeEnum nLayoutAction);
  virtual void onSenderStop(int nStreamID);
  virtual void onSenderPause(int nStreamID);
  virtual void onSenderResume(int nStreamID);
  virtual void onSenderResolutionChanged(int nStreamID, uint nWidth, uint nHeight);
  virtual bool onSenderRequestChangeScreenParam(int nStreamID, Lumacast2::ScreenParamType ScreenParam);
  virtual bool onSenderRequestMute(int nStreamID, bool bMute);
  virtual bool onSenderRequestFullFrame(int nStreamID);
  virtual void onSenderDisconnect(int nStreamID);
  virtual void onSenderVideoDisconnect(int nStreamID);
  virtual void onSenderAudioDisconnect(int nStreamID);
  virtual void onSenderPointerNotification(int nStreamID, Lumacast2::PointerParamType PointerParam);
  virtual void onSenderTouchNotification(int nStreamID, Lumacast2::TouchNotificationParams params);
  virtual void onSenderKeyboardNotification(int nStreamID, Lumacast2::KeybordNotificationParams params);
  virtual void onSenderKeyboardStringNotification(int nStreamID, std::string stringCode);
  virtual void onSenderMouseNotification(int nStreamID, Lumacast2::MouseNotificationParams params);
  virtual void onSenderABSMouseNotification(int nStreamID, int x, int y);
  virtual int onSenderRequestThumbnail(int nStreamID, Lumacast2::VideoParamType ThumbnailParam);
  virtual void onSenderStopThumbnail(int nStreamID);
  virtual void onSenderThumbnailDisconnect(int nStreamID);
  virtual bool onSenderPeerGenderChanged(int nStreamID);
  virtual void onModerationStartResult(int nErrorCode, int nClientID);
  virtual void onModerationStreamStatusChanged(Lumacast2::ModerationStreamStatus newStreamStatus);
  virtual void onModerationThumbnail(int nGlobalStreamID, Lumacast2::VideoFrame thumbnail);
  virtual void onModerationClientLoggedIn(Lumacast2::ModerationClientInformation info);
  virtual void onModerationClientLoggedOut(int nClientID);
  virtual void onModerationStateChanged(Lumacast2::ModerationState nModerationState,
                                        Lumacast2::ModeratorInformation moderatorInfo);
  // Fed by the first-generation discovery timer.
  virtual void onStopLumacastV1Discovery();

 protected:
  // As the public constructor, with the API object given (owned from here
  // on); tests hand in one whose operations they script.
  ClientEngineBase(QQmlContext* context, Lumacast2::Lumacast2ClientAPI* api);

  // Hooks of the camera and receive paths; here they only log.
  virtual void startVideoEncoder(int width, int height);
  virtual void stopVideoEncoder();
  virtual void startSendCameraThread(int width, int height, int preferredWidth, int preferredHeight,
                                     Lumacast2::LayoutActionTypeEnum layout);
  virtual void stopSendCameraThread();
  virtual void prepareCameraFrame(QVideoFrame frame);
  virtual void startRecvThread(Device* device);
  virtual void stopRecvThread();
  virtual void connectLMCClientSignals(Lumacast2::Lumacast2ClientAPI* api);
  virtual void disconnectLMCClientSignals(Lumacast2::Lumacast2ClientAPI* api);

  // Disconnects the SDK's events and deletes the API object (which closes
  // every stream, disconnects and joins the SDK's threads). Idempotent.
  void shutdownSdk();

  // The OS type put into the sender property (the desktop client sets 10).
  std::atomic<int> mOSType{0};
  std::atomic<int> mStreamWidth{-1};
  std::atomic<int> mStreamHeight{-1};
  std::atomic<bool> mEnableRemote{false};
  std::atomic<bool> mEnableMouseAndTouch{false};
  std::atomic<bool> mAllowKeyboard{false};
  std::atomic<bool> mTabwing{false};
  std::unique_ptr<dlna::DLNAClient> mDLNAClient;

 private:
  enum class LoginForm { Listed, ByAddress, Mirroring };
  class DlnaStopRelay;
  friend class ProgressUpdateThread;

  void construct(Lumacast2::Lumacast2ClientAPI* api);
  void runLogin(LoginForm form, Device* listed, const QString& ip, const QString& loginCode, bool mirroring);
  void refreshRecords(const Lumacast2::BaseStationProperty& property,
                      const Lumacast2::BaseStationCapability& capability);
  // Hands a device made on another thread to the engine's thread.
  void adopt(Device* device);
  void armV1DiscoveryTimer();
  int protocolType() const;
  QString userName() const;
  // The media push's play position into the state record (progress thread).
  void refreshDlnaProgress();
  // Stops and deletes the progress thread (caller holds mDlnaLock, or no
  // other thread reaches the push any more).
  void stopProgressThread();

  std::unique_ptr<UsageReportClient> mAnalytics;
  Lumacast2::Lumacast2ClientAPI* mLMCClient = nullptr;
  std::unique_ptr<QMutex> mCameraMutex;
  std::atomic<int> mLayoutType{ClientInfo::AUTO_LAYOUT};
  std::atomic<int> mCameraWidth{-1};
  std::atomic<int> mCameraHeight{-1};
  std::atomic<bool> mMutePC{true};
  std::atomic<bool> mWebSlide{true};
  std::atomic<bool> mKeepAspectRatio{false};
  std::unique_ptr<DlnaStopRelay> mDlnaStopRelay;
  // The push's state changes, one at a time (the end of a session arrives on
  // a thread of the DLNA client); never held while connecting to a renderer.
  std::mutex mDlnaLock;
  ProgressUpdateThread* mProgressThread = nullptr;
  mutable std::mutex mTextLock;  // mUserName, mRendererAddress, mCurrentAddress
  QString mRendererAddress;
  QString mUserName;
  // The logged-in receiver's address, for the protocol threads: the Device
  // belongs to the caller, who may drop it once logged out while a
  // connection's last event is still on its way.
  QString mCurrentAddress;
  std::atomic<Device*> mCurrentDevice{nullptr};
  mutable std::mutex mRecordsLock;
  Lumacast2::BaseStationProperty mBaseStationProperty;
  Lumacast2::BaseStationCapability mBaseStationCapability;
  std::shared_ptr<DiscoveryListenerWrapper> mDiscoveryListener;
  QTimer* mV1DiscoveryTimer = nullptr;
  QMutex mTimerMutex;
  // The engine whose listener the process-wide discovery service holds.
  static std::atomic<ClientEngineBase*> sDiscoveryOwner;
};
