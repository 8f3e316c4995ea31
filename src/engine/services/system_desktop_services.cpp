// The desktop services' construction and shut-down steps, hot keys, the
// keyboard layout, PC mute, screenshot, extended display, USB over IP,
// tablet pairing and the receiver's information screen. The update check
// and the downloads are in system_desktop_services_update.cpp.
#include "engine/services/system_desktop_services.h"

#include <QCoreApplication>
#include <QSignalMapper>
#include <QThreadPool>
#include <chrono>
#include <string>
#include <algorithm>

#include "capture/services/do_uoip_thread.h"
#include "capture/services/extend_display_controller.h"
#include "capture/services/uoip_controller.h"
#include "capture/services/win32_apis.h"
#include "discovery/services/check_for_update.h"
#include "discovery/services/curl_controller.h"
#include "discovery/services/do_tabwing_broadcast_thread.h"
#include "discovery/services/do_tabwing_listen_thread.h"
#include "discovery/services/tabwing_controller.h"
#include "engine/desktop_client.h"
#include "engine/engine_log.h"
#include "engine/services/global_shortcut.h"
#include "facade/api/lumacast2_client_api.h"
#include "platform/endpoint_volume.h"
#include "platform/keyboard_layout.h"

namespace {

constexpr int kFirstGeneration = 10;
constexpr int kUnifiedProtocol = 20;
constexpr std::uint32_t kShowInformationMessage = 0x1000002;
constexpr int kShowConnectSeconds = 10;

// A key's text as the key shows it: its letter in upper case, or its digit.
QString KeyText(std::uint32_t keysym) {
  if (keysym >= 'a' && keysym <= 'z') return QString(QChar(static_cast<char16_t>(keysym - 'a' + 'A')));
  if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9'))
    return QString(QChar(static_cast<char16_t>(keysym)));
  return QString();
}

bool InRange(const QString& text, QChar low, QChar high) {
  return text.size() == 1 && text[0] >= low && text[0] <= high;
}

}  // namespace

// Receives the USB-over-IP worker's completion on the client's thread; the
// worker waits until it was handled. Deleting the relay releases a worker
// still waiting.
class SystemDesktopServices::UoIPRelay : public QObject {};

SystemDesktopServices::Options::Options()
    : tabletDiscoveryPort(TabwingController::kDiscoveryPort),
      tabletCommandPort(TabwingController::kCommandPort),
      tabletBindAddress(QStringLiteral("0.0.0.0")) {}

SystemDesktopServices::SystemDesktopServices(DesktopClient& client, bool full)
    : SystemDesktopServices(client, full, Options()) {}

SystemDesktopServices::SystemDesktopServices(DesktopClient& client, bool full, Options options)
    : DesktopServices(client, full), options_(std::move(options)), updateContext_(std::make_unique<QObject>()) {
  settings_ = options_.settings ? options_.settings() : ServiceSettings::load();
  update_ = std::make_unique<CheckForUpdate>();
  update_->setCaCertificates(settings_.caFile);
  update_->setSignatureKey(settings_.signatureKey);
  uoipRelay_ = std::make_unique<UoIPRelay>();
}

SystemDesktopServices::~SystemDesktopServices() {
  // Whatever the client's shut-down did not reach yet.
  deleteShortcuts();
  delete mapper_.data();
  deleteDownloadManager();
  waitForUoIPWorkers();
  releaseFullClientServices();
  updateContext_.reset();
  update_.reset();
}

// ---- construction and shut-down steps ----

void SystemDesktopServices::takeProcessServices() { uoip_ = UoIPController::getInstance(); }

void SystemDesktopServices::rememberStartState() {
  // The first word to the sound layer starts its thread, which puts back
  // what an earlier run that ended without doing so left muted.
  lumacast::platform::SetSoundServerLog([](int level, const std::string& text) {
    EngineLog(level) << QString::fromStdString(text);
  });
  getMutePC();
}

void SystemDesktopServices::connectUpdateSignals() {
  QObject::connect(update_.get(), &CheckForUpdate::sgSoftwareUpdateProgressChange, &client(),
                   &DesktopClient::onSoftwareUpdateProgressChange);
  QObject::connect(update_.get(), &CheckForUpdate::sgSoftwareUpdateResult, &client(),
                   &DesktopClient::onSoftwareUpdateResult);
}

