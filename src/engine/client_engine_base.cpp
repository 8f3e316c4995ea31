// The engine base: construction, destruction, the SDK's events and the
// operations it answers by itself.
#include "engine/client_engine_base.h"

#include <QThread>
#include <QTimer>

#include "dlna/dlna_client.h"
#include "engine/discovery_listener_wrapper.h"
#include "engine/engine_log.h"
#include "engine/usage_report_client.h"

// Tells the engine when a pushed media stream stopped, whatever ended it.
class ClientEngineBase::DlnaStopRelay : public dlna::IDlnaPlayingStateListener {
 public:
  explicit DlnaStopRelay(ClientEngineBase* engine) : engine_(engine) {}
  void setDlnaPlayingState(int) override { engine_->setDlnaPlayingState(ClientInfo::STREAM_STOP); }

 private:
  ClientEngineBase* engine_;
};

ClientEngineBase::ClientEngineBase(QQmlContext* context) : ClientEngineBase(context, nullptr) {}

ClientEngineBase::ClientEngineBase(QQmlContext*, Lumacast2::Lumacast2ClientAPI* api) {
  EngineLog() << "Engine: made";
  mLMCClient = api ? api : new Lumacast2::Lumacast2ClientAPI();
  ClientEngineBase::connectLMCClientSignals(mLMCClient);
  mCameraMutex = std::make_unique<QMutex>();
  // Made and kept, never used: no usage report is ever sent.
  mAnalytics = std::make_unique<UsageReportClient>(UsageReportClient::defaultTrackingId(), nullptr);
  mDLNAClient = std::make_unique<dlna::DLNAClient>();
  mDlnaStopRelay = std::make_unique<DlnaStopRelay>(this);
  mDLNAClient->SetOwner(mDlnaStopRelay.get());
  mDiscoveryListener = std::make_shared<DiscoveryListenerWrapper>(this);
}

ClientEngineBase::~ClientEngineBase() {
  EngineLog() << "Engine: taken down";
  // Only the engine whose listener the process-wide service holds stops it:
  // a per-receiver engine going away leaves the discovery of the others on.
  mDiscoveryListener->detach();
  if (sDiscoveryOwner.load() == this) stopDiscovery();
  shutdownSdk();
  {
    std::lock_guard<std::mutex> dlna(mDlnaLock);
    stopProgressThread();
  }
  // The media-push client may call back (into the relay, which outlives it)
  // until its threads are gone.
  mDLNAClient.reset();
  delete mV1DiscoveryTimer;
  mV1DiscoveryTimer = nullptr;
}

void ClientEngineBase::shutdownSdk() {
  Lumacast2::Lumacast2ClientAPI* api = mLMCClient;
  if (!api) return;
  ClientEngineBase::disconnectLMCClientSignals(api);
  mLMCClient = nullptr;
  delete api;
}

void ClientEngineBase::adopt(Device* device) {
  if (device && device->thread() != thread()) device->moveToThread(thread());
}

int ClientEngineBase::protocolType() const {
  std::lock_guard<std::mutex> guard(mRecordsLock);
  return mBaseStationProperty.ProtocolType;
}

void ClientEngineBase::refreshRecords(const Lumacast2::BaseStationProperty& property,
                                      const Lumacast2::BaseStationCapability& capability) {
  std::lock_guard<std::mutex> guard(mRecordsLock);
  mBaseStationProperty = property;
  mBaseStationCapability = capability;
}

Lumacast2::BaseStationProperty* ClientEngineBase::getBaseStationProperty() { return &mBaseStationProperty; }

Lumacast2::BaseStationCapability* ClientEngineBase::getBaseStationCapability() { return &mBaseStationCapability; }

Lumacast2::BaseStationProperty ClientEngineBase::baseStationProperty() const {
  std::lock_guard<std::mutex> guard(mRecordsLock);
  return mBaseStationProperty;
}

Lumacast2::BaseStationCapability ClientEngineBase::baseStationCapability() const {
  std::lock_guard<std::mutex> guard(mRecordsLock);
  return mBaseStationCapability;
}

