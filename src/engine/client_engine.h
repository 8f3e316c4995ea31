#pragma once
// The engine interface the user interface talks to: every operation the
// controller calls and every signal it listens to. Three classes implement
// it: ClientEngineBase (one receiver over the SDK's API object), the desktop
// client derived from it (the sender pipeline and desktop services) and the
// container that holds one desktop client per receiver and forwards.
//
// Operations that block for seconds (the logins, disconnect, layout change)
// report their outcome through signals, never through a return value; the
// signals are emitted on whatever thread the event arises, and receivers
// connect with automatic connections so that they run on their own threads.
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVideoFrame>
#include <atomic>

#include "engine/client_info.h"
#include "engine/device.h"
#include "engine/result_codes.h"

Q_DECLARE_METATYPE(QImage*)

class ClientEngine : public QObject {
  Q_OBJECT

 public:
  // Creates the state record; no Qt parent.
  ClientEngine();
  // Deletes the state record.
  ~ClientEngine() override;

  // 1: the engine's state record (owned by the engine).
  virtual ClientInfo* getClientInfo();

  // Discovery: results arrive as deviceAppended.
  virtual void startDiscovery() = 0;
  virtual void stopDiscovery() = 0;

  // Logins: the outcome is loginResult.
  virtual void loginByIP(QString ip, QString loginCode) = 0;
  virtual void loginByName(QString hostName) = 0;
  virtual void login(Device* device, QString loginCode) = 0;
  virtual void logout(Device* device) = 0;
  virtual bool isConnected(QString ip) = 0;
  virtual void disconnectByIP(QString ip) = 0;
  virtual QString getIpByName(QString hostName) = 0;
  // Logs in by address and, when mirroring, starts mirroring once logged in;
  // tabwing marks a request of the tablet companion.
  virtual void mirroringByIP(QString ip, QString loginCode, bool mirroring, bool tabwing) = 0;

  // Image sharing.
  virtual void startSendImage(Device* device) = 0;
  virtual void sendImage(Device* device, QImage image, QRect rect, int rotation) = 0;
  virtual void sendImage(Device* device, unsigned char* data, int width, int height, int format) = 0;
  virtual void sendImagePath(Device* device, QString path, QRect rect, int rotation, int page) = 0;
  virtual void sendImagePath(Device* device, QString path, QRect rect, int rotation) = 0;
  virtual void sendImageById(Device* device, QString identifier, QRect rect, int rotation) = 0;
  virtual void stopSendImage(Device* device, int streamId) = 0;
  virtual void stopSendImage(Device* device) = 0;

  // Mirroring and receiving.
  virtual void startMirroring(Device* device) = 0;
  virtual void pauseMirroring(Device* device) = 0;
  virtual void resumeMirroring(Device* device) = 0;
  virtual void stopMirroring(Device* device) = 0;
  virtual void startReceive(Device* device) = 0;
  virtual void stopReceive(Device* device) = 0;
  virtual void sendPoint(Device* device, int x, int y) = 0;

  // Media folders.
  virtual QStringList getVideoFolderList() = 0;
  virtual int getVideoAmount(QString folder) = 0;
  virtual QStringList getVideos(QString folder) = 0;
  virtual QString getVideoFileByIdentifier(QString folder, QString identifier) = 0;

  // Camera sharing.
  virtual void startCameraSharing(Device* device, QSize size) = 0;
  virtual void sendCameraFrame(Device* device, QVideoFrame frame) = 0;
  virtual void stopCameraSharing(Device* device) = 0;
  virtual QString saveImageToAlbum(QString path) = 0;

  // Media push to a DLNA renderer.
  // The file's duration in seconds; 0 or less on failure.
  virtual int setDlnaVideo(QString rendererAddress, QString fileUrl) = 0;
  virtual int setDlnaPlayingState(ClientInfo::StreamState state) = 0;
  virtual int seekDlnaVideo(int seconds) = 0;
  virtual int getDlnaVolume() = 0;
  virtual int setDlnaVolume(int level) = 0;
  virtual void showProgressDialog() = 0;
  virtual void hideProgressDialog() = 0;

  // Layout (a LayoutType value).
  virtual bool changeLayoutType(int layout) = 0;
  virtual void switchAutoLayout() = 0;

  // Room presence.
  virtual void startRoomvia() = 0;
  virtual void stopRoomvia() = 0;
  virtual void closestRoomvia(Device* device) = 0;

  // Global hot keys.
  virtual void unregisterHotkey() = 0;
  virtual void registerHotkey(unsigned int id, QString keys) = 0;
  virtual void registerHotkey() = 0;
  virtual QString getCurrentKeyFromCode(unsigned int code) = 0;
  virtual bool isAZERTYKeyboard() = 0;

  // Sound.
  virtual void setAudioProjecton(bool on) = 0;
  virtual void mutePC(bool mute) = 0;
  virtual bool isMutePC() = 0;
  virtual bool isSwitchAudioDevice() = 0;
  virtual void switchAudioProjection() = 0;