void SystemDesktopServices::prepareHotkeys() {
  deleteShortcuts();
  tabwingCodeSet_ = false;
}

void SystemDesktopServices::startFullClientServices() {
  mapper_ = new QSignalMapper(&client());
  tabwing_ = std::make_unique<TabwingController>(options_.tabletDiscoveryPort, options_.tabletCommandPort,
                                                 options_.tabletBindAddress);
  tabwingBroadcast_ = std::make_unique<DoTabwingBroadcastThread>(tabwing_.get());
  tabwingListen_ = std::make_unique<DoTabwingListenThread>(tabwing_.get());
  QObject::connect(tabwingListen_.get(), &DoTabwingListenThread::connectTabwing, &client(),
                   &DesktopClient::onTabwingConnect);
  tabwingBroadcast_->start(QThread::InheritPriority);
  tabwingListen_->start(QThread::InheritPriority);
  curl_ = std::make_unique<CurlController>();
  if (!settings_.updateInfoUrl.isEmpty()) curl_->setUpdateInfoAddress(settings_.updateInfoUrl);
  curl_->setCaCertificates(settings_.caFile);
  QObject::connect(curl_.get(), &CurlController::replyFinished, &client(), &DesktopClient::onCurlFinish);
  QObject::connect(curl_.get(), &CurlController::updateInfoFinished, updateContext_.get(),
                   [this] { onUpdateInfoFinished(); });
}

void SystemDesktopServices::deleteShortcuts() {
  for (QPointer<GlobalShortcut>& slot : shortcuts_) {
    delete slot.data();
    slot = nullptr;
  }
}

void SystemDesktopServices::deleteHotkeys() { deleteShortcuts(); }

void SystemDesktopServices::restoreDisplay() {
  if (!extendDisplay_) return;
  extendDisplay_->RestoreDisplaySetting();
  extendDisplay_.reset();
}

void SystemDesktopServices::restoreMute() {
  // Our mute never touched the user's own sink: ending it is all there is
  // to put back. Bounded, as the program is ending; the rest is done at the
  // next start.
  if (!lumacast::platform::RestoreSpeakers(std::chrono::milliseconds(kRestoreSpeakersMs)))
    EngineLog(3) << "restoreMute: the sound set-up is put back at the next start";
  lumacast::platform::SetSoundServerLog(nullptr);
}

void SystemDesktopServices::waitForUoIPWorkers() {
  // A worker waiting for its completion to be handled is let go first.
  uoipRelay_.reset();
  for (std::unique_ptr<DoUoIPThread>& worker : uoipWorkers_) worker->wait();
  uoipWorkers_.clear();
}

void SystemDesktopServices::releaseUsbOverIp() {
  waitForUoIPWorkers();
  if (uoip_) {
    // Its destructor disables forwarding when it is on.
    UoIPController::destroyInstance();
    uoip_ = nullptr;
  }
}

void SystemDesktopServices::releaseFullClientServices() {
  // The listeners stop before the controller they use goes.
  if (tabwing_) tabwing_->shutdown();
  tabwingBroadcast_.reset();
  tabwingListen_.reset();
  tabwing_.reset();
  delete mapper_.data();
  afterUpdateInfo_.clear();
  curl_.reset();
}

// ---- hot keys ----

GlobalShortcut* SystemDesktopServices::shortcut(int id) const {
  return id >= 0 && id < kHotkeyCount ? shortcuts_[id].data() : nullptr;
}