// ---- the SDK's events ----

void ClientEngineBase::connectLMCClientSignals(Lumacast2::Lumacast2ClientAPI* api) {
  using A = Lumacast2::Lumacast2ClientAPI;
  using E = ClientEngineBase;
  const auto direct = Qt::DirectConnection;
  connect(api, &A::sgOnConnectClose, this, &E::onLMCConnectClose, direct);
  connect(api, &A::sgOnForwardMessage, this, &E::onLMCForwardMessage, direct);
  connect(api, &A::sgOnSenderStart, this, &E::onSenderStart, direct);
  connect(api, &A::sgOnSenderStop, this, &E::onSenderStop, direct);
  connect(api, &A::sgOnSenderPause, this, &E::onSenderPause, direct);
  connect(api, &A::sgOnSenderResume, this, &E::onSenderResume, direct);
  connect(api, &A::sgOnSenderResolutionChanged, this, &E::onSenderResolutionChanged, direct);
  connect(api, &A::sgOnSenderRequestChangeScreenParam, this, &E::onSenderRequestChangeScreenParam, direct);
  connect(api, &A::sgOnSenderRequestMute, this, &E::onSenderRequestMute, direct);
  connect(api, &A::sgOnSenderRequestFullFrame, this, &E::onSenderRequestFullFrame, direct);
  connect(api, &A::sgOnSenderDisconnect, this, &E::onSenderDisconnect, direct);
  connect(api, &A::sgOnSenderVideoDisconnect, this, &E::onSenderVideoDisconnect, direct);
  connect(api, &A::sgOnSenderAudioDisconnect, this, &E::onSenderAudioDisconnect, direct);
  connect(api, &A::sgOnSenderPointerNotification, this, &E::onSenderPointerNotification, direct);
  connect(api, &A::sgOnSenderTouchNotification, this, &E::onSenderTouchNotification, direct);
  connect(api, &A::sgOnSenderKeyboardNotification, this, &E::onSenderKeyboardNotification, direct);
  connect(api, &A::sgOnSenderKeyboardStringNotification, this, &E::onSenderKeyboardStringNotification, direct);
  connect(api, &A::sgOnSenderMouseNotification, this, &E::onSenderMouseNotification, direct);
  connect(api, &A::sgOnSenderABSMouseNotification, this, &E::onSenderABSMouseNotification, direct);
  connect(api, &A::sgOnSenderRequestThumbnail, this, &E::onSenderRequestThumbnail, direct);
  connect(api, &A::sgOnSenderStopThumbnail, this, &E::onSenderStopThumbnail, direct);
  connect(api, &A::sgOnSenderThumbnailDisconnect, this, &E::onSenderThumbnailDisconnect, direct);
  connect(api, &A::sgOnSenderPeerGenderChanged, this, &E::onSenderPeerGenderChanged, direct);
  connect(api, &A::sgOnModerationStartResult, this, &E::onModerationStartResult, direct);
  connect(api, &A::sgOnModerationStreamStatusChanged, this, &E::onModerationStreamStatusChanged, direct);
  connect(api, &A::sgOnModerationThumbnail, this, &E::onModerationThumbnail, direct);
  connect(api, &A::sgOnModerationClientLoggedIn, this, &E::onModerationClientLoggedIn, direct);
  connect(api, &A::sgOnModerationClientLoggedOut, this, &E::onModerationClientLoggedOut, direct);
  connect(api, &A::sgOnModerationStateChanged, this, &E::onModerationStateChanged, direct);
}

void ClientEngineBase::disconnectLMCClientSignals(Lumacast2::Lumacast2ClientAPI* api) {
  disconnect(api, nullptr, this, nullptr);
}

void ClientEngineBase::onLMCConnectClose() {
  EngineLog() << "Engine: the receiver closed the connection";
  QString ip;
  {
    std::lock_guard<std::mutex> hold(mTextLock);
    ip = mCurrentIp;
  }
  if (!ip.isEmpty())
    emit connectClose(ip);
  else
    EngineLog() << "ClientEngineBase::onLMCConnectClose not connected to any device";
}

