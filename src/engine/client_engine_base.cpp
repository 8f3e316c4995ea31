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
  // The pointer is borrowed, not owned. The engine holds the relay in mDlnaStopRelay, so the relay
  // goes away with the engine.
  explicit DlnaStopRelay(ClientEngineBase* engine) : engine_(engine) {}
  // The reported state is ignored: whatever number arrives, the engine is told STREAM_STOP. The
  // call comes from the media-push client and may run on one of its threads, so what it reaches
  // must cope with that.
  void setDlnaPlayingState(int) override { engine_->setDlnaPlayingState(ClientInfo::STREAM_STOP); }

 private:
  ClientEngineBase* engine_;
};

// Passes no API object on, which makes the other constructor create one.
ClientEngineBase::ClientEngineBase(QQmlContext* context) : ClientEngineBase(context, nullptr) {}

// A non-null api changes hands here: the engine deletes it in shutdownSdk(), so the caller must
// neither delete it nor keep using it after the engine is gone. The QML context is accepted but
// not used.
ClientEngineBase::ClientEngineBase(QQmlContext*, Lumacast2::Lumacast2ClientAPI* api) {
  EngineLog() << "__thiscall ClientEngineBase::ClientEngineBase(class QQmlContext *)";
  mLMCClient = api ? api : new Lumacast2::Lumacast2ClientAPI();
  // Connected before the constructor does anything else with the API object, so its events have
  // their handlers from the start. The qualified name calls this class's own version, which is
  // also as far as a virtual call could reach during construction.
  ClientEngineBase::connectLMCClientSignals(mLMCClient);
  mCameraMutex = std::make_unique<QMutex>();
  // Made and kept, never used: no usage report is ever sent.
  mAnalytics = std::make_unique<UsageReportClient>(UsageReportClient::defaultTrackingId(), nullptr);
  mDLNAClient = std::make_unique<dlna::DLNAClient>();
  // The relay has to exist before SetOwner() is given its raw pointer, and it has to stay until
  // the media-push client is destroyed.
  mDlnaStopRelay = std::make_unique<DlnaStopRelay>(this);
  mDLNAClient->SetOwner(mDlnaStopRelay.get());
  // The wrapper is given a raw pointer to this engine, which is why the destructor detaches it
  // before taking anything else down.
  mDiscoveryListener = std::make_shared<DiscoveryListenerWrapper>(this);
}

ClientEngineBase::~ClientEngineBase() {
  EngineLog() << "__thiscall ClientEngineBase::~ClientEngineBase(void)";
  // Only the engine whose listener the process-wide service holds stops it:
  // a per-receiver engine going away leaves the discovery of the others on.
  mDiscoveryListener->detach();
  // Inside a destructor a virtual call no longer reaches derived classes, so this runs the
  // stopDiscovery() of this class even for a desktop client.
  if (sDiscoveryOwner.load() == this) stopDiscovery();
  // Ends the SDK's events while the members that their handlers use (locks, strings, clientInfo)
  // still exist. Members are destroyed after this body, and clientInfo later still, in the base
  // class.
  shutdownSdk();
  {
    // The inner block frees the lock before the media-push client is destroyed below. Were it
    // still held there, a callback that needs it would wait for the lock while the destruction
    // waits for the callback's thread.
    std::lock_guard<std::mutex> dlna(mDlnaLock);
    stopProgressThread();
  }
  // The media-push client may call back (into the relay, which outlives it)
  // until its threads are gone.
  mDLNAClient.reset();
  // The timer may never have been made; deleting a null pointer does nothing, so no test is
  // needed.
  delete mV1DiscoveryTimer;
  mV1DiscoveryTimer = nullptr;
}

// Can be called more than once: the first call clears mLMCClient, and later ones, such as the one
// in the destructor, return at the null test.
void ClientEngineBase::shutdownSdk() {
  Lumacast2::Lumacast2ClientAPI* api = mLMCClient;
  if (!api) return;
  // The order matters. Disconnecting first keeps signals sent during the API object's destruction
  // away from the handlers. Clearing the member before the delete lets code that tests mLMCClient,
  // such as closestRoomvia(), find null instead of an object that is being destroyed.
  ClientEngineBase::disconnectLMCClientSignals(api);
  mLMCClient = nullptr;
  delete api;
}

