/*
 * Refuses messages in both directions and the channel event, so no handler here leads to another
 * state. refuse must not return, as the int64_t handler has no return statement.
 */
#include "unifiedprotocol/engine/disconnected.h"

namespace unifiedprotocol {

void Disconnected::handleIncomingMessage(const JsonRpcMessage&, const uint8_t*, uint32_t)
{
    refuse("Invalid state: " + getName() + " to send message.");
}

int64_t Disconnected::handleOutgoingMessage(const JsonRpcMessage&, const uint8_t*, uint32_t)
{
    refuse("Invalid state: " + getName() + " to send message.");
}

void Disconnected::handleChannelEstablished()
{
    refuse("Received Channel Established event in state: " + getName());
}

} // namespace unifiedprotocol