void ClientEngineBase::onLMCForwardMessage(int, size_t, const char*, std::string&) {
  EngineLog() << "Engine: a forwarded message from the receiver";
}

bool ClientEngineBase::onSenderStart(int, Lumacast2::ScreenParamType*, Lumacast2::LayoutActionTypeEnum action) {
  EngineLog() << "Engine: the receiver asks to start the stream, layout action "
              << static_cast<int>(action);
  const int layout = static_cast<int>(action);
  mLayoutType.store(layout);
  const bool quarter = layout >= ClientInfo::TOP_LEFT && layout <= ClientInfo::BOTTOM_RIGHT;
  clientInfo->setLayoutType(quarter ? static_cast<ClientInfo::LayoutType>(layout) : ClientInfo::FULL_SCREEN);
  emit receiveSenderStartEvent();
  return true;
}

void ClientEngineBase::onSenderStop(int) {
  EngineLog() << "Engine: the receiver stopped the stream";
  emit receiveSenderStopEvent();
}

void ClientEngineBase::onSenderPause(int) { EngineLog() << "Engine: the receiver paused the stream"; }

void ClientEngineBase::onSenderResume(int) {
  EngineLog() << "Engine: the receiver resumed the stream";
}

void ClientEngineBase::onSenderResolutionChanged(int, uint, uint) {
  EngineLog() << "Engine: the receiver changed the stream resolution";
}

bool ClientEngineBase::onSenderRequestChangeScreenParam(int, Lumacast2::ScreenParamType) {
  EngineLog() << "Engine: the receiver asks for other screen parameters";
  return true;
}

bool ClientEngineBase::onSenderRequestMute(int nStreamID, bool bMute) {
  EngineLog() << "Engine: the receiver asks to mute the stream, stream " << nStreamID
              << " mute:" << bMute;
  return true;
}

bool ClientEngineBase::onSenderRequestFullFrame(int) {
  EngineLog() << "Engine: the receiver asks for a full frame";
  return true;
}

void ClientEngineBase::onSenderDisconnect(int) {
  EngineLog() << "Engine: the stream was disconnected";
  emit receiveSenderDisconnectEvent();
}

void ClientEngineBase::onSenderVideoDisconnect(int) {
  EngineLog() << "Engine: the video connection was closed";
}

void ClientEngineBase::onSenderAudioDisconnect(int) {
  EngineLog() << "Engine: the audio connection was closed";
}

void ClientEngineBase::onSenderPointerNotification(int, Lumacast2::PointerParamType) {
  EngineLog() << "Engine: pointer event from the receiver";
}

void ClientEngineBase::onSenderTouchNotification(int, Lumacast2::TouchNotificationParams) {
  EngineLog() << "Engine: touch event from the receiver";
}

void ClientEngineBase::onSenderKeyboardNotification(int, Lumacast2::KeybordNotificationParams) {
  EngineLog() << "Engine: key event from the receiver";
}

void ClientEngineBase::onSenderKeyboardStringNotification(int, std::string) {
  EngineLog() << "Engine: typed text from the receiver";
}

void ClientEngineBase::onSenderMouseNotification(int, Lumacast2::MouseNotificationParams) {
  EngineLog() << "Engine: mouse event from the receiver";
}

void ClientEngineBase::onSenderABSMouseNotification(int, int, int) {
  EngineLog() << "Engine: absolute mouse position from the receiver";
}

int ClientEngineBase::onSenderRequestThumbnail(int, Lumacast2::VideoParamType) {
  EngineLog() << "Engine: the receiver asks for thumbnails";
  return 0;
}

void ClientEngineBase::onSenderStopThumbnail(int) {
  EngineLog() << "Engine: the receiver stopped the thumbnails";
}