// Gives a device made on another thread the engine's thread, so that its queued slots and events
// run there. Qt lets an object be pushed to another thread but not pulled, so call this on the
// thread the device belongs to now. Null, or a device already on the engine's thread, is left
// alone.
void ClientEngineBase::adopt(Device* device) {
  if (device && device->thread() != thread()) device->moveToThread(thread());
}

// Reads the one field under the lock, which spares callers a copy of the whole record.
int ClientEngineBase::protocolType() const {
  std::lock_guard<std::mutex> guard(mRecordsLock);
  return mBaseStationProperty.ProtocolType;
}

void ClientEngineBase::refreshRecords(const Lumacast2::BaseStationProperty& property,
                                      const Lumacast2::BaseStationCapability& capability) {
  // Both records change under one lock, so a reader never copies a half-written one. Two separate
  // reads, first the property and then the capability, can still straddle a refresh and return
  // records from different ones.
  std::lock_guard<std::mutex> guard(mRecordsLock);
  mBaseStationProperty = property;
  mBaseStationCapability = capability;
}

// Hands out the address of the live record without taking the lock, so later refreshes show
// through the pointer. Code on other threads should take the copy that baseStationProperty()
// makes. The pointer is valid only as long as the engine.
Lumacast2::BaseStationProperty* ClientEngineBase::getBaseStationProperty() { return &mBaseStationProperty; }

Lumacast2::BaseStationCapability* ClientEngineBase::getBaseStationCapability() { return &mBaseStationCapability; }

Lumacast2::BaseStationProperty ClientEngineBase::baseStationProperty() const {
  std::lock_guard<std::mutex> guard(mRecordsLock);
  // The returned copy is made before the guard is released, so it is complete even if
  // refreshRecords() is waiting on another thread.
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
  // Direct connections run each handler on the emitting thread, before the emit returns. That is
  // needed because some handlers answer with a value (onSenderStart a bool,
  // onSenderRequestThumbnail an int) and some take a pointer or a reference that a queued call
  // could find gone. The price is that handlers run on whatever thread the SDK emits from, so
  // shared state in them needs an atomic or a lock. Calling this twice for one object would run
  // every handler twice per event.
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
  // The null signal and null slot act as wildcards: every connection from this API object to this
  // engine goes, including any that a derived class added. A handler added to the list above
  // therefore needs no matching line here.
  disconnect(api, nullptr, this, nullptr);
}

void ClientEngineBase::onLMCConnectClose() {
  EngineLog() << "void __thiscall ClientEngineBase::onLMCConnectClose(void)";
  QString address;
  {
    // The address is copied and the lock released before the signal is emitted. A directly
    // connected listener runs inside the emit and may call getUserName(), which takes the same
    // non-recursive mutex and would deadlock if it were still held.
    std::lock_guard<std::mutex> guard(mTextLock);
    address = mCurrentAddress;
  }
  // With no current address there is no receiver to name, so the event is only logged and
  // listeners hear nothing.
  if (!address.isEmpty())
    emit connectClose(address);
  else
    EngineLog() << "ClientEngineBase::onLMCConnectClose not connected to any device";
}

// The message is dropped, and the string passed by reference is left as it came.
void ClientEngineBase::onLMCForwardMessage(int, size_t, const char*, std::string&) {
  EngineLog() << "void __thiscall ClientEngineBase::onLMCForwardMessage(int,unsigned int,const char *,"
                 "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &)";
}

bool ClientEngineBase::onSenderStart(int, Lumacast2::ScreenParamType*, Lumacast2::LayoutActionTypeEnum action) {
  EngineLog() << "bool __thiscall ClientEngineBase::onSenderStart(int,struct Lumacast2::ScreenParamType *,"
                 "enum Lumacast2::LayoutActionTypeEnum) nLayoutAction: "
              << static_cast<int>(action);
  const int layout = static_cast<int>(action);
  // Keeps the number exactly as the receiver sent it, even when clientInfo below is given a
  // replacement.
  mLayoutType.store(layout);
  // The range test relies on the four quarter layouts being consecutive in ClientInfo::LayoutType;
  // a value inserted between them would count as a quarter too.
  const bool quarter = layout >= ClientInfo::TOP_LEFT && layout <= ClientInfo::BOTTOM_RIGHT;
  // TOP_LEFT and BOTTOM_RIGHT themselves are passed on unchanged. One more than BOTTOM_RIGHT
  // becomes FULL_SCREEN here, while mLayoutType still holds the raw number. Both are set before
  // the signal, so a listener that asks for the layout gets the new one.
  clientInfo->setLayoutType(quarter ? static_cast<ClientInfo::LayoutType>(layout) : ClientInfo::FULL_SCREEN);
  emit receiveSenderStartEvent();
  // The start is accepted whatever the layout; the screen parameters are not looked at.
  return true;
}

