#pragma once
// Compares the server's application version with this program's, and
// downloads, checks and opens a new installer.
//
// What the update document points to is treated as hostile: the installer's
// address must be https, redirects are followed at most kMaxRedirects times
// and never away from https, the file gets a name of its own in the download
// folder (an existing file is never replaced), and it is opened only after
// its detached signature ("<address>.sig") checked out against the
// publisher's key, a setting without which no installer is ever opened.
#include <QObject>
#include <QString>

#include <functional>

#include "discovery/services/http_transfer.h"

class CheckForUpdate : public QObject {
    Q_OBJECT

public:
    using Opener = std::function<bool(const QString& path)>;

    static constexpr int kMaxRedirects = 5;
    static constexpr qint64 kMaxInstallerBytes = qint64(4) << 30;
    static constexpr qint64 kMaxSignatureBytes = 16 * 1024;
    // A download that moves no byte for this long has failed.
    static constexpr long kStallSeconds = 60;

    explicit CheckForUpdate(QObject* parent = nullptr);
    ~CheckForUpdate() override;

    void checkNewVersion(bool explicitCheck, const QString& serverVersion);
    void downloadNewApp(const QString& url);
    void stopDownloadNewApp();

    // Settings: the publisher's public key (PEM); trust anchors for HTTPS (a
    // PEM file, empty: the system's store); the folder downloads go to
    // (empty: the user's download folder); how a checked installer is opened
    // (default: the desktop's handler for the file).
    void setSignatureKey(const QByteArray& publicKeyPem) { signatureKey_ = publicKeyPem; }
    void setCaCertificates(const QString& pemFile) { caFile_ = pemFile; }
    void setDownloadFolder(const QString& folder) { downloadFolder_ = folder; }
    void setOpener(Opener opener) { opener_ = std::move(opener); }
    // Whether opening a checked download also ends the program a second
    // later (its own installer replaces it; a driver's does not). On unless
    // set.
    void setExitsAfterOpening(bool exits) { exitsAfterOpening_ = exits; }

    QString downloadPath() const { return downloadPath_; }
    QString serverVersion() const { return serverVersion_; }

signals:
    void sgSoftwareUpdateResult(QString text, int code);
    void sgSoftwareUpdateProgressChange(qlonglong received, qlonglong total);

public slots:
    void onFinishedToReceiveUpdateClient();
    void onOpenUpdateClient();
    void onError(const QString& errorText);
    void onProgressChange(qlonglong received, qlonglong total);

private:
    enum class Stage { Idle, Installer, Signature };

    void compareVersionNumber();
    void startDownload(const QString& url);
    bool createDownloadFile(const QString& fileName);
    void fetchSignature();
    void onSignatureChecked(bool valid, const QString& reason);
    void fail(const QString& why);
    void closeFile();
    void removeDownload();

    updatehttp::HttpTransfer transfer_;
    updatehttp::HttpResult reply_;
    quint64 request_ = 0;  // results of replaced or stopped transfers are dropped
    Stage stage_ = Stage::Idle;
    QString currentUrl_;
    int redirects_ = 0;
    int file_ = -1;

    QString serverVersion_;
    QString downloadPath_;
    bool explicitCheck_ = false;

    QByteArray signatureKey_;
    QString caFile_;
    QString downloadFolder_;
    Opener opener_;
    bool exitsAfterOpening_ = true;
};
