/*
 * Refuses messages in both directions and both channel events, naming the current state in the
 * text, and never sets a following state.
 */
#include "unifiedprotocol/engine/completed.h"

namespace unifiedprotocol {

void Completed::handleIncomingMessage(const JsonRpcMessage&, const uint8_t*, uint32_t)
{
    refuse("Invalid state: " + getName() + " to send message.");
}

int64_t Completed::handleOutgoingMessage(const JsonRpcMessage&, const uint8_t*, uint32_t)
{
    // There is no return statement, so this method relies on refuse not returning.
    refuse("Invalid state: " + getName() + " to send message.");
}

void Completed::handleChannelEstablished()
{
    refuse("Received Channel Established event in state: " + getName());
}

void Completed::handleChannelDisconnected()
{
    refuse("Received channel disconnected event in state: " + getName());
}

} // namespace unifiedprotocol
