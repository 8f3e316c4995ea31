/*
 * Decides whether the server's version is newer than this program's, and fetches an installer and
 * then its signature in two transfers, one after the other. Each transfer works on a thread of its
 * own and posts its end back to this object's thread, where stage_, request_ and file_ are
 * changed. A posted result counts only while the number it carries equals request_, so stopping or
 * replacing a transfer raises that number. A download that fails ends in fail(), which removes the
 * file and reports -204; the opener is reached only through a valid signature check.
 */
#include "discovery/services/check_for_update.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "capture/services/win32_apis.h"
#include "discovery/services/service_log.h"
#include "discovery/services/update_info.h"
#include "platform/code_signature.h"

using services_detail::AppLog;

namespace {

// Names tried for a download before giving up: "name.ext", "name (1).ext", ...
constexpr int kNameAttempts = 1000;

// Goes on until the whole buffer is written, since write() may take only a part: of 100 bytes with
// 60 taken, the next round offers the last 40. False makes the transfer end as failed.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CheckForUpdate::CheckForUpdate(QObject* parent)
    : QObject(parent), opener_([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
{
}

CheckForUpdate::~CheckForUpdate()
{
    // The transfer's callbacks hold this object's pointer, so its thread is joined before any
    // member goes. A finished installer, left in stage Idle, stays on disk; in the other stages
    // the file is removed.
    ++request_;
    transfer_.abort();
    if (stage_ != Stage::Idle) {
        closeFile();
        removeDownload();
    }
}

void CheckForUpdate::checkNewVersion(bool explicitCheck, const QString& serverVersion)
{
    AppLog() << "CheckForUpdate::checkNewVersion";
    explicitCheck_ = explicitCheck;
    serverVersion_ = serverVersion;
    compareVersionNumber();
}

// Reports -202 with the server's version when the local one is older, for an explicit check or
// not. Otherwise an explicit check gets -203 with the local version, and any other check gets no
// signal.
void CheckForUpdate::compareVersionNumber()
{
    AppLog() << "CheckForUpdate::compareVersionNumber";
    const QString local = Win32APIs::getAppVersion();
    AppLog() << "Local Version: " << local << ", Server Version: " << serverVersion_;
    const std::optional<int> order = updatecheck::compareAppVersions(local, serverVersion_);
    if (!order) {
        serverVersion_.clear();
    } else if (*order < 0) {
        emit sgSoftwareUpdateResult(serverVersion_, -202);
        return;
    }
    if (explicitCheck_)
        emit sgSoftwareUpdateResult(local, -203);
}

void CheckForUpdate::downloadNewApp(const QString& url)
{
    AppLog() << "CheckForUpdate::downloadNewApp";
    // A new download replaces one still running.
    if (stage_ != Stage::Idle) {
        ++request_;
        // abort() joins the transfer's thread, so no write can still be using the descriptor when
        // closeFile() closes it. Closed earlier, its number could be reused and installer bytes
        // could land in another file.
        transfer_.abort();
        closeFile();
        removeDownload();
        stage_ = Stage::Idle;
    }
    // Reset here and not in startDownload(), which runs again for a redirection: the count covers
    // the whole chain.
    redirects_ = 0;
    startDownload(url);
}

void CheckForUpdate::startDownload(const QString& url)
{
    // Emptied before the first check, so that a refusal does not let fail() delete the file of an
    // earlier, finished download.
    downloadPath_.clear();
    const QUrl address = QUrl::fromUserInput(url);
    if (address.scheme() != QLatin1String("https") || address.host().isEmpty()) {
        fail(QStringLiteral("the installer's address is not an https address: ") + url);
        return;
    }
    // The path is decoded before its last part is taken, so an encoded slash cannot carry a folder
    // into the name: "/a/..%2Fb.exe" becomes "/a/../b.exe" and gives "b.exe".
    QString fileName = QFileInfo(address.path(QUrl::FullyDecoded)).fileName();
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        fileName = QStringLiteral("installer");
    if (!createDownloadFile(fileName)) {
        fail(QStringLiteral("no file can be created for the download"));
        return;
    }
    AppLog() << "CheckForUpdate::downloadNewApp" << " path: " << downloadPath_;

    stage_ = Stage::Installer;
    currentUrl_ = address.toString(QUrl::FullyEncoded);
    const quint64 request = ++request_;
    updatehttp::HttpRequest http;
    http.url = currentUrl_.toStdString();
    http.caFile = caFile_.toStdString();
    http.httpsOnly = true;
    http.tls12Only = true;
    http.maxBytes = kMaxInstallerBytes;
    http.stallSeconds = kStallSeconds;
    // The callback gets a copy of the descriptor, as it runs on the transfer's thread while file_
    // belongs to this object's.
    const int file = file_;
    http.onBody = [file](const char* data, size_t size) { return writeAll(file, data, size); };
    // The last reported pair, touched only on the transfer's thread. libcurl calls back even when
    // nothing has moved, and the repeats would fill the event queue. Starting at -1 lets a first
    // report of 0 of 0 through.
    auto last = std::make_shared<std::pair<std::int64_t, std::int64_t>>(-1, -1);
    http.onProgress = [this, request, last](std::int64_t received, std::int64_t total) {
        if (last->first == received && last->second == total)
            return;
        *last = {received, total};
        QMetaObject::invokeMethod(
            this,
            [this, request, received, total] {
                if (request == request_)
                    onProgressChange(received, total);
            },
            Qt::QueuedConnection);
    };
    transfer_.start(std::move(http), [this, request](updatehttp::HttpResult result) {
        QMetaObject::invokeMethod(
            this,
            [this, request, result = std::move(result)]() mutable {
                if (request != request_)
                    return;
                reply_ = std::move(result);
                onFinishedToReceiveUpdateClient();
            },
            Qt::QueuedConnection);
    });
}

// Creates the file and, on success alone, sets file_ and downloadPath_. A taken name gets a number
// before its first dot: "setup.tar.gz" splits into "setup" and ".tar.gz", so attempt 1 tries
// "setup (1).tar.gz".
bool CheckForUpdate::createDownloadFile(const QString& fileName)
{
    QString folder = downloadFolder_;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QFileInfo name(fileName);
    const QString base = name.baseName();
    const QString suffix = name.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + name.completeSuffix();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate = attempt == 0 ? fileName : QStringLiteral("%1 (%2)%3").arg(base).arg(attempt).arg(suffix);
        const QString path = QDir(folder).filePath(candidate);
        // O_EXCL: a file that is already there, or a link put there, is never
        // written through or replaced.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            file_ = fd;
            downloadPath_ = path;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void CheckForUpdate::onProgressChange(qlonglong received, qlonglong total)
{
    AppLog() << "CheckForUpdate::onProgressChange" << ", ist: " << received << ", max: " << total;
    emit sgSoftwareUpdateProgressChange(received, total);
}

void CheckForUpdate::onError(const QString& errorText)
{
    AppLog() << "CheckForUpdate::onError" << ": " << errorText;
}

// Sorts the ended installer transfer by its status: below 200, from 400 on, or without an Ok
// outcome it fails; 300 to 399 starts again at the target; 200 to 299 goes on to the signature.
void CheckForUpdate::onFinishedToReceiveUpdateClient()
{
    AppLog() << "CheckForUpdate::onFinishedToReceiveUpdateClient";
    closeFile();
    if (reply_.outcome != updatehttp::HttpResult::Ok || reply_.status >= 400 || reply_.status < 200) {
        onError(reply_.outcome != updatehttp::HttpResult::Ok ? QString::fromStdString(reply_.error)
                                                             : QStringLiteral("HTTP status %1").arg(reply_.status));
        fail(QString());
        return;
    }
    if (reply_.status >= 300) {
        const QString target = QString::fromStdString(reply_.redirectUrl);
        AppLog() << "redirectedUrl: " << target;
        removeDownload();  // it holds the redirection's page
        stage_ = Stage::Idle;
        if (target.isEmpty()) {
            fail(QStringLiteral("a redirection without a target"));
            return;
        }
        // With kMaxRedirects at 5, the fifth redirection is still followed; the sixth makes the
        // count 6 and fails.
        if (++redirects_ > kMaxRedirects) {
            fail(QStringLiteral("more than %1 redirections").arg(kMaxRedirects));
            return;
        }
        if (QUrl(target).scheme() != QLatin1String("https")) {
            fail(QStringLiteral("a redirection away from https refused: ") + target);
            return;
        }
        startDownload(target);
        return;
    }
    fetchSignature();
}

// Fetches the signature from beside the address that finally delivered the installer, since
// currentUrl_ holds the last redirection's target.
void CheckForUpdate::fetchSignature()
{
    stage_ = Stage::Signature;
    QUrl signatureAddress(currentUrl_);
    // Only the path grows, so a query stays behind it: "/a%20b.exe?x=1" becomes
    // "/a%20b.exe.sig?x=1". The path is read and set in encoded form, so its escapes survive.
    signatureAddress.setPath(signatureAddress.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::StrictMode);
    const quint64 request = ++request_;
    updatehttp::HttpRequest http;
    http.url = signatureAddress.toString(QUrl::FullyEncoded).toStdString();
    http.caFile = caFile_.toStdString();
    http.httpsOnly = true;
    http.tls12Only = true;
    http.maxBytes = kMaxSignatureBytes;
    http.stallSeconds = kStallSeconds;
    const std::string path = QFile::encodeName(downloadPath_).toStdString();
    const std::string key = signatureKey_.toStdString();
    // The check reads the whole installer: it runs on the transfer's thread,
    // not on this object's.
    transfer_.start(std::move(http), [this, request, path, key](updatehttp::HttpResult result) {
        lumacast::platform::SignatureCheck check;
        // Nothing but 200 will do: a redirection is not followed for the signature.
        if (result.outcome != updatehttp::HttpResult::Ok || result.status != 200)
            check.reason = "the signature could not be fetched: " +
                           (result.outcome == updatehttp::HttpResult::Ok ? "HTTP status " + std::to_string(result.status)
                                                                         : result.error);
        else
            check = lumacast::platform::verifyDetachedSignature(path, result.body, key);
        QMetaObject::invokeMethod(
            this,
            [this, request, check] {
                if (request == request_)
                    onSignatureChecked(check.valid, QString::fromStdString(check.reason));
            },
            Qt::QueuedConnection);
    });
}

void CheckForUpdate::onSignatureChecked(bool valid, const QString& reason)
{
    if (!valid) {
        fail(QStringLiteral("the installer's signature check failed: ") + reason);
        return;
    }
    stage_ = Stage::Idle;
    emit sgSoftwareUpdateResult(QString(), -205);
    AppLog() << "openUrl" << downloadPath_;
    if (opener_)
        opener_(downloadPath_);
    if (exitsAfterOpening_)
        QTimer::singleShot(1000, this, &CheckForUpdate::onOpenUpdateClient);
}

void CheckForUpdate::onOpenUpdateClient()
{
    AppLog() << "openUrl";
    QCoreApplication::exit(0);
}

void CheckForUpdate::stopDownloadNewApp()
{
    AppLog() << "CheckForUpdate::stopDownloadNewApp";
    // In Idle there is nothing to stop, and going on would let fail() delete a finished installer.
    if (stage_ == Stage::Idle)
        return;
    ++request_;
    transfer_.abort();
    closeFile();
    fail(QStringLiteral("the download was stopped"));
}

void CheckForUpdate::fail(const QString& why)
{
    if (!why.isEmpty())
        AppLog() << "CheckForUpdate: " << why;
    closeFile();
    // Only the file this object created goes; a partial or unchecked
    // installer is never left behind.
    removeDownload();
    // Idle comes before the signal, so that a slot called directly can start the next download.
    stage_ = Stage::Idle;
    emit sgSoftwareUpdateResult(QString(), -204);
}

void CheckForUpdate::closeFile()
{
    if (file_ >= 0) {
        ::close(file_);
        // Marks the descriptor as gone, so a repeated call cannot close a number that has since
        // been given to another file.
        file_ = -1;
    }
}

void CheckForUpdate::removeDownload()
{
    if (!downloadPath_.isEmpty())
        ::unlink(QFile::encodeName(downloadPath_).constData());
}
