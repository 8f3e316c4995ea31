// The desktop services' update check and the downloads of the application
// and of drivers.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include "capture/services/win32_apis.h"
#include "discovery/services/check_for_update.h"
#include "discovery/services/curl_controller.h"
#include "discovery/services/update_info.h"
#include "engine/desktop_client.h"
#include "engine/engine_log.h"
#include "engine/services/system_desktop_services.h"

// ---- the update check ----

void SystemDesktopServices::checkForUpdate(bool explicitCheck) {
  EngineLog() << "DesktopClient::checkForUpdate";
  if (!explicitCheck) {
    whenUpdateInfoReady([this] { getDownloadFileInfo(false); });
    return;
  }
  // The user's check waits a moment (its busy notice shows), without
  // holding this thread.
  QTimer::singleShot(options_.explicitCheckDelayMs, updateContext_.get(),
                     [this] { whenUpdateInfoReady([this] { getDownloadFileInfo(true); }); });
}

void SystemDesktopServices::getDownloadFileInfo(bool explicitCheck) {
  EngineLog() << "DesktopClient::getDownloadFileInfo";
  if (!curl_) return;
  explicitCheck_ = explicitCheck;
  curl_->emitReplyFinished();
}

void SystemDesktopServices::getUpdateInfo() {
  EngineLog() << "DesktopClient::getUpdateInfo";
  // Started only: the information is read when the answer comes (or the
  // time-out), and what needs it waits for that without holding this
  // thread.
  if (curl_) curl_->startUpdateInfo();
}

void SystemDesktopServices::whenUpdateInfoReady(std::function<void()> step) {
  if (!curl_) return;
  if (!curl_->isFetching()) {
    step();
    return;
  }
  afterUpdateInfo_.push_back(std::move(step));
}

void SystemDesktopServices::onUpdateInfoFinished() {
  std::vector<std::function<void()>> steps;
  steps.swap(afterUpdateInfo_);
  for (auto& step : steps) step();
}

void SystemDesktopServices::setServerForUpdate(const QString& address) {
  EngineLog() << "DesktopClient::setServerForUpdate";
  if (curl_) curl_->setServer(address);
}

void SystemDesktopServices::onCurlFinish() {
  EngineLog() << "DesktopClient::onCurlFinish";
  if (!curl_) return;
  const int error = curl_->getErrorCode();
  if (error != 0) {
    EngineLog() << "Curl fail: " << error;
    // A check the user asked for always hears that it failed (never "up to
    // date" from old or missing information); the automatic one stays silent.
    if (explicitCheck_)
      emit client().softwareUpdateResult(QString(), error == -3 ? ClientInfo::SOFTWARE_UPDATE_SSL_HANDSHAKE_FAILED
                                                                : ClientInfo::SOFTWARE_UPDATE_FAILED);
    return;
  }
  const UpdateInfo info = curl_->getUpdateInfoResult();
  EngineLog() << "AppPath: " << info.appPath;
  EngineLog() << "AppVersion: " << info.appVersion;
  EngineLog() << "VDDPath: " << info.vddPath;
  EngineLog() << "VDD3Path: " << info.vdd3Path;
  EngineLog() << "AudioDriverPath: " << info.audioDriverPath;
  EngineLog() << "UoIPPath: " << info.uoipPath;
  if (!updatecheck::compareAppVersions(Win32APIs::getAppVersion(), info.appVersion)) {
    EngineLog() << "DesktopClient::onCurlFinish no usable version in the update information";
    if (explicitCheck_) emit client().softwareUpdateResult(QString(), ClientInfo::SOFTWARE_UPDATE_FAILED);
    return;
  }
  update_->checkNewVersion(explicitCheck_, info.appVersion);
}

void SystemDesktopServices::onSoftwareUpdateResult(const QString& version, int code) {
  EngineLog() << "DesktopClient::onSoftwareUpdateResult";
  emit client().softwareUpdateResult(version, code);
}

void SystemDesktopServices::onSoftwareUpdateProgressChange(qint64 received, qint64 total) {
  EngineLog() << "DesktopClient::onSoftwareUpdateProgressChange";
  emit client().softwareUpdateProgressChange(received, total);
}

