/*
 * Fetches a JSON document over https and reads it into info_, either in the background or with a
 * nested event loop that waits for the same signal. beginFetch() starts the transfer and a timer;
 * whichever ends first leads to finishFetch(), which has reply_ evaluated by onRequestFinished()
 * and then emits updateInfoFinished. A reply stops the timer, and a time-out raises request_ so
 * that a late reply is dropped.
 */
#include "discovery/services/curl_controller.h"

#include <QEventLoop>
#include <QTimer>

#include "discovery/services/service_log.h"

#ifndef LUMACAST_UPDATE_HOST
#define LUMACAST_UPDATE_HOST "update.invalid"
#endif

using services_detail::AppLog;

CurlController::CurlController(QObject* parent)
    : QObject(parent), address_(QStringLiteral("https://" LUMACAST_UPDATE_HOST "/Velto"))
{
}

CurlController::~CurlController()
{
    // The transfer's callback holds this object's pointer, so its thread is joined before the
    // members go.
    ++request_;
    transfer_.abort();
}

void CurlController::setServer(const QString& address)
{
    AppLog() << "CurlController::setServer" << " IP: " << address;
    if (!address.isEmpty())
        address_ = QStringLiteral("https://%1/Velto").arg(address);
}

// The result tells only whether the request ended in time, not whether it succeeded: an answer of
// HTTP 404 gives 0 here and -1 from getErrorCode().
int CurlController::getUpdateInfo()
{
    AppLog() << "CurlController::getUpdateInfo" << " addrss: " << address_;
    // A call from inside the wait below would restart the request under it.
    if (fetching_)
        return -1;
    QEventLoop loop;
    int result = -1;
    const QMetaObject::Connection ended = QObject::connect(this, &CurlController::updateInfoFinished, &loop,
                                                           [&loop, &result](int outcome) {
                                                               result = outcome;
                                                               loop.quit();
                                                           });
    // Reply and time-out are both delivered by the event loop, so quit() cannot come before exec()
    // and be lost.
    beginFetch();
    loop.exec();
    QObject::disconnect(ended);
    return result;
}

void CurlController::startUpdateInfo()
{
    if (fetching_)
        return;
    AppLog() << "CurlController::startUpdateInfo" << " address: " << address_;
    beginFetch();
}

void CurlController::beginFetch()
{
    fetching_ = true;
    // Fields of an earlier reply never mix with this one's.
    info_ = UpdateInfo{};

    const quint64 request = ++request_;
    updatehttp::HttpRequest http;
    http.url = address_.toStdString();
    http.caFile = caFile_.toStdString();
    http.maxBytes = kMaxDocumentBytes;
    // Every address it names is fetched and opened later: the document is
    // read only as the trusted server sent it.
    http.httpsOnly = true;
    // The division drops the part of a second, and the added one keeps this limit above the reply
    // time-out: 3000 ms gives 4 s, 2999 ms gives 3 s.
    http.connectTimeoutSeconds = replyTimeoutMs_ / 1000 + 1;
    transfer_.start(std::move(http), [this, request](updatehttp::HttpResult result) {
        QMetaObject::invokeMethod(
            this,
            [this, request, result = std::move(result)]() mutable {
                if (request != request_)
                    return;
                reply_ = std::move(result);
                finishFetch(true);
            },
            Qt::QueuedConnection);
    });

    if (!replyTimer_) {
        replyTimer_ = new QTimer(this);
        replyTimer_->setSingleShot(true);
        // A coarse timer may fire 5 % early; the time-out is a promise.
        replyTimer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(replyTimer_, &QTimer::timeout, this, [this] {
            if (!fetching_)
                return;
            // Time-out: the aborted reply counts as a failed request.
            ++request_;
            transfer_.abort();
            // The result of the aborted transfer is dropped, so a reply is made up here for
            // onRequestFinished(), which turns it into error code -1.
            reply_ = updatehttp::HttpResult{};
            reply_.outcome = updatehttp::HttpResult::Aborted;
            reply_.error = "no answer within the time-out";
            finishFetch(false);
        });
    }
    replyTimer_->start(replyTimeoutMs_);
}

void CurlController::finishFetch(bool answered)
{
    if (replyTimer_)
        replyTimer_->stop();
    // The reply is read while fetching_ is still set, and the flag falls before the signal, so a
    // slot sees the final result and can start the next fetch.
    onRequestFinished();
    fetching_ = false;
    emit updateInfoFinished(answered ? 0 : -1);
}

void CurlController::onRequestFinished()
{
    if (reply_.encrypted)
        onEncrypted();
    if (reply_.outcome == updatehttp::HttpResult::TlsFailure)
        onSslErrors({QString::fromStdString(reply_.error)});
    // As a network reply does, an HTTP error status counts as a failed request.
    const bool failed = reply_.outcome != updatehttp::HttpResult::Ok || reply_.status >= 400;
    if (failed) {
        const int number = reply_.outcome == updatehttp::HttpResult::Ok ? static_cast<int>(reply_.status)
                                                                         : reply_.curlCode;
        AppLog() << "curl connection failed: " << number;
        errorCode_ = reply_.outcome == updatehttp::HttpResult::TlsFailure ? -3 : -1;
        return;
    }
    const QByteArray body = QByteArray::fromStdString(reply_.body);
    // The log stops at a zero byte, while the parser below gets the whole body.
    const int zero = body.indexOf('\0');
    AppLog() << "reply: " << QString::fromUtf8(zero < 0 ? body : body.left(zero));
    if (updatecheck::readUpdateDocument(body, &info_) != 0) {
        AppLog() << "curl json file parse error";
        errorCode_ = -2;
        return;
    }
    AppLog() << "curl operation successful";
    errorCode_ = 0;
}

void CurlController::onEncrypted()
{
    AppLog() << "SSL/TLS handshake success";
    AppLog() << "SSL configuration: " << QString::fromStdString(reply_.peerCertificate);
}

void CurlController::onSslErrors(const QStringList& errors)
{
    for (const QString& error : errors)
        AppLog() << "SSL error: " << error;
}
