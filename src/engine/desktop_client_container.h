#pragma once
// DesktopClientContainer: the engine the controller talks to. It holds one
// desktop client per receiver so that the screen can go to several
// receivers at once: the full client under the key "DEFAULT" (made on the
// main thread at construction; discovery, hot keys, updates, PC mute, USB
// over IP, tablet pairing, media push) and one light client per receiver
// address, made and deleted on the client-creator thread by a ClientCreator
// through blocking queued calls. Each engine operation goes to the full
// client, to the receiver's own client or to every client; the settings
// every receiver shares are kept here so that a client made later gets them
// too. The clients' signals are relayed as the container's own, and the
// full client's state record (the one the QML shows) follows the receiver
// clients.
//
// Threads and the map. The map is read under a read lock and changed only
// by the creator under the write lock, each for a moment: a forwarded call
// holds its client by a pin taken under the read lock, not the lock itself,
// and the creator deletes a client only once no pin holds it, without the
// lock. So a multi-second call (a login on the pool, a deletion on the
// creator thread) never keeps another thread, the main thread above all,
// from the map. A deletion asked for on the container's own thread is
// queued to the creator without waiting for it; asked for on any other
// thread it waits, as the creator's calls do. Creation and deletion are
// never asked for on the creator thread itself.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "engine/client_engine.h"

class DesktopClient;
class QQmlContext;

using DesktopClientMap = QMap<QString, DesktopClient*>;
Q_DECLARE_METATYPE(DesktopClientMap*)
Q_DECLARE_METATYPE(QStringList*)
// A standard lock, not QReadWriteLock: the thread checker sees this one
// (Qt's takes its futex inside Qt, where the checker cannot look, and each
// read of the map looked like a race with the creator's writes).
using ClientMapLock = std::shared_mutex;
Q_DECLARE_METATYPE(ClientMapLock*)

// Which clients a call is using; the creator deletes a client only when
// none is.
class ClientPins {
 public:
  void pin(DesktopClient* client);
  void unpin(DesktopClient* client);
  // Returns once no pin holds the client.
  void waitUnpinned(DesktopClient* client);

 private:
  std::mutex lock_;
  std::condition_variable released_;
  std::unordered_map<DesktopClient*, int> counts_;
};

// Makes the desktop clients a container holds, on the container's creator
// thread (its home thread).
class ClientCreator : public QObject {
  Q_OBJECT

 public:
  // Makes a client for a key: full only for "DEFAULT".
  using Factory = std::function<DesktopClient*(const QString& key, bool full)>;

  ClientCreator(QQmlContext* context, ClientPins* pins, Factory factory = Factory());

 public slots:
  void onCreateObject(QString index, DesktopClientMap* clientMap, QStringList* clientIPs,
                      ClientMapLock* clientMapLock);
  void onDeleteObject(QString index, DesktopClientMap* clientMap, QStringList* clientIPs,
                      ClientMapLock* clientMapLock);
  void onDeleteAllObjects(DesktopClientMap* clientMap, QStringList* clientIPs, ClientMapLock* clientMapLock);

 private:
  QQmlContext* mContext;
  ClientPins* mPins;
  Factory mFactory;
};

class DesktopClientContainer : public ClientEngine {
  Q_OBJECT

 public:
  static const char* const kDefaultKey;

  explicit DesktopClientContainer(QQmlContext* context);
  // Tests point the clients at their receivers: every client, the full one
  // included, is made by the factory.
  DesktopClientContainer(QQmlContext* context, ClientCreator::Factory factory);
  ~DesktopClientContainer() override;

  // ---- ClientEngine ----
  ClientInfo* getClientInfo() override;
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
  void abortPendingWork() override;
  void abortPendingLogins() override;

  // ---- what tests look at ----
  // The keys of the map, in key order, and of the light clients in the
  // order they were made.
  QStringList clientKeys() const;
  QStringList clientIPs() const;
  // The client under a key (null when none). Only for a moment: it may be
  // deleted once the caller lets the map go.
  DesktopClient* clientFor(const QString& key) const;
  QThread* creatorThread() const { return mCreatorThread; }
  int layoutTypeSetting() const;
  bool audioProjectionSetting() const;

 signals:
  void createClientObject(QString index, DesktopClientMap* clientMap, QStringList* clientIPs,
                          ClientMapLock* clientMapLock);
  void deleteClientObject(QString index, DesktopClientMap* clientMap, QStringList* clientIPs,
                          ClientMapLock* clientMapLock);
  void deleteAllClientObjects(DesktopClientMap* clientMap, QStringList* clientIPs, ClientMapLock* clientMapLock);

 public slots:
  void onClientInfoChanged();
  void onReceiveSenderStartEvent();
  void onReceiveSenderStopEvent();
  void onConnectClose(QString deviceIP);

 private:
  // A client held for one call: pinned while the handle lives.
  class ClientRef {
   public:
    ClientRef() = default;
    ClientRef(DesktopClient* client, ClientPins* pins);
    ~ClientRef();
    ClientRef(ClientRef&& other) noexcept;
    ClientRef& operator=(ClientRef&& other) noexcept;
    ClientRef(const ClientRef&) = delete;
    ClientRef& operator=(const ClientRef&) = delete;
    DesktopClient* get() const { return client_; }
    DesktopClient* operator->() const { return client_; }
    explicit operator bool() const { return client_ != nullptr; }
    void reset();

   private:
    DesktopClient* client_ = nullptr;
    ClientPins* pins_ = nullptr;
  };
  struct Entry {
    QString key;
    ClientRef client;
  };

  void construct(QQmlContext* context, ClientCreator::Factory factory);
  ClientRef find(const QString& key) const;
  ClientRef fullClient() const { return find(QString::fromLatin1(kDefaultKey)); }
  ClientRef receiverClient(Device* device) const;
  // Every client in key order (the full client included unless left out).
  std::vector<Entry> allClients(bool withFull = true) const;
  // The client of an address, made when there is none (with the relay and
  // the stored settings for a new one).
  ClientRef clientOnDemand(const QString& key);
  void requestDeletion(const QString& key);
  void connectClientSignals(DesktopClient* client, bool full);
  void reconnectClientSignalsForV1(DesktopClient* client);
  void applySettings(DesktopClient* client);
  void checkFirstGeneration(DesktopClient* client);
  // The key of the light client that sent the running slot's signal.
  QString senderKey() const;
  void copyLayoutToFullClient(DesktopClient* client);

  QQmlContext* mContext = nullptr;
  DesktopClientMap mClientMap;
  mutable ClientMapLock mClientMapLock;
  const QString mDefaultKey;
  QThread* mCreatorThread = nullptr;
  ClientCreator* mClientCreator = nullptr;
  QStringList mClientIPs;
  mutable ClientPins mPins;

  // The settings every receiver shares.
  mutable std::mutex mSettingsLock;
  int mLayoutType = ClientInfo::AUTO_LAYOUT;
  bool mAudioProjection = false;
  bool mEnableRemote = false;
  bool mEnableMouseAndTouch = false;
  bool mAllowKeyboard = false;
  bool mWebSlide = false;
  bool mKeepAspectRatio = false;
  bool mExtendDisplay = false;
  bool mUoIPFlag = false;
  QString mUserName;
  // setLog was called: every client made from then on logs too.
  bool mSdkLog = false;

  // Marks a client's signals relayed (once per client, whoever made it).
  std::mutex mRelayLock;
  // Set by abortPendingWork: no client is made any more.
  std::atomic<bool> mAborting{false};
};