void SystemDesktopServices::updateApp() {
  EngineLog() << "DesktopClient::updateApp";
  whenUpdateInfoReady([this] {
    const QString url = curl_->getUpdateInfoResult().appPath;
    if (!url.isEmpty()) update_->downloadNewApp(url);
  });
}

void SystemDesktopServices::stopDownloadApp() {
  EngineLog() << "DesktopClient::stopDownloadApp";
  update_->stopDownloadNewApp();
}

// ---- driver downloads ----

void SystemDesktopServices::downloadDriver(int kind) {
  EngineLog() << "DesktopClient::downloadDriver";
  if (!curl_) {
    reportDownloadUnavailable();
    return;
  }
  whenUpdateInfoReady([this, kind] {
    const UpdateInfo info = curl_->getUpdateInfoResult();
    QString url;
    switch (kind) {
      case ClientInfo::DOWNLOAD_UOIP_DRIVER:
        url = info.uoipPath;
        break;
      case ClientInfo::DOWNLOAD_AUDIO_DRIVER:
        url = info.audioDriverPath;
        break;
      case ClientInfo::DOWNLOAD_EXTEND_DISPLAY_DRIVER:
        url = isSupportVDD3() ? info.vdd3Path : info.vddPath;
        break;
      default:
        break;
    }
    if (url.isEmpty()) {
      // The address comes with the update information: without it (not
      // fetched, or it names no such driver) there is nothing to download.
      EngineLog() << "DesktopClient::downloadDriver no address for the driver: the update information "
                  << (curl_->getErrorCode() != 0 ? "could not be fetched" : "names none");
      reportDownloadUnavailable();
      return;
    }
    downloadApp(url);
  });
}

void SystemDesktopServices::reportDownloadUnavailable() {
  emit client().downloadFile(ClientInfo::DRIVER_DOWNLOAD_UNAVAILABLE);
}

void SystemDesktopServices::deleteDownloadManager() {
  // A download still running is stopped and its partial file removed.
  driverDownload_.reset();
}

void SystemDesktopServices::downloadApp(const QString& url) {
  EngineLog() << "DesktopClient::downloadApp, URL: " << url;
  // A driver is an installer too: the user gets the file only after it was
  // fetched over https and its signature checked against the publisher's
  // key, as the program's own installer is (the desktop's URL handler would
  // open whatever the address gives).
  driverDownload_ = std::make_unique<CheckForUpdate>();
  driverDownload_->setCaCertificates(settings_.caFile);
  driverDownload_->setSignatureKey(settings_.signatureKey);
  driverDownload_->setDownloadFolder(options_.downloadFolder);
  driverDownload_->setExitsAfterOpening(false);
  driverDownload_->setOpener([this](const QString& path) { return openWithDesktop(QUrl::fromLocalFile(path)); });
  CheckForUpdate* download = driverDownload_.get();
  QObject::connect(download, &CheckForUpdate::sgSoftwareUpdateResult, download, [this, download](const QString&, int code) {
    if (code == ClientInfo::SOFTWARE_UPDATE_SUCCESS) {
      EngineLog() << "Driver download checked and handed to the desktop: " << download->downloadPath();
      return;
    }
    // Refused address, failed fetch or a bad signature: the user is told.
    EngineLog() << "Download file failed (code " << code << ")";
    reportDownloadUnavailable();
  });
  download->downloadNewApp(url);
}

bool SystemDesktopServices::openWithDesktop(const QUrl& file) {
  if (!file.isLocalFile()) return false;
  if (options_.openUrl) return options_.openUrl(file);
  // The desktop's handler; where the platform has none (no GUI application,
  // the offscreen platform), xdg-open as the desktop's handler would.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
      QGuiApplication::platformName() != QLatin1String("offscreen") &&
      QGuiApplication::platformName() != QLatin1String("minimal"))
    return QDesktopServices::openUrl(file);
  return QProcess::startDetached(QStringLiteral("xdg-open"), {file.toString(QUrl::FullyEncoded)});
}
