/*
 * Presents an already accepted TLS test connection as a Channel. poll() pumps decrypted bytes into
 * plain_ and tells the listener, which then takes them with read(); write() encrypts and sends at
 * once. Both directions are recorded, and an ending from either side goes through lost().
 */
#include "unifiedprotocol/support/tls_server_channel.h"

#include <cstring>

namespace unifiedprotocol::test {

void TlsServerChannel::connect()
{
    open_ = server_.isOpen();
    if (!listener_)
        return;
    if (open_)
        listener_->connectedEvent();
    else
        listener_->disconnectedEvent("not accepted");
}

void TlsServerChannel::lost(const std::string& reason)
{
    if (!open_)
        return;
    // Cleared before the listener is told, so a close() from inside its callback does nothing and
    // the disconnect is reported once.
    open_ = false;
    server_.closeTcp();
    if (listener_)
        listener_->disconnectedEvent(reason);
}

void TlsServerChannel::close()
{
    lost("closed");
}

int TlsServerChannel::write(const void* data, int length)
{
    if (!open_ || length < 0)
        return -1;
    std::string bytes(static_cast<const char*>(data), static_cast<std::size_t>(length));
    server_.send(bytes);
    sent_ += bytes;
    return length;
}

int TlsServerChannel::bytesAvailable()
{
    if (open_ && !server_.pump(plain_))
        peerGone_ = true;
    return static_cast<int>(plain_.size());
}

int TlsServerChannel::read(void* buffer, int length)
{
    if (length < 0 || static_cast<std::size_t>(length) > plain_.size())
        return -1;
    std::memcpy(buffer, plain_.data(), static_cast<std::size_t>(length));
    received_.append(plain_, 0, static_cast<std::size_t>(length));
    plain_.erase(0, static_cast<std::size_t>(length));
    return length;
}

void TlsServerChannel::poll()
{
    if (!listener_)
        return;
    // Waiting bytes come before the peer's leaving, so data that arrived together with the close
    // can still be read.
    if (bytesAvailable() > 0)
        listener_->readyReadEvent();
    else if (peerGone_)
        lost("peer closed");
}

} // namespace unifiedprotocol::test