// The layout stays as the last start set it; only the signal tells that sending should end.
void ClientEngineBase::onSenderStop(int) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderStop(int)";
  emit receiveSenderStopEvent();
}

// Pause and resume are logged but not signalled, so listeners see only starts, stops and
// disconnects of the sender.
void ClientEngineBase::onSenderPause(int) { EngineLog() << "void __thiscall ClientEngineBase::onSenderPause(int)"; }

void ClientEngineBase::onSenderResume(int) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderResume(int)";
}

void ClientEngineBase::onSenderResolutionChanged(int, uint, uint) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderResolutionChanged(int,unsigned int,unsigned int)";
}

// Agrees to the request without applying the parameters.
bool ClientEngineBase::onSenderRequestChangeScreenParam(int, Lumacast2::ScreenParamType) {
  EngineLog() << "bool __thiscall ClientEngineBase::onSenderRequestChangeScreenParam(int,struct "
                 "Lumacast2::ScreenParamType)";
  return true;
}

// Agrees to the request, but mMutePC is not touched, so isMutePC() answers the same before and
// after.
bool ClientEngineBase::onSenderRequestMute(int nStreamID, bool bMute) {
  EngineLog() << "bool __thiscall ClientEngineBase::onSenderRequestMute(int,bool) stream ID:" << nStreamID
              << " mute:" << bMute;
  return true;
}

bool ClientEngineBase::onSenderRequestFullFrame(int) {
  EngineLog() << "bool __thiscall ClientEngineBase::onSenderRequestFullFrame(int)";
  return true;
}

// Only the loss of the whole sender is signalled. The loss of its video or audio part alone,
// handled below, goes to the log and no further.
void ClientEngineBase::onSenderDisconnect(int) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderDisconnect(int)";
  emit receiveSenderDisconnectEvent();
}

void ClientEngineBase::onSenderVideoDisconnect(int) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderVideoDisconnect(int)";
}

void ClientEngineBase::onSenderAudioDisconnect(int) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderAudioDisconnect(int)";
}

// This and the touch, keyboard and mouse handlers that follow log that input came and drop it. The
// switches set by setRemoteControl() are not consulted here, because nothing is injected.
void ClientEngineBase::onSenderPointerNotification(int, Lumacast2::PointerParamType) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderPointerNotification(int,struct "
                 "Lumacast2::PointerParamType)";
}

void ClientEngineBase::onSenderTouchNotification(int, Lumacast2::TouchNotificationParams) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderTouchNotification(int,struct "
                 "Lumacast2::TouchNotificationParams)";
}

void ClientEngineBase::onSenderKeyboardNotification(int, Lumacast2::KeybordNotificationParams) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderKeyboardNotification(int,struct "
                 "Lumacast2::KeybordNotificationParams)";
}

// Only the signature is logged, not the string, so text typed at the receiver does not end up in
// the log.
void ClientEngineBase::onSenderKeyboardStringNotification(int, std::string) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderKeyboardStringNotification(int,class "
                 "std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >)";
}

void ClientEngineBase::onSenderMouseNotification(int, Lumacast2::MouseNotificationParams) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderMouseNotification(int,struct "
                 "Lumacast2::MouseNotificationParams)";
}

void ClientEngineBase::onSenderABSMouseNotification(int, int, int) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderABSMouseNotification(int,int,int)";
}

// The answer is 0 whatever video parameters are asked for, and no thumbnail is started;
// accordingly the stop handler below has nothing to undo.
int ClientEngineBase::onSenderRequestThumbnail(int, Lumacast2::VideoParamType) {
  EngineLog() << "int __thiscall ClientEngineBase::onSenderRequestThumbnail(int,struct Lumacast2::VideoParamType)";
  return 0;
}

void ClientEngineBase::onSenderStopThumbnail(int) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderStopThumbnail(int)";
}

