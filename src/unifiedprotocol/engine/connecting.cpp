/*
 * Waits for the answer to the connect request, whichever side sends it. A result leads to
 * Connected and an error back to AuthenticationVerified; other methods and message types are
 * refused. The state is set before the reply is routed or sent.
 */
#include "unifiedprotocol/engine/connecting.h"

#include "unifiedprotocol/auth/authentication_verified.h"
#include "unifiedprotocol/engine/connected.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

void Connecting::handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length)
{
    // A JSON-RPC reply has no method member of its own, so the method must have been filled in on
    // the message before it gets here.
    if (message.method() != ProtocolNames::Method::connect)
        refuse("Invalid reply received for message: " + message.method() + " received in state " + getName());
    Protocol* protocol = protocol_;
    if (message.getType() == JSONRPC_RESULT)
        protocol->setState(new Connected(protocol));
    else if (message.getType() == JSONRPC_ERROR)
        protocol->setState(new AuthenticationVerified(protocol));
    else
        refuse("Invalid message received in state " + getName());
    // Handlers reached from here already see the new state, so what they send after a successful
    // connect is judged by Connected.
    route(protocol, message, binary, length);
}

int64_t Connecting::handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length)
{
    if (message.method() != ProtocolNames::Method::connect)
        refuse("Invalid reply sent for message: " + message.method() + " in state: " + getName());
    Protocol* protocol = protocol_;
    if (message.getType() == JSONRPC_RESULT)
        protocol->setState(new Connected(protocol));
    else if (message.getType() == JSONRPC_ERROR)
        protocol->setState(new AuthenticationVerified(protocol));
    else
        refuse("Invalid reply sent for message in state: " + getName());
    return protocol->sendMessage(message, binary, length);
}

void Connecting::handleChannelEstablished()
{
    refuse("Channel Established message received in state: " + getName());
}

} // namespace unifiedprotocol
