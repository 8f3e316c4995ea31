#pragma once
// The desktop services over this PC: global hot keys (an X11 key grab),
// the keyboard layout, the PC's speakers switched off (PulseAudio),
// the screenshot of the last received picture, the extended display
// (XRandR), USB over IP, the update check and the downloads of the
// application and of drivers, tablet pairing and the receiver's information
// screen. The full client owns the process-wide parts (USB over IP, tablet
// pairing, the update fetcher, the speakers put back at the end); a light
// client has only what every client has.
//
// Everything runs on the client's thread; the USB-over-IP worker, the
// tablet listeners and the transfers of the update objects run on threads
// of their own and report back queued.
//
// Outside input is held to: a tablet's request to log in is acted on only
// while pairing is on and a pairing code is set (so the tablet proved the
// code); a driver download is checked as the installer is (https only, its
// redirects bounded, its detached signature checked against the publisher's
// key before the file is handed to the desktop); a failed explicit update
// check reports failure (never "up to date").
#include <QHostAddress>
#include <QImage>
#include <QKeySequence>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/services/desktop_services.h"
#include "engine/services/service_settings.h"

class CheckForUpdate;
class CurlController;
class DoTabwingBroadcastThread;
class DoTabwingListenThread;
class DoUoIPThread;
class ExtendDisplayController;
struct ExtendDisplayEnvironment;
class GlobalShortcut;
class QObject;
class QSignalMapper;
class TabwingController;
class UoIPController;

class SystemDesktopServices : public DesktopServices {
 public:
  static constexpr int kHotkeyCount = 10;

  struct Options {
    // Tablet pairing: the listeners' ports and address.
    std::uint16_t tabletDiscoveryPort;
    std::uint16_t tabletCommandPort;
    QString tabletBindAddress;
    // The settings; empty: ServiceSettings::load().
    std::function<ServiceSettings()> settings;
    // The wait of an explicit update check before it reads the information.
    int explicitCheckDelayMs = 2000;
    // The extended display's environment; null: the process's.
    ExtendDisplayEnvironment* displayEnvironment = nullptr;
    // Hands a checked download (a file URL) to the desktop; empty: its URL
    // handler.
    std::function<bool(const QUrl&)> openUrl;
    // Where driver downloads go; empty: the user's download folder.
    QString downloadFolder;
    Options();
  };

  SystemDesktopServices(DesktopClient& client, bool full);
  SystemDesktopServices(DesktopClient& client, bool full, Options options);
  ~SystemDesktopServices() override;

  // ---- construction and shut-down steps ----
  void takeProcessServices() override;
  void rememberStartState() override;
  void connectUpdateSignals() override;
  void prepareHotkeys() override;
  void startFullClientServices() override;
  void deleteHotkeys() override;
  void deleteDownloadManager() override;
  void restoreDisplay() override;
  void restoreMute() override;
  void releaseUsbOverIp() override;
  void releaseFullClientServices() override;

  // ---- engine operations ----
  void registerHotkey(unsigned int id, const QString& keys) override;
  void registerHotkey() override;
  void unregisterHotkey() override;
  QString getCurrentKeyFromCode(unsigned int code) override;
  bool isAZERTYKeyboard() override;
  bool getMutePC() override;
  void mutePC(bool mute) override;
  void screenShot(Device* device, const QString& path) override;
  bool activateExtendDisplay(bool on) override;
  bool setUoIP(bool enable, const QString& address) override;
  void checkForUpdate(bool explicitCheck) override;
  void getUpdateInfo() override;
  void setServerForUpdate(const QString& address) override;
  void updateApp() override;
  void stopDownloadApp() override;
  void downloadDriver(int kind) override;
  void setTabwing(bool on, const QString& code) override;
  void showDeviceInfo(const QString& address) override;

  // ---- slots ----
  void onHotkeyEvent(int id) override;
  void onCurlFinish() override;
  void onTabwingConnect(const QHostAddress& address) override;
  void onImageReceived(Device* device, QImage* image) override;
  void onShowUoIPMessage() override;
  void onSoftwareUpdateResult(const QString& version, int code) override;
  void onSoftwareUpdateProgressChange(qint64 received, qint64 total) override;

  // ---- internal operations ----
  void getDownloadFileInfo(bool explicitCheck);
  // Runs the step once the update information fetched last is in: at once
  // when no fetch runs, else when it ends (in the order asked).
  void whenUpdateInfoReady(std::function<void()> step);
  void onUpdateInfoFinished();
  // Downloads the file into the download folder, checks its signature as
  // the installer's is checked, and hands it to the desktop's handler.
  void downloadApp(const QString& url);
  bool isSupportVDD3();

  // For tests: the shortcut of a slot (null when none), the tablet
  // controller, the update fetcher.
  GlobalShortcut* shortcut(int id) const;
  TabwingController* tabwing() const { return tabwing_.get(); }
  CurlController* curl() const { return curl_.get(); }
  CheckForUpdate* update() const { return update_.get(); }

 private:
  class UoIPRelay;
  void deleteShortcuts();
  bool openWithDesktop(const QUrl& file);
  // A driver download that cannot be done is said, not dropped.
  void reportDownloadUnavailable();
  void waitForUoIPWorkers();

  Options options_;
  ServiceSettings settings_;

  // Hot keys.
  QPointer<GlobalShortcut> shortcuts_[kHotkeyCount];
  QPointer<QSignalMapper> mapper_;

  // Sound and picture.
  static constexpr int kRestoreSpeakersMs = 500;
  std::mutex imageLock_;
  QImage lastImage_;

  // Extended display and USB over IP.
  std::unique_ptr<ExtendDisplayController> extendDisplay_;
  UoIPController* uoip_ = nullptr;
  std::unique_ptr<UoIPRelay> uoipRelay_;
  std::vector<std::unique_ptr<DoUoIPThread>> uoipWorkers_;

  // Update and downloads.
  std::unique_ptr<CurlController> curl_;
  std::unique_ptr<CheckForUpdate> update_;
  bool explicitCheck_ = false;
  std::unique_ptr<QObject> updateContext_;  // the explicit check's pending wait
  std::unique_ptr<CheckForUpdate> driverDownload_;
  std::vector<std::function<void()>> afterUpdateInfo_;

  // Tablet pairing.
  std::unique_ptr<TabwingController> tabwing_;
  std::unique_ptr<DoTabwingBroadcastThread> tabwingBroadcast_;
  std::unique_ptr<DoTabwingListenThread> tabwingListen_;
  bool tabwingOn_ = false;
  bool tabwingCodeSet_ = false;
};