  // Remote control and USB over IP.
  virtual void setRemoteControl(bool enableRemote, bool enableMouseAndTouch, bool allowKeyboard) = 0;
  virtual bool isRemoteControl() = 0;
  virtual void setUoIPFlag(bool on) = 0;
  virtual bool setUoIP(bool on, QString ip) = 0;
  virtual bool isToken() = 0;

  // Update.
  virtual void getUpdateInfo() = 0;
  virtual void setServerForUpdate(QString address) = 0;
  virtual QString getAppVersion() = 0;
  virtual void updateApp() = 0;
  virtual void stopDownloadApp() = 0;
  virtual void checkForUpdate(bool explicitCheck) = 0;

  // Moderation.
  virtual int startModeration(Device* device, QString password) = 0;
  virtual int stopModeration(Device* device) = 0;
  virtual int startStream(Device* device, int streamId, int layout) = 0;
  virtual int stopStream(Device* device, int streamId) = 0;
  virtual int closeStream(Device* device, int streamId) = 0;

  // Desktop services.
  virtual bool activateExtendDisplay(bool on) = 0;
  virtual bool setExtendDisplay(bool on) = 0;
  virtual void reInitializMirroringResources() = 0;
  virtual void screenShot(Device* device, QString path) = 0;
  virtual void setTabwing(bool on, QString code) = 0;
  virtual void setWebSlide(bool on) = 0;
  virtual void setUserName(QString name) = 0;
  virtual QString getUserName() = 0;
  virtual void shareIntent() = 0;
  virtual void setKeepAspectRatio(bool keep) = 0;
  virtual void showDeviceInfo(QString ip) = 0;
  virtual void setLog() = 0;
  virtual void downloadDriver(int type) = 0;

  // Questions about the connection.
  virtual bool isConnectWithLMCv1(Device* device) = 0;
  virtual bool isConnectWithLMCv2(Device* device) = 0;
  virtual bool isSupportCurrentOS(Device* device) = 0;
  virtual bool isTabwing(Device* device) = 0;
  virtual bool isDlnaSupported(Device* device) = 0;
  virtual bool isModerationSupported(Device* device) = 0;
  virtual void setDeviceProfileLoginOnly() = 0;

  // Gives up every wait for a receiver or a renderer that runs now (a
  // log-in, a log-out, a stop, a media push) and keeps new ones from
  // starting: for an engine that is about to go (the sender quits), so that
  // what runs on other threads ends at once instead of at its time-out.
  // Any thread; returns at once; cannot be undone.
  virtual void abortPendingWork() {}
  // The same for the log-ins that have not ended yet only; a receiver
  // logged in to stays as it is (to be logged out in order).
  virtual void abortPendingLogins() {}

 signals:
  // pDevice is null after a failed host look-up.
  void loginResult(Device* pDevice, LoginResultCode result);
  void sendImageResult(Device* pDevice, int result);
  // A MirrorResultCode value or a negative SDK error.
  void mirrorResult(Device* pDevice, int result);
  void softwareUpdateResult(QString msg, int result);
  void softwareUpdateProgressChange(qlonglong ist, qlonglong max);
  void roomviaResult(Device* pDevice);
  void loginByDefaultIP(QString IP, QString loginCode, bool mirroring, bool tabwing);
  void downloadFile(int type);
  void imageReceived(Device* pDevice, QImage* pImage);
  void deviceAppended(Device* pDevice);
  void keyDown(HardwareKeyCode code);
  void recvResolutionChanged(QRect rect);
  void hotkeyControl(int iID);
  void receiveSenderStartEvent();
  void receiveSenderStopEvent();
  void receiveSenderDisconnectEvent();
  void connectClose(QString deviceIP);
  void stopLiveCamera(Device* pDevice);
  void moderationStartResult(int errorCode, int clientID);
  void moderationStreamAdded(int clientID, int streamID, QString name, int status, int layout);
  void moderationStreamRemoved(int streamID);
  void moderationStreamStatusChanged(int streamID, int status, int layout);
  void moderationThumbnailReceived(int streamID, QImage thumbnail);
  void moderationClientLoggedIn(int clientID, int osType, int protocolType);
  void moderationClientLoggedOut(int clientID);
  void moderationStateChanged(bool isEnabled, QString type, QString name);
  void saveTestingResult();
  void changeTestingResult();
  void showRemoteControlAttackMessage();
  void setUoIPResult(int type);

 protected:
  // The engine receives the receiver's screen (startReceive .. stopReceive
  // or logout).
  std::atomic<bool> receiving{false};
  // Sound goes with the screen (setAudioProjecton).
  std::atomic<bool> audioProjection{true};
  // A capture device usable for sound projection exists (the desktop client
  // sets it; isSwitchAudioDevice answers it).
  std::atomic<bool> audioDeviceAvailable{true};
  ClientInfo* clientInfo;
};
