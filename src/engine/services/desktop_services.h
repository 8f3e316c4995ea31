#pragma once
// The desktop services a desktop client owns beside its stream: global hot
// keys, the PC's mute state, the screenshot of the last received picture,
// the extended display, USB over IP, the update check and downloads, tablet
// pairing and the receiver's information screen.
//
// The desktop client keeps one DesktopServices object and forwards every
// engine operation and slot of these services to it; it calls the
// construction and shut-down steps below at their places in its own
// sequence. What exists only in the full client ("DEFAULT") is made by
// takeProcessServices / rememberStartState / startFullClientServices,
// which a light client's services never run. `full()` tells which kind.
//
// This base answers as a client without the services does: nothing is
// bound, muted, downloaded or paired, and every question answers "no" (or
// empty). makeDesktopServices (services/service_factory.cpp) chooses the
// implementation the desktop client gets.
#include <QHostAddress>
#include <QString>
#include <memory>

class DesktopClient;
class Device;
class QImage;

class DesktopServices {
 public:
  DesktopServices(DesktopClient& client, bool full) : client_(client), full_(full) {}
  virtual ~DesktopServices();
  DesktopServices(const DesktopServices&) = delete;
  DesktopServices& operator=(const DesktopServices&) = delete;

  DesktopClient& client() const { return client_; }
  bool full() const { return full_; }

  // ---- construction steps, in the desktop client's order ----
  // Full client: takes the process-wide USB-over-IP controller.
  virtual void takeProcessServices() {}
  // Full client: puts back the speakers an earlier run left muted, and
  // keeps the display and the system awake.
  virtual void rememberStartState() {}
  // Every client: the update object's signals to the client's slots.
  virtual void connectUpdateSignals() {}
  // Every client: empty shortcut slots and pairing code.
  virtual void prepareHotkeys() {}
  // Full client: the signal mapper, tablet pairing and its listeners, the
  // update fetcher.
  virtual void startFullClientServices() {}

  // ---- shut-down steps, in the desktop client's order ----
  virtual void deleteHotkeys() {}
  virtual void deleteDownloadManager() {}
  // Puts the display configuration back when the extended display was
  // switched on.
  virtual void restoreDisplay() {}
  // Full client: the speakers as they were at start (our mute ended).
  virtual void restoreMute() {}
  // Disables USB over IP when it is enabled, and lets go of the controller.
  virtual void releaseUsbOverIp() {}
  // Tablet pairing (its listeners stopped first), signal mapper, update fetcher.
  virtual void releaseFullClientServices() {}

  // ---- engine operations ----
  virtual void registerHotkey(unsigned int /*id*/, const QString& /*keys*/) {}
  virtual void registerHotkey() {}
  virtual void unregisterHotkey() {}
  virtual QString getCurrentKeyFromCode(unsigned int /*code*/) { return QString(); }
  virtual bool isAZERTYKeyboard() { return false; }
  virtual bool getMutePC() { return false; }
  virtual void mutePC(bool /*mute*/) {}
  virtual void screenShot(Device* /*device*/, const QString& /*path*/) {}
  virtual bool activateExtendDisplay(bool /*on*/) { return false; }
  virtual bool setUoIP(bool /*enable*/, const QString& /*address*/) { return false; }
  virtual void checkForUpdate(bool /*explicitCheck*/) {}
  virtual void getUpdateInfo() {}
  virtual void setServerForUpdate(const QString& /*address*/) {}
  // The application's version text.
  virtual QString getAppVersion();
  virtual void updateApp() {}
  virtual void stopDownloadApp() {}
  virtual void downloadDriver(int /*kind*/) {}
  virtual void setTabwing(bool /*on*/, const QString& /*code*/) {}
  virtual void showDeviceInfo(const QString& /*address*/) {}

  // ---- the client's slots of these services ----
  virtual void onHotkeyEvent(int /*id*/) {}
  virtual void onCurlFinish() {}
  virtual void onTabwingConnect(const QHostAddress& /*address*/) {}
  virtual void onImageReceived(Device* /*device*/, QImage* /*image*/) {}
  virtual void onShowUoIPMessage() {}
  virtual void onFinishedToReceiveFile() {}
  virtual void onSoftwareUpdateResult(const QString& /*version*/, int /*code*/) {}
  virtual void onSoftwareUpdateProgressChange(qint64 /*received*/, qint64 /*total*/) {}

 private:
  DesktopClient& client_;
  const bool full_;
};

// The services a desktop client gets (services/service_factory.cpp).
std::unique_ptr<DesktopServices> makeDesktopServices(DesktopClient& client, bool full);
