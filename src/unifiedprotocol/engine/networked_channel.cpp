/*
 * Moves bytes between the protocol and an AsioSocket, and turns socket events into calls on the
 * listener. Successful reads and writes can also be copied into two records, each guarded by its
 * own mutex. The host drives poll(), which reports a loss held back during a write, then waiting
 * bytes, then a pending failure. Set the peer address before connect(), which uses the stored
 * host, port and timeout.
 */
#include "unifiedprotocol/engine/networked_channel.h"

#include "unifiedprotocol/engine/client_tls_context.h"
#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/platform.h"

#include <algorithm>
#include <chrono>

namespace unifiedprotocol {

namespace {

constexpr std::chrono::seconds kIoTimeout{NetworkedChannel::kIoTimeoutSeconds};

} // namespace

NetworkedChannel::NetworkedChannel(Platform* platform, uint8_t id, bool secure)
    : platform_(platform), id_(id), secure_(secure)
{
    if (platform_)
        platform_->log(LOG_ROUTINE, "NetworkedChannel::NetworkedChannel (as client)");
    if (secure_) {
        // The cipher list is set here, before connect() can start a handshake.
        socket_ = std::make_unique<AsioSocket>(this, createClientTlsContext());
        socket_->setCipherList(ClientTlsContext::kCipherList);
    } else {
        socket_ = std::make_unique<AsioSocket>(this);
    }
}

NetworkedChannel::~NetworkedChannel()
{
    clearReceivedData();
    clearSentData();
    // The socket is declared before the records and mutexes, so implicit destruction would remove
    // those first. Resetting it here lets anything it still reports find them alive.
    socket_.reset();
}

void NetworkedChannel::connect()
{
    socket_->connect(host_, port_, std::chrono::seconds(timeout_));
}

void NetworkedChannel::close()
{
    socket_->cancelAndClose();
    socket_->disconnect("");
}

int NetworkedChannel::write(const void* data, int length)
{
    // Must be raised before the socket write, because onDisconnected tests it to decide whether to
    // hold a loss back. A counter rather than a flag allows overlapping writes.
    ++writing_;
    int result = socket_->write(data, length, kIoTimeout);
    --writing_;
    if (result > 0) {
        // Locked only after the write has returned, so a slow peer does not block readers of the
        // record. Only accepted bytes are kept: 60 of 100 written records 60.
        std::lock_guard<std::mutex> lock(sentMutex_);
        if (recordSent_)
            sentData_.append(static_cast<const char*>(data), static_cast<std::size_t>(result));
    }
    return result;
}

int NetworkedChannel::read(void* buffer, int length)
{
    int result = socket_->read(buffer, length, kIoTimeout);
    if (result > 0) {
        std::lock_guard<std::mutex> lock(receivedMutex_);
        if (recordReceived_)
            recordReceived(static_cast<const char*>(buffer), static_cast<std::size_t>(result));
    }
    return result;
}

void NetworkedChannel::recordReceived(const char* bytes, std::size_t size)
{
    // Only the first two frames are ever read back (the PIN transcript), and
    // a peer must not make the record grow for as long as authentication
    // takes: once they are in, or the bound is reached, nothing more is kept.
    if (receivedRecordFull_)
        return;
    // The record never exceeds the bound, so the subtraction cannot wrap. With 65530 bytes held, 6
    // of the 65536 remain, and a read of 100 adds just 6.
    receivedData_.append(bytes, std::min(size, kMaxReceivedRecord - receivedData_.size()));
    const std::size_t frames = DefaultPacketChannel::leadingFramesSize(receivedData_, 2);
    // One read may carry bytes beyond the second frame; they are cut off. Frames of 300 and 200
    // bytes followed by 50 more leave 500.
    if (frames > 0)
        receivedData_.resize(frames);
    // Stays set across stopping and restarting the recording; clearReceivedData() resets it.
    receivedRecordFull_ = frames > 0 || receivedData_.size() == kMaxReceivedRecord;
}

int NetworkedChannel::bytesAvailable()
{
    int n = socket_->bytesAvailable();
    // A negative count from the socket becomes 0, so callers need no error case.
    return n < 0 ? 0 : n;
}

void NetworkedChannel::dataAvailable()
{
    if (!listener_)
        return;
    // Held during the whole callback and not recursive, so the listener must not take it again.
    CallbackLock lock(platform_);
    listener_->readyReadEvent();
}

void NetworkedChannel::poll()
{
    std::string lost;
    bool deferred = false;
    {
        // State is taken and reset in one step, so a loss is reported once. The mutex is released
        // before the listener runs, since onDisconnected may need it.
        std::lock_guard<std::mutex> lock(deferredMutex_);
        deferred = lossDeferred_;
        lossDeferred_ = false;
        lost.swap(deferredReason_);
    }
    if (deferred) {
        if (listener_) {
            CallbackLock lock(platform_);
            listener_->disconnectedEvent(lost);
        }
        // The loss counts as handled even when no listener was there to hear it.
        return;
    }
    // Data goes before failure, so bytes that arrived ahead of the peer's departure can still be
    // read.
    if (bytesAvailable() > 0) {
        dataAvailable();
        return;
    }
    if (socket_->hasPendingFailure()) {
        // onDisconnected takes no callback lock itself, so a report triggered by this disconnect
        // relies on the one held here.
        CallbackLock lock(platform_);
        socket_->disconnect(socket_->pendingFailure());
    }
}

void NetworkedChannel::onEncrypted()
{
    if (platform_)
        platform_->log(LOG_ROUTINE, "NetworkedChannel::onEncrypted");
}

void NetworkedChannel::setTimeout(int32_t seconds)
{
    if (seconds != 0)
        timeout_ = seconds;
}

// Host and port are judged separately: a host of 67 characters is refused and the old one stays,
// yet a port of 8009 given with it is still stored.
void NetworkedChannel::setPeerAddress(const std::string& host, int32_t port)
{
    if (!host.empty()) {
        if (host.size() <= kMaxHostLength)
            host_ = host;
        else if (platform_)
            platform_->log(LOG_ERROR, "[NetworkedChannel::setPeerAddress] host text of %zu characters refused",
                           host.size());
    }
    if (port > 0)
        port_ = port;
}

std::string NetworkedChannel::getRemoteAddress()
{
    return socket_->remoteAddress();
}

void NetworkedChannel::startRecordingReceivedData()
{
    std::lock_guard<std::mutex> lock(receivedMutex_);
    // Earlier bytes remain and new ones are appended; clear the record first for a fresh start.
    recordReceived_ = true;
}

void NetworkedChannel::startRecordingSentData()
{
    std::lock_guard<std::mutex> lock(sentMutex_);
    recordSent_ = true;
}

void NetworkedChannel::stopRecordingReceivedData()
{
    std::lock_guard<std::mutex> lock(receivedMutex_);
    recordReceived_ = false;
}

void NetworkedChannel::stopRecordingSentData()
{
    std::lock_guard<std::mutex> lock(sentMutex_);
    recordSent_ = false;
}

std::string NetworkedChannel::getReceivedData() const
{
    std::lock_guard<std::mutex> lock(receivedMutex_);
    return receivedData_;
}

std::string NetworkedChannel::getSentData() const
{
    std::lock_guard<std::mutex> lock(sentMutex_);
    return sentData_;
}

void NetworkedChannel::clearReceivedData()
{
    std::lock_guard<std::mutex> lock(receivedMutex_);
    receivedData_.clear();
    // Without this reset a record that was once full would stay empty after clearing.
    receivedRecordFull_ = false;
}

void NetworkedChannel::clearSentData()
{
    std::lock_guard<std::mutex> lock(sentMutex_);
    sentData_.clear();
}

void NetworkedChannel::onConnected()
{
    if (listener_)
        listener_->connectedEvent();
}

void NetworkedChannel::onCertificateChecked(bool preverified, const std::string& subject)
{
    // The library writes nothing of its own: what it checked goes to the log.
    if (platform_ && platform_->wantsLog(preverified ? LOG_ROUTINE : LOG_ERROR))
        platform_->log(preverified ? LOG_ROUTINE : LOG_ERROR, "[NetworkedChannel::onCertificateChecked]: %u Verifying %s%s",
                       static_cast<unsigned>(id_), subject.c_str(), preverified ? "" : " (not trusted)");
}

void NetworkedChannel::onDisconnected(const std::string& reason)
{
    if (platform_)
        platform_->log(LOG_ROUTINE, "[NetworkedChannel::onDisconnected]: %u %s", static_cast<unsigned>(id_),
                       reason.c_str());
    // Reporting now could re-enter the listener in the middle of its own write, so the loss waits
    // for the next poll(). A second loss before then replaces the first reason.
    if (writing_.load() > 0) {
        std::lock_guard<std::mutex> lock(deferredMutex_);
        lossDeferred_ = true;
        deferredReason_ = reason;
        return;
    }
    if (listener_)
        listener_->disconnectedEvent(reason);
}

} // namespace unifiedprotocol