void SystemDesktopServices::registerHotkey(unsigned int id, const QString& keys) {
  EngineLog() << "DesktopClient::registerHotkey ID: " << id << " keys: " << keys;
  if (id >= static_cast<unsigned>(kHotkeyCount)) return;
  if (keys.compare(QStringLiteral(" "), Qt::CaseInsensitive) == 0) {
    EngineLog() << "hotkey ID_" << id << " have empty hotkey value";
    return;
  }
  if (!mapper_) mapper_ = new QSignalMapper(&client());
  if (GlobalShortcut* old = shortcuts_[id].data()) {
    EngineLog() << "reset hotkey";
    QObject::disconnect(old, &GlobalShortcut::activated, mapper_.data(), qOverload<>(&QSignalMapper::map));
    delete old;
  }
  auto* shortcut = new GlobalShortcut(QKeySequence::fromString(keys, QKeySequence::NativeText), &client());
  if (!shortcut->isValid())
    EngineLog(3) << "DesktopClient::registerHotkey " << keys << " not registered: " << shortcut->error();
  shortcuts_[id] = shortcut;
  QObject::connect(shortcut, &GlobalShortcut::activated, mapper_.data(), qOverload<>(&QSignalMapper::map));
  mapper_->setMapping(shortcut, static_cast<int>(id));
  QObject::disconnect(mapper_.data(), &QSignalMapper::mappedInt, &client(), &DesktopClient::onHotkeyEvent);
  QObject::connect(mapper_.data(), &QSignalMapper::mappedInt, &client(), &DesktopClient::onHotkeyEvent);
}

void SystemDesktopServices::registerHotkey() {
  EngineLog() << "DesktopClient::registerHotkey";
  if (!mapper_) return;
  // One connection, however often this is called: a press is reported once.
  QObject::connect(mapper_.data(), &QSignalMapper::mappedInt, &client(), &DesktopClient::onHotkeyEvent,
                   Qt::UniqueConnection);
}

void SystemDesktopServices::unregisterHotkey() {
  EngineLog() << "DesktopClient::unregisterHotkey";
  deleteShortcuts();
  if (mapper_) {
    QObject::disconnect(mapper_.data(), &QSignalMapper::mappedInt, &client(), &DesktopClient::onHotkeyEvent);
    delete mapper_.data();
  }
}

void SystemDesktopServices::onHotkeyEvent(int id) {
  EngineLog() << "DesktopClient::onHotkeyEvent " << id;
  emit client().hotkeyControl(id);
}

QString SystemDesktopServices::getCurrentKeyFromCode(unsigned int code) {
  // As the keyboard in use labels the key: its letter, or the digit it
  // gives (with Shift on layouts such as AZERTY); without a display, the
  // US layout's.
  QString text = KeyText(lumacast::platform::CurrentKeysymOfScanCode(code));
  if (text.isEmpty()) {
    const QString shifted = KeyText(lumacast::platform::CurrentKeysymOfScanCode(code, 1));
    if (InRange(shifted, QLatin1Char('0'), QLatin1Char('9'))) text = shifted;
  }
  if (text.isEmpty() && !lumacast::platform::CurrentKeyboardLayout(nullptr))
    text = Win32APIs::getKeyFromScanCode(code);
  if (InRange(text, QLatin1Char('A'), QLatin1Char('Z')) || InRange(text, QLatin1Char('0'), QLatin1Char('9')))
    return text;
  return QString();
}

bool SystemDesktopServices::isAZERTYKeyboard() {
  lumacast::platform::KeyboardLayout layout;
  if (!lumacast::platform::CurrentKeyboardLayout(&layout)) return false;
  // The rule counts the keyboards of the French language (France and Monaco,
  // Belgium, Switzerland, Canada) and the Belgian Dutch one. Layout names do
  // not say that ("ca" is Canadian French, Monaco has none, "fr(us)" has US
  // keys), so the keys do: AZERTY letters (A where US keyboards have Q, Z
  // where they have W), or the French letters on unmodified keys (é beside a
  // grave accent: è, à or the grave dead key), which no other language's
  // keyboard has together.
  constexpr std::uint32_t kKeyA = 0x61, kKeyZ = 0x7a;
  constexpr std::uint32_t kEacute = 0xe9, kEgrave = 0xe8, kAgrave = 0xe0, kDeadGrave = 0xfe50;
  constexpr std::uint32_t kScanQ = 16, kScanW = 17;
  const bool azertyLetters = lumacast::platform::CurrentKeysymOfScanCode(kScanQ) == kKeyA &&
                             lumacast::platform::CurrentKeysymOfScanCode(kScanW) == kKeyZ;
  const std::vector<std::uint32_t> keys = lumacast::platform::CurrentUnshiftedKeysyms();
  auto has = [&keys](std::uint32_t keysym) { return std::find(keys.begin(), keys.end(), keysym) != keys.end(); };
  const bool frenchLetters = has(kEacute) && (has(kEgrave) || has(kAgrave) || has(kDeadGrave));
  const bool azerty = azertyLetters || frenchLetters;
  EngineLog() << "DesktopClient::isAZERTYKeyboard " << QString::fromStdString(layout.layout) << " "
              << QString::fromStdString(layout.variant) << " " << azerty;
  return azerty;
}

