/*
 * Gates traffic while authentication is in progress: a message in either direction is passed on,
 * treated as a failure notification, or refused. Derived states supply passes and nextState; this
 * base does the state change, the forwarding and the closing. The message handlers copy protocol_
 * to a local first, because switching state or closing the channel may replace this object.
 */
#include "unifiedprotocol/auth/authentication.h"

#include "unifiedprotocol/engine/exception.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

bool Authentication::is(const JsonRpcMessage& message, JsonRpcMessageType type, const std::string& method)
{
    return message.getType() == type && message.method() == method;
}

bool Authentication::isFailureNotification(const JsonRpcMessage& message)
{
    return is(message, JSONRPC_NOTIFICATION, AuthenticationNames::Method::authenticationFailedNotification);
}

void Authentication::handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length)
{
    Protocol* protocol = protocol_;
    if (passes(message)) {
        // The new state is set before routing, so whatever the message sets off already meets that
        // state.
        protocol->setState(nextState(message));
        route(protocol, message, binary, length);
    } else if (isFailureNotification(message)) {
        // The notification is handed on before the close, while the channel is still there.
        protocol->handleRequest(message, binary, length);
        if (PacketChannel* channel = protocol->getPacketChannel())
            channel->close();
    } else {
        failAndClose();
    }
}

int64_t Authentication::handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary,
                                              uint32_t length)
{
    Protocol* protocol = protocol_;
    if (passes(message)) {
        protocol->setState(nextState(message));
        return protocol->sendMessage(message, binary, length);
    }
    if (isFailureNotification(message)) {
        // The result is kept in a local because the send has to come before the close.
        const int64_t written = protocol->sendMessage(message, binary, length);
        if (PacketChannel* channel = protocol->getPacketChannel())
            channel->close();
        return written;
    }
    failAndClose();
    // A refused message is reported to the caller as -1.
    return -1;
}

void Authentication::handleChannelEstablished()
{
    refuse("Channel Established message received in state: " + getName());
}

void Authentication::sendFailureNotification()
{
    JsonRpcMessage notification;
    notification.setType(JSONRPC_NOTIFICATION);
    notification.setMethod(AuthenticationNames::Method::authenticationFailedNotification);
    // An Exception from the send is logged and goes no further, so failAndClose still reaches its
    // close.
    try {
        protocol_->sendMessage(notification, nullptr, 0);
    } catch (const Exception& error) {
        if (protocol_->getPlatform())
            protocol_->getPlatform()->log(LOG_WARNING, "[Authentication::sendFailureNotification] %s",
                                          error.getText().c_str());
    }
}

void Authentication::closeChannel()
{
    if (PacketChannel* channel = protocol_->getPacketChannel())
        channel->close();
}

void Authentication::failAndClose()
{
    // Closing may replace this state (the channel reports its loss at once), so
    // the protocol pointer is taken first.
    Protocol* protocol = protocol_;
    sendFailureNotification();
    if (PacketChannel* channel = protocol->getPacketChannel())
        channel->close();
}

} // namespace unifiedprotocol
