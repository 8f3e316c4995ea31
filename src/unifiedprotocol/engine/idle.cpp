/*
 * Refuses messages both ways; handleChannelEstablished is the one way out.
 */
#include "unifiedprotocol/engine/idle.h"

#include "unifiedprotocol/engine/channel_established.h"
#include "unifiedprotocol/engine/protocol.h"

namespace unifiedprotocol {

void Idle::handleIncomingMessage(const JsonRpcMessage&, const uint8_t*, uint32_t)
{
    refuse("Invalid state: " + getName() + " to receive message.");
}

int64_t Idle::handleOutgoingMessage(const JsonRpcMessage&, const uint8_t*, uint32_t)
{
    refuse("Invalid state: " + getName() + " to send message.");
}

// setState comes last, so nothing of this object is used after ChannelEstablished has replaced it.
void Idle::handleChannelEstablished() { protocol_->setState(new ChannelEstablished(protocol_)); }

} // namespace unifiedprotocol