void ClientEngineBase::onSenderThumbnailDisconnect(int) {
  EngineLog() << "void __thiscall ClientEngineBase::onSenderThumbnailDisconnect(int)";
}

// Unlike the other yes-or-no requests from the sender side, which are answered with true, this one
// is answered with false.
bool ClientEngineBase::onSenderPeerGenderChanged(int) {
  EngineLog() << "bool __thiscall ClientEngineBase::onSenderPeerGenderChanged(int)";
  return false;
}

// ---- switches the engine base keeps ----

void ClientEngineBase::setRemoteControl(bool enableRemote, bool enableMouseAndTouch, bool allowKeyboard) {
  EngineLog() << "void __thiscall ClientEngineBase::setRemoteControl(bool,bool,bool)";
  // Three separate atomics, not one locked record: each value is whole, but a reader on another
  // thread can briefly see the new first switch together with the old second and third.
  mEnableRemote.store(enableRemote);
  mEnableMouseAndTouch.store(enableMouseAndTouch);
  mAllowKeyboard.store(allowKeyboard);
}

bool ClientEngineBase::isRemoteControl() {
  EngineLog() << "bool __thiscall ClientEngineBase::isRemoteControl(void)";
  // Only the first switch counts. After setRemoteControl(false, true, true) the answer is false,
  // although mouse, touch and keyboard were allowed.
  return mEnableRemote.load();
}

bool ClientEngineBase::isMutePC() {
  EngineLog() << "bool __thiscall ClientEngineBase::isMutePC(void)";
  return mMutePC.load();
}

// Leaves mMutePC alone, so at this level muting has no effect on what isMutePC() answers.
void ClientEngineBase::mutePC(bool) {}

void ClientEngineBase::setDeviceProfileLoginOnly() {}

void ClientEngineBase::setUserName(QString name) {
  EngineLog() << "void __thiscall ClientEngineBase::setUserName(class QString)";
  // QString shares its data safely between copies, but assigning to one QString object while
  // another thread reads that same object is a race; hence the lock here and in both readers. It
  // is the lock that guards mCurrentAddress too.
  std::lock_guard<std::mutex> guard(mTextLock);
  mUserName = name;
}

// The same answer as getUserName(), but const and without a log entry. Neither may be called while
// mTextLock is held.
QString ClientEngineBase::userName() const {
  std::lock_guard<std::mutex> guard(mTextLock);
  return mUserName;
}

QString ClientEngineBase::getUserName() {
  EngineLog() << "class QString __thiscall ClientEngineBase::getUserName(void)";
  std::lock_guard<std::mutex> guard(mTextLock);
  return mUserName;
}

// The flag belongs to the engine as a whole: the device is ignored and may be null.
bool ClientEngineBase::isTabwing(Device*) {
  EngineLog() << "bool __thiscall ClientEngineBase::isTabwing(class Device *)";
  return mTabwing.load();
}

// Every device is reported as supported, null included.
bool ClientEngineBase::isSupportCurrentOS(Device*) {
  EngineLog() << "bool __thiscall ClientEngineBase::isSupportCurrentOS(class Device *)";
  return true;
}

void ClientEngineBase::closestRoomvia(Device* device) {
  // The log line comes before the null test below, so it has to handle a null device itself and
  // prints an empty address.
  EngineLog() << "void __thiscall ClientEngineBase::closestRoomvia(class Device *) "
              << (device ? device->getIp() : QString());
  // The device is announced only while this engine is not logged in. Once shutdownSdk() has run,
  // mLMCClient is null and nothing is announced either.
  if (device && mLMCClient && !mLMCClient->isLoggedIn()) emit roomviaResult(device);
}

// ---- operations the desktop client does (here: their fixed answers) ----

void ClientEngineBase::startSendImage(Device*) {
  // Nothing is started and sendImageResult is not emitted, so a caller must not wait for that
  // signal from this class.
  EngineLog() << "void __thiscall ClientEngineBase::startSendImage(class Device *)";
  EngineLog() << "ClientEngineBase::startSendImage not implemented";
}

void ClientEngineBase::sendImage(Device*, QImage, QRect, int) {
  EngineLog() << "void __thiscall ClientEngineBase::sendImage(class Device *,class QImage,class QRect,int)";
}

// The pixel buffer is neither read nor freed, so it stays the caller's in every case.
void ClientEngineBase::sendImage(Device*, unsigned char*, int, int, int) {
  EngineLog() << "void __thiscall ClientEngineBase::sendImage(class Device *,unsigned char *,int,int,int)";
}

