#pragma once
// Fetches the update-information document and reads it into an UpdateInfo
// record. The fetch runs on a transfer thread. startUpdateInfo only starts
// it and reports its end by updateInfoFinished (at most 3000 ms later), so
// the caller's thread never waits for the network; getUpdateInfo waits for
// the end in a nested event loop, for callers that may.
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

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
    // Starts the fetch and returns at once; updateInfoFinished follows with
    // what getUpdateInfo would return. A fetch already running goes on (no
    // second one starts).
    void startUpdateInfo();
    // True from startUpdateInfo until updateInfoFinished.
    bool isFetching() const { return fetching_; }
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
    // The fetch started by startUpdateInfo (or getUpdateInfo) has ended:
    // 0 when the reply came within the time-out, -1 on time-out. The
    // result and the error code are read by then.
    void updateInfoFinished(int result);

public slots:
    // Reads the reply that has just ended.
    virtual void onRequestFinished();
    virtual void onEncrypted();
    virtual void onSslErrors(const QStringList& errors);

private:
    void beginFetch();
    void finishFetch(bool answered);

    updatehttp::HttpTransfer transfer_;
    QTimer* replyTimer_ = nullptr;
    updatehttp::HttpResult reply_;
    quint64 request_ = 0;  // replies of earlier requests are dropped
    bool fetching_ = false;
    UpdateInfo info_;
    int errorCode_ = 0;
    QString address_;
    QString caFile_;
    int replyTimeoutMs_ = kReplyTimeoutMs;
};
