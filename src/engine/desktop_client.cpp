// The desktop client's construction, its owned services and its shut-down,
// and the engine operations it forwards to the desktop services and the
// receiver profile.
#include "engine/desktop_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTimer>

#include "capture/capture_engine.h"
#include "capture/control_input_imp.h"
#include "capture/jpeg_encoder.h"
#include "capture/services/content_sharing_win.h"
#include "capture/services/win32_apis.h"
#include "capture/video_encoder.h"
#include "engine/audio_manager.h"
#include "engine/desktop_client_counters.h"
#include "engine/desktop_worker_threads.h"
#include "engine/engine_log.h"
#include "engine/file_name_parser.h"
#include "engine/frame_queue.h"
#include "engine/services/desktop_services.h"
#include "engine/services/receiver_profile.h"

namespace {

constexpr int kOsTypeWindows = 10;
// Gives the client three seconds after construction before the stored receiver address is tried.
constexpr int kStartupProbeDelayMs = 3000;

// The block device's "removable" attribute, for a partition that of the
// disk it lies on.
bool BlockDeviceRemovable(const QString& device) {
  // Only the last part of the path matters: /dev/sdb1 gives sdb1.
  const QString name = QFileInfo(device).fileName();
  if (name.isEmpty()) return false;
  // The entry under /sys/class/block is a link. Resolving it leads to the real device folder,
  // where a partition lies inside the folder of its disk. The result is empty when no such entry
  // exists.
  const QString node = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
  if (node.isEmpty()) return false;
  // The device's own folder is tried first, then its parent. For sdb1 the attribute is found one
  // level up, in sdb. The first file that opens decides.
  for (const QString& folder : {node, QFileInfo(node).path()}) {
    QFile attribute(folder + QStringLiteral("/removable"));
    if (attribute.open(QIODevice::ReadOnly)) return attribute.readAll().trimmed() == "1";
  }
  return false;
}

// Whether the program's folder lies on a removable drive (a USB stick the
// receiver's profile came on).
bool ProgramOnRemovableDrive() {
  // applicationDirPath needs an application object, so without one the current folder is used.
  const QString folder =
      QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  const QStorageInfo volume(folder);
  if (!volume.isValid()) return false;
  return BlockDeviceRemovable(QString::fromLocal8Bit(volume.device()));
}

}  // namespace

void RecursiveTimedLock::lock() {
  // mutex_ is held only while the bookkeeping is read or changed. The lock itself is the pair
  // owner_ and depth_, which stays set after this function returns.
  std::unique_lock<std::mutex> guard(mutex_);
  const std::thread::id me = std::this_thread::get_id();
  // A thread passes when the lock is free or already its own. Locking twice brings depth_ to 2,
  // and other threads wait until two unlocks have brought it back to 0.
  released_.wait(guard, [&] { return depth_ == 0 || owner_ == me; });
  owner_ = me;
  ++depth_;
}

bool RecursiveTimedLock::try_lock() { return try_lock_for(std::chrono::milliseconds(0)); }

bool RecursiveTimedLock::try_lock_for(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(mutex_);
  const std::thread::id me = std::this_thread::get_id();
  // On a timeout owner_ and depth_ are untouched, so the caller must not unlock.
  if (!released_.wait_for(guard, limit, [&] { return depth_ == 0 || owner_ == me; })) return false;
  owner_ = me;
  ++depth_;
  return true;
}

void RecursiveTimedLock::unlock() {
  std::lock_guard<std::mutex> guard(mutex_);
  // An unlock without a lock is ignored and cannot take depth_ below 0. The calling thread is not
  // compared with owner_, so only the holder may call this. Waiters are woken only when the last
  // level is released.
  if (depth_ > 0 && --depth_ == 0) {
    owner_ = std::thread::id();
    released_.notify_all();
  }
}

DesktopClient::DesktopClient(QObject* parent, bool full) : DesktopClient(parent, full, Options()) {}

// The base is initialised before the members, so options.api is read before options is moved into
// mOptions. The parent argument is not used.
DesktopClient::DesktopClient(QObject*, bool full, Options options)
    : ClientEngineBase(nullptr, options.api), mFull(full), mOptions(std::move(options)),
      mCounters(std::make_unique<Counters>()) {
  mOptions.api = nullptr;  // the engine base owns it now
  construct();
}