// ---- sound and picture ----

// The speakers are silenced without silencing what the sound capture
// records (see platform/endpoint_volume.h); both calls return at once.
bool SystemDesktopServices::getMutePC() {
  const bool muted = lumacast::platform::SpeakersMuted().value_or(false);
  EngineLog() << "DesktopClient::getMutePC " << muted;
  return muted;
}

void SystemDesktopServices::mutePC(bool mute) {
  EngineLog() << "mutePC: " << mute;
  lumacast::platform::SetSpeakersMuted(mute);
}

void SystemDesktopServices::onImageReceived(Device*, QImage* image) {
  if (!image) return;
  std::lock_guard<std::mutex> guard(imageLock_);
  lastImage_ = image->copy();
}

void SystemDesktopServices::screenShot(Device*, const QString& path) {
  EngineLog() << "DesktopClient::screenShot";
  QImage image;
  {
    std::lock_guard<std::mutex> guard(imageLock_);
    image = lastImage_;
  }
  if (image.isNull()) return;
  if (!image.save(path)) EngineLog(3) << "DesktopClient::screenShot could not write " << path;
}

// ---- extended display ----

bool SystemDesktopServices::isSupportVDD3() {
  const lumacast::platform::OsVersion os = (options_.displayEnvironment ? *options_.displayEnvironment
                                                                        : ExtendDisplayEnvironment::Process())
                                               .os;
  if (os.productName.rfind("Windows 10", 0) != 0) {
    EngineLog() << "Extended display: the newer virtual display driver is not offered on this system";
    return false;
  }
  if (os.releaseId.empty()) {
    EngineLog() << "Extended display: the system release is unknown; the newer virtual display driver is not offered";
    return false;
  }
  const bool supported = ExtendDisplayController::NeedUseVDD3(os);
  EngineLog() << "DesktopClient::isSupportVDD3" << (supported ? ": Supported, version: " : ": NOT Supported, version: ")
              << QString::fromStdString(os.releaseId);
  return supported;
}

bool SystemDesktopServices::activateExtendDisplay(bool on) {
  EngineLog() << "DesktopClient::activateExtendDisplay";
  if (!extendDisplay_) {
    extendDisplay_ = options_.displayEnvironment
                         ? std::make_unique<ExtendDisplayController>(options_.displayEnvironment)
                         : std::make_unique<ExtendDisplayController>();
    if (!extendDisplay_->LoadDisplayConfigFunctions()) {
      extendDisplay_.reset();
      return false;
    }
    extendDisplay_->SaveDesktopState();
  }
  if (on && extendDisplay_->ActivateExtendDisplay()) {
    EngineLog() << "DesktopClient::activateExtendDisplay: Success to enable extend function";
    return true;
  }
  if (!on && extendDisplay_->RestoreDisplaySetting()) {
    EngineLog() << "DesktopClient::activateExtendDisplay: Success to restore display setting";
    return true;
  }
  if (extendDisplay_->HasExtendDriver()) return false;
  EngineLog() << "No extend display driver";
  emit client().downloadFile(ClientInfo::DOWNLOAD_EXTEND_DISPLAY_DRIVER);
  return false;
}

// ---- USB over IP ----

