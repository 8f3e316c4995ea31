#pragma once
// Fetches the update-information document and reads it into an UpdateInfo
// record. The fetch runs on a transfer thread while the caller's thread waits
// for it (3000 ms at most) in a nested event loop, so its other queued events
// are still delivered.
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "discovery/services/http_transfer.h"
#include "discovery/services/update_info.h"

class CurlController : public QObject {
    Q_OBJECT

public:
    static constexpr int kReplyTimeoutMs = 3000;
    // The document is small; a larger answer is not read.
    static constexpr std::int64_t kMaxDocumentBytes = 1 << 20;

    explicit CurlController(QObject* parent = nullptr);
    ~CurlController() override;

    // A receiver's address: the document then comes from
    // "https://<address>/Velto", checked as the update server's is (its
    // certificate must chain to the trust anchors). An empty address changes
    // nothing. Only https documents are ever fetched.
    void setServer(const QString& address);
    // 0 when the reply came within the time-out, -1 on time-out.
    int getUpdateInfo();
    // 0 read, -1 request failed, -2 not a JSON object, -3 TLS handshake failed.
    int getErrorCode() const { return errorCode_; }
    UpdateInfo getUpdateInfoResult() const { return info_; }
    void emitReplyFinished() { emit replyFinished(); }

    // Settings: the update server's HTTPS address (the default one), and the
    // trust anchors for HTTPS (a PEM file; empty: the system's store).
    void setUpdateInfoAddress(const QString& address) { address_ = address; }
    QString updateInfoAddress() const { return address_; }
    void setCaCertificates(const QString& pemFile) { caFile_ = pemFile; }
    // How long getUpdateInfo waits for the reply (kReplyTimeoutMs unless set).
    void setReplyTimeoutMs(int milliseconds) { replyTimeoutMs_ = milliseconds; }

signals:
    void replyFinished();

public slots:
    // Reads the reply that has just ended.
    virtual void onRequestFinished();
    virtual void onEncrypted();
    virtual void onSslErrors(const QStringList& errors);

private:
    updatehttp::HttpTransfer transfer_;
    updatehttp::HttpResult reply_;
    quint64 request_ = 0;  // replies of earlier requests are dropped
    bool fetching_ = false;
    UpdateInfo info_;
    int errorCode_ = 0;
    QString address_;
    QString caFile_;
    int replyTimeoutMs_ = kReplyTimeoutMs;
};
