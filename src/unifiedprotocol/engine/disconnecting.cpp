/*
 * Lets a single disconnect notification through, from either direction, and moves the Protocol to
 * Disconnected with it. Anything else is refused before setState, so a refused message leaves the
 * state as it was.
 */
#include "unifiedprotocol/engine/disconnecting.h"

#include "unifiedprotocol/engine/disconnected.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

namespace {
// The type counts as well as the name: a request with the same method name is refused.
bool isDisconnectNotification(const JsonRpcMessage& message)
{
    return message.getType() == JSONRPC_NOTIFICATION && message.method() == ProtocolNames::Method::disconnect;
}
} // namespace

void Disconnecting::handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length)
{
    if (!isDisconnectNotification(message))
        refuse("Invalid message " + message.method() + " received in state: " + getName());
    // Copied to a local so that nothing of this object is used after setState has replaced it.
    Protocol* protocol = protocol_;
    protocol->setState(new Disconnected(protocol));
    route(protocol, message, binary, length);
}

int64_t Disconnecting::handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary,
                                             uint32_t length)
{
    if (!isDisconnectNotification(message))
        refuse("Invalid message " + message.method() + " sent in state: " + getName());
    Protocol* protocol = protocol_;
    // The new state is set before sending, so whatever the sending triggers already meets
    // Disconnected.
    protocol->setState(new Disconnected(protocol));
    return protocol->sendMessage(message, binary, length);
}

void Disconnecting::handleChannelEstablished()
{
    refuse("Received Channel Established event in state: " + getName());
}

} // namespace unifiedprotocol