bool SystemDesktopServices::setUoIP(bool enable, const QString& address) {
  EngineLog() << "DesktopClient::setUoIP " << address;
  if (!uoip_ || address.isEmpty()) return false;
  if (enable && uoip_->isUoIPEnabled()) return false;
  if (!enable && (!uoip_->isUoIPEnabled() || uoip_->getIPAddress() != address)) return false;
  Lumacast2::Lumacast2ClientAPI* api = client().sdkClient();
  const int generation = api ? api->GetProtocolType() : 0;
  if (generation == kUnifiedProtocol) return false;
  uoip_->setReceiverMode(generation == kFirstGeneration ? UoIPController::kFirstGeneration
                                                        : UoIPController::kOtherGeneration);
  // Workers that have ended are let go.
  for (auto it = uoipWorkers_.begin(); it != uoipWorkers_.end();)
    it = (*it)->isFinished() ? uoipWorkers_.erase(it) : it + 1;
  auto worker = std::make_unique<DoUoIPThread>();
  if (enable) {
    worker->setEnable();
    worker->setIPAddress(address);
  } else {
    worker->setDisable();
  }
  worker->setController(uoip_);
  DesktopClient* owner = &client();
  QObject::connect(worker.get(), &DoUoIPThread::done, uoipRelay_.get(), [owner] { owner->onShowUoIPMessage(); },
                   Qt::BlockingQueuedConnection);
  worker->start(QThread::InheritPriority);
  uoipWorkers_.push_back(std::move(worker));
  emit client().setUoIPResult(enable ? ClientInfo::UOIP_LOADING : ClientInfo::UOIP_REMOVING);
  return uoip_->getLastResult() >= 0;
}

void SystemDesktopServices::onShowUoIPMessage() {
  EngineLog() << "DesktopClient::onShowUoIPMessage";
  if (!uoip_) return;
  const int result = uoip_->getLastResult();
  int code = 0;
  switch (result) {
    case -1:
      code = ClientInfo::UOIP_SOCKET_FAILED;
      break;
    case -2:
    case -4:
      code = ClientInfo::UOIP_LOAD_FAILED;
      break;
    case -3:
      code = ClientInfo::UOIP_OVER_ATTACH_COUNT;
      break;
    default:
      if (result < 0)
        code = ClientInfo::UOIP_UNKNOWN_FAILED;
      else if (uoip_->isUoIPEnabled())
        code = ClientInfo::UOIP_WAIT_INSTALLATION;
      break;
  }
  if (code != 0) emit client().setUoIPResult(code);
}

// ---- tablet pairing ----

void SystemDesktopServices::setTabwing(bool on, const QString& code) {
  EngineLog() << "DesktopClient::setTabwing " << on;
  if (!tabwing_) return;
  tabwing_->setEnabled(on);
  tabwing_->setCode(code);
  tabwingOn_ = on;
  tabwingCodeSet_ = !code.isEmpty();
}

void SystemDesktopServices::onTabwingConnect(const QHostAddress& address) {
  EngineLog() << "DesktopClient::onTabwingConnect " << address.toString();
  if (address.isNull()) return;
  // Only a tablet that proved the pairing code, while pairing is on, may
  // have the PC log in (and mirror).
  if (!tabwingOn_ || !tabwingCodeSet_) {
    EngineLog(3) << "DesktopClient::onTabwingConnect refused: pairing is off or has no code";
    return;
  }
  emit client().loginByDefaultIP(address.toString(), QString(), true, true);
}

// ---- the receiver's information screen ----

void SystemDesktopServices::showDeviceInfo(const QString& address) {
  EngineLog() << "DesktopClient::showDeviceInfo";
  Lumacast2::Lumacast2ClientAPI* api = client().sdkClient();
  if (!api || !api->isLoggedIn()) {
    EngineLog() << "DesktopClient::mLMCClient->IsConnected false";
    return;
  }
  if (api->GetProtocolType() == kFirstGeneration) {
    static const std::uint8_t kShow[] = {'S', 'H', 'O', 'W'};
    api->ForwardMessage(kShowInformationMessage, sizeof kShow, kShow);
    return;
  }
  // The receiver shows its information while a sender connects; the connect
  // takes up to ten seconds, so it runs on the pool, not on this thread.
  const QByteArray host = address.toUtf8();
  const Lumacast2::ReceiverPorts ports = api->GetReceiverPorts();
  QThreadPool::globalInstance()->start([host, ports] {
    Lumacast2::Lumacast2ClientAPI probe;
    probe.SetReceiverPorts(ports);  // the receiver kind the client reaches
    probe.Connect(host.constData(), 0, kShowConnectSeconds);
    probe.Disconnect();
  });
}
