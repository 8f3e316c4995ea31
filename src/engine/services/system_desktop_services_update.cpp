// The desktop services' update check and the downloads of the application
// and of drivers.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include "capture/services/win32_apis.h"
#include "discovery/services/check_for_update.h"
#include "discovery/services/curl_controller.h"
#include "discovery/services/update_info.h"
#include "engine/desktop_client.h"
#include "engine/engine_log.h"
#include "engine/services/system_desktop_services.h"

namespace {

const char kHeadersOnly[] = "lumacastHeadersOnly";

bool HttpsAddress(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

}  // namespace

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
    if (!url.isEmpty()) downloadApp(url);
  });
}

void SystemDesktopServices::deleteDownloadManager() {
  if (downloadReply_) {
    QObject::disconnect(downloadReply_.data(), nullptr, &client(), nullptr);
    downloadReply_->abort();
  }
  downloadReply_ = nullptr;
  delete downloadManager_;
  downloadManager_ = nullptr;
}

void SystemDesktopServices::downloadApp(const QString& url) {
  EngineLog() << "DesktopClient::downloadApp, URL: " << url;
  deleteDownloadManager();
  redirects_ = 0;
  const QUrl target(url);
  // Nothing is set up for an address that is refused anyway.
  if (!HttpsAddress(target)) {
    EngineLog(3) << "Download refused: not an https address: " << url;
    return;
  }
  downloadManager_ = new QNetworkAccessManager();
  requestDownload(target);
}

void SystemDesktopServices::requestDownload(const QUrl& url) {
  if (!HttpsAddress(url)) {
    EngineLog(3) << "Download refused: not an https address: " << url.toString();
    return;
  }
  downloadUrl_ = url;
  QNetworkRequest request(url);
  // Each redirect is looked at here (scheme, count) before it is followed.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!settings_.caFile.isEmpty()) tls.setCaCertificates(QSslCertificate::fromPath(settings_.caFile, QSsl::Pem));
  request.setSslConfiguration(tls);
  QNetworkReply* reply = downloadManager_->get(request);
  downloadReply_ = reply;
  // The desktop downloads the file itself: once the answer is known to be
  // the file, its body is not fetched here.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
      reply->setProperty(kHeadersOnly, true);
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, &client(), &DesktopClient::onFinishedToReceiveFile);
}

void SystemDesktopServices::onFinishedToReceiveFile() {
  EngineLog() << "DesktopClient::onFinishedToReceiveFile";
  QNetworkReply* reply = downloadReply_.data();
  if (!reply || !reply->isFinished()) return;
  downloadReply_ = nullptr;
  finishDownload(reply);
  reply->deleteLater();
}

void SystemDesktopServices::finishDownload(QNetworkReply* reply) {
  const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
  const bool headersOnly = reply->property(kHeadersOnly).toBool();
  if (reply->error() != QNetworkReply::NoError &&
      !(headersOnly && reply->error() == QNetworkReply::OperationCanceledError)) {
    EngineLog() << "Download file failed: " << reply->errorString();
    return;
  }
  if (target.isEmpty()) {
    openHttps(downloadUrl_);
    return;
  }
  const QUrl next = downloadUrl_.resolved(target);
  EngineLog() << "redirectedUrl: " << next.toString();
  if (++redirects_ > kMaxRedirects) {
    EngineLog(3) << "Download refused: more than " << kMaxRedirects << " redirects";
    return;
  }
  requestDownload(next);
}

bool SystemDesktopServices::openHttps(const QUrl& url) {
  if (!HttpsAddress(url)) {
    EngineLog(3) << "Download refused: not an https address: " << url.toString();
    return false;
  }
  if (options_.openUrl) return options_.openUrl(url);
  // The desktop's handler; where the platform has none (no GUI application,
  // the offscreen platform), xdg-open as the desktop's handler would.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
      QGuiApplication::platformName() != QLatin1String("offscreen") &&
      QGuiApplication::platformName() != QLatin1String("minimal"))
    return QDesktopServices::openUrl(url);
  return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}
