/*
 * Declares the state in which an authentication negotiation request, sent or received, switches
 * the protocol to AuthenticationNegotiating. A repeated channel-established event is refused,
 * while a disconnect is left to the handling in State.
 */
#pragma once
// The channel is connected; only the authentication negotiation may start.
#include "unifiedprotocol/engine/state.h"

namespace unifiedprotocol {

class ChannelEstablished : public State {
public:
    explicit ChannelEstablished(Protocol* protocol) : State(protocol, "CHANNEL_ESTABLISHED") {}
    using State::handleIncomingMessage;
    using State::handleOutgoingMessage;
    void handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    int64_t handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    void handleChannelEstablished() override;
};

} // namespace unifiedprotocol
