/*
 * Ties three activities together: probing the receiver on a worker thread, joining its Wi-Fi
 * network, and confirming the join with a ping thread and a timer. onGetIPAddress starts runProbe;
 * an unanswered ping there queues joinProfileNetwork, and the completed connection leads through
 * onPingFinished back to onGetIPAddress. The profile values are shared under valuesLock_ and the
 * probe thread under probeLock_, while the join state has no lock and belongs to the client's
 * thread. Stopping sets stop_ and then waits for both threads, so the worker never outlives this
 * object.
 */
#include "engine/services/wlan_receiver_profile.h"

#include <QMetaObject>

#include "discovery/services/i_wlan_manager.h"
#include "discovery/services/wlan_manager_event_listener.h"
#include "engine/desktop_client.h"
#include "engine/engine_log.h"
#include "engine/services/service_settings.h"

namespace {

// Handed to the probe's Connect. stop_ is not looked at during that call, so joinProbe waits until
// it returns.
constexpr int kProbeConnectSeconds = 10;

}  // namespace

WlanReceiverProfile::WlanReceiverProfile(DesktopClient& client, bool full)
    : WlanReceiverProfile(client, full, Options()) {}

WlanReceiverProfile::WlanReceiverProfile(DesktopClient& client, bool full, Options options)
    : ReceiverProfile(client, full), options_(std::move(options)), context_(std::make_unique<QObject>()) {
  values_.securityCode = QStringLiteral("0");
  confirmTimer_ = new QTimer(context_.get());
  confirmTimer_->setSingleShot(true);
  QObject::connect(confirmTimer_, &QTimer::timeout, context_.get(), [this] { onConfirmTimeout(); });
}

WlanReceiverProfile::~WlanReceiverProfile() {
  // Must come first: the worker uses this object and posts to context_, and stopPing touches
  // confirmTimer_, which dies with context_. Destroying context_ next drops queued calls that
  // captured this.
  stopPing();
  context_.reset();
  // A manager that was not restored (restoreWiFi not reached) still goes
  // before its listener.
  wlan_.reset();
  listener_.reset();
}

DeviceProfileValues WlanReceiverProfile::values() const {
  std::lock_guard<std::mutex> guard(valuesLock_);
  return values_;
}

QString WlanReceiverProfile::startNetwork() const { return startSsid_; }

bool WlanReceiverProfile::loadDeviceProfile(const QString& path) {
  const QByteArray key = options_.profileKey.isEmpty() ? ServiceSettings::load().profileKey : options_.profileKey;
  const DeviceProfile::Result result = DeviceProfile::load(path, key);
  // A profile that is not taken leaves values_ and the receiver address as they were. The refusal
  // text only decides which message is logged.
  if (!result.taken) {
    if (!result.refusal.isEmpty())
      EngineLog(3) << "DesktopClient::loadDeviceProfile " << path << " refused: " << result.refusal;
    else
      EngineLog() << "DesktopClient::loadDeviceProfile " << path << " names no receiver";
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(valuesLock_);
    values_ = result.values;
  }
  setReceiverAddress(result.values.address);
  EngineLog() << "DesktopClient::loadDeviceProfile IP: " << result.values.address
              << " SSID: " << result.values.ssid << " security code: " << result.values.securityCode;
  return true;
}

void WlanReceiverProfile::createWlanManager() {
  std::unique_ptr<wlan::IWlanManager> manager =
      options_.wlanManager ? options_.wlanManager() : wlan::createWlanManager();
  // wlan_ stays null when no manager was ever made, and connectWiFi and restoreWiFi then return
  // early.
  if (!manager) return;
  wlan_ = std::move(manager);
  listener_ = std::make_shared<WlanManagerEventListener>();
  wlan_->setEventListener(listener_);
  QObject::connect(listener_.get(), &WlanManagerEventListener::sgConnectComplete, &client(),
                   &DesktopClient::onWiFiConnectionComplete);
  QObject::connect(listener_.get(), &WlanManagerEventListener::sgConnectFailed, &client(),
                   &DesktopClient::onWiFiConnectionFailed);
  const wlan::InterfaceInfo current = wlan_->getCurrentInterfaceIndex();
  if (current.index == wlan::kNoInterface) {
    EngineLog(3) << "DesktopClient: no Wi-Fi adapter, the receiver's network cannot be joined";
    return;
  }
  // An empty name here means the PC was on no network, which restoreWiFi answers by disconnecting
  // instead of reconnecting.
  startSsid_ = QString::fromStdString(wlan_->getCurrentConnection(current.index).ssid);
  EngineLog() << "DesktopClient: Wi-Fi on " << QString::fromStdString(current.description) << ", network at start: "
              << startSsid_;
}