void ClientEngineBase::onSenderThumbnailDisconnect(int) {
  EngineLog() << "Engine: the thumbnail connection was closed";
}

bool ClientEngineBase::onSenderPeerGenderChanged(int) {
  EngineLog() << "Engine: the receiver changed its stream role";
  return false;
}

// ---- switches the engine base keeps ----

void ClientEngineBase::setRemoteControl(bool enableRemote, bool enableMouseAndTouch, bool allowKeyboard) {
  EngineLog() << "Engine: remote control settings changed";
  mEnableRemote.store(enableRemote);
  mEnableMouseAndTouch.store(enableMouseAndTouch);
  mAllowKeyboard.store(allowKeyboard);
}

bool ClientEngineBase::isRemoteControl() {
  EngineLog() << "Engine: asked whether remote control is on";
  return mEnableRemote.load();
}

bool ClientEngineBase::isMutePC() {
  EngineLog() << "Engine: asked whether the PC is muted";
  return mMutePC.load();
}

void ClientEngineBase::mutePC(bool) {}

void ClientEngineBase::setDeviceProfileLoginOnly() {}

void ClientEngineBase::setUserName(QString name) {
  EngineLog() << "Engine: user name set";
  std::lock_guard<std::mutex> guard(mTextLock);
  mUserName = name;
}

QString ClientEngineBase::userName() const {
  std::lock_guard<std::mutex> guard(mTextLock);
  return mUserName;
}

QString ClientEngineBase::getUserName() {
  EngineLog() << "Engine: user name asked for";
  std::lock_guard<std::mutex> guard(mTextLock);
  return mUserName;
}

bool ClientEngineBase::isTabwing(Device*) {
  EngineLog() << "Engine: asked whether tablet pairing is on";
  return mTabwing.load();
}

bool ClientEngineBase::isSupportCurrentOS(Device*) {
  EngineLog() << "Engine: asked whether the receiver supports this system";
  return true;
}

void ClientEngineBase::closestRoomvia(Device* device) {
  EngineLog() << "Engine: nearest room display asked for "
              << (device ? device->getIp() : QString());
  if (device && mLMCClient && !mLMCClient->isLoggedIn()) emit roomviaResult(device);
}

// ---- operations the desktop client does (here: their fixed answers) ----

void ClientEngineBase::startSendImage(Device*) {
  EngineLog() << "Engine: image sharing asked for";
  EngineLog() << "ClientEngineBase::startSendImage not implemented";
}

void ClientEngineBase::sendImage(Device*, QImage, QRect, int) {
  EngineLog() << "Engine: image to send";
}

void ClientEngineBase::sendImage(Device*, unsigned char*, int, int, int) {
  EngineLog() << "Engine: image to send";
}

void ClientEngineBase::sendImagePath(Device*, QString, QRect, int, int) {
  EngineLog() << "Engine: image file to send";
  EngineLog() << "ClientEngineBase::sendImage not implemented";
}

void ClientEngineBase::sendImagePath(Device*, QString, QRect, int) {
  EngineLog() << "Engine: image file to send";
}

void ClientEngineBase::sendImageById(Device*, QString, QRect, int) {
  EngineLog() << "Engine: image by id to send";
}

void ClientEngineBase::startMirroring(Device*) {
  EngineLog() << "Engine: mirroring asked for";
}

void ClientEngineBase::stopMirroring(Device*) {
  EngineLog() << "Engine: stop of mirroring asked for";
}

QStringList ClientEngineBase::getVideoFolderList() {
  EngineLog() << "Engine: video folders asked for";
  return {};
}

int ClientEngineBase::getVideoAmount(QString) {
  EngineLog() << "Engine: number of videos asked for";
  return 0;
}

QStringList ClientEngineBase::getVideos(QString) {
  EngineLog() << "Engine: videos of a folder asked for";
  return {};
}

QString ClientEngineBase::getVideoFileByIdentifier(QString, QString) {
  EngineLog() << "Engine: video file asked for";
  return QString();
}