void DesktopClient::construct() {
  EngineLog() << "DesktopClient::DesktopClient " << QSysInfo::prettyProductName();
  // Each factory in the options replaces a default; an empty one selects the desktop
  // implementation. The services and the profile receive this client while it is still being
  // built, so their factories must not rely on members set further down, such as mAudioManager.
  mContentSharer = mOptions.contentSharing ? mOptions.contentSharing() : std::make_unique<ContentSharingWin>();
  mServices = mOptions.services ? mOptions.services(*this, mFull) : makeDesktopServices(*this, mFull);
  mProfile = mOptions.profile ? mOptions.profile(*this, mFull) : makeReceiverProfile(*this, mFull);
  if (mFull) mServices->takeProcessServices();
  mOSType.store(kOsTypeWindows);

  // Arguments given in the options win over those of the application. With neither, the list is
  // empty.
  const QStringList arguments = mOptions.arguments.isEmpty()
                                    ? (QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList())
                                    : mOptions.arguments;
  const QString addressInName = FileNameParserWin::getIPAddressFromFileName(arguments);
  if (!addressInName.isEmpty()) {
    mProfile->setReceiverAddress(addressInName);
    // Together with mTokenLaunch this decides what isToken answers.
    mAddressInFileName.store(true);
  }
  if (mOptions.removableDrive ? mOptions.removableDrive() : ProgramOnRemovableDrive()) mTokenLaunch.store(true);
  const QString profile = FileNameParserWin::getBAIFilePathFromArgument(arguments);
  if (!profile.isEmpty()) {
    {
      // The lock ends with this block, before loadDeviceProfile runs, so code called from there
      // can use profilePath() without waiting on itself.
      std::lock_guard<std::mutex> guard(mPathLock);
      mProfilePath = profile;
    }
    mTokenLaunch.store(true);
    mProfile->loadDeviceProfile(profile);
  }

  if (mFull) {
    mServices->rememberStartState();
    Win32APIs::disableScreenSaving();
    // An address in the file name alone does not lead here; it takes a removable drive or a
    // profile argument.
    if (mTokenLaunch.load()) mProfile->createWlanManager();
  }
  // A direct connection runs onLoginResult at once in the thread that emits the signal, so the
  // slot must not assume it is on the client's thread.
  connect(this, &ClientEngine::loginResult, this, &DesktopClient::onLoginResult, Qt::DirectConnection);
  // The probe is set up only for a full client that already knows a receiver address. The timer is
  // tied to this object, so it does not fire after the client is destroyed.
  if (mFull && !mProfile->receiverAddress().isEmpty())
    QTimer::singleShot(kStartupProbeDelayMs, Qt::PreciseTimer, this, &DesktopClient::onGetIPAddress);
  mServices->connectUpdateSignals();

  if (mOptions.inputInjector)
    mControlInput = mOptions.inputInjector();
  else
    mControlInput = std::make_unique<Lumacast2::ControlInputImp>();
  mServices->prepareHotkeys();
  mAudioManager = std::make_unique<WinAudioManager>();
  mAudioManager->initialize();
  // Asked once, after initialize(); isSwitchAudioDevice later returns this stored answer.
  audioDeviceAvailable.store(mAudioManager->canSwitchAudio());
  connect(mContentSharer.get(), &ContentSharing::sgContentClosed, this, &DesktopClient::onContentClosed);
  if (mFull) mServices->startFullClientServices();
}

DesktopClient::~DesktopClient() {
  EngineLog() << "DesktopClient::~DesktopClient";
  {
    // Removed under the input lock, so the injector is not destroyed while another thread holding
    // that lock is using it.
    std::lock_guard<std::mutex> guard(mInputLock);
    mControlInput.reset();
  }
  if (mAudioManager) mAudioManager->release();
  mAudioManager.reset();
  if (mContentSharer) {
    // Disconnected before the file is closed, so closing it cannot call onContentClosed on a
    // client that is being torn down.
    disconnect(mContentSharer.get(), nullptr, this, nullptr);
    mContentSharer->closeFile();
  }

  if (clientInfo->sharingType() == ClientInfo::SCREEN_MIRROR) stopMirroring(nullptr);
  if (mDocumentSharing.load()) stopSharingContent();
  // No worker thread outlives the client.
  releaseMirroringResources();
  {
    ControlLock lock(mControlLock);
    // The send and sound threads are stopped before the capture engine is closed, all under the
    // control lock. The engine object itself is destroyed only at the end.
    joinSendScreenThread();
    stopAudioThread();
    if (mCapEngine) mCapEngine->Close();
  }
  mContentSharer.reset();

  // The services and the profile undo their changes while the client's members they may need still
  // exist.
  mServices->deleteHotkeys();
  mServices->deleteDownloadManager();
  mServices->restoreDisplay();
  if (mFull) mServices->restoreMute();
  mServices->releaseUsbOverIp();
  mServices->releaseFullClientServices();
  mProfile->restoreWiFi();
  mProfile->stopPing();

  // From here no SDK thread reaches this client's slots.
  shutdownSdk();
  // The forwarding slots use mServices and mProfile without a null check. Both may therefore be
  // destroyed only after the SDK has been shut down.
  mServices.reset();
  mProfile.reset();
  mCapEngine.reset();
}

QString DesktopClient::profilePath() const {
  // Returns a copy made under the lock, so the caller's string is independent of later changes.
  std::lock_guard<std::mutex> guard(mPathLock);
  return mProfilePath;
}

bool DesktopClient::isToken() {
  EngineLog() << "DesktopClient::isToken";
  // Either sign is enough: an address in the file name, or a start from a removable drive or with
  // a profile argument.
  return mAddressInFileName.load() || mTokenLaunch.load();
}