void WlanReceiverProfile::setDeviceProfileLoginOnly() {
  std::lock_guard<std::mutex> guard(valuesLock_);
  loginOnly_ = true;
}

// Works on copies taken under the lock, so the worker needs neither values_ nor valuesLock_. A
// request made while a probe runs is dropped, not queued.
void WlanReceiverProfile::onGetIPAddress() {
  DeviceProfileValues values;
  bool loginOnly = false;
  {
    std::lock_guard<std::mutex> guard(valuesLock_);
    values = values_;
    loginOnly = loginOnly_;
  }
  if (loginOnly) {
    EngineLog() << "Device profile (LMC) login only!";
    return;
  }
  const QString address = receiverAddress();
  EngineLog() << "DesktopClient::onGetIPAddress IP: " << address;
  std::lock_guard<std::mutex> guard(probeLock_);
  if (probing_.load()) {
    EngineLog() << "DesktopClient::onGetIPAddress a probe runs already";
    return;
  }
  // A finished thread stays joinable until joined, and assigning over a joinable std::thread
  // terminates the program. The wait is short, since the worker clears probing_ as its last step.
  if (probe_.joinable()) probe_.join();
  // Set before the thread exists, so that a second request cannot slip in before the worker gets
  // going.
  probing_.store(true);
  const bool ping = client().tokenLaunch();
  probe_ = std::thread([this, address, values, ping] { runProbe(address, values.loginCode, ping, values.ssid); });
}

void WlanReceiverProfile::runProbe(const QString& address, const QString& loginCode, bool ping, const QString& ssid) {
  // Clears probing_ on every way out of the function; without it one early return would block all
  // later probes.
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag.store(false); }
  } done{probing_};
  if (ping) {
    if (!networkping::pingOnce(address, &stop_)) {
      EngineLog() << "ping fail";
      // The name is the copy taken when the probe started. It is empty once a join was confirmed
      // or timed out, so a failed second ping ends here instead of joining again.
      if (!ssid.isEmpty() && !stop_.load())
        QMetaObject::invokeMethod(context_.get(), [this] { joinProfileNetwork(); }, Qt::QueuedConnection);
      return;
    }
    EngineLog() << "ping success";
  }
  if (stop_.load()) return;
  Lumacast2::Lumacast2ClientAPI* api = client().sdkClient();
  if (!api) return;
  const QByteArray host = address.toUtf8();
  if (api->Connect(host.constData(), 0, kProbeConnectSeconds) < 0) {
    EngineLog() << "DesktopClient::onGetIPAddress the receiver refused the probe";
    return;
  }
  QByteArray code = loginCode.toUtf8();
  const int login = api->Login("", code.constData());
  // Wipes only this UTF-8 copy; loginCode itself is still needed for the signal below.
  code.fill('\0');
  // The probe's connection is closed whatever its log-in got: a refused one
  // would otherwise stay open for the program's life (the user interface
  // logs in on a client of its own).
  if (login < 0) EngineLog() << "DesktopClient::onGetIPAddress the probe's log-in was refused: " << login;
  api->Disconnect();
  // Reached with a refused log-in too, but not when Connect failed. It is emitted on the worker
  // thread.
  emit client().loginByDefaultIP(address, loginCode, false, false);
}

void WlanReceiverProfile::joinProfileNetwork() {
  QString ssid, code, key;
  {
    std::lock_guard<std::mutex> guard(valuesLock_);
    // An open network (or no security code) takes no key.
    if (securityCodeValue(values_.securityCode) == 0) values_.networkKey.clear();
    ssid = values_.ssid;
    code = values_.securityCode;
    key = values_.networkKey;
  }
  connectWiFi(ssid, code, key);
}

void WlanReceiverProfile::connectWiFi(const QString& ssid, const QString& securityCode, const QString& key) {
  EngineLog() << "DesktopClient::connectWiFi SSID: " << ssid << " security code: " << securityCode;
  if (!wlan_) return;
  const wlan::InterfaceInfo current = wlan_->getCurrentInterfaceIndex();
  QString authentication, encryption, keyType;
  if (!securityCode.isEmpty())
    securityCodeToWlanSettings(securityCodeValue(securityCode), &authentication, &encryption, &keyType);
  EngineLog() << "DesktopClient::connectWiFi SSID: " << ssid << " authentication: " << authentication
              << " encryption: " << encryption << " key type: " << keyType;
  // Set before the outcome is known, so restoreWiFi also looks at the network after a join that
  // failed.
  joined_ = true;
  wlan_->connectWithNewProfile(current.index, ssid.toStdString(), key.toStdString(), authentication.toStdString(),
                               encryption.toStdString(), keyType.toStdString());
}