// The overloads with and without a page number are independent; neither forwards to the other, so
// a class that sends images by path has to override both.
void ClientEngineBase::sendImagePath(Device*, QString, QRect, int, int) {
  EngineLog() << "void __thiscall ClientEngineBase::sendImagePath(class Device *,class QString,class QRect,int,int)";
  EngineLog() << "ClientEngineBase::sendImage not implemented";
}

void ClientEngineBase::sendImagePath(Device*, QString, QRect, int) {
  EngineLog() << "void __thiscall ClientEngineBase::sendImagePath(class Device *,class QString,class QRect,int)";
}

void ClientEngineBase::sendImageById(Device*, QString, QRect, int) {
  EngineLog() << "void __thiscall ClientEngineBase::sendImageById(class Device *,class QString,class QRect,int)";
}

// No mirrorResult follows, neither for success nor for failure.
void ClientEngineBase::startMirroring(Device*) {
  EngineLog() << "void __thiscall ClientEngineBase::startMirroring(class Device *)";
}

void ClientEngineBase::stopMirroring(Device*) {
  EngineLog() << "void __thiscall ClientEngineBase::stopMirroring(class Device *)";
}

// No folders, a count of 0 and an empty list of videos agree with each other, so code that walks
// the folders simply finds nothing.
QStringList ClientEngineBase::getVideoFolderList() {
  EngineLog() << "class QStringList __thiscall ClientEngineBase::getVideoFolderList(void)";
  return {};
}

int ClientEngineBase::getVideoAmount(QString) {
  EngineLog() << "int __thiscall ClientEngineBase::getVideoAmount(class QString)";
  return 0;
}

QStringList ClientEngineBase::getVideos(QString) {
  EngineLog() << "class QStringList __thiscall ClientEngineBase::getVideos(class QString)";
  return {};
}

// The null string means that no file matched; test it before using it as a path.
QString ClientEngineBase::getVideoFileByIdentifier(QString, QString) {
  EngineLog() << "class QString __thiscall ClientEngineBase::getVideoFileByIdentifier(class QString,class QString)";
  return QString();
}

// The returned image is null, so isNull() is true and its size is 0 by 0.
QImage ClientEngineBase::getVideoThumbnailByIdentifier(QString) {
  EngineLog() << "class QImage __thiscall ClientEngineBase::getVideoThumbnailByIdentifier(class QString)";
  return QImage();
}

qint64 ClientEngineBase::getMediaDuratoinByIdentifier(QString) {
  EngineLog() << "__int64 __thiscall ClientEngineBase::getMediaDuratoinByIdentifier(class QString)";
  return 0;
}

// Nothing is written to disk, and the null string leaves the caller without a path to show.
QString ClientEngineBase::saveImageToAlbum(QString) {
  EngineLog() << "class QString __thiscall ClientEngineBase::saveImageToAlbum(class QString)";
  return QString();
}

void ClientEngineBase::showProgressDialog() {
  EngineLog() << "void __thiscall ClientEngineBase::showProgressDialog(void)";
}

void ClientEngineBase::hideProgressDialog() {
  EngineLog() << "void __thiscall ClientEngineBase::hideProgressDialog(void)";
}

void ClientEngineBase::switchAutoLayout() { EngineLog() << "void __thiscall ClientEngineBase::switchAutoLayout(void)"; }

void ClientEngineBase::startRoomvia() { EngineLog() << "void __thiscall ClientEngineBase::startRoomvia(void)"; }

void ClientEngineBase::stopRoomvia() { EngineLog() << "void __thiscall ClientEngineBase::stopRoomvia(void)"; }

void ClientEngineBase::unregisterHotkey() { EngineLog() << "void __thiscall ClientEngineBase::unregisterHotkey(void)"; }

// A derived class that declares only one of the two registerHotkey() overloads hides the other for
// calls made through the derived type; override both or bring the other in with a using
// declaration.
void ClientEngineBase::registerHotkey(unsigned int, QString) {
  EngineLog() << "void __thiscall ClientEngineBase::registerHotkey(unsigned int,class QString)";
}

void ClientEngineBase::registerHotkey() { EngineLog() << "void __thiscall ClientEngineBase::registerHotkey(void)"; }