void DesktopClient::setDeviceProfileLoginOnly() {
  EngineLog() << "DesktopClient::setDeviceProfileLoginOnly";
  mProfile->setDeviceProfileLoginOnly();
}

void DesktopClient::logout(Device* device) {
  // The base logs out first; the mirroring resources are released afterwards.
  ClientEngineBase::logout(device);
  releaseMirroringResources();
}

QString DesktopClient::getUserName() {
  // The name comes from USER, cut at the first zero byte. If that leaves nothing, USERNAME is
  // taken, and the result is empty when neither is set.
  QByteArray user = qgetenv("USER");
  const int zero = user.indexOf('\0');
  if (zero >= 0) user.truncate(zero);
  QString name = QString::fromUtf8(user);
  if (name.isEmpty()) name = QString::fromUtf8(qgetenv("USERNAME"));
  return name;
}

qint64 DesktopClient::getMediaDuration(QString path) { return ClientEngineBase::getMediaDuration(path); }

bool DesktopClient::isSwitchAudioDevice() {
  EngineLog() << "DesktopClient::isSwitchAudioDevice";
  return audioDeviceAvailable.load();
}

// Called by the base's startReceive after StartRecv has succeeded; this version only logs, and
// startReceive then goes on to announce the size.
void DesktopClient::startRecvThread(Device*) { EngineLog() << "DesktopClient::startRecvThread"; }

void DesktopClient::stopRecvThread() { EngineLog() << "DesktopClient::stopRecvThread"; }

void DesktopClient::startRoomvia() { EngineLog() << "DesktopClient::startRoomvia"; }

void DesktopClient::stopRoomvia() { EngineLog() << "DesktopClient::stopRoomvia"; }

// ---- forwarded to the desktop services ----

void DesktopClient::unregisterHotkey() { mServices->unregisterHotkey(); }

// This and the forwards below need mServices, which exists from early in construct() until the end
// of the destructor.
void DesktopClient::registerHotkey(unsigned int id, QString keys) { mServices->registerHotkey(id, keys); }

void DesktopClient::registerHotkey() { mServices->registerHotkey(); }

QString DesktopClient::getCurrentKeyFromCode(unsigned int code) { return mServices->getCurrentKeyFromCode(code); }

bool DesktopClient::isAZERTYKeyboard() { return mServices->isAZERTYKeyboard(); }

void DesktopClient::mutePC(bool mute) { mServices->mutePC(mute); }

bool DesktopClient::setUoIP(bool on, QString ip) { return mServices->setUoIP(on, ip); }

void DesktopClient::getUpdateInfo() { mServices->getUpdateInfo(); }

void DesktopClient::setServerForUpdate(QString address) { mServices->setServerForUpdate(address); }

QString DesktopClient::getAppVersion() { return mServices->getAppVersion(); }

void DesktopClient::updateApp() { mServices->updateApp(); }

void DesktopClient::stopDownloadApp() { mServices->stopDownloadApp(); }

void DesktopClient::checkForUpdate(bool explicitCheck) { mServices->checkForUpdate(explicitCheck); }

bool DesktopClient::activateExtendDisplay(bool on) { return mServices->activateExtendDisplay(on); }

void DesktopClient::screenShot(Device* device, QString path) { mServices->screenShot(device, path); }

void DesktopClient::setTabwing(bool on, QString code) { mServices->setTabwing(on, code); }

void DesktopClient::showDeviceInfo(QString ip) { mServices->showDeviceInfo(ip); }

void DesktopClient::downloadDriver(int type) { mServices->downloadDriver(type); }

void DesktopClient::onHotkeyEvent(int id) { mServices->onHotkeyEvent(id); }

void DesktopClient::onCurlFinish() { mServices->onCurlFinish(); }

void DesktopClient::onTabwingConnect(QHostAddress address) { mServices->onTabwingConnect(address); }

void DesktopClient::onImageReceived(Device* device, QImage* image) { mServices->onImageReceived(device, image); }

void DesktopClient::onShowUoIPMessage() { mServices->onShowUoIPMessage(); }

void DesktopClient::onFinishedToReceiveFile() { mServices->onFinishedToReceiveFile(); }

void DesktopClient::onSoftwareUpdateResult(QString version, int code) {
  mServices->onSoftwareUpdateResult(version, code);
}

void DesktopClient::onSoftwareUpdateProgressChange(qint64 received, qint64 total) {
  mServices->onSoftwareUpdateProgressChange(received, total);
}

// ---- forwarded to the receiver profile ----

void DesktopClient::onGetIPAddress() { mProfile->onGetIPAddress(); }

// These slots depend on mProfile in the same way, as does onGetIPAddress, which the startup timer
// calls.
void DesktopClient::onWiFiConnectionComplete() { mProfile->onWiFiConnectionComplete(); }

void DesktopClient::onWiFiConnectionFailed() { mProfile->onWiFiConnectionFailed(); }