void WlanReceiverProfile::onWiFiConnectionComplete() {
  EngineLog() << "DesktopClient::onWiFiConnectionComplete";
  stopPingThread();
  pingThread_ = std::make_unique<NetworkPingThread>(receiverAddress());
  QObject::connect(pingThread_.get(), &NetworkPingThread::pingFinished, context_.get(),
                   [this](bool answered) { onPingFinished(answered); }, Qt::QueuedConnection);
  // Marks the wait as open. The ping's answer and the timer both run on context_'s thread, and
  // whichever comes first closes it: an answer after 3000 ms of 5000 stops the timer, while one
  // handled after the timeout is ignored.
  confirming_ = true;
  pingThread_->start(QThread::InheritPriority);
  confirmTimer_->start(options_.confirmTimeoutMs);
}

// The network name is kept and no wait begins, so a later probe whose ping fails can queue the
// join again.
void WlanReceiverProfile::onWiFiConnectionFailed() { EngineLog() << "DesktopClient::onWiFiConnectionFailed"; }

void WlanReceiverProfile::onPingFinished(bool answered) {
  // An unanswered ping does not end the wait; that is left to the timer.
  if (!confirming_ || !answered) return;
  confirming_ = false;
  EngineLog() << "wait for network ping finish";
  {
    std::lock_guard<std::mutex> guard(valuesLock_);
    // Has to precede onGetIPAddress below, which copies the name for the new probe.
    values_.ssid.clear();
  }
  EngineLog() << "network ping success";
  confirmTimer_->stop();
  onGetIPAddress();
}

void WlanReceiverProfile::onConfirmTimeout() {
  if (!confirming_) return;
  confirming_ = false;
  EngineLog() << "wait for network ping finish";
  {
    std::lock_guard<std::mutex> guard(valuesLock_);
    values_.ssid.clear();
  }
  EngineLog() << "network ping timeout";
  // Only the pinging ends here, with no new probe; the thread object stays until stopPingThread.
  if (pingThread_) pingThread_->stopPinging();
}

void WlanReceiverProfile::restoreWiFi() {
  if (!wlan_) return;
  const wlan::InterfaceInfo current = wlan_->getCurrentInterfaceIndex();
  // Only a network this program moved the PC to is undone.
  if (joined_ && current.index != wlan::kNoInterface) {
    if (!startSsid_.isEmpty()) {
      const std::string start = startSsid_.toStdString();
      const std::string now = wlan_->getCurrentConnection(current.index).ssid;
      // With "Home" at start and "Receiver" now, the PC goes back if a profile of "Home" exists;
      // if it is already on "Home", nothing is done.
      if (now != start && wlan_->getProfiles(start)) {
        EngineLog() << "DesktopClient: back to the network " << startSsid_;
        wlan_->connectWithProfile(current.index, start);
      }
    } else {
      EngineLog() << "DesktopClient: off the receiver's network";
      wlan_->disconnect(current.index);
    }
  }
  // A second call returns at the check above, because wlan_ is now null.
  wlan_.reset();
  listener_.reset();
}

void WlanReceiverProfile::stopPingThread() {
  if (!pingThread_) return;
  QObject::disconnect(pingThread_.get(), nullptr, context_.get(), nullptr);
  pingThread_.reset();  // stops it and waits
}

void WlanReceiverProfile::joinProbe() {
  std::thread probe;
  {
    std::lock_guard<std::mutex> guard(probeLock_);
    // Moved out under the lock but joined outside it, so probeLock_ is not held while the worker
    // finishes. A repeated call finds an empty thread and does nothing.
    probe = std::move(probe_);
  }
  if (probe.joinable()) probe.join();
}

void WlanReceiverProfile::stopPing() {
  // Comes before the joins so that the worker can see it between its steps. It is never cleared,
  // so a probe started later ends before Connect.
  stop_.store(true);
  if (confirmTimer_) confirmTimer_->stop();
  confirming_ = false;
  stopPingThread();
  joinProbe();
}
