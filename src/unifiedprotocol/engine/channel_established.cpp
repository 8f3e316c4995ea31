/*
 * Lets the first authentication negotiation request through in either direction and refuses other
 * messages. An accepted request first moves the protocol to AuthenticationNegotiating and is then
 * routed or sent, so its handling already runs under the new state.
 */
#include "unifiedprotocol/engine/channel_established.h"

#include "unifiedprotocol/auth/authentication_negotiating.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

void ChannelEstablished::handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary,
                                               uint32_t length)
{
    if (message.getType() != JSONRPC_REQUEST)
        refuse("Invalid message received in state " + getName());
    if (message.method() != AuthenticationNames::Method::authenticationNegotiation)
        refuse("Invalid message: " + message.method() + " received in state " + getName());
    // The pointer is copied to a local so that nothing after setState reads a member of the state
    // object being replaced.
    Protocol* protocol = protocol_;
    protocol->setState(new AuthenticationNegotiating(protocol));
    route(protocol, message, binary, length);
}

int64_t ChannelEstablished::handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary,
                                                  uint32_t length)
{
    if (message.getType() != JSONRPC_REQUEST)
        refuse("Invalid request to send message in state " + getName());
    if (message.method() != AuthenticationNames::Method::authenticationNegotiation)
        refuse("Invalid request to send message: " + message.method() + " in state " + getName());
    Protocol* protocol = protocol_;
    protocol->setState(new AuthenticationNegotiating(protocol));
    // The message goes straight to the protocol's sendMessage; the checks of this state have
    // already been made, and its result is returned unchanged.
    return protocol->sendMessage(message, binary, length);
}

void ChannelEstablished::handleChannelEstablished()
{
    refuse("Received Channel established in state: " + getName());
}

} // namespace unifiedprotocol
