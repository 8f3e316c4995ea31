/*
 * Passes session traffic through in both directions while refusing a second connect request and
 * unknown message types. A disconnect notification, sent or received, moves the protocol to
 * Disconnecting before it is passed on. A lost channel starts the resume decision instead of being
 * refused.
 */
#include "unifiedprotocol/engine/connected.h"

#include "unifiedprotocol/engine/disconnecting.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

void Connected::handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length)
{
    Protocol* protocol = protocol_;
    switch (message.getType()) {
    case JSONRPC_REQUEST:
        if (message.method() == ProtocolNames::Method::connect)
            refuse("Invalid message connect received in state: " + getName());
        break;
    case JSONRPC_NOTIFICATION:
        // The state changes before route is called, so the disconnect is already handled under
        // Disconnecting.
        if (message.method() == ProtocolNames::Method::disconnect)
            protocol->setState(new Disconnecting(protocol));
        break;
    case JSONRPC_RESULT:
    case JSONRPC_ERROR: break;
    default: refuse("Invalid RPC message received from peer.");
    }
    route(protocol, message, binary, length);
}

int64_t Connected::handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length)
{
    Protocol* protocol = protocol_;
    switch (message.getType()) {
    case JSONRPC_REQUEST:
        if (message.method() == ProtocolNames::Method::connect)
            refuse("Invalid message connect sent in state: " + getName());
        break;
    case JSONRPC_NOTIFICATION:
        // Mirrors the incoming case: the state has changed before the notification is written.
        if (message.method() == ProtocolNames::Method::disconnect)
            protocol->setState(new Disconnecting(protocol));
        break;
    case JSONRPC_RESULT:
    case JSONRPC_ERROR: break;
    default: refuse("Invalid RPC message sent to peer.");
    }
    return protocol->sendMessage(message, binary, length);
}

void Connected::handleChannelEstablished()
{
    refuse("Channel Established message received in state: " + getName());
}

void Connected::handleChannelDisconnected()
{
    Protocol* protocol = protocol_;
    // The order matters: resuming is enabled first, so that decideOnResume takes its decision with
    // it switched on.
    protocol->enableResume();
    protocol->decideOnResume();
}

} // namespace unifiedprotocol