// Every key code gives the null string, as no key table is kept at this level.
QString ClientEngineBase::getCurrentKeyFromCode(unsigned int) {
  EngineLog() << "class QString __thiscall ClientEngineBase::getCurrentKeyFromCode(unsigned int)";
  return QString();
}

bool ClientEngineBase::isAZERTYKeyboard() {
  EngineLog() << "bool __thiscall ClientEngineBase::isAZERTYKeyboard(void)";
  return false;
}

bool ClientEngineBase::isSwitchAudioDevice() {
  EngineLog() << "bool __thiscall ClientEngineBase::isSwitchAudioDevice(void)";
  // The flag starts as true, so the answer is true until a derived class stores false. No device
  // is looked for in this call.
  return audioDeviceAvailable.load();
}

// The audioProjection flag is not flipped here; it keeps its value.
void ClientEngineBase::switchAudioProjection() {
  EngineLog() << "void __thiscall ClientEngineBase::switchAudioProjection(void)";
}

void ClientEngineBase::setUoIPFlag(bool) { EngineLog() << "void __thiscall ClientEngineBase::setUoIPFlag(bool)"; }

// The true answer does not depend on the address or the switch, and setUoIPResult is not emitted.
bool ClientEngineBase::setUoIP(bool, QString) {
  EngineLog() << "bool __thiscall ClientEngineBase::setUoIP(bool,class QString)";
  return true;
}

bool ClientEngineBase::isToken() {
  EngineLog() << "bool __thiscall ClientEngineBase::isToken(void)";
  return false;
}

// No softwareUpdateResult follows. The same holds for the other update operations below, which
// only log that they were called.
void ClientEngineBase::getUpdateInfo() { EngineLog() << "void __thiscall ClientEngineBase::getUpdateInfo(void)"; }

void ClientEngineBase::setServerForUpdate(QString) {
  EngineLog() << "void __thiscall ClientEngineBase::setServerForUpdate(class QString)";
}

QString ClientEngineBase::getAppVersion() {
  EngineLog() << "class QString __thiscall ClientEngineBase::getAppVersion(void)";
  // A fixed text, not read from the application's build. QStringLiteral lays the string out at
  // compile time, so a call does not allocate.
  return QStringLiteral("Lumacast v0.0.0.1");
}

void ClientEngineBase::updateApp() { EngineLog() << "void __thiscall ClientEngineBase::updateApp(void)"; }

void ClientEngineBase::stopDownloadApp() { EngineLog() << "void __thiscall ClientEngineBase::stopDownloadApp(void)"; }

void ClientEngineBase::checkForUpdate(bool) {
  EngineLog() << "void __thiscall ClientEngineBase::checkForUpdate(bool)";
}

// Both extended-display operations answer true for on and for off alike, without touching a
// display.
bool ClientEngineBase::activateExtendDisplay(bool) {
  EngineLog() << "bool __thiscall ClientEngineBase::activateExtendDisplay(bool)";
  return true;
}

bool ClientEngineBase::setExtendDisplay(bool) {
  EngineLog() << "bool __thiscall ClientEngineBase::setExtendDisplay(bool)";
  return true;
}

void ClientEngineBase::reInitializMirroringResources() {
  EngineLog() << "void __thiscall ClientEngineBase::reInitializMirroringResources(void)";
}

// No picture is taken and no file appears at the given path.
void ClientEngineBase::screenShot(Device*, QString) {
  EngineLog() << "void __thiscall ClientEngineBase::screenShot(class Device *,class QString)";
  EngineLog() << "ClientEngineBase::screenShot not implemented";
}

// The mTabwing flag is not set here and the code is ignored, so isTabwing() goes on giving its
// earlier answer.
void ClientEngineBase::setTabwing(bool, QString) {
  EngineLog() << "void __thiscall ClientEngineBase::setTabwing(bool,class QString)";
}

void ClientEngineBase::shareIntent() { EngineLog() << "void __thiscall ClientEngineBase::shareIntent(void)"; }

void ClientEngineBase::showDeviceInfo(QString) {
  EngineLog() << "void __thiscall ClientEngineBase::showDeviceInfo(class QString)";
}

// The downloadFile signal is not emitted, whatever type is asked for.
void ClientEngineBase::downloadDriver(int) { EngineLog() << "void __thiscall ClientEngineBase::downloadDriver(int)"; }