QImage ClientEngineBase::getVideoThumbnailByIdentifier(QString) {
  EngineLog() << "Engine: video thumbnail asked for";
  return QImage();
}

qint64 ClientEngineBase::getMediaDuratoinByIdentifier(QString) {
  EngineLog() << "Engine: video length asked for";
  return 0;
}

QString ClientEngineBase::saveImageToAlbum(QString) {
  EngineLog() << "Engine: image to save in the album";
  return QString();
}

void ClientEngineBase::showProgressDialog() {
  EngineLog() << "Engine: progress shown";
}

void ClientEngineBase::hideProgressDialog() {
  EngineLog() << "Engine: progress hidden";
}

void ClientEngineBase::switchAutoLayout() { EngineLog() << "Engine: automatic layout asked for"; }

void ClientEngineBase::startRoomvia() { EngineLog() << "Engine: room display search started"; }

void ClientEngineBase::stopRoomvia() { EngineLog() << "Engine: room display search stopped"; }

void ClientEngineBase::unregisterHotkey() { EngineLog() << "Engine: hot keys released"; }

void ClientEngineBase::registerHotkey(unsigned int, QString) {
  EngineLog() << "Engine: hot keys registered";
}

void ClientEngineBase::registerHotkey() { EngineLog() << "Engine: hot keys registered"; }

QString ClientEngineBase::getCurrentKeyFromCode(unsigned int) {
  EngineLog() << "Engine: key name asked for";
  return QString();
}

bool ClientEngineBase::isAZERTYKeyboard() {
  EngineLog() << "Engine: asked whether the keyboard is AZERTY";
  return false;
}

bool ClientEngineBase::isSwitchAudioDevice() {
  EngineLog() << "Engine: asked whether the sound output is switched";
  return audioDeviceAvailable.load();
}

void ClientEngineBase::switchAudioProjection() {
  EngineLog() << "Engine: sound mirroring switched";
}

void ClientEngineBase::setUoIPFlag(bool) { EngineLog() << "Engine: USB forwarding flag set"; }

bool ClientEngineBase::setUoIP(bool, QString) {
  EngineLog() << "Engine: USB forwarding switched";
  return true;
}

bool ClientEngineBase::isToken() {
  EngineLog() << "Engine: asked whether this is a token build";
  return false;
}

void ClientEngineBase::getUpdateInfo() { EngineLog() << "Engine: update information asked for"; }

void ClientEngineBase::setServerForUpdate(QString) {
  EngineLog() << "Engine: update server set";
}

QString ClientEngineBase::getAppVersion() {
  EngineLog() << "Engine: program version asked for";
  return QStringLiteral("Lumacast v0.0.0.1");
}

void ClientEngineBase::updateApp() { EngineLog() << "Engine: update asked for"; }

void ClientEngineBase::stopDownloadApp() { EngineLog() << "Engine: update download stopped"; }

void ClientEngineBase::checkForUpdate(bool) {
  EngineLog() << "Engine: update check asked for";
}

bool ClientEngineBase::activateExtendDisplay(bool) {
  EngineLog() << "Engine: extended display switched";
  return true;
}

bool ClientEngineBase::setExtendDisplay(bool) {
  EngineLog() << "Engine: extended display set";
  return true;
}

void ClientEngineBase::reInitializMirroringResources() {
  EngineLog() << "Engine: mirroring resources made again";
}

void ClientEngineBase::screenShot(Device*, QString) {
  EngineLog() << "Engine: screenshot asked for";
  EngineLog() << "ClientEngineBase::screenShot not implemented";
}

void ClientEngineBase::setTabwing(bool, QString) {
  EngineLog() << "Engine: tablet pairing switched";
}

void ClientEngineBase::shareIntent() { EngineLog() << "Engine: sharing asked for"; }

void ClientEngineBase::showDeviceInfo(QString) {
  EngineLog() << "Engine: receiver information asked for";
}

void ClientEngineBase::downloadDriver(int) { EngineLog() << "Engine: driver download asked for"; }
